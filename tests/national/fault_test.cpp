// Faults during an import: the importing process killed, the server going
// away, two imports of one structure at once. Each leaves the previous state
// or waits its turn.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "national/server_import.h"
#include "national_fixture.h"

using namespace jardinor;
using namespace jardinor::testing;

namespace {

// Cuts imports short or overlaps them at named steps, then checks what the database holds. SetUp
// imports an export at minute 0 and keeps its fingerprint in `before`; the tests then import later
// exports of the same structure. The faults are triggered through the import hook, which
// import_package calls with the name of the step it has reached. The tests read results through
// `c`, while the disturbing process or thread works on a connection of its own.
class NationalFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!cluster().ready()) GTEST_SKIP() << "PostgreSQL de test indisponible : " << cluster().why();
    conninfo = cluster().fresh_database("faults");
    c = connect(conninfo);
    ASSERT_TRUE(c);
    ASSERT_TRUE(national::init_schema(*c).ok());
    // Both packages come from one store, exported at 08:00 and 09:00, so the second counts as
    // newer and may replace the first.
    first = a.package(dir.path, 0, "premier.zekora");
    second = a.package(dir.path, 60, "second.zekora");
    ASSERT_TRUE(national::import_package(*c, first).ok());
    before = state();
  }
  // Hooks capture locals of the test by reference, so one left installed would dangle at the next
  // import. This also runs when a failed ASSERT leaves the test early.
  void TearDown() override { national::set_import_hook({}); }
  // Joins record count, hash sum and export instant with '/'. A sum does not depend on row order.
  // Without coalesce, an empty table would give NULL and turn the whole string NULL. The last
  // subquery allows one structure row at most.
  std::string state() {
    auto r = c->exec(
        "SELECT (SELECT count(*) FROM national.records) || '/' || (SELECT coalesce(sum(hashtext(record_id || "
        "record::text)), 0) FROM national.records) || '/' || (SELECT exported_at FROM national.structures)");
    return r.text(0, 0);
  }
  std::string conninfo, before;
  std::unique_ptr<national::Connection> c;
  TempDir dir;
  DemoStructure a{31};
  std::filesystem::path first, second;
};

TEST_F(NationalFaults, AKilledImportLeavesThePreviousState) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The importing program dies half-way, its rows sent, before COMMIT.
    national::set_import_hook([](std::string_view step) {
      if (step == "avant-validation") raise(SIGKILL);
    });
    // The child must not use the inherited `c`: both processes would then talk over the same
    // socket.
    auto own = national::Connection::open(conninfo);
    if (own.connection) national::import_package(*own.connection, second);
    // Reached only if the hook did not kill the child; WIFSIGNALED then fails in the parent. _exit
    // skips static destructors, so the child does not destroy its copy of the shared cluster
    // object.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(state(), before);
  // The attempt stays in the log as begun and never finished.
  EXPECT_EQ(count(*c, "SELECT count(*) FROM national.import_log WHERE outcome = 'en cours' AND file_name = "
                      "'second.zekora'"),
            1);
  // The same package imports afterwards.
  EXPECT_EQ(national::import_package(*c, second).status, national::ImportStatus::Imported);
}

TEST_F(NationalFaults, TheServerGoingAwayRollsBackWithAClearMessage) {
  // `c` is busy inside import_package when the hook runs, so a second connection has to end its
  // backend.
  auto killer = connect(conninfo);
  const int pid = c->backend_pid();
  national::set_import_hook([&](std::string_view step) {
    if (step == "lignes") killer->query("SELECT pg_terminate_backend($1::int)", {std::to_string(pid)});
  });
  auto out = national::import_package(*c, second);
  national::set_import_hook({});
  EXPECT_EQ(out.status, national::ImportStatus::Failed);
  EXPECT_NE(out.message.find("second.zekora"), std::string::npos) << out.message;
  EXPECT_NE(out.message.find("rien de ce paquet n'a été importé"), std::string::npos) << out.message;
  // The old connection lost its backend, so state() needs a new one.
  c = connect(conninfo);
  EXPECT_EQ(state(), before);
}

TEST_F(NationalFaults, TwoImportsOfOneStructureTakeTurns) {
  // Does two jobs: exchange returns false only to the first import to arrive, which then sleeps,
  // and the loop below waits for it before starting the second import within those 600 ms.
  std::atomic<bool> holding{false};
  std::chrono::steady_clock::time_point first_done, second_done;
  national::set_import_hook([&](std::string_view step) {
    // Only the first import, once it holds the structure's lock, lingers.
    if (step == "verrou" && !holding.exchange(true)) std::this_thread::sleep_for(std::chrono::milliseconds(600));
  });
  // Exported at 10:00, after `second` at 09:00, so it is still the newer one when its turn comes.
  const auto third = a.package(dir.path, 120, "troisieme.zekora");
  national::ImportOutcome out1, out2;
  std::thread t1([&] {
    auto own = connect(conninfo);
    out1 = national::import_package(*own, second);
    first_done = std::chrono::steady_clock::now();
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::thread t2([&] {
    auto own = connect(conninfo);
    out2 = national::import_package(*own, third);
    second_done = std::chrono::steady_clock::now();
  });
  t1.join();
  t2.join();
  EXPECT_EQ(out1.status, national::ImportStatus::Imported) << out1.message;
  EXPECT_EQ(out2.status, national::ImportStatus::Imported) << out2.message;
  EXPECT_GE(second_done, first_done);
  // 08:00 plus 120 minutes is 10:00: the later export is what remains.
  EXPECT_EQ(count(*c, "SELECT count(*) FROM national.structures WHERE exported_at = '2026-03-01 10:00:00+00'"), 1);
}

}  // namespace
