// French display of numbers and instants, as the tables and forms show them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "core/model/dates.h"
#include "core/model/numbers.h"

using namespace jardinor;
using namespace jardinor::model;

namespace {

const std::string NNBSP = "\u202F";

std::optional<double> read_back(const std::string& shown) { return parse_number_text(std::string_view(shown)); }

std::string groups_of_zeros(int groups) {
  std::string out = "1";
  for (int i = 0; i < groups; ++i) out += NNBSP + "000";
  return out;
}

TEST(Format, NumbersInFrench) {
  const double inf = std::numeric_limits<double>::infinity();
  struct C {
    double v;
    int dec;
    std::string want;
  };
  const C cases[] = {
      // Halves away from zero, on the value's decimal digits (1.005 is
      // stored a little below, and still rounds up).
      {0.125, 2, "0,13"},
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {0.5, 0, "1"},
      {1.005, 2, "1,01"},
      {2.675, 2, "2,68"},
      {1.0049999, 2, "1"},
      {0.0005, 3, "0,001"},
      {5e-7, 6, "0,000001"},
      {-5e-7, 6, "-0,000001"},
      // No negative zero, whatever rounds to nothing.
      {-0.0, 2, "0"},
      {-0.001, 2, "0"},
      {-0.4, 0, "0"},
      // Groups of three with U+202F.
      {999, 0, "999"},
      {1000, 0, "1" + NNBSP + "000"},
      {-1000, 0, "-1" + NNBSP + "000"},
      {1234.5, 2, "1" + NNBSP + "234,5"},
      {1234567.891, 0, "1" + NNBSP + "234" + NNBSP + "568"},
      {-1234.5, 0, "-1" + NNBSP + "235"},
      {-1234567.25, 2, "-1" + NNBSP + "234" + NNBSP + "567,25"},
      {999.999, 2, "1" + NNBSP + "000"},
      // Decimals trimmed, at most the number asked (none below zero).
      {0, 2, "0"},
      {12, 2, "12"},
      {1.1, 2, "1,1"},
      {0.1 + 0.2, 2, "0,3"},
      {3.000001, 3, "3"},
      {1.23456789, 6, "1,234568"},
      {1.23456789, 8, "1,23456789"},
      {2.5, -1, "3"},
      // Huge and tiny.
      {1e15, 0, groups_of_zeros(5)},
      {1e21, 2, groups_of_zeros(7)},
      {1e300, 0, groups_of_zeros(100)},
      {123456789012345678.0, 0, "123" + NNBSP + "456" + NNBSP + "789" + NNBSP + "012" + NNBSP + "345" + NNBSP + "680"},
      {3e-7, 3, "0"},
      {1e-300, 2, "0"},
      {5e-324, 6, "0"},
      // Not numbers.
      {std::nan(""), 2, "NaN"},
      {inf, 2, "∞"},
      {-inf, 0, "-∞"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_number(c.v, c.dec), c.want) << c.v << " / " << c.dec;
  EXPECT_EQ(format_number(Record()), "0");
  EXPECT_EQ(format_number(Record("")), "0");
  EXPECT_EQ(format_amount(15000), "15" + NNBSP + "000 FCFA");
  EXPECT_EQ(format_amount(0.1234), "0,123 FCFA");
  // Exactly that many decimals where a figure is read as a measure.
  EXPECT_EQ(format_fixed(80, 1), "80,0");
  EXPECT_EQ(format_fixed(1.04, 1), "1,0");
  EXPECT_EQ(format_fixed(2.25, 1), "2,3");
  EXPECT_EQ(format_fixed(1234.5, 2), "1" + NNBSP + "234,50");
  EXPECT_EQ(format_fixed(-0.001, 1), "0,0");
  EXPECT_EQ(format_fixed(7, 0), "7");
}

TEST(Format, AShownNumberIsItsRoundedValue) {
  // Quotients and products like those the tables show (kg per m², prices),
  // ties included: read back, the text is the value round_decimal gives.
  for (int a = -2000; a <= 20000; a += 7) {
    for (double b : {3.0, 7.0, 8.0, 40.0, 120.0, 1000.0, 0.3}) {
      const double v = a / b;
      for (int decimals = 0; decimals <= 6; ++decimals)
        ASSERT_EQ(read_back(format_number(v, decimals)), round_decimal(v, decimals)) << v << " / " << decimals;
    }
  }
  for (double v : {0.125, 2.675, 1.005, 1.0049999, 0.0005, -0.0004, 999999.9996, 123456789.123, 0.1 + 0.2})
    for (int decimals = 0; decimals <= 6; ++decimals)
      EXPECT_EQ(read_back(format_number(v, decimals)), round_decimal(v, decimals)) << v << " / " << decimals;
}

TEST(Format, NumbersAsAScriptPrintsThem) {
  const double inf = std::numeric_limits<double>::infinity();
  struct C {
    double v;
    const char* want;
  };
  const C cases[] = {
      {0, "0"},         {-0.0, "0"},        {40, "40"},
      {-1234.5, "-1234.5"}, {2.5, "2.5"}, {0.1 + 0.2, "0.30000000000000004"},
      {1e-7, "0.0000001"},  {1e15, "1000000000000000"}, {9007199254740993.0, "9007199254740992"},
      {1e21, "1000000000000000000000"}, {std::nan(""), "NaN"}, {inf, "Infinity"},
      {-inf, "-Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(js_number(c.v), c.want) << c.v;
}

TEST(Format, InstantsInARunAreTheSingleInstantTexts) {
  InstantFormatter f;
  for (const char* iso : {"2026-03-15T08:30:00.000Z", "2026-03-15T23:30:59.999Z", "2025-12-31T23:00:00.000Z",
                          "2024-02-29T12:00:00Z", "2024-02-31T12:00:00Z", "1969-12-31T23:59:59.000Z", "2026-03-15",
                          "pas une date", "", "2026-13-01T00:00:00.000Z", "2026-03-15T25:00:00.000Z"})
    EXPECT_EQ(f.format(iso), format_instant(iso)) << iso;
  // A long run of instants, each half hour over a year, twice (cached offsets).
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 365 * 48; i += 7) {
      std::string day = add_days("2026-01-01", i / 48);
      char iso[32];
      std::snprintf(iso, sizeof iso, "%sT%02d:%02d:17.000Z", day.c_str(), (i % 48) / 2, (i % 2) * 30 + 5);
      ASSERT_EQ(f.format(iso), format_instant(iso)) << iso;
    }
  }
}

TEST(Format, InstantsAcrossDaylightSavingChanges) {
  // A zone with summer time: offsets change inside the cached half hours.
  const char* old_tz = std::getenv("TZ");
  std::string saved = old_tz ? old_tz : "";
  setenv("TZ", "Europe/Paris", 1);
  tzset();
  InstantFormatter f;
  for (const char* iso : {"2026-03-29T00:59:59.000Z", "2026-03-29T01:00:00.000Z", "2026-03-29T01:30:00.000Z",
                          "2026-10-25T00:59:59.000Z", "2026-10-25T01:00:00.000Z", "2026-10-25T01:29:00.000Z"})
    EXPECT_EQ(f.format(iso), format_instant(iso)) << iso;
  if (old_tz) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

}  // namespace
