/*
 * Checks the figures and texts of the dashboard, first from hand-built registers whose totals can
 * be worked out on paper, then from a generated demo store. compute_dashboard turns the registers,
 * the alerts and the day into cards and short lists. DashboardCache gives the same result while
 * keeping the figures between calls, and the tests that use it change registers through
 * store::Collections to see which saves renew them. The final test damages stored text before any
 * register is read, to see how the tiles report it.
 */
#include "core/decision/dashboard.h"
#include "core/production/cycle_state.h"

#include <gtest/gtest.h>

#include <set>

#include "../temp_store.h"
#include "core/decision/alert_sources.h"
#include "core/decision/dashboard_cache.h"
#include "core/demo/demo.h"
#include "core/store/held.h"
#include "core/store/keys.h"

namespace jardinor::decision {
namespace {

// The year matters as much as the day: the comparison cards set 2026 against 2025.
const std::string kToday = "2026-12-16";

// Plays the part of the store for tests that need exact totals, with registers that a test does
// not fill staying empty.
struct Held {
  Collection maraichers, exploitations, parcelles, cultures, protection, observations, production, stocks, finances;
  DashboardSources sources() const {
    auto held = [](const Collection& c) { return std::make_shared<const Collection>(c); };
    // The lists are matched to the fields of DashboardSources by position. They all have the same
    // type, so two swapped entries would still compile and simply feed the wrong cards.
    return {held(maraichers), held(exploitations), held(parcelles), held(cultures), held(protection),
            held(observations), held(production), held(stocks), held(finances)};
  }
};

// Joins value and caption so that a whole row of cards is compared at once. Titles are left out
// and are checked separately where they matter.
std::vector<std::string> values(const std::vector<Card>& cards) {
  std::vector<std::string> v;
  for (const auto& c : cards) v.push_back(c.value + " | " + c.caption);
  return v;
}

TEST(Dashboard, EmptyStoreShowsEveryEmptyState) {
  const Held h;
  const Dashboard d = compute_dashboard(h.sources(), AlertSummary{}, kToday);
  // Counts fall back to 0, but the harvest card says in words that there is none, since 0 kg could
  // pass for a real result.
  EXPECT_EQ(values(d.impact), (std::vector<std::string>{
                                  "0 | 0 femme(s) · 0 jeune(s)", "0 | 0 active(s) · 0 ha", "0 | 0 en culture · 0 m²",
                                  "0 | 0 m² cultivés", "0 kg | cultures en cours", "Aucune récolte | à saisir dans Récoltes"}));
  EXPECT_TRUE(d.species.empty());
  EXPECT_EQ(values(d.economy), (std::vector<std::string>{"0 FCFA | opérations enregistrées", "0 FCFA | charges enregistrées",
                                                         "0 FCFA | recettes − dépenses", "0 | 0 alerte(s) de seuil"}));
  // The titles carry the year of the day passed in and the year before it.
  EXPECT_EQ(d.comparison[0].title, "Récoltes 2026");
  EXPECT_EQ(d.comparison[1].title, "Récoltes 2025");
  EXPECT_EQ(d.comparison[1].caption, "Ajoutez des données sur deux années");
  // With no plants set out this year there is no total to take the losses as a share of, so the
  // card says so and gives no percentage.
  EXPECT_EQ(d.comparison[3].caption, "aucune mise en place cette année");
  EXPECT_TRUE(d.priority_alerts.empty());
  EXPECT_EQ(d.alert_total, 0);
  EXPECT_TRUE(d.activity.empty());
  EXPECT_TRUE(d.growers.empty());
}

TEST(Dashboard, FiguresFromTheRegisters) {
  Held h;
  h.maraichers = {Record{{"id", "g1"}, {"code", "MAR-0002"}, {"prenom", "Aïssa"}, {"nom", "Moussa"}, {"sexe", "Femme"},
                         {"categorieAge", "Jeune"}, {"commune", ""}, {"region", "Tillabéri"}, {"statut", "Actif"}},
                  Record{{"id", "g2"}, {"code", "MAR-0001"}, {"prenom", "Issa"}, {"nom", "Garba"}, {"sexe", "Homme"}}};
  // The inactive farm is missing from the active count but not from the area, and its area given
  // as text is read too: 1.25 + 0.5 = 1,75 ha.
  h.exploitations = {Record{{"id", "e1"}, {"statut", "Actif"}, {"superficie", 1.25}},
                     Record{{"id", "e2"}, {"statut", "Inactif"}, {"superficie", "0.5"}}};
  // Both plots add to the 500 m², but only p1 carries a running cycle, hence one "en culture".
  h.parcelles = {Record{{"id", "p1"}, {"nom", "Planche 1"}, {"statut", "Actif"}, {"surface", 400}},
                 Record{{"id", "p2"}, {"nom", "Planche 2"}, {"statut", "Actif"}, {"surface", 100}}};
  // The second cycle points to a plot that does not exist. Its 80 m² still count as cultivated, it
  // adds no plot in use, and the activity line falls back to the word "parcelle".
  h.cultures = {Record{{"id", "c1"}, {"code", "CUL-0001"}, {"espece", "Tomate"}, {"variete", "Mongal F1"}, {"mode", "Repiquage"},
                       {"statut", "En cours"}, {"surface", 50}, {"nombrePlants", 100}, {"rendementObjectif", 3},
                       {"parcelleId", "p1"}, {"dateMiseEnPlace", "2026-11-01"}},
                Record{{"id", "c2"}, {"code", "CUL-0002"}, {"espece", "Oignon"}, {"mode", "Semis direct"}, {"statut", "En cours"},
                       {"surface", 80}, {"nombrePlants", 0}, {"rendementObjectif", 1}, {"parcelleId", "gone"},
                       {"dateMiseEnPlace", "2026-11-01"}}};
  // The biological treatment has the same date as the two plantings. Protection comes last on a
  // tie, so it would be sixth and has no place in the five lines checked below.
  h.protection = {Record{{"id", "x1"}, {"cultureId", "c1"}, {"statut", "Réalisé"}, {"type", "Pertes de plants"},
                         {"plantsPerdus", 25}, {"date", "2026-11-20"}},
                  Record{{"id", "x2"}, {"cultureId", "c1"}, {"statut", "Réalisé"}, {"type", "Visite technique"}, {"date", "2026-12-01"}},
                  Record{{"id", "x3"}, {"cultureId", "c1"}, {"statut", "Réalisé"}, {"type", "Traitement biologique"},
                         {"produit", "Neem"}, {"date", "2026-11-01"}}};
  // Weight and value follow different rules. Crates have no weight in kg, so the total is 1200 +
  // 1000 = 2200 kg. Value multiplies each price by the quantity in its own unit: 1200 × 250 + 1 ×
  // 100 + 4 × 1000 = 304100 FCFA.
  h.production = {Record{{"id", "h1"}, {"cultureId", "c1"}, {"dateProduction", "2026-12-10"}, {"quantite", 1200}, {"unite", "kg"},
                         {"produit", "Tomate"}, {"prixUnitaire", 250}, {"qualite", "Extra"}},
                  Record{{"id", "h2"}, {"dateProduction", "2025-06-01"}, {"quantite", 1}, {"unite", "tonnes"}, {"prixUnitaire", 100}},
                  Record{{"id", "h3"}, {"cultureId", "c2"}, {"dateProduction", "2026-12-10"}, {"quantite", 4}, {"unite", "caisses"},
                         {"produit", "Oignon"}, {"prixUnitaire", 1000}}};
  // The two Tomate rows make one product on the card. The first sits exactly on its threshold, 2
  // against 2, and gives the one threshold alert.
  h.stocks = {Record{{"produit", "Tomate"}, {"quantite", 2}, {"seuilAlerte", 2}}, Record{{"produit", "Tomate"}, {"quantite", 9}},
              Record{{"produit", ""}, {"quantite", 1}}};
  // An amount stored as text is still subtracted: 15000 − 2500 = 12500.
  h.finances = {Record{{"type", "Recette"}, {"montant", 15000}}, Record{{"type", "Dépense"}, {"montant", "2500"}}};
  // One alert of each kind, to show that Information is part of the total but not of the priority
  // list.
  const std::vector<Alert> alerts = {{"a", "Urgent", "Irrigation", "Parcelle à arroser : Planche 1", "aucun arrosage enregistré", "irrigation"},
                                     {"b", "Information", "Récoltes", "Récolte proche", "…", "production"}};
  const Dashboard d = compute_dashboard(h.sources(), alerts, kToday);

  // 100 plants, 25 lost, 50 m², 3 kg/m² → 112.5 kg; the onions 80 kg.
  EXPECT_DOUBLE_EQ(production::expected_kg(h.cultures[0], 25, std::nullopt), 112.5);
  // The expected harvest is 112.5 + 80 = 192.5 kg, rounded only for display to 193.
  EXPECT_EQ(values(d.impact),
            (std::vector<std::string>{"2 | 1 femme(s) · 1 jeune(s)", "2 | 1 active(s) · 1,75 ha", "2 | 1 en culture · 500 m²",
                                      "2 | 130 m² cultivés", "193 kg | cultures en cours",
                                      "2\u202f200 kg | 3 récolte(s) · 304\u202f100 FCFA"}));
  // The largest area comes first, so onions precede tomatoes although their cycle was entered
  // second.
  EXPECT_EQ(values(d.species), (std::vector<std::string>{"80 m² | 1 culture(s) · ≈ 80 kg attendus",
                                                         "50 m² | 1 culture(s) · ≈ 113 kg attendus"}));
  EXPECT_EQ(d.species[0].title, "Oignon");
  EXPECT_EQ(values(d.economy), (std::vector<std::string>{"15\u202f000 FCFA | opérations enregistrées",
                                                         "2\u202f500 FCFA | charges enregistrées",
                                                         "12\u202f500 FCFA | recettes − dépenses", "1 | 1 alerte(s) de seuil"}));
  // Only the year of each harvest decides its side: 1200 kg in 2026 against one tonne in 2025, a
  // rise of 200 / 1000 = 20 %. The losses are 25 of the 100 plants set out this year.
  EXPECT_EQ(values(d.comparison), (std::vector<std::string>{"1\u202f200 kg | légumes récoltés (en kg)",
                                                            "1\u202f000 kg | évolution +20.0 %",
                                                            "100 | repiquages et semis directs",
                                                            "25 | 25 % des plants de l’année"}));
  ASSERT_EQ(d.priority_alerts.size(), 1u);
  EXPECT_EQ(d.priority_count, 1);
  EXPECT_EQ(d.alert_total, 2);
  // Newest first; same date: cycles, then harvests, then protection, each in
  // collection order. The harvest without cycle and the technical visit are
  // not listed.
  ASSERT_EQ(d.activity.size(), 5u);
  EXPECT_EQ(d.activity[0].text, "Récolte · CUL-0001");
  EXPECT_EQ(d.activity[0].line, "10/12/2026 · 1\u202f200 kg de tomate · Extra");
  EXPECT_EQ(d.activity[1].text, "Récolte · CUL-0002");
  EXPECT_EQ(d.activity[1].line, "10/12/2026 · 4 caisses de oignon");
  EXPECT_EQ(d.activity[2].symbol, "✝");
  // The loss record has no reason, so the line says it is still to be identified.
  EXPECT_EQ(d.activity[2].line, "20/11/2026 · à identifier · 25 plant(s) perdu(s)");
  EXPECT_EQ(d.activity[3].text, "Repiquage · CUL-0001");
  EXPECT_EQ(d.activity[3].line, "01/11/2026 · Tomate Mongal F1 · 50 m² · Planche 1");
  EXPECT_EQ(d.activity[4].line, "01/11/2026 · Oignon · 80 m² · parcelle");
  ASSERT_EQ(d.growers.size(), 2u);
  EXPECT_EQ(d.growers[0].initials, "AM");
  // Growers appear here in the order of the register, not of their codes: MAR-0002 comes before
  // MAR-0001.
  EXPECT_EQ(d.growers[0].line, "MAR-0002 · Tillabéri");
  EXPECT_EQ(d.growers[1].line, "MAR-0001 · Localisation non renseignée");
}

// The text has a fixed form: a sign, one decimal and a point, where the other figures use a comma.
// The sign survives rounding, so a fall of 0.004 % reads -0.0 while an equally small rise reads
// +0.0. With nothing harvested the year before there is no base to divide by, and a sentence
// replaces the percentage.
TEST(Dashboard, YearChangeTexts) {
  EXPECT_EQ(year_change_text(1200, 1000), "évolution +20.0 %");
  EXPECT_EQ(year_change_text(970, 1000), "évolution -3.0 %");
  EXPECT_EQ(year_change_text(1000, 1000), "évolution +0.0 %");
  EXPECT_EQ(year_change_text(99996, 100000), "évolution -0.0 %");  // −0.004 %
  EXPECT_EQ(year_change_text(100004, 100000), "évolution +0.0 %");
  EXPECT_EQ(year_change_text(1125, 1000), "évolution +12.5 %");
  EXPECT_EQ(year_change_text(500, 0), "Ajoutez des données sur deux années");
}

// The demo store is what a new user sees first: alerts of every priority on
// its day, and a dashboard with every section filled.
TEST(Dashboard, DemoStoreFillsEverySectionAndEveryPriority) {
  testing::TempStore s;
  // The demo is generated for the same day that the alerts and the dashboard are computed for.
  // With another day its records would age, and the priorities expected below could shift.
  ASSERT_TRUE(demo::generate_demo(*s.kv, 1, kToday));
  store::Collections held(*s.kv);
  const auto sources = gather_alert_sources(held);
  const auto alerts = compute_alerts(sources, kToday);
  // A set, because the question is which priorities occur and not how many alerts carry them.
  std::set<std::string> priorities;
  for (const auto& a : alerts) priorities.insert(a.priorite);
  EXPECT_EQ(priorities, (std::set<std::string>{"Urgent", "Attention", "Information"}));

  // Filled by name from the store's collections, in contrast to the positional list in Held.
  DashboardSources ds;
  auto take = [&](const char* key) { return held.get(key); };
  ds.maraichers = take(keys::maraichers);
  ds.exploitations = take(keys::exploitations);
  ds.parcelles = take(keys::parcelles);
  ds.cultures = take(keys::cultures);
  ds.protection = take(keys::protection);
  ds.observations = take(keys::observations);
  ds.production = take(keys::production);
  ds.stocks = take(keys::stocks);
  ds.finances = take(keys::finances);
  const Dashboard d = compute_dashboard(ds, alerts, kToday);
  EXPECT_FALSE(d.species.empty());
  EXPECT_EQ(d.activity.size(), 5u);
  EXPECT_EQ(d.growers.size(), 4u);
  EXPECT_EQ(d.priority_alerts.size(), 5u);
  // Sixth impact card, the one that shows this text when the harvest register is empty.
  EXPECT_NE(d.impact[5].value, "Aucune récolte");
}

// The kept figures follow every save they depend on, the day, and the
// current alert panel; a save they do not read leaves them as they were.
TEST(Dashboard, KeptFiguresFollowTheirCollectionsAndTheDay) {
  testing::TempStore s;
  ASSERT_TRUE(demo::generate_demo(*s.kv, 1, kToday));
  store::Collections held(*s.kv);
  DashboardCache cache;
  AlertSummary alerts;
  // The two counts and the single alert do not agree with each other on purpose: the checks below
  // can pass only if the cache shows the summary as given and does not recount.
  alerts.priority_count = 7;
  alerts.total = 9;
  alerts.first_priority = {Alert{"a1", "Urgent", "Irrigation", "Parcelle à arroser : P1", "", "irrigation"}};
  // Kept as a copy of its own, so it still holds the first figures when later calls renew those in
  // the cache.
  const Dashboard first = cache.get(held, alerts, kToday);
  EXPECT_EQ(first.priority_count, 7);
  EXPECT_EQ(first.alert_total, 9);
  ASSERT_EQ(first.priority_alerts.size(), 1u);

  // Another alert panel is shown at once, figures unchanged.
  const Dashboard panel = cache.get(held, AlertSummary{}, kToday);
  EXPECT_TRUE(panel.priority_alerts.empty());
  EXPECT_EQ(values(panel.impact), values(first.impact));

  // A sale is not among the figures' sources.
  auto sales = *held.get(keys::ventes);
  // The new list is a full copy with one record added, saved through the same Collections that the
  // cache reads from.
  sales.push_back(Record{{"id", "v-new"}, {"total", 1000}});
  ASSERT_TRUE(held.commit({store::change(keys::ventes, std::move(sales))}));
  // Equal figures show that the sale changed nothing on the cards; they do not show whether the
  // work was done again.
  EXPECT_EQ(values(cache.get(held, alerts, kToday).impact), values(first.impact));

  // A new grower is counted at the next drawing.
  auto growers = *held.get(keys::maraichers);
  // The grower register, unlike sales, is among the sources, so this save must reach the first
  // impact card.
  growers.push_back(Record{{"id", "g-new"}, {"prenom", "Awa"}, {"nom", "Issa"}, {"sexe", "Femme"}});
  ASSERT_TRUE(held.commit({store::change(keys::maraichers, std::move(growers))}));
  const Dashboard after = cache.get(held, alerts, kToday);
  EXPECT_NE(after.impact[0].value, first.impact[0].value);
  // A second call with nothing saved in between must give the renewed count again, not the older
  // one.
  EXPECT_EQ(after.impact[0].value, cache.get(held, alerts, kToday).impact[0].value);

  // The year's comparison moves with the day.
  EXPECT_EQ(cache.get(held, alerts, "2027-01-02").comparison[0].title, "Récoltes 2027");
}

// A register that cannot be read is named on its tiles, never counted as
// empty ("0 FCFA"); the other tiles keep their figures.
TEST(Dashboard, TilesOfAnUnreadableRegisterSaySo) {
  // Two kinds of damage: text that was never JSON, and JSON cut off in the middle of a record,
  // where a reader might be tempted to keep the part that came through.
  for (const char* text : {"pas du JSON", "[{\"id\":\"a\",\"montant\":"}) {
    testing::TempStore s;
    ASSERT_TRUE(demo::generate_demo(*s.kv, 1, kToday));
    // The raw text is written over good demo data, and before the Collections exists, so its first
    // reading of these two registers already meets the damage.
    ASSERT_TRUE(s.kv->apply_restore({{keys::finances, std::string(text)}, {keys::stocks, std::string(text)}}));
    store::Collections held(*s.kv);
    DashboardCache cache;
    const Dashboard d = cache.get(held, AlertSummary{}, kToday);
    ASSERT_EQ(d.economy.size(), 4u);
    // All four tiles are expected to fail because each draws on one of the two damaged registers:
    // income, expenses and balance on finances, the last on stocks.
    for (const Card& tile : d.economy) {
      EXPECT_EQ(tile.value, "Illisible") << tile.title;
      EXPECT_NE(tile.caption.find("illisible"), std::string::npos) << tile.title;
    }
    // The growers come from an intact register, so their card must show a real count, neither the
    // unreadable mark nor zero.
    EXPECT_NE(d.impact[0].value, "Illisible");
    EXPECT_NE(d.impact[0].value, "0");
  }
}

}  // namespace
}  // namespace jardinor::decision
