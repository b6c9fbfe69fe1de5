// A parted list is read as it is stored, never as its row says: a layout
// that cannot be right is damage (unreadable, never written over, restorable),
// and a second writer on the same file is noticed before a save.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "../temp_store.h"
#include "core/store/backup.h"
#include "core/store/held.h"
#include "core/store/json_codec.h"
#include "core/store/keys.h"
#include "core/store/store_lock.h"

using namespace jardinor;
using namespace jardinor::store;
using jardinor::testing::TempDir;
using jardinor::testing::TempStore;

namespace {

Collection records(int n, const std::string& prefix) {
  Collection out;
  for (int i = 0; i < n; ++i)
    out.push_back(Record{{"id", prefix + std::to_string(i)}, {"libelle", "ligne " + std::to_string(i)}, {"montant", i}});
  return out;
}

// Plain SQL on the file, as a user's database tool would.
struct Sql {
  sqlite3* db = nullptr;
  explicit Sql(const std::string& path) { sqlite3_open(path.c_str(), &db); }
  ~Sql() { sqlite3_close(db); }
  void run(const std::string& sql) const { ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
  // Ascending ids let the damages name parts by position: ids[0] is the first, ids.back() the
  // last.
  std::vector<long long> part_ids(const char* key) const {
    std::vector<long long> ids;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM kv_part WHERE key=?1 ORDER BY id", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    return ids;
  }
  // For a parted list this is the layout line, not the list's text; it is empty when the key has
  // no row.
  std::string row(const char* key) const {
    std::string out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM kv WHERE key=?1", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
    if (sqlite3_step(st) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return out;
  }
  // Every row of both tables, to tell that nothing was written.
  std::string dump() const {
    std::string out;
    // Joining anything with NULL gives NULL in SQL, so ifnull keeps rows without a sum in the
    // dump. The fixed order makes two dumps comparable as plain strings.
    for (const char* q : {"SELECT key || '=' || value FROM kv ORDER BY key",
                          "SELECT id || ':' || key || ':' || value || ':' || ifnull(sum, '') FROM kv_part ORDER BY id"}) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, q, -1, &st, nullptr);
      while (sqlite3_step(st) == SQLITE_ROW) out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + "\n";
      sqlite3_finalize(st);
    }
    return out;
  }
  // id is the primary key, so two rows cannot exchange ids directly; -1 holds the place in
  // between. Afterwards the layout line still names both ids, but each leads to the other part's
  // text.
  void swap_ids(long long a, long long b) const {
    run("UPDATE kv_part SET id=-1 WHERE id=" + std::to_string(a));
    run("UPDATE kv_part SET id=" + std::to_string(a) + " WHERE id=" + std::to_string(b));
    run("UPDATE kv_part SET id=" + std::to_string(b) + " WHERE id=-1");
  }
  void set_row(const char* key, const std::string& row) const {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "UPDATE kv SET value=?2 WHERE key=?1", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, row.c_str(), -1, SQLITE_STATIC);
    sqlite3_step(st);
    sqlite3_finalize(st);
  }
};

// Writes `row`'s parts ("\x1fparts:TOTAL:id/count,...") with `edit` applied
// to the list of id/count entries and TOTAL adjusted, so that only the
// entries are wrong.
std::string edited_row(const std::string& row, const std::function<void(std::vector<std::string>&)>& edit,
                       const std::map<std::string, std::size_t>& bytes_of_entry) {
  // The prefix "\x1fparts:" is 7 characters long, so the search from 7 finds the colon that ends
  // TOTAL.
  const std::size_t colon = row.find(':', 7);
  std::vector<std::string> entries;
  for (std::size_t at = colon + 1; at < row.size();) {
    std::size_t comma = row.find(',', at);
    if (comma == std::string::npos) comma = row.size();
    entries.push_back(row.substr(at, comma - at));
    at = comma + 1;
  }
  edit(entries);
  // TOTAL is the length of the joined text: the part bytes, the two brackets and a comma between
  // parts, which makes entries + 1 on top of the bytes. One part of 21 bytes gives 1 + 1 + 21 =
  // 23.
  std::size_t total = 1 + entries.size();
  std::string list;
  for (const auto& e : entries) {
    total += bytes_of_entry.at(e.substr(0, e.find('/')));
    list += (list.empty() ? "" : ",") + e;
  }
  return row.substr(0, 7) + std::to_string(total) + ":" + list;
}

struct LayoutDamage {
  const char* name;
  std::function<void(const Sql&, const std::vector<long long>& ids, const std::map<std::string, std::size_t>& bytes)>
      apply;
};

