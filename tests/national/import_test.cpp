// Packages into a real PostgreSQL: the schema's migrations, the checks
// before reading, trust on first import, replacement by newer exports, the
// import log.
#include <fstream>

#include "core/store/backup.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/identity.h"
#include "core/store/keys.h"
#include "national/server_import.h"
#include "national_fixture.h"

using namespace jardinor;
using namespace jardinor::testing;
namespace fs = std::filesystem;

namespace {

// Installs the schema in a new database, then drives import_package through its imported, already
// imported and refused outcomes. Each test asks the shared cluster for a fresh database and builds
// its packages from demo structures, where the minutes given to package() decide which export is
// newer. Results are checked on three sides: the returned status and message, the rows in the
// tables, and the import log. Order matters within a test, since each import is judged against
// what the earlier ones left.
TEST(NationalSchema, InitIsIdempotentAndVersioned) {
  REQUIRE_CLUSTER();
  auto c = connect(cluster().fresh_database("schema_init"));
  ASSERT_TRUE(c);
  // A database without the schema reports version 0 instead of failing.
  EXPECT_EQ(national::schema_version(*c), 0);
  auto first = national::init_schema(*c);
  ASSERT_TRUE(first.ok()) << first.error;
  // Version and count are both taken from migrations(), so adding a migration needs no change
  // here.
  EXPECT_EQ(first.version, national::migrations().back().version);
  EXPECT_EQ(first.applied.size(), national::migrations().size());
  auto again = national::init_schema(*c);
  ASSERT_TRUE(again.ok()) << again.error;
  EXPECT_TRUE(again.applied.empty());
  EXPECT_EQ(again.version, first.version);
  // The record tables are spread over hash partitions of the structure id.
  EXPECT_EQ(count(*c, "SELECT count(*) FROM pg_inherits WHERE inhparent = 'national.records'::regclass"), 16);
  // pg_inherits only shows that there are 16 children; partstrat 'h' shows that they are split by
  // hash.
  EXPECT_EQ(count(*c, "SELECT count(*) FROM pg_partitioned_table WHERE partrelid = 'national.records'::regclass "
                      "AND partstrat = 'h'"),
            1);
}

// Starts each test with the schema in place and no package imported, so the tests can compare
// whole-table counts with the contents of their own packages.
class NationalImport : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!cluster().ready()) GTEST_SKIP() << "PostgreSQL de test indisponible : " << cluster().why();
    conninfo = cluster().fresh_database("imports");
    c = connect(conninfo);
    ASSERT_TRUE(c);
    ASSERT_TRUE(national::init_schema(*c).ok());
  }
  // Fingerprint of the records as count and hash sum, "0/0" when the table is empty. The
  // collection is part of the hash, so a record moved to another collection shows up too. The
  // structures table is not covered.
  std::string state() {
    auto r = c->exec(
        "SELECT count(*), coalesce(sum(hashtext(collection || record_id || record::text)), 0) FROM national.records");
    return r.text(0, 0) + "/" + r.text(0, 1);
  }
  std::string conninfo;
  std::unique_ptr<national::Connection> c;
  TempDir dir;
};

TEST_F(NationalImport, FirstImportTrustsTheKeyAndNewerExportsReplace) {
  DemoStructure a(11);
  const auto first = a.package(dir.path, 0, "a1.zekora");
  auto out = national::import_package(*c, first);
  ASSERT_EQ(out.status, national::ImportStatus::Imported) << out.message;
  // The expected number comes from the source store, so a record dropped on the way into the
  // package or the database would show.
  EXPECT_EQ(out.records, store::backup_record_count(*a.store.kv));
  EXPECT_EQ(count(*c, "SELECT count(*) FROM national.records"), out.records);
  EXPECT_EQ(count(*c, "SELECT count(*) FROM national.structures WHERE public_key IS NOT NULL"), 1);
  const std::string after_first = state();

  // The same package again changes nothing.
  auto same = national::import_package(*c, first);
  EXPECT_EQ(same.status, national::ImportStatus::AlreadyImported) << same.message;
  EXPECT_EQ(state(), after_first);

  // A newer export replaces the structure's records: a grower deleted since is gone.
  Collection growers = *store::Collections(*a.store.kv).get(keys::maraichers);
  // The id is copied out before erase removes the record it belongs to.
  const std::string gone = text_of(std::as_const(growers)[0], "id");
  growers.erase(growers.begin());
  // package() builds from the store, so the shortened collection must be written back before the
  // next export.
  ASSERT_TRUE(store::write_collection(*a.store.kv, keys::maraichers, growers));
  const auto second = a.package(dir.path, 60, "a2.zekora");
  auto newer = national::import_package(*c, second);
  ASSERT_EQ(newer.status, national::ImportStatus::Imported) << newer.message;
  EXPECT_EQ(count(*c, "SELECT count(*) FROM national.records WHERE record_id = '" + gone + "'"), 0);
  // Exactly one less: had the import merged instead of replaced, the deleted grower would remain
  // and the count would still be out.records.
  EXPECT_EQ(count(*c, "SELECT count(*) FROM national.records"), out.records - 1);
  const std::string after_second = state();

  // The first export, older, is refused and changes nothing.
  auto older = national::import_package(*c, first);
  // The stored export is from 09:00 and this one from 08:00.
  EXPECT_EQ(older.status, national::ImportStatus::Refused);
  EXPECT_NE(older.message.find("a1.zekora"), std::string::npos);
  EXPECT_NE(older.message.find("plus ancien"), std::string::npos) << older.message;
  EXPECT_EQ(state(), after_second);

  // The log holds every attempt with its outcome.
  auto log = c->exec("SELECT outcome FROM national.import_log ORDER BY id");
  // Four calls to import_package, four rows, the repeated and the refused ones included. ASSERT
  // stops the test before text() reads rows that do not exist.
  ASSERT_EQ(log.rows(), 4);
  EXPECT_EQ(log.text(0, 0), "importé");
  EXPECT_EQ(log.text(1, 0), "déjà importé");
  EXPECT_EQ(log.text(2, 0), "importé");
  EXPECT_EQ(log.text(3, 0), "refusé");
}

