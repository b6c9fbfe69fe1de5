// Large collections are kept in parts: a save writes only the parts that
// changed, and every reader still gets the whole text.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <string>

#include "core/store/held.h"
#include "core/store/json_codec.h"
#include "core/store/keys.h"
#include "../temp_store.h"

using namespace jardinor;
using namespace jardinor::store;
using jardinor::testing::TempStore;

namespace {

// Every list of this test is parted, whatever its size.
struct PartedStore : ::testing::Test {
  // The threshold is static, shared by all stores in the process, so the old value is kept and put
  // back for the tests that run after this one.
  void SetUp() override {
    before_ = KvStore::parted_from();
    KvStore::set_parted_from(1);
  }
  void TearDown() override { KvStore::set_parted_from(before_); }
  std::size_t before_ = 0;
  TempStore s;
  std::string path() const { return (s.dir.path / kStoreFileName).string(); }
  // The part ids stored for `key`, read on a connection of its own.
  std::set<long long> part_ids(const char* key) const {
    std::set<long long> ids;
    sqlite3* db = nullptr;
    // A read-only connection of its own sees what is committed in the file, not what the store has
    // in memory.
    sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM kv_part WHERE key=?1", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) ids.insert(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ids;
  }
  void run_sql(const char* sql) const {
    sqlite3* db = nullptr;
    sqlite3_open(path().c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
};

Collection cycles(int n, int from = 0) {
  Collection out;
  for (int i = from; i < from + n; ++i)
    out.push_back(Record{{"id", "c-" + std::to_string(i)}, {"code", "CUL-" + std::to_string(i)}, {"surface", 1.5 * i}});
  return out;
}

Collection with_front(const Collection& list, Record r) {
  Collection next;
  next.push_back(std::move(r));
  next.insert(next.end(), list.begin(), list.end());
  return next;
}

TEST_F(PartedStore, EveryReaderGetsTheWholeTextBack) {
  Collections data(*s.kv);
  const Collection list = cycles(3000);
  ASSERT_TRUE(data.commit({change(keys::cultures, list)}));
  // Without this check, a list stored as one whole text would pass all the comparisons below.
  ASSERT_GT(part_ids(keys::cultures).size(), 3u);
  const std::string whole = dump_json_list(list);
  EXPECT_EQ(s.kv->get(keys::cultures), whole);
  s.reopen();
  EXPECT_EQ(s.kv->get(keys::cultures), whole);
  bool found = false;
  for (const auto& [key, value] : s.kv->snapshot())
    if (key == keys::cultures) found = value == whole;
  EXPECT_TRUE(found);
  // The start-up reader on its own connection.
  auto parsed = KvStore::parse_stored(path(), {keys::cultures}, 2);
  ASSERT_EQ(parsed.size(), 1u);
  ASSERT_TRUE(parsed[0].second && parsed[0].second->is_list());
  EXPECT_EQ(*parsed[0].second->list, list);
}

TEST_F(PartedStore, ASaveRewritesOnlyThePartsThatChanged) {
  Collections data(*s.kv);
  ASSERT_TRUE(data.commit({change(keys::cultures, cycles(5000))}));
  const auto before = part_ids(keys::cultures);
  // One record added in front, one edited in the middle, one removed.
  Collection next = with_front(*data.get(keys::cultures), Record{{"id", "new"}, {"code", "CUL-9999"}});
  // The record added in front shifts the list by one: index 2500 is c-2499, and index 4000, erased
  // next, is c-3999. The three changes lie far apart, so they touch different parts.
  next[2500]["surface"] = 0;
  next.erase(next.begin() + 4000);
  ASSERT_TRUE(data.commit({change(keys::cultures, next)}));
  const auto after = part_ids(keys::cultures);
  std::size_t kept = 0;
  for (long long id : after) kept += before.count(id);
  // A changed part gets a new id, so shared ids count the parts left alone. Three local changes
  // may cost at most six old parts, and the total may grow by at most three.
  EXPECT_GE(kept + 6, before.size());
  EXPECT_LE(after.size(), before.size() + 3);
  s.reopen();
  Collections fresh(*s.kv);
  EXPECT_EQ(*fresh.get(keys::cultures), next);
}

TEST_F(PartedStore, AfterReopeningTheFirstSaveKeepsTheStoredParts) {
  // Read by the store itself, or by the start-up reader then adopted.
  for (bool warm : {false, true}) {
    Collections data(*s.kv);
    // The warm round starts at c-10000 so that its list shares no record with the one left by the
    // first round.
    ASSERT_TRUE(data.commit({change(keys::cultures, cycles(3000, warm ? 10000 : 0))}));
    s.reopen();
    if (warm) {
      const std::vector<std::uint64_t> versions = {s.kv->version(keys::cultures)};
      s.kv->adopt(KvStore::parse_stored(path(), {keys::cultures}, 2), versions);
    }
    const auto before = part_ids(keys::cultures);
    Collections fresh(*s.kv);
    Collection next = with_front(*fresh.get(keys::cultures), Record{{"id", "new"}});
    ASSERT_TRUE(fresh.commit({change(keys::cultures, next)}));
    std::size_t kept = 0;
    for (long long id : part_ids(keys::cultures)) kept += before.count(id);
    // The count is exact here: a record added in front must leave the id of each old part
    // standing, though only the file could tell the reopened store how the list was split.
    EXPECT_EQ(kept, before.size()) << warm;
    s.reopen();
    EXPECT_EQ(s.kv->get(keys::cultures), dump_json_list(next)) << warm;
  }
}

TEST_F(PartedStore, AFailedGroupLeavesTheStoredPartsAndTheNextSaveIsWhole) {
  Collections data(*s.kv);
  const Collection first = cycles(2000);
  ASSERT_TRUE(data.commit({change(keys::cultures, first), change(keys::finances, cycles(10))}));
  s.kv->fail_writes_of(keys::finances);
  Collection refused = with_front(first, Record{{"id", "refused"}});
  EXPECT_FALSE(data.commit({change(keys::cultures, refused), change(keys::finances, cycles(11))}));
  s.kv->clear_write_failures();
  // The failed write is in finances, yet cultures has to stay at first too. second is then built
  // from first, so a leftover of the refused attempt would show after reopening as a wrong list.
  EXPECT_EQ(*data.get(keys::cultures), first);
  Collection second = with_front(first, Record{{"id", "second"}});
  ASSERT_TRUE(data.commit({change(keys::cultures, second), change(keys::finances, cycles(12))}));
  s.reopen();
  Collections fresh(*s.kv);
  EXPECT_EQ(*fresh.get(keys::cultures), second);
  // 10 records were committed, 11 refused and 12 committed last.
  EXPECT_EQ(fresh.get(keys::finances)->size(), 12u);
}

TEST_F(PartedStore, AWholeWriteOrARemovalDropsTheParts) {
  Collections data(*s.kv);
  ASSERT_TRUE(data.commit({change(keys::cultures, cycles(1000))}));
  ASSERT_TRUE(data.commit({change(keys::finances, cycles(1000))}));
  // A restore writes whole texts.
  ASSERT_TRUE(s.kv->apply_restore({{keys::cultures, std::string("[{\"id\":\"r\"}]")}}));
  EXPECT_TRUE(part_ids(keys::cultures).empty());
  EXPECT_EQ(s.kv->get(keys::cultures), "[{\"id\":\"r\"}]");
  // A null list in a Change asks for removal: the row and its parts both go, and the key reads as
  // having no value.
  ASSERT_TRUE(data.commit({Change{keys::finances, nullptr}}));
  EXPECT_TRUE(part_ids(keys::finances).empty());
  EXPECT_FALSE(s.kv->get(keys::finances));
}

TEST_F(PartedStore, AMissingPartIsDamageNotAShortList) {
  Collections data(*s.kv);
  ASSERT_TRUE(data.commit({change(keys::cultures, cycles(3000))}));
  const long long one = *part_ids(keys::cultures).begin();
  // The store is closed before the file is altered, so it cannot answer from what it has already
  // read.
  s.kv.reset();
  run_sql(("DELETE FROM kv_part WHERE id=" + std::to_string(one)).c_str());
  s.reopen();
  // The row still lists the deleted part, so the store reports damage instead of returning a
  // shorter list; Collections turns that into Unreadable, the state in which commits are refused.
  EXPECT_EQ(s.kv->read(keys::cultures).state, ReadState::Damaged);
  EXPECT_TRUE(s.kv->damaged());
  Collections fresh(*s.kv);
  EXPECT_EQ(fresh.state(keys::cultures), StoredState::Unreadable);
}

}  // namespace
