/*
 * Checks that the lists Collections holds in memory stay in step with the texts KvStore keeps.
 * Changed lists go in through commit, and the tests then compare the held list, the stored text
 * and what a fresh Collections reads. Writes made straight through the store stand for another
 * writer, and injected failures for a refused save; the held state must follow what the store
 * really has. The last tests cover lists parsed ahead and adopted, and values derived from several
 * lists.
 */
#include "core/store/held.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/store/json_codec.h"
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
  // Keeping this pointer alive makes the address comparison below meaningful: a freed list could
  // have its address reused by a newly parsed one.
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
    // When maintenances fails, equipements comes first in the group, so a commit that published
    // keys one by one would already have changed it.
    s.kv->fail_writes_of(failing);
    EXPECT_FALSE(data.commit(
        {change(keys::equipements, records({"a", "b"})), change(keys::maintenances, records({"m", "n"}))}));
    EXPECT_EQ(*data.get(keys::equipements), *before_e) << failing;
    EXPECT_EQ(*data.get(keys::maintenances), *before_m) << failing;
    s.kv->clear_write_failures();
    s.kv->clear_cache();
    Collections fresh(*s.kv);
    // One record each is the first commit; a count of 2 would mean half of the refused group
    // reached the file.
    EXPECT_EQ(fresh.get(keys::equipements)->size(), 1u) << failing;
    EXPECT_EQ(fresh.get(keys::maintenances)->size(), 1u) << failing;
  }
}

TEST(HeldCollections, AnUnreadableStoredTextIsNeverWrittenOver) {
  TempStore s;
  // The cut falls inside the second record while the first is complete, so a lenient reader could
  // return one record. An empty list is expected instead, and only state tells it apart from a key
  // without a value.
  const std::string cut = R"([{"id":"a","nom":"Motopompe"},{"id":"b","no)";
  ASSERT_TRUE(s.kv->set(keys::equipements, cut));
  Collections data(*s.kv);
  EXPECT_EQ(data.state(keys::equipements), StoredState::Unreadable);
  EXPECT_TRUE(data.get(keys::equipements)->empty());
  EXPECT_FALSE(data.commit({change(keys::equipements, records({"new"}))}));
  // Not even as part of a group with a healthy key.
  EXPECT_FALSE(data.commit({change(keys::maintenances, records({"m"})), change(keys::equipements, records({"x"}))}));
  EXPECT_EQ(s.kv->get(keys::equipements), cut);
  // maintenances is listed first and is sound, yet it must not have been written: the refusal
  // covers the whole group.
  EXPECT_FALSE(s.kv->get(keys::maintenances));
}

TEST(HeldCollections, ElementsFailingAReadCheckStayInTheHeldList) {
  TempStore s;
  // A number and an object without id count beside the valid record, 3 in all. Were they left out
  // of the held list, the next commit, which writes the whole list, would erase them.
  ASSERT_TRUE(s.kv->set(keys::formations, R"([{"id":"a"},42,{"nom":"sans id"}])"));
  Collections data(*s.kv);
  EXPECT_EQ(data.get(keys::formations)->size(), 3u);
}

TEST(HeldCollections, AReaderCompletesItsKeyBeforeEachReadAfterAChange) {
  TempStore s;
  int runs = 0;
  // Registration is on the class, not on one Collections, so it can come before data is built. The
  // counter stays at 1 over two reads, then reaches 2 once the stored text has changed.
  Collections::register_reader("zekora-mar-held-test-v1", [&runs](KvStore&) { ++runs; });
  Collections data(*s.kv);
  data.get("zekora-mar-held-test-v1");
  data.get("zekora-mar-held-test-v1");
  EXPECT_EQ(runs, 1);
  ASSERT_TRUE(s.kv->set("zekora-mar-held-test-v1", "[]"));  // written elsewhere
  data.get("zekora-mar-held-test-v1");
  EXPECT_EQ(runs, 2);
}

// The values serve the steps below: a fraction, an integer whose type can be changed, and text
// with quotes and a newline that JSON must escape.
Record cycle(const std::string& id, const std::string& nom) {
  return Record{{"id", id}, {"nom", nom}, {"surface", 120.5}, {"plants", 300}, {"notes", "é \"cité\"\n"}};
}

