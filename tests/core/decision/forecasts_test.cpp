/*
 * Turns stored harvests, stocks, transformations and crop cycles into forecast rows and checks
 * their low, unchanged and high values. Each test writes JSON text through DecisionWorld, whose
 * put drops the held collections so that the next read sees the new text, then calls
 * compute_forecasts for a fixed day and scenario_rows for one view and one scenario. The computed
 * data does not depend on the scenario, so one result can serve several drop and rise percentages.
 * Quantities are compared as displayed text, with a decimal comma.
 */
#include "core/decision/forecasts.h"

#include <gtest/gtest.h>

#include "core/store/keys.h"
#include "decision_world.h"

namespace jardinor::decision {
namespace {

using testing::DecisionWorld;

// Puts each row into one string so that a single vector comparison checks both the contents and
// the order of the rows. The alert flags are left out, so tests that need them compare them
// separately.
std::vector<std::string> line_texts(const std::vector<ScenarioRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows)
    out.push_back(r.name + "|" + r.unit + "|" + r.reference + "|" + r.values[0] + "|" + r.values[1] + "|" +
                  r.values[2] + (r.second_line.empty() ? "" : "|" + r.second_line));
  return out;
}

TEST(Forecasts, HarvestsGroupPerProductAndUnitWithoutConversion) {
  DecisionWorld w;
  // The third record joins the first despite its lower case and trailing space, and "1 2,5" reads
  // as 12.5 once the inner space is dropped: 100 + 12.5 = 112.5 kg. The tonne stays in a row of
  // its own.
  w.put(keys::production,
        R"([{"produit":"Tomate","quantite":100,"unite":"kg"},{"produit":"Tomate","quantite":1,"unite":"tonnes"},)"
        R"({"produit":"tomate ","quantite":"1 2,5","unite":"kg"},{"produit":"Oignon","quantite":5,"unite":"g"},)"
        R"({"produit":"Oignon","quantite":5,"unite":"L"},{"produit":"Oignon","quantite":"abc","unite":"kg"},)"
        R"({"produit":"Oignon","quantite":-3,"unite":"kg"},{"produit":"Oignon","quantite":"","unite":"kg"},)"
        R"({"produit":"Échalote","quantite":2,"unite":"sacs"},{"quantite":3,"unite":"caisses"},7,null])");
  auto data = compute_forecasts(w.data, "2026-12-16");
  // The five Oignon records count here although none of them gives a row; only the 7 and the null
  // are left out.
  EXPECT_EQ(data.recoltes, 10u);  // object rows read
  EXPECT_TRUE(data.flagged.empty());
  // The default scenario takes 20 % off and adds 20 %: 112.5 gives 90 and 135. Échalote comes
  // before Non renseigné, so the accent does not push it to the end, and a harvest without a
  // product still gets a row.
  EXPECT_EQ(line_texts(scenario_rows(data, ForecastView::Production, Scenario{})),
            (std::vector<std::string>{"Échalote|sacs|2|1,6|2|2,4", "Non renseigné|caisses|3|2,4|3|3,6",
                                      "Tomate|kg|112,5|90|112,5|135", "Tomate|tonnes|1|0,8|1|1,2"}));
  EXPECT_EQ(w.raw(keys::production).substr(0, 2), "[{");  // nothing written back
}

TEST(Forecasts, ScenarioFactorsAtZeroDefaultsAndBounds) {
  DecisionWorld w;
  w.put(keys::production, R"([{"produit":"Gombo","quantite":100,"unite":"kg"}])");
  auto data = compute_forecasts(w.data, "2026-12-16");
  struct Case {
    Scenario s;
    std::array<const char*, 3> values;
  };
  // Drop and rise act separately on the reference of 100: {5, 35} gives 100 − 5 = 95 and 100 + 35
  // = 135. The middle value stays at 100 in each case.
  for (const Case& c : {Case{{20, 20}, {"80", "100", "120"}}, Case{{0, 0}, {"100", "100", "100"}},
                        Case{{80, 100}, {"20", "100", "200"}}, Case{{5, 35}, {"95", "100", "135"}}}) {
    auto rows = scenario_rows(data, ForecastView::Production, c.s);
    ASSERT_EQ(rows.size(), 1u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rows[0].values[i], c.values[i]) << c.s.drop << "/" << c.s.rise;
  }
}

TEST(Forecasts, StocksAreFlaggedAtOrBelowTheirThreshold) {
  DecisionWorld w;
  // The two Piment records share a product and a unit, so these four records make three rows. A
  // threshold written as the text "10" counts, "x" adds nothing, and −4 is the same as having
  // none.
  w.put(keys::stocks, R"([{"produit":"Oignon","quantite":10,"unite":"sacs","seuilAlerte":9},)"
                      R"({"produit":"Piment","quantite":10,"unite":"kg","seuilAlerte":"10"},)"
                      R"({"produit":"Piment","quantite":5,"unite":"kg","seuilAlerte":"x"},)"
                      R"({"produit":"Ail","quantite":0,"unite":"kg","seuilAlerte":-4}])");
  auto data = compute_forecasts(w.data, "2026-12-16");
  auto rows = scenario_rows(data, ForecastView::Stocks, Scenario{});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "Ail");
  EXPECT_EQ(rows[0].second_line, "");  // no threshold: never flagged, even at 0
  EXPECT_EQ(rows[0].alert, (std::array<bool, 3>{false, false, false}));
  EXPECT_EQ(rows[1].second_line, "Seuil : 9 sacs");
  EXPECT_EQ(rows[1].alert, (std::array<bool, 3>{true, false, false}));  // 8 ≤ 9
  EXPECT_EQ(rows[2].reference, "15");                                   // 10 + 5, threshold 10 + 0
  rows = scenario_rows(data, ForecastView::Stocks, Scenario{0, 20});
  w.put(keys::stocks, R"([{"produit":"Oignon","quantite":10,"unite":"sacs","seuilAlerte":10}])");
  // The forecast has to be computed again after the put, because data still holds the quantities
  // read before it.
  rows = scenario_rows(compute_forecasts(w.data, "2026-12-16"), ForecastView::Stocks, Scenario{0, 20});
  // With no drop, the low and middle values are both 10 and meet the threshold of 10 exactly; the
  // high value, 12, is above it.
  EXPECT_EQ(rows[0].alert, (std::array<bool, 3>{true, true, false}));
}

