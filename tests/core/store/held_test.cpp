#include "core/store/held.h"

#include <gtest/gtest.h>

#include "core/store/keys.h"
#include "../temp_store.h"

using namespace jardinor;
using namespace jardinor::store;
using jardinor::testing::TempStore;

namespace {

Collection records(std::initializer_list<const char*> ids) {
  Collection out;
  for (const char* id : ids) out.push_back(Record{{"id", id}});
  return out;
}

TEST(HeldCollections, CommitWritesThenReplacesAndAReaderSeesTheSameList) {
  TempStore s;
  Collections data(*s.kv);
  EXPECT_EQ(data.state(keys::equipements), StoredState::Absent);
  ASSERT_TRUE(data.commit({change(keys::equipements, records({"a", "b"}))}));
  auto held = data.get(keys::equipements);
  EXPECT_EQ(held->size(), 2u);
  // The next read shares the held list: nothing is copied or parsed again.
  EXPECT_EQ(data.get(keys::equipements).get(), held.get());
  // A fresh reader of the file sees what was committed.
  Collections fresh(*s.kv);
  s.kv->clear_cache();
  EXPECT_EQ(fresh.get(keys::equipements)->size(), 2u);
}

TEST(HeldCollections, SeveralKeysAreAllOrNothing) {
  // Whichever key's write fails, neither key changes, in the file or in memory.
  for (const char* failing : {keys::equipements, keys::maintenances}) {
    TempStore s;
    Collections data(*s.kv);
    ASSERT_TRUE(data.commit({change(keys::equipements, records({"a"})), change(keys::maintenances, records({"m"}))}));
    auto before_e = data.get(keys::equipements), before_m = data.get(keys::maintenances);
    s.kv->fail_writes_of(failing);
    EXPECT_FALSE(data.commit(
        {change(keys::equipements, records({"a", "b"})), change(keys::maintenances, records({"m", "n"}))}));
    EXPECT_EQ(*data.get(keys::equipements), *before_e) << failing;
    EXPECT_EQ(*data.get(keys::maintenances), *before_m) << failing;
    s.kv->clear_write_failures();
    s.kv->clear_cache();
    Collections fresh(*s.kv);
    EXPECT_EQ(fresh.get(keys::equipements)->size(), 1u) << failing;
    EXPECT_EQ(fresh.get(keys::maintenances)->size(), 1u) << failing;
  }
}

TEST(HeldCollections, AnUnreadableStoredTextIsNeverWrittenOver) {
  TempStore s;
  const std::string cut = R"([{"id":"a","nom":"Motopompe"},{"id":"b","no)";
  ASSERT_TRUE(s.kv->set(keys::equipements, cut));
  Collections data(*s.kv);
  EXPECT_EQ(data.state(keys::equipements), StoredState::Unreadable);
  EXPECT_TRUE(data.get(keys::equipements)->empty());
  EXPECT_FALSE(data.commit({change(keys::equipements, records({"new"}))}));
  // Not even as part of a group with a healthy key.
  EXPECT_FALSE(data.commit({change(keys::maintenances, records({"m"})), change(keys::equipements, records({"x"}))}));
  EXPECT_EQ(s.kv->get(keys::equipements), cut);
  EXPECT_FALSE(s.kv->get(keys::maintenances));
}

TEST(HeldCollections, ElementsFailingAReadCheckStayInTheHeldList) {
  TempStore s;
  ASSERT_TRUE(s.kv->set(keys::formations, R"([{"id":"a"},42,{"nom":"sans id"}])"));
  Collections data(*s.kv);
  EXPECT_EQ(data.get(keys::formations)->size(), 3u);
}

TEST(HeldCollections, AReaderCompletesItsKeyBeforeEachReadAfterAChange) {
  TempStore s;
  int runs = 0;
  Collections::register_reader("zekora-mar-held-test-v1", [&runs](KvStore&) { ++runs; });
  Collections data(*s.kv);
  data.get("zekora-mar-held-test-v1");
  data.get("zekora-mar-held-test-v1");
  EXPECT_EQ(runs, 1);
  ASSERT_TRUE(s.kv->set("zekora-mar-held-test-v1", "[]"));  // written elsewhere
  data.get("zekora-mar-held-test-v1");
  EXPECT_EQ(runs, 2);
}

}  // namespace
