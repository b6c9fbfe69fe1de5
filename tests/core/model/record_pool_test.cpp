#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/model/record.h"
#include "core/model/record_pool.h"

using namespace jardinor;

namespace {

Collection build(int n, const std::string& tag) {
  Collection c;
  for (int i = 0; i < n; ++i)
    c.push_back(Record{{"id", tag + "-identifiant-" + std::to_string(i)}, {"nom", "n"}, {"lignes", Record::array({i})}});
  return c;
}

bool intact(const Collection& c, const std::string& tag) {
  for (std::size_t i = 0; i < c.size(); ++i)
    if (text_of(c[i], "id") != tag + "-identifiant-" + std::to_string(i) || text_of(c[i], "nom") != "n" ||
        c[i]["lignes"][0] != static_cast<int>(i))
      return false;
  return true;
}

// Records built on one thread and freed on another (the start-up reader's
// way), while both keep building: nothing is mixed up, and the slots of a
// thread that ended are taken again rather than new memory cut.
TEST(RecordPool, SlotsCrossThreadsAndOutliveTheirThread) {
  if (!JARDINOR_RECORD_POOL) GTEST_SKIP() << "the sanitizer build uses the general allocator";
  constexpr int kRecords = 20000;
  std::vector<Collection> made(4);
  std::thread first([&] { made[0] = build(kRecords, "a"); made[1] = build(kRecords, "b"); });
  std::thread second([&] { made[2] = build(kRecords, "c"); });
  second.join();
  std::thread freer([&] { made[2] = Collection(); made[3] = build(kRecords, "d"); });
  first.join();
  freer.join();
  EXPECT_TRUE(intact(made[0], "a"));
  EXPECT_TRUE(intact(made[1], "b"));
  EXPECT_TRUE(intact(made[3], "d"));

  std::thread ending([&] { made.clear(); });  // frees everything, then ends
  ending.join();
  const std::size_t reserved = model::record_pool::reserved_bytes();
  Collection again = build(3 * kRecords, "e");
  EXPECT_TRUE(intact(again, "e"));
  EXPECT_EQ(model::record_pool::reserved_bytes(), reserved);
}

}  // namespace