TEST_F(NationalImport, AnotherKeyIsRefusedUntilTheStructureIsReRegistered) {
  DemoStructure a(12);
  ASSERT_TRUE(national::import_package(*c, a.package(dir.path, 0, "a.zekora")).ok());
  const std::string before = state();
  // The same structure id with a new key pair: a copied store, a reinstalled PC.
  Record pub = *store::read_object(*a.store.kv, keys::identite);
  TempStore other;
  // The second store serves only to produce another key pair.
  ASSERT_TRUE(store::ensure_identity(*other.kv).identity);
  Record other_pub = *store::read_object(*other.kv, keys::identite);
  // Only the id is carried over. The public object and the key object both come from the other
  // store, so they still match each other.
  other_pub["id"] = pub["id"];
  ASSERT_TRUE(store::write_object(*a.store.kv, keys::identite, other_pub));
  ASSERT_TRUE(store::write_object(*a.store.kv, keys::identiteCle, *store::read_object(*other.kv, keys::identiteCle)));
  // At minute 30 it is newer than the imported export, so its age cannot be what gets it refused.
  const auto rekeyed = a.package(dir.path, 30, "a-nouvelle-cle.zekora");
  auto refused = national::import_package(*c, rekeyed);
  EXPECT_EQ(refused.status, national::ImportStatus::Refused);
  EXPECT_NE(refused.message.find("autre clé"), std::string::npos) << refused.message;
  // The message must give the option together with the structure's id, ready for the operator to
  // use.
  EXPECT_NE(refused.message.find("--rekey " + text_of(pub, "id")), std::string::npos) << refused.message;
  EXPECT_EQ(state(), before);

  // Re-registering an id that was never imported reports failure.
  auto unknown = national::rekey_structure(*c, "00000000-0000-4000-8000-000000000000");
  EXPECT_FALSE(unknown.ok);
  auto rekey = national::rekey_structure(*c, text_of(pub, "id"));
  ASSERT_TRUE(rekey.ok) << rekey.message;
  // The same file that was refused now passes: the earlier refusal does not count as an import of
  // it.
  auto accepted = national::import_package(*c, rekeyed);
  EXPECT_EQ(accepted.status, national::ImportStatus::Imported) << accepted.message;
  // The new key is the one trusted from now on.
  auto again = national::import_package(*c, a.package(dir.path, 90, "a-suite.zekora"));
  EXPECT_EQ(again.status, national::ImportStatus::Imported) << again.message;
}

TEST_F(NationalImport, DamagedPackagesAreRefusedBeforeAnythingIsRead) {
  DemoStructure a(13);
  const auto good = a.package(dir.path, 0, "bon.zekora");
  std::string text;
  {
    // Binary mode keeps the bytes exactly as exported, so each copy differs from the good package
    // only by the damage made below.
    std::ifstream in(good, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  auto write = [&](const std::string& name, std::string t) {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(dir.path / name, std::ios::binary) << t;
    return dir.path / name;
  };
  std::string altered = text;
  // Picks '2' if the middle byte is '1' and '1' otherwise, so the byte changes whatever it was and
  // the length stays the same.
  altered[text.size() / 2] = altered[text.size() / 2] == '1' ? '2' : '1';
  std::string version = text;
  // 17 is the length of "versionFormat":1 with its quotes. If the text were not found, replace
  // would throw on npos rather than leave an intact package in the test.
  version.replace(version.find("\"versionFormat\":1"), 17, "\"versionFormat\":2");
  const std::vector<std::pair<fs::path, const char*>> cases = {
      {write("tronque.zekora", text.substr(0, text.size() / 3)), "empreinte"},
      {write("modifie.zekora", altered), "empreinte"},
      {write("version.zekora", version), "Version de format"},
      {write("vide.zekora", ""), "n'est pas un paquet"},
  };
  // Each case pairs a file with a fragment of the expected message, so a refusal for the wrong
  // reason fails too.
  for (const auto& [file, reason] : cases) {
    auto out = national::import_package(*c, file);
    EXPECT_EQ(out.status, national::ImportStatus::Refused) << file;
    EXPECT_NE(out.message.find(file.filename().string()), std::string::npos) << out.message;
    EXPECT_NE(out.message.find(reason), std::string::npos) << out.message;
  }
  EXPECT_EQ(count(*c, "SELECT count(*) FROM national.records"), 0);
  EXPECT_EQ(count(*c, "SELECT count(*) FROM national.structures"), 0);
  // One row per case, the empty file included, although no structure was stored. Adding a case
  // means raising this number.
  EXPECT_EQ(count(*c, "SELECT count(*) FROM national.import_log WHERE outcome = 'refusé'"), 4);
}

}  // namespace
