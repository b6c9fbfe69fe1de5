/*
 * Checks that copies of a Collection share their records until one is written to. Lists are
 * copied, sliced, filtered, reordered or saved through the store, then shares(i, other, j) tells
 * whether position i here and position j there are the same record. Values are compared too, so
 * that sharing cannot hide a change that leaked into the source.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "core/model/record.h"
#include "core/store/held.h"
#include "core/store/keys.h"
#include "../temp_store.h"

using namespace jardinor;

namespace {

// Position i holds id "r<i>" and n equal to i, so a test can work out the expected record from its
// index.
Collection numbered(int n) {
  Collection c;
  for (int i = 0; i < n; ++i) c.push_back(Record{{"id", "r" + std::to_string(i)}, {"n", i}});
  return c;
}

// Every way of changing a copy leaves the original as it was, and the copy
// still shares every record it did not touch.
TEST(CollectionSharing, AChangedCopyNeverChangesTheOriginal) {
  using Step = std::function<void(Collection&)>;
  struct Case {
    const char* name;
    Step step;
    std::vector<std::size_t> touched;  // positions of the copy no longer shared (sort: not checked)
  };
  const std::vector<Case> cases = {
      {"index", [](Collection& c) { c[1]["n"] = 100; }, {1}},
      {"front and back", [](Collection& c) { c.front()["n"] = 100; c.back()["n"] = 100; }, {0, 4}},
      {"at", [](Collection& c) { c.at(2)["n"] = 100; }, {2}},
      {"swap", [](Collection& c) { std::swap(c[1], c[3]); }, {1, 3}},
      {"replace", [](Collection& c) { c.replace(2, Record{{"id", "x"}}); }, {2}},
      {"replace_where", [](Collection& c) {
         // Only the last record has n == 4, so the four others must stay shared although the
         // predicate read them.
         replace_where(c, [](const Record& r) { return r["n"] == 4; }, [](const Record&) { return Record{{"id", "y"}}; });
       }, {4}},
      {"sort", [](Collection& c) {
         c.stable_sort([](const Record& a, const Record& b) { return a["n"] > b["n"]; });
       }, {}},
  };
  for (const auto& k : cases) {
    const Collection original = numbered(5);
    const Collection before = original;
    Collection copy = original;
    k.step(copy);
    for (std::size_t i = 0; i < original.size(); ++i) {
      // The expected record is built afresh because `before` shares its records with the original:
      // a write that leaked into a shared record would change both, and comparing the two would
      // still pass.
      EXPECT_EQ(original[i], Record({{"id", "r" + std::to_string(i)}, {"n", i}})) << k.name << " " << i;
      if (k.touched.empty()) continue;
      const bool touched = std::find(k.touched.begin(), k.touched.end(), i) != k.touched.end();
      EXPECT_EQ(copy.shares(i, original, i), !touched) << k.name << " " << i;
    }
    EXPECT_EQ(original, before) << k.name;
    EXPECT_EQ(copy.size(), original.size()) << k.name;
  }
  // Reordering moves the records themselves: nothing is copied.
  const Collection original = numbered(5);
  Collection sorted = original;
  sorted.stable_sort([](const Record& a, const Record& b) { return a["n"] > b["n"]; });
  sorted.reverse();
  sorted.swap_records(0, 4);
  // The sort gives 4,3,2,1,0, the reversal 0,1,2,3,4 and the swap 4,1,2,3,0, so only the two ends
  // have changed places.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(sorted.shares(i, original, i == 0 ? 4 : i == 4 ? 0 : i)) << i;
}

TEST(CollectionSharing, BuildingFromAnotherCollectionSharesItsRecords) {
  const Collection source = numbered(4);
  Collection front{Record{{"id", "new"}}};
  front.insert(front.end(), source.begin(), source.end());
  Collection filtered = kept_where(source, [](const Record& r) { return r["n"].get<int>() % 2 == 0; });
  Collection ranged(source.begin() + 1, source.end());
  Collection removed = source;
  EXPECT_EQ(erase_if(removed, [](const Record& r) { return r["n"] == 1; }), 1u);
  ASSERT_EQ(front.size(), 5u);
  // The new record sits at 0, so each source record is found one position further on.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(front.shares(i + 1, source, i));
  ASSERT_EQ(filtered.size(), 2u);
  EXPECT_TRUE(filtered.shares(0, source, 0));
  EXPECT_TRUE(filtered.shares(1, source, 2));
  ASSERT_EQ(ranged.size(), 3u);
  EXPECT_TRUE(ranged.shares(0, source, 1));
  ASSERT_EQ(removed.size(), 3u);
  // Taking r1 out of r0..r3 leaves r0, r2, r3, so position 1 now holds the record from source
  // position 2.
  EXPECT_TRUE(removed.shares(1, source, 2));
  // A record only this collection holds changes in place.
  Collection alone = numbered(1);
  // Read through the const operator[], so that taking the address does not itself count as access
  // for writing.
  const Record* at = &std::as_const(alone)[0];
  alone[0]["n"] = 7;
  EXPECT_EQ(&std::as_const(alone)[0], at);
}

TEST(CollectionSharing, ASavedVersionSharesEveryRecordItLeftAlone) {
  jardinor::testing::TempStore s;
  store::Collections data(*s.kv);
  ASSERT_TRUE(data.commit({store::change(keys::equipements, numbered(50))}));
  s.kv->clear_cache();
  store::Collections reread(*s.kv);
  auto held = reread.get(keys::equipements);
  Collection next = *held;
  next.insert(next.begin(), Record{{"id", "new"}});
  // After the insertion at the front, position 10 holds the former r9, which is why 10 is the one
  // exception in the sharing loop below.
  next[10]["n"] = -1;
  ASSERT_TRUE(reread.commit({store::change(keys::equipements, next)}));
  auto saved = reread.get(keys::equipements);
  ASSERT_EQ(saved->size(), 51u);
  for (std::size_t i = 1; i < 51; ++i) EXPECT_EQ(saved->shares(i, *held, i - 1), i != 10) << i;
  // The earlier version, still held by a reader, is as it was read.
  EXPECT_EQ((*held)[9]["n"], 9);
  EXPECT_EQ(*s.kv->get(keys::equipements), store::dump_json_list(next));
}

TEST(CollectionSharing, ConvertsToAndFromAJsonArray) {
  const Collection c = numbered(2);
  Record array = c;
  EXPECT_EQ(array, Record::parse(R"([{"id":"r0","n":0},{"id":"r1","n":1}])"));
  EXPECT_EQ(array.get<Collection>(), c);
}

}  // namespace