// A function-local static is built on the first call, so the list is ready when the suite is
// registered before main.
const std::vector<LayoutDamage>& layout_damages() {
  static const std::vector<LayoutDamage> all = {
      // Parts 1 and 2 hold 256 records each, the last one fewer.
      {"partsOfEqualCountsSwapped", [](const Sql& sql, const auto& ids, const auto&) { sql.swap_ids(ids[0], ids[1]); }},
      {"partsOfDifferentCountsSwapped",
       [](const Sql& sql, const auto& ids, const auto&) { sql.swap_ids(ids[0], ids.back()); }},
      {"differentCountsSwappedInPartsWithoutSums",
       [](const Sql& sql, const auto& ids, const auto&) {
         // With the sums gone, the counts have to give the swap away: 600 records split into 256,
         // 256 and 88, so the first and last parts no longer match what the row says.
         sql.run("UPDATE kv_part SET sum=NULL");
         sql.swap_ids(ids[0], ids.back());
       }},
      {"partMissing",
       [](const Sql& sql, const auto& ids, const auto&) { sql.run("DELETE FROM kv_part WHERE id=" + std::to_string(ids[1])); }},
      {"partListedTwice",
       [](const Sql& sql, const auto&, const auto& bytes) {
         // edited_row recomputes TOTAL to include the repeated part, so the total agrees and only
         // the repetition is wrong.
         sql.set_row(keys::finances, edited_row(sql.row(keys::finances), [](auto& e) { e.push_back(e[0]); }, bytes));
       }},
      {"countChangedInTheRow",
       [](const Sql& sql, const auto&, const auto& bytes) {
         // 255 + 257 is still 512, so the number of records in the whole list agrees and the
         // damage shows only part by part.
         sql.set_row(keys::finances, edited_row(sql.row(keys::finances), [](auto& e) {
           e[0] = e[0].substr(0, e[0].find('/')) + "/255";
           e[1] = e[1].substr(0, e[1].find('/')) + "/257";
         }, bytes));
       }},
      {"partOfAnotherList",
       [](const Sql& sql, const auto& ids, const auto&) {
         // The finances row still lists this part, whose key now says ventes. The ventes row does
         // not list it, so ventes must still read as 300 records.
         sql.run("UPDATE kv_part SET key='" + std::string(keys::ventes) + "' WHERE id=" + std::to_string(ids[1]));
       }},
      {"absurdTotal",
       [](const Sql& sql, const auto&, const auto&) {
         std::string row = sql.row(keys::finances);
         // Replaces the digits between the prefix and the next colon. A reader reserving this many
         // bytes on the row's word would ask for about a terabyte.
         sql.set_row(keys::finances, row.substr(0, 7) + "999999999999" + row.substr(row.find(':', 7)));
       }},
      {"totalPastSixtyFourBits",
       [](const Sql& sql, const auto&, const auto&) {
         std::string row = sql.row(keys::finances);
         // This is 2^64 - 1, the largest unsigned 64-bit value: adding even 1 to it wraps round to
         // 0, so the total must not be accepted through an overflow.
         sql.set_row(keys::finances, row.substr(0, 7) + "18446744073709551615" + row.substr(row.find(':', 7)));
       }},
      {"oneByteChangedInAPart",
       [](const Sql& sql, const auto& ids, const auto&) {
         // The quotes in the pattern keep "ligne 30" and the like out. The new text has the same
         // length and record count, so only the part's stored sum can reveal it.
         sql.run("UPDATE kv_part SET value=replace(value, '\"ligne 3\"', '\"ligne 4\"') WHERE id=" +
                 std::to_string(ids[0]));
       }},
  };
  return all;
}