TEST(Forecasts, TransformationKeepsTheHistoricalYield) {
  DecisionWorld w;
  // The yield is output over input, 20.5 / 50 = 41 %, and the scenario moves the output only: 20.5
  // × 0.8 = 16.4. A blank finished product falls back on the raw material, and an output of 0 is
  // kept as a yield of 0 %. The last three records, with an input of 0, a negative output and the
  // unit "pots", give no row.
  w.put(keys::transformation,
        R"([{"produitFini":"Tomate séchée","matiere":"Tomate","quantiteEntree":"50","quantiteSortie":"20,5","unite":"kg"},)"
        R"({"produitFini":" ","matiere":"Oignon","quantiteEntree":10,"quantiteSortie":0,"unite":"kg"},)"
        R"({"matiere":"","quantiteEntree":0,"quantiteSortie":1,"unite":"kg"},)"
        R"({"produitFini":"Purée","quantiteEntree":4,"quantiteSortie":-1,"unite":"kg"},)"
        R"({"produitFini":"Purée","quantiteEntree":4,"quantiteSortie":2,"unite":"pots"}])");
  auto rows = scenario_rows(compute_forecasts(w.data, "2026-12-16"), ForecastView::Transformation, Scenario{});
  EXPECT_EQ(line_texts(rows), (std::vector<std::string>{"Oignon|kg|0 %|0|0|0|Entrée : 10 kg",
                                                        "Tomate séchée|kg|41 %|16,4|20,5|24,6|Entrée : 50 kg"}));
}

TEST(Forecasts, ExpectedHarvestIsWhatRunningCyclesStillOwe) {
  DecisionWorld w;
  w.put(keys::cultures,
        R"([{"id":"c1","espece":"Tomate","statut":"En cours","surface":100,"rendementObjectif":3,"nombrePlants":100},)"
        R"({"id":"c2","espece":"Tomate","statut":"En cours","surface":10,"rendementObjectif":2},)"
        R"({"id":"c3","espece":"Chou","statut":"Terminée","surface":100,"rendementObjectif":3},)"
        R"({"espece":"Chou","statut":"En cours","surface":100,"rendementObjectif":3}])");
  // The 0.1 tonnes count as 100 kg against c1: unlike the production view, this one converts units
  // before subtracting.
  w.put(keys::production, R"([{"id":"h1","cultureId":"c2","produit":"Tomate","quantite":50,"unite":"kg"},)"
                          R"({"id":"h2","cultureId":"c1","produit":"Tomate","quantite":0.1,"unite":"tonnes"}])");
  // Records without a text id are not read: neither this loss of half the
  // plants nor this higher estimate changes c1.
  w.put(keys::protection, R"([{"cultureId":"c1","statut":"Réalisé","plantsPerdus":50,"date":"2026-11-01"},)"
                          R"({"id":7,"cultureId":"c1","statut":"Réalisé","plantsPerdus":50,"date":"2026-11-01"}])");
  w.put(keys::observations, R"([{"cultureId":"c1","date":"2026-12-01","rendementEstime":5}])");
  auto data = compute_forecasts(w.data, "2026-12-16");
  // The count takes in the finished cycle and the one without an id, although neither adds to the
  // expected harvest.
  EXPECT_EQ(data.cultures, 4u);
  // c1: 300 − 100 = 200; c2 yielded 50 of 20 expected: 0; the cycle without id is not read.
  EXPECT_EQ(line_texts(scenario_rows(data, ForecastView::Cultures, Scenario{})),
            (std::vector<std::string>{"Tomate|kg|200|160|200|240"}));
}

TEST(Forecasts, ASourceThatIsNotAListIsFlaggedAndContributesNothing) {
  DecisionWorld w;
  w.put(keys::production, R"({"produit":"Tomate","quantite":1,"unite":"kg"})");
  w.put(keys::stocks, "not json");
  w.put(keys::transformation, "[]");
  auto data = compute_forecasts(w.data, "2026-12-16");
  // The empty transformation list is valid and raises no flag, and neither do the collections that
  // were never written.
  EXPECT_EQ(data.flagged, (std::vector<std::string>{"production", "stocks"}));
  EXPECT_EQ(flagged_sources_warning(data), "Données illisibles pour : production, stocks. Ces sources sont ignorées.");
  EXPECT_EQ(data.recoltes, 0u);
  EXPECT_TRUE(data.production.empty());
  EXPECT_TRUE(data.stock.empty());
  // Computing the forecast leaves the unreadable text in the store as it was.
  EXPECT_EQ(w.raw(keys::stocks), "not json");
}

}  // namespace
}  // namespace jardinor::decision
