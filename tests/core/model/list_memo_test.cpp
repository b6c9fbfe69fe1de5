#include "core/model/list_memo.h"

#include <gtest/gtest.h>

#include <string_view>

#include "core/production/intervention_fields.h"

namespace jardinor::model {
namespace {

Collection cycles(int n) {
  Collection c;
  for (int i = 0; i < n; ++i) c.push_back(Record{{"id", "c" + std::to_string(i)}, {"statut", "En cours"}});
  return c;
}

TEST(ListMemo, ReadAgainOnlyWhenARecordIsNotTheOneRead) {
  ListMemo<std::string_view> memo;
  int computed = 0;
  auto first_id = [&](const Collection& list) {
    ++computed;
    return std::string_view(list.front()["id"].text());
  };
  Collection list = cycles(3);
  auto a = memo.get(list, first_id);
  EXPECT_EQ(*memo.get(list, first_id), "c0");
  Collection same = list;  // another version sharing every record
  EXPECT_EQ(memo.get(same, first_id), a);
  EXPECT_EQ(computed, 1);

  Collection edited = list;
  edited[0]["id"] = "changed";  // the edited record is a copy: the memo sees it
  EXPECT_EQ(*memo.get(edited, first_id), "changed");
  Collection longer = edited;
  longer.push_back(Record{{"id", "c9"}});
  memo.get(longer, first_id);
  Collection reordered = longer;
  reordered.swap_records(0, 1);
  EXPECT_EQ(*memo.get(reordered, first_id), "c1");
  EXPECT_EQ(computed, 4);

  // A value handed out stays readable after every list it came from is gone.
  list = Collection();
  same = Collection();
  EXPECT_EQ(*a, "c0");
}

TEST(ListMemo, HoldsTheCallersOwnListRatherThanACopy) {
  ListMemo<std::size_t, 2> memo;
  auto owned = std::make_shared<const Collection>(cycles(2));
  const Collection other = cycles(1);
  auto sizes = [](const auto& lists) { return lists[0]->size() * 10 + lists[1]->size(); };
  EXPECT_EQ(*memo.get({ListRef(*owned, owned), ListRef(other)}, sizes), 21u);
  EXPECT_EQ(owned.use_count(), 2);  // the memo holds the list itself
  // A version that changes only the second list is read again.
  Collection more = other;
  more.push_back(Record{{"id", "x"}});
  EXPECT_EQ(*memo.get({ListRef(*owned, owned), ListRef(more)}, sizes), 22u);
}

TEST(OrderedDay, OnlyCalendarDatesCompareByDay) {
  using production::ordered_day;
  EXPECT_EQ(ordered_day("1970-01-02"), 1);
  EXPECT_EQ(ordered_day("2024-02-29") + 1, ordered_day("2024-03-01"));
  // Text order and day order would disagree on these: they compare as texts.
  for (const char* text : {"2025-02-29", "2025-04-31", "2025-13-01", "2025-00-10", "2025-01-00", "2025-3-15", "", "x"})
    EXPECT_EQ(ordered_day(text), production::kNoDay) << text;
}

}  // namespace
}  // namespace jardinor::model