class DamagedLayout : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DamagedLayout, ReadsAsUnreadableIsNeverWrittenOverAndRestores) {
  const LayoutDamage& damage = layout_damages()[GetParam()];
  TempStore s;
  const std::string path = s.kv->path();
  const Collection list = records(600, "op-");
  std::string backup;
  {
    Collections data(*s.kv);
    ASSERT_TRUE(data.commit({change(keys::finances, list), change(keys::ventes, records(300, "v-"))}));
    backup = build_backup(*s.kv, BackupKind::Manuelle).contenu;
  }
  s.kv.reset();
  std::string before;
  {
    Sql sql(path);
    const auto ids = sql.part_ids(keys::finances);
    // 600 records at up to 256 a part make 3 parts; the damages index them directly, so another
    // split must stop the test here.
    ASSERT_EQ(ids.size(), 3u);
    std::map<std::string, std::size_t> bytes;
    for (long long id : ids) {
      sqlite3_stmt* st = nullptr;
      // length() on text counts characters, while TOTAL counts bytes; the cast to BLOB gives
      // bytes.
      sqlite3_prepare_v2(sql.db, "SELECT length(CAST(value AS BLOB)) FROM kv_part WHERE id=?1", -1, &st, nullptr);
      sqlite3_bind_int64(st, 1, id);
      sqlite3_step(st);
      bytes[std::to_string(id)] = static_cast<std::size_t>(sqlite3_column_int64(st, 0));
      sqlite3_finalize(st);
    }
    damage.apply(sql, ids, bytes);
    // Taken after the damage, so the later comparison is with the damaged file, not the healthy
    // one.
    before = sql.dump();
  }
  s.reopen();
  ASSERT_TRUE(s.kv);
  // As the window starts: the start-up reader, parsing parts as it reads
  // them, hands over what it found.
  s.kv->adopt(KvStore::parse_stored(path, {keys::finances, keys::ventes}, 2),
              {s.kv->version(keys::finances), s.kv->version(keys::ventes)});
  Collections data(*s.kv);
  EXPECT_EQ(data.state(keys::finances), StoredState::Unreadable) << damage.name;
  EXPECT_EQ(data.get(keys::ventes)->size(), 300u) << damage.name;
  EXPECT_TRUE(data.get(keys::finances)->empty());
  // One more record, as a save from the screen would add it: refused.
  Collection more = list;
  more.push_back(Record{{"id", "op-new"}});
  EXPECT_FALSE(data.commit({change(keys::finances, more)})) << damage.name;
  EXPECT_FALSE(s.kv->set(keys::finances, "[]"));
  // A backup would lack the list: none is made.
  EXPECT_FALSE(make_backup(*s.kv, BackupKind::Manuelle, [](auto&&...) { return BackupSaveAnswer{true, "f", "d", ""}; }).ok);
  s.kv.reset();
  EXPECT_EQ(Sql(path).dump(), before) << damage.name << ": nothing written over";

  // The way back: the damaged file is set aside, the backup restored.
  auto checked = check_backup_file(backup);
  ASSERT_TRUE(checked.backup) << checked.error;
  // The store was closed above: the restore works on the path itself and sets the damaged file
  // aside.
  auto outcome = restore_backup_at(path, *checked.backup, nullptr);
  // The message after << is evaluated only when the check fails, which is when error holds a
  // value.
  EXPECT_EQ(outcome.error, std::nullopt) << damage.name << ": " << *outcome.error;
  EXPECT_FALSE(outcome.set_aside.empty());
  EXPECT_EQ(Sql(outcome.set_aside).dump(), before);
  s.reopen();
  Collections restored(*s.kv);
  EXPECT_EQ(*restored.get(keys::finances), list);
  EXPECT_EQ(restored.get(keys::ventes)->size(), 300u);
}

// Makes one test per damage. GoogleTest builds test names from these strings and does not accept
// spaces in them, so a new entry needs a name of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedLayout, ::testing::Range<std::size_t>(0, layout_damages().size()),
                         [](const auto& info) { return std::string(layout_damages()[info.param].name); });

TEST(PartedLayout, PartIdsAreNeverGivenTwiceAndOldStoresAreUpgraded) {
  TempStore s;
  const std::string path = s.kv->path();
  // A store written before sums: its parts table as it was then.
  s.kv.reset();
  {
    Sql sql(path);
    sql.run("DROP TABLE kv_part");
    sql.run("CREATE TABLE kv_part(id INTEGER PRIMARY KEY, key TEXT NOT NULL, value TEXT NOT NULL)");
    // Two records of 10 bytes and a comma are 21 bytes, stored without brackets; the two brackets
    // make the 23 in the row below, and 7/2 says that part 7 holds 2 records.
    sql.run("INSERT INTO kv_part(id, key, value) VALUES(7, '" + std::string(keys::ventes) + "', '{\"id\":\"a\"},{\"id\":\"b\"}')");
    sql.run("INSERT OR REPLACE INTO kv(key, value) VALUES('" + std::string(keys::ventes) + "', '\x1fparts:23:7/2')");
  }
  s.reopen();
  Collections data(*s.kv);
  ASSERT_EQ(data.get(keys::ventes)->size(), 2u);
  // Lists grown, shrunk and grown again: no part id comes back.
  std::set<long long> given = {7};
  for (int round = 0; round < 4; ++round) {
    // Each round has its own prefix, so no part can be kept from an earlier round and all ids must
    // be new. With a plain INTEGER PRIMARY KEY, SQLite may hand out the id of a deleted highest
    // row again, which the insert check would catch.
    ASSERT_TRUE(data.commit({change(keys::finances, records(600, "f" + std::to_string(round) + "-"))}));
    for (long long id : Sql(path).part_ids(keys::finances)) EXPECT_TRUE(given.insert(id).second) << id;
    ASSERT_TRUE(data.commit({change(keys::finances, records(10, "f-"))}));
  }
  ASSERT_TRUE(data.commit({change(keys::finances, records(600, "g-"))}));
  s.reopen();
  Collections fresh(*s.kv);
  EXPECT_EQ(*fresh.get(keys::finances), records(600, "g-"));
  EXPECT_EQ(fresh.get(keys::ventes)->size(), 2u);
}

