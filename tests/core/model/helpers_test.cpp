/*
 * Pins the exact results of the small model helpers for dates, numbers, labels, crop defaults,
 * list warnings, parallel runs and French case folding. Tests either walk a table of inputs or
 * call a helper directly, and compare with EXPECT so that one wrong result does not hide the next.
 * Much of the weight is on refused input, where a helper answers with an empty text, zero, nullopt
 * or a dash. The tests share no fixture; the pinned date is the one setting kept between calls,
 * and the test that sets it also releases it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>
#include <cmath>
#include <limits>

#include "core/model/catalogues.h"
#include "core/model/clock.h"
#include "core/model/dates.h"
#include "core/model/list_warning.h"
#include "core/model/parallel.h"
#include "core/model/numbers.h"
#include "core/model/text.h"

using namespace jardinor;
using namespace jardinor::model;

namespace {

// Half days round upwards: 2.5 becomes 3 (the 10th gives the 13th) and -2.5 becomes -2 (the 10th
// gives the 8th). A date not in ISO form or a count that is not finite gives an empty text.
TEST(Dates, AddDays) {
  struct C { const char* date; double n; const char* want; };
  const C cases[] = {
      {"2024-02-28", 1, "2024-02-29"}, {"2025-12-31", 1, "2026-01-01"}, {"2025-01-10", -7, "2025-01-03"},
      {"2025-01-10", 2.5, "2025-01-13"}, {"2025-01-10", -2.5, "2025-01-08"}, {"2025-03-01", -1, "2025-02-28"},
      {"10/01/2025", 1, ""}, {"2025-01-10", std::numeric_limits<double>::quiet_NaN(), ""},
      {"2025-01-10", INFINITY, ""}, {"", 3, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(add_days(c.date, c.n), c.want) << c.date << " + " << c.n;
}

// The difference is second minus first, so swapping the dates flips the sign: 31 days of January
// plus 28 of February 2025 make 59.
TEST(Dates, DaysBetweenAndFormat) {
  EXPECT_EQ(days_between("2025-01-01", "2025-03-01"), 59);
  EXPECT_EQ(days_between("2025-03-01", "2025-01-01"), -59);
  EXPECT_EQ(days_between("", "2025-01-01"), std::nullopt);
  EXPECT_EQ(days_between("2025-01-01", "1/1/2025"), std::nullopt);
  EXPECT_EQ(format_date("2025-03-07"), "07/03/2025");
  EXPECT_EQ(format_date(""), "—");
  EXPECT_EQ(format_date(Record()), "—");
  EXPECT_EQ(format_date("mars 2025"), "mars 2025");
}

TEST(Dates, PinnedTodayKeepsTheClockRunning) {
  ASSERT_TRUE(clock::pin_today("2026-03-15"));
  EXPECT_EQ(today_iso(), "2026-03-15");
  // Releases the pin so that later tests in the same process do not read 2026 as today. The check
  // before it is an EXPECT, so this line is reached even when that check fails.
  clock::unpin();
}

// The two readers differ on purpose of use: to_number turns what it cannot read into 0, comma
// decimals included, while parse_number_text accepts a comma and grouping spaces and answers
// nullopt, which keeps an empty field distinct from a typed zero.
TEST(Numbers, ToNumberAndParseNumberText) {
  EXPECT_EQ(to_number(Record(" 12.5 ")), 12.5);
  EXPECT_EQ(to_number(Record("1,5")), 0);
  EXPECT_EQ(to_number(Record("")), 0);
  EXPECT_EQ(to_number(Record("abc")), 0);
  EXPECT_EQ(to_number(Record(true)), 0);
  EXPECT_EQ(to_number(Record()), 0);
  EXPECT_EQ(to_number(Record(7)), 7);
  EXPECT_EQ(parse_number_text(Record(" 1 250,5 ")), 1250.5);
  EXPECT_EQ(parse_number_text(Record("")), std::nullopt);
  EXPECT_EQ(parse_number_text(Record("   ")), std::nullopt);
  EXPECT_EQ(parse_number_text(Record("abc")), std::nullopt);
  EXPECT_EQ(parse_number_text(Record("1,2,3")), std::nullopt);
  EXPECT_EQ(parse_number_text(Record(3)), 3);
}

TEST(Numbers, ToKg) {
  EXPECT_EQ(to_kg(Record(2), "tonnes"), 2000);
  // A unit that is not a weight counts for 0 kg instead of passing its quantity through.
  EXPECT_EQ(to_kg(Record(5), "caisses"), 0);
  EXPECT_EQ(to_kg(Record("12"), "kg"), 12);
}

TEST(Labels, CropAndSeedLabels) {
  Record cycle{{"code", "CUL-0003"}, {"nom", ""}};
  EXPECT_EQ(crop_label(&cycle), "CUL-0003");
  cycle["nom"] = "Tomates saison sèche";
  EXPECT_EQ(crop_label(&cycle), "CUL-0003 · Tomates saison sèche");
  EXPECT_EQ(crop_label(nullptr), "Culture non retrouvée");
  Record lot{{"code", "SEM-0001"}, {"espece", "Tomate"}, {"variete", "Mongal F1"}};
  EXPECT_EQ(seed_label(&lot), "SEM-0001 · Tomate Mongal F1");
  lot["variete"] = "";
  EXPECT_EQ(seed_label(&lot), "SEM-0001 · Tomate");
  EXPECT_EQ(seed_label(nullptr), "Semence non retrouvée");
}

TEST(Catalogues, ProfileUses) {
  EXPECT_EQ(crop_list().size(), 17u);
  EXPECT_EQ(default_planting_mode("Gombo"), "Semis direct");
  EXPECT_EQ(default_planting_mode("Oignon"), "Repiquage");
  EXPECT_EQ(planned_transplant_days("Oignon"), 45);
  EXPECT_EQ(planned_transplant_days("Gombo"), 25);
  // 100 m² at the 2.5 plants/m² quoted by the hint below gives 250.
  EXPECT_EQ(default_plant_count("Tomate", 100), 250);
  EXPECT_EQ(default_plant_count("Pastèque", 11), 4);  // 4.4
  EXPECT_EQ(crop_icon("Inconnue"), "🌱");
  EXPECT_EQ(plot_type_symbol("Hangar"), "🟫");
  EXPECT_EQ(species_or_other("Mil"), "Autre");
  EXPECT_EQ(profile_hint("Tomate"), "25 j de pépinière, 70 j jusqu’à la première récolte, 2.5 plants/m², 3 kg/m².");
  EXPECT_EQ(profile_hint("Gombo"), "50 j jusqu’à la première récolte, 4 plants/m², 1 kg/m².");
}

TEST(Text, ListWarningNamesItsFirstItemsAndCountsTheOthers) {
  const model::ListWarning w{"⚠️ Vigueur faible : ", {"A (2/5)", "B (1/5)", "C (2/5)"}, ". Vérifiez."};
  const struct {
    std::size_t most;
    const char* text;
  } cases[] = {{SIZE_MAX, "⚠️ Vigueur faible : A (2/5) · B (1/5) · C (2/5). Vérifiez."},
               {3, "⚠️ Vigueur faible : A (2/5) · B (1/5) · C (2/5). Vérifiez."},
               {2, "⚠️ Vigueur faible : A (2/5) · B (1/5) · … et 1 autre(s). Vérifiez."},
               {0, "⚠️ Vigueur faible : … et 3 autre(s). Vérifiez."}};
  for (const auto& c : cases) EXPECT_EQ(w.text(c.most), c.text) << c.most;
  EXPECT_EQ((model::ListWarning{"⚠️ x : ", {}, "."}).text(), "");
}

TEST(Parallel, EveryPieceOnceAndAFailureReachesTheCaller) {
  std::vector<int> done(100, 0);
  // Each index touches its own slot, so the pieces need no lock. An index skipped or run twice
  // leaves a slot that is not 1 and lowers the count below 100.
  model::run_in_parallel(done.size(), 4, [&](std::size_t i) { ++done[i]; });
  EXPECT_EQ(std::count(done.begin(), done.end(), 1), 100);
  EXPECT_THROW(model::run_in_parallel(10, 2,
                                      [](std::size_t i) {
                                        if (i == 7) throw std::runtime_error("échec");
                                      }),
               std::runtime_error);
  model::run_in_parallel(0, 2, [](std::size_t) { FAIL(); });
}

TEST(Text, FrenchCaseRulesInSearches) {
  struct C { const char* hay; const char* needle; bool found; };
  const C cases[] = {
      {"ÉLODIE Ouédraogo", "élodie", true}, {"Cœur de bœuf", "CŒUR", true}, {"Zinder", "zin", true},
      {"Élodie", "elodie", false},  // accents are not folded
      {"Maradi", "", true},         {"Tahoua", "tahoua ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(contains_folded(c.hay, c.needle), c.found) << c.hay << " / " << c.needle;
  EXPECT_EQ(french_lower("ÀÉÎÔÙÇŒ"), "àéîôùçœ");
}

}  // namespace