// Each step is a change a register makes; after each, the stored text must be
// exactly what writing the whole list afresh gives, however much was reused.
TEST(HeldCollections, CommittedTextIsAlwaysTheWholeListWrittenAfresh) {
  using Step = std::function<void(Collection&)>;
  // Steps build on each other, so order and indexes matter: 12 records grow to 14 with the two
  // additions, fall to 12 with the two removals, return to 14 with the duplicate id and the number
  // 42, then go to 0 and 1.
  const std::vector<std::pair<const char*, Step>> steps = {
      {"add at the front", [](Collection& c) { c.insert(c.begin(), cycle("n1", "Nouvelle")); }},
      {"add at the end", [](Collection& c) { c.push_back(cycle("n2", "Dernière")); }},
      {"edit in the middle", [](Collection& c) { c[2]["nom"] = "Modifiée"; }},
      {"same value, other number type", [](Collection& c) { c[3]["plants"] = 300.0; }},
      {"whole double as integer", [](Collection& c) { c[4]["surface"] = 120; }},
      {"field order changed", [](Collection& c) {
         // Fills a new object from the last field to the first: the contents are the same and only
         // the insertion order differs.
         Record r = Record::object();
         for (auto it = c[1].end(); it != c[1].begin();) {
           --it;
           r[it.key()] = it.value();
         }
         c[1] = r;
       }},
      {"remove one", [](Collection& c) { c.erase(c.begin() + 5); }},
      {"remove the first", [](Collection& c) { c.erase(c.begin()); }},
      {"swap two", [](Collection& c) { std::swap(c[0], c[6]); }},
      {"two records with one id", [](Collection& c) { c.push_back(c[0]); c.back()["nom"] = "Double"; }},
      {"an element that is not a record", [](Collection& c) { c.insert(c.begin() + 2, Record(42)); }},
      {"reversed", [](Collection& c) { c.reverse(); }},
      {"emptied", [](Collection& c) { c.clear(); }},
      {"filled again", [](Collection& c) { c = {cycle("z", "Seule")}; }},
  };
  TempStore s;
  Collections data(*s.kv);
  Collection list;
  for (int i = 0; i < 12; ++i) list.push_back(cycle("c" + std::to_string(i), "Culture " + std::to_string(i)));
  ASSERT_TRUE(data.commit({change(keys::cultures, list)}));
  for (const auto& [name, step] : steps) {
    Collection next = *data.get(keys::cultures);
    step(next);
    // Alone, and as part of a group.
    ASSERT_TRUE(data.commit({change(keys::cultures, next), change(keys::parcelles, next)})) << name;
    EXPECT_EQ(s.kv->get(keys::cultures), dump_json_list(next)) << name;
    EXPECT_EQ(s.kv->get(keys::parcelles), dump_json_list(next)) << name;
    EXPECT_EQ(*data.get(keys::cultures), next) << name;
  }
}

TEST(HeldCollections, AKeyWrittenElsewhereIsNeverRebuiltFromTheOldText) {
  TempStore s;
  Collections data(*s.kv);
  ASSERT_TRUE(data.commit({change(keys::cultures, {cycle("a", "A"), cycle("b", "B")})}));
  // Another writer changes record b under the same id and position.
  Collection other = {cycle("a", "A"), cycle("b", "B bis")};
  ASSERT_TRUE(s.kv->set(keys::cultures, dump_json_list(other)));
  Collection next = *data.get(keys::cultures);
  EXPECT_EQ(next, other);
  // The insertion moves a and b one place along without changing them. Text reused from the first
  // commit would bring back B in place of B bis.
  next.insert(next.begin(), cycle("c", "C"));
  ASSERT_TRUE(data.commit({change(keys::cultures, next)}));
  EXPECT_EQ(s.kv->get(keys::cultures), dump_json_list(next));
  // A refused write keeps the text of the version still held.
  s.kv->fail_writes_of(keys::cultures);
  Collection refused = next;
  refused[0]["nom"] = "refusé";
  EXPECT_FALSE(data.commit({change(keys::cultures, refused)}));
  s.kv->clear_write_failures();
  // Still c, a, b: the refused edit must not show here, nor leave its text to be reused for c in
  // the next commit.
  Collection after = *data.get(keys::cultures);
  after.push_back(cycle("d", "D"));
  ASSERT_TRUE(data.commit({change(keys::cultures, after)}));
  EXPECT_EQ(s.kv->get(keys::cultures), dump_json_list(after));
}