TEST(PartedLayout, TheSameKeyTwiceInOneCommitIsRefused) {
  TempStore s;
  Collections data(*s.kv);
  EXPECT_FALSE(data.commit({change(keys::finances, records(300, "a-")), change(keys::finances, records(301, "b-"))}));
  EXPECT_NE(s.kv->last_error().find("deux fois"), std::string::npos) << s.kv->last_error();
  EXPECT_EQ(s.kv->read(keys::finances).state, ReadState::Absent);
  EXPECT_FALSE(s.kv->apply_together({{keys::ventes, "[]"}, {keys::ventes, std::nullopt}}));
}

// Runs `body` in a child process, as a second program on the same file.
int in_child(const std::function<int()>& body) {
  const pid_t pid = fork();
  // _exit ends the child without running the exit handlers and static destructors it inherited
  // from the parent.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // A normal end gives the body's own code, a signal 100 plus its number: SIGKILL, 9, comes back
  // as 109. The bodies here return 0 or 1, so the two cannot be confused.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

std::unique_ptr<KvStore> open_at(const std::string& path) {
  std::string error;
  return KvStore::open(path, &error);
}

// What the other program does while this one holds its copies.
struct OtherWrite {
  const char* name;
  std::function<bool(KvStore&)> apply;
};

TEST(TwoWriters, TheLaterSaveIsRefusedAndEveryListStaysReadable) {
  const std::vector<OtherWrite> others = {
      {"editsTheMiddle",
       [](KvStore& kv) {
         Collections d(kv);
         Collection next = *d.get(keys::finances);
         next[300] = Record{{"id", "op-300"}, {"libelle", "modifiée ailleurs"}};
         return d.commit({change(keys::finances, next)});
       }},
      {"shrinksOneListAndWritesAnother",
       [](KvStore& kv) {
         // finances is not touched here, yet the save of finances below is refused all the same: a
         // change to other lists is enough.
         Collections d(kv);
         return d.commit({change(keys::ventes, records(20, "v-"))}) &&
                d.commit({change(keys::achats, records(900, "a-"))});
       }},
      {"restores",
       [](KvStore& kv) {
         return kv.apply_restore({{keys::finances, dump_json_list(records(5, "r-"))},
                                  {keys::ventes, dump_json_list(records(700, "r-"))}});
       }},
  };
  for (const auto& other : others) {
    TempDir dir;
    const std::string path = (dir.path / kStoreFileName).string();
    auto kv = open_at(path);
    Collections data(*kv);
    ASSERT_TRUE(data.commit({change(keys::finances, records(900, "op-")), change(keys::ventes, records(600, "v-"))}));
    ASSERT_TRUE(data.commit({change(keys::finances, records(901, "op-"))}));
    const auto held = data.get(keys::finances);
    (void)data.get(keys::ventes);
    ASSERT_EQ(in_child([&] {
                auto second = open_at(path);
                return second && other.apply(*second) ? 0 : 1;
              }),
              0)
        << other.name;
    // This program's save, built on what it held: refused, with the reason.
    Collection mine = *held;
    mine.insert(mine.begin(), Record{{"id", "mine"}});
    // Accepting this save could drop the other program's work, since mine comes from the list read
    // before it.
    EXPECT_FALSE(data.commit({change(keys::finances, mine)})) << other.name;
    EXPECT_EQ(kv->last_error(), KvStore::kChangedElsewhere);
    // Reloaded, every list reads as the other program left it, and the same
    // change made again is kept.
    auto theirs = open_at(path);
    Collections fresh_reader(*theirs);
    for (const char* key : {keys::finances, keys::ventes, keys::achats}) {
      // achats is written in only one of the cases, so the check asks for "not Unreadable" and
      // equal contents, not for a fixed state.
      EXPECT_NE(data.state(key), StoredState::Unreadable) << other.name << " " << key;
      EXPECT_EQ(*data.get(key), *fresh_reader.get(key)) << other.name << " " << key;
    }
    // The same change on the reloaded list is accepted, so a refusal does not lock the program out
    // for good.
    Collection again = *data.get(keys::finances);
    again.insert(again.begin(), Record{{"id", "mine"}});
    ASSERT_TRUE(data.commit({change(keys::finances, again)})) << other.name << ": " << kv->last_error();
    kv.reset();
    auto reopened = open_at(path);
    Collections after(*reopened);
    EXPECT_EQ(*after.get(keys::finances), again) << other.name;
    for (const char* key : {keys::ventes, keys::achats})
      EXPECT_EQ(*after.get(key), *fresh_reader.get(key)) << other.name << " " << key;
  }
}

TEST(TwoWriters, BookkeepingWrittenElsewhereDoesNotStopASave) {
  TempStore s;
  Collections data(*s.kv);
  ASSERT_TRUE(data.commit({change(keys::finances, records(300, "op-"))}));
  (void)data.get(keys::finances);
  // A backup made on a connection of its own notes its instant.
  ASSERT_TRUE(open_at(s.kv->path())->set(keys::sauvegardeDerniere, "2026-12-18T10:00:00.000Z"));
  // Unlike the cases above, a write to this key on another connection does not block the save, and
  // the save leaves that value as it was written.
  ASSERT_TRUE(data.commit({change(keys::finances, records(301, "op-"))})) << s.kv->last_error();
  EXPECT_EQ(s.kv->get(keys::sauvegardeDerniere), "2026-12-18T10:00:00.000Z");
}

TEST(StoreLockFile, OneHolderAtATimeAndTheOtherIsToldWho) {
  TempDir dir;
  std::string holder;
  auto mine = StoreLock::take(dir.path.string(), &holder);
  ASSERT_TRUE(mine) << holder;
  // Another process is refused, and learns which one holds the folder.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const int code = in_child([&] {
    std::string who;
    auto second = StoreLock::take(dir.path.string(), &who);
    // The child has its own copy of memory, so who can reach the parent only through the pipe. The
    // parent reads after the child has ended, so the text has to fit in the pipe's buffer.
    const ssize_t ignored = write(pipe_fds[1], who.data(), who.size());
    (void)ignored;
    return second ? 1 : 0;
  });
  // The parent's own write end must be closed first, or a read from a pipe with nothing in it
  // would wait for ever.
  close(pipe_fds[1]);
  char buf[512] = {};
  const ssize_t n = read(pipe_fds[0], buf, sizeof buf - 1);
  close(pipe_fds[0]);
  EXPECT_EQ(code, 0);
  const std::string said(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  EXPECT_NE(said.find("processus " + std::to_string(getpid())), std::string::npos) << said;
  EXPECT_NE(store_in_use_message(dir.path.string(), said).find("déjà ouvertes"), std::string::npos);
  // A holder that ends, even killed, lets go.
  mine.reset();
  // A result of 1 would mean the lock was not obtained; 100 + SIGKILL shows that the child held
  // the folder and died without running any cleanup.
  EXPECT_EQ(in_child([&] {
              auto held = StoreLock::take(dir.path.string(), nullptr);
              if (held) kill(getpid(), SIGKILL);
              return 1;
            }),
            100 + SIGKILL);
  EXPECT_TRUE(StoreLock::take(dir.path.string(), &holder)) << holder;
}

TEST(TwoWriters, AClosedStoreRefusesWritesAndReopensOnWhatIsThere) {
  TempStore s;
  Collections data(*s.kv);
  ASSERT_TRUE(data.commit({change(keys::finances, records(300, "op-"))}));
  s.kv->close();
  EXPECT_FALSE(data.commit({change(keys::finances, records(3, "x-"))}));
  EXPECT_NE(s.kv->last_error().find("restauration"), std::string::npos);
  ASSERT_TRUE(open_at(s.kv->path())->apply_restore({{keys::finances, dump_json_list(records(4, "r-"))}}));
  std::string error;
  // The same store object is opened again, so data keeps working with it, and it has to read the 4
  // restored records, not the 300 it held.
  ASSERT_TRUE(s.kv->reopen(&error)) << error;
  EXPECT_EQ(*data.get(keys::finances), records(4, "r-"));
  EXPECT_TRUE(data.commit({change(keys::finances, records(5, "r-"))}));
}

}  // namespace
