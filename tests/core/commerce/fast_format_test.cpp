#include "core/commerce/fast_format.h"

#include <gtest/gtest.h>

#include "core/model/dates.h"
#include "core/model/numbers.h"

using namespace jardinor;
using namespace jardinor::commerce;

namespace {

// The fast paths must give exactly the texts of the shared helpers.
TEST(FastFormat, NumbersMatchTheSharedFormatting) {
  for (double v : {0.0, -0.0, 1.0, -1.0, 999.0, 1000.0, -1000.0, 1234567.0, 12.5, 0.125, 1.005, -2.5, 1e15, 1e16, 3e-7}) {
    for (int decimals : {0, 2, 3}) EXPECT_EQ(format_number_fast(v, decimals), model::format_number(v, decimals)) << v;
    EXPECT_EQ(js_number_fast(v), model::js_number(v)) << v;
  }
}

TEST(FastFormat, InstantsMatchTheSharedFormatting) {
  InstantFormatter f;
  for (const char* iso : {"2026-03-15T08:30:00.000Z", "2026-03-15T23:30:59.999Z", "2025-12-31T23:00:00.000Z",
                          "2024-02-29T12:00:00Z", "2024-02-31T12:00:00Z", "1969-12-31T23:59:59.000Z", "2026-03-15",
                          "pas une date", "", "2026-13-01T00:00:00.000Z", "2026-03-15T25:00:00.000Z"})
    EXPECT_EQ(f.format(iso), model::format_instant(iso)) << iso;
  // A long run of instants, each half hour over a year, twice (cached offsets).
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 365 * 48; i += 7) {
      std::string day = model::add_days("2026-01-01", i / 48);
      char iso[32];
      std::snprintf(iso, sizeof iso, "%sT%02d:%02d:17.000Z", day.c_str(), (i % 48) / 2, (i % 2) * 30 + 5);
      ASSERT_EQ(f.format(iso), model::format_instant(iso)) << iso;
    }
  }
}

TEST(FastFormat, InstantsAcrossDaylightSavingChanges) {
  // A zone with summer time: offsets change inside the cached half hours.
  const char* old_tz = std::getenv("TZ");
  std::string saved = old_tz ? old_tz : "";
  setenv("TZ", "Europe/Paris", 1);
  tzset();
  InstantFormatter f;
  for (const char* iso : {"2026-03-29T00:59:59.000Z", "2026-03-29T01:00:00.000Z", "2026-03-29T01:30:00.000Z",
                          "2026-10-25T00:59:59.000Z", "2026-10-25T01:00:00.000Z", "2026-10-25T01:29:00.000Z"})
    EXPECT_EQ(f.format(iso), model::format_instant(iso)) << iso;
  if (old_tz) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

}  // namespace