TEST(KvStoreWarmRead, ParsesOffConnectionAndNeverCoversALaterWrite) {
  TempStore s;
  ASSERT_TRUE(s.kv->set(keys::cultures, R"([{"id":"a"}])"));
  ASSERT_TRUE(s.kv->set(keys::parcelles, R"([{"id":"p"}])"));
  ASSERT_TRUE(s.kv->set(keys::stocks, R"([{"id":"s",)"));
  s.kv->clear_cache();
  const std::vector<std::string> wanted = {keys::cultures, keys::parcelles, keys::stocks, keys::ventes};
  std::vector<std::uint64_t> versions;
  // Versions are noted before parsing, in the order of wanted. A later write moves the key's
  // version on, which is how adopt can tell a parsed value is out of date: p is parsed, p2 is
  // written, and p2 must win.
  for (const auto& k : wanted) versions.push_back(s.kv->version(k));
  auto parsed = KvStore::parse_stored(s.kv->path(), wanted, 2);
  ASSERT_EQ(parsed.size(), wanted.size());
  // Written through the store after the warm read began: the warm value is stale.
  ASSERT_TRUE(s.kv->set(keys::parcelles, R"([{"id":"p2"}])"));
  s.kv->adopt(parsed, versions);
  Collections data(*s.kv);
  EXPECT_EQ(text_of(data.get(keys::cultures)->at(0), "id"), "a");
  EXPECT_EQ(text_of(data.get(keys::parcelles)->at(0), "id"), "p2");
  EXPECT_EQ(data.state(keys::stocks), StoredState::Unreadable);
  EXPECT_EQ(data.state(keys::ventes), StoredState::Absent);
}

}  // namespace

namespace {
constexpr std::array<const char*, 2> kCounted{keys::cultures, keys::parcelles};
constexpr std::array<const char*, 1> kFirstCycle{keys::cultures};
}  // namespace

// A derived value follows the store's versions of the keys it declares, and
// its extra text: a save elsewhere, or none, keeps it.
TEST(HeldCollections, DerivedValuesAreComputedAgainOnlyWhenTheirKeysChange) {
  TempStore s;
  Collections data(*s.kv);
  int computed = 0;
  auto count = [&](std::string_view day) {
    return *data.derived<std::size_t>(kCounted, day, [&](const auto& lists) {
      ++computed;
      return lists[0]->size() + lists[1]->size();
    });
  };
  EXPECT_EQ(count("d1"), 0u);
  EXPECT_EQ(count("d1"), 0u);
  EXPECT_EQ(computed, 1);
  // stocks is not a declared key, so computed stays at 1; the parcelles save brings it to 2, the
  // new day text to 3 and the direct write to cultures to 4.
  ASSERT_TRUE(data.commit({change(keys::stocks, {Record{{"id", "s"}}})}));
  EXPECT_EQ(count("d1"), 0u);
  EXPECT_EQ(computed, 1);
  ASSERT_TRUE(data.commit({change(keys::parcelles, {Record{{"id", "p"}}})}));
  EXPECT_EQ(count("d1"), 1u);
  EXPECT_EQ(computed, 2);
  EXPECT_EQ(count("d2"), 1u);
  EXPECT_EQ(computed, 3);
  // Written by another connection: noticed through the store's versions.
  s.kv->set(keys::cultures, store::dump_json_list({Record{{"id", "c"}}}));
  EXPECT_EQ(count("d2"), 2u);
  EXPECT_EQ(computed, 4);
}

// A value that views into its lists stays readable after a save replaced
// them and the value was computed again: the pointer handed out holds them.
TEST(HeldCollections, DerivedValueHoldsTheListsItViews) {
  TempStore s;
  Collections data(*s.kv);
  ASSERT_TRUE(data.commit({change(keys::cultures, {Record{{"id", "c1"}}})}));
  auto first = [&] {
    // The derived value is a bare pointer into the list, valid only while that list lives, so the
    // shared pointer returned around it has to keep the list alive.
    return data.derived<const Record*>(kFirstCycle, {}, [](const auto& lists) { return &lists[0]->front(); });
  };
  auto old = first();
  std::weak_ptr<const Collection> viewed = data.get(keys::cultures);
  ASSERT_TRUE(data.commit({change(keys::cultures, {Record{{"id", "c2"}}})}));
  EXPECT_EQ(text_of(**first(), "id"), "c2");
  // Drops what data itself holds, so from here the list with c1 lives through old alone; the
  // expiry after old.reset() confirms that no other owner was left.
  data.forget_all();
  ASSERT_FALSE(viewed.expired());
  EXPECT_EQ(text_of(**old, "id"), "c1");
  old.reset();
  EXPECT_TRUE(viewed.expired());
}
