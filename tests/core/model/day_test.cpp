#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/dates.h"

namespace jardinor::model {
namespace {

// Texts around and between date texts: plain days, days no month has,
// timestamps, beginnings of dates, words, bytes above ASCII.
const std::vector<std::string> kTexts = {
    "",
    "!",
    "/",
    "0",
    "0000-00-00",
    "0000-01-01",
    "1970-01-01",
    "1999-12-31",
    "2024-02-29",
    "2024-03-01",
    "2025-02-29",
    "2026-02-30",
    "2026-00-10",
    "2026-12-00",
    "2026-13-01",
    "2026-99-99",
    "2026-12-16",
    "2026-12-17",
    "2026-12-1",
    "2026-12",
    "2026-1x",
    "2026-12-16 ",
    "2026-12-16T08:00:00Z",
    "2026-12-16x",
    "2026/12/16",
    "2026-3-15",
    "9999-12-31",
    "9999-99-99",
    "hier",
    "€",
    "2025-04-31",
    "2025-01-00",
    "1970-01-02",
    "2026-12-16\xe2\x82\xac",
};

int sign(int v) { return (v > 0) - (v < 0); }
int sign(std::strong_ordering o) { return o < 0 ? -1 : o > 0 ? 1 : 0; }

TEST(Day, OrdersAsItsTextAgainstEveryDateText) {
  for (const std::string& a : kTexts)
    for (const std::string& b : kTexts) {
      const Day da(a), db(b);
      const bool exact = da.readable() || db.readable() || da.empty() || db.empty();
      if (exact) {
        EXPECT_EQ(sign(da <=> db), sign(a.compare(b))) << '"' << a << "\" against \"" << b << '"';
      } else if (sign(da <=> db) != 0) {  // between different date texts, still in text order
        EXPECT_EQ(sign(da <=> db), sign(a.compare(b))) << '"' << a << "\" against \"" << b << '"';
      }
    }
}

TEST(Day, CountsDaysAsDaysBetween) {
  for (const std::string& a : kTexts)
    for (const std::string& b : kTexts)
      EXPECT_EQ(Day(b) - Day(a), days_between(a, b)) << '"' << a << "\" to \"" << b << '"';
}

TEST(Day, ReadableExactlyForDateTextsAndKeepsThem) {
  for (const std::string& t : kTexts) {
    const Day d(t);
    EXPECT_EQ(d.readable(), is_date_text(t)) << t;
    EXPECT_EQ(d.empty(), t.empty()) << t;
    EXPECT_EQ(d.text(), is_date_text(t) ? t : "") << t;
  }
  // Two timestamps of one day sort between the same two date texts.
  EXPECT_EQ(Day("2026-12-16T08:00:00Z"), Day("2026-12-16T15:00:00Z"));
  EXPECT_EQ(Day("2026-12-17") - Day("2026-12-16"), 1);
  EXPECT_EQ(Day("2024-03-01") - Day("2024-02-29"), 1);
  EXPECT_EQ(Day("1970-01-02") - Day("1970-01-01"), 1);
}

}  // namespace
}  // namespace jardinor::model
