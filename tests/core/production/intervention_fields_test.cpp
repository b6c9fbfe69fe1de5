#include "core/production/intervention_fields.h"

#include <gtest/gtest.h>

namespace jardinor::production {
namespace {

TEST(OrderedDay, OnlyCalendarDatesCompareByDay) {
  EXPECT_EQ(ordered_day("1970-01-02"), 1);
  EXPECT_EQ(ordered_day("2024-02-29") + 1, ordered_day("2024-03-01"));
  // Text order and day order would disagree on these: they compare as texts.
  for (const char* text : {"2025-02-29", "2025-04-31", "2025-13-01", "2025-00-10", "2025-01-00", "2025-3-15", "", "x"})
    EXPECT_EQ(ordered_day(text), kNoDay) << text;
}

}  // namespace
}  // namespace jardinor::production
