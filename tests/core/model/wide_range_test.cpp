// Dates and numbers at the edges of their ranges: shown right or refused,
// never wrapped into another value.
#include <gtest/gtest.h>

#include <clocale>

#include "core/model/clock.h"
#include "core/model/dates.h"
#include "core/model/numbers.h"

using namespace jardinor::model;

namespace {

TEST(WideRange, InstantsAcrossTheWholeIsoRange) {
  struct Case {
    const char* iso;
    const char* shown;  // Niamey: UTC+1
  };
  for (Case c : {Case{"9999-12-31T23:59:59.999Z", "01/01/10000 00:59:59"}, Case{"2263-01-01T00:00:00.000Z", "01/01/2263 01:00:00"},
                 // Before 1912 Niamey kept local mean time (UTC+0:08:28).
                 Case{"1600-03-01T12:00:00.000Z", "01/03/1600 12:08:28"}, Case{"0001-01-01T00:00:00.000Z", "01/01/0001 00:08:28"},
                 Case{"2026-12-16T08:00:00.000Z", "16/12/2026 09:00:00"}}) {
    EXPECT_EQ(format_instant(c.iso), c.shown) << c.iso;
  }
}

TEST(WideRange, DayArithmeticFarAwayIsRefusedNotWrapped) {
  EXPECT_EQ(add_days("9999-12-30", 1), "9999-12-31");
  EXPECT_EQ(add_days("9999-12-31", 1), "");
  EXPECT_EQ(add_days("0000-01-01", -1), "");
  EXPECT_EQ(add_days("2026-01-01", 1e18), "");
  EXPECT_EQ(add_days("2026-01-01", -3e9), "");
  EXPECT_EQ(days_between("0000-01-01", "9999-12-31"), 3652424);
  EXPECT_FALSE(clock::pin_today("9999-01-01"));
  EXPECT_FALSE(clock::pin_today("0100-01-01"));
}

TEST(WideRange, NumbersWithAnyExponentAndAnyLocale) {
  EXPECT_EQ(parse_number_text(std::string_view("0e50")), 0.0);
  EXPECT_EQ(parse_number_text(std::string_view("0,0e400")), 0.0);
  EXPECT_EQ(parse_number_text(std::string_view("1e-400")), 0.0);
  EXPECT_EQ(parse_number_text(std::string_view("1e400")), std::nullopt);
  EXPECT_EQ(parse_number_text(std::string_view("+2,5")), 2.5);
  // A French numeric locale (set by the window toolkit from the environment)
  // must not change how texts are read or shown.
  if (std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    EXPECT_EQ(parse_number_text(std::string_view("2,5")), 2.5);
    EXPECT_EQ(to_number(std::string_view("2.5")), 2.5);
    EXPECT_EQ(format_number(1.005, 2), "1,01");
    EXPECT_EQ(round_decimal(2.675, 2), 2.68);
    std::setlocale(LC_NUMERIC, "C");
  }
}

}  // namespace
