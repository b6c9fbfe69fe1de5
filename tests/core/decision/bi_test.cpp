/*
 * Writes raw JSON text under the store keys of a DecisionWorld, runs compute_bi on its data and
 * checks the resulting tiles, indicators, mean yield and source states. One test takes an empty
 * store; the other mixes good rows, odd values and two unreadable sources, whose content must stay
 * out of the figures. The sources are checked by position, so their order matters to these tests.
 */
#include "core/decision/bi.h"

#include <gtest/gtest.h>

#include "core/store/keys.h"
#include "decision_world.h"

namespace jardinor::decision {
namespace {

using testing::DecisionWorld;

TEST(BusinessIntelligence, EmptyStoreShowsZerosAndNoFlag) {
  DecisionWorld w;
  auto bi = compute_bi(w.data);
  ASSERT_EQ(bi.sources.size(), kBiSourceCount);
  EXPECT_EQ(bi.sources[0].title, "Maraîchers");
  EXPECT_EQ(bi.sources[17].title, "Transformation");
  EXPECT_EQ(bi.sources[12].domain, "Organisation");
  // A key that was never written means no data; it must not be mistaken for a wrong format.
  for (const auto& s : bi.sources) EXPECT_EQ(s.state(), "Aucune donnée");
  EXPECT_EQ(bi.tiles[0].value, "0");
  EXPECT_EQ(bi.tiles[1].value, "0 / 18");
  EXPECT_EQ(bi.tiles[2].caption, "0 culture(s) terminée(s) · 0 kg récoltés");
  // With no usable operation the mean is a dash, since 0 % would read as a real result.
  EXPECT_EQ(bi.mean_yield, "—");
  EXPECT_EQ(bi.flagged_warning, "");
}

TEST(BusinessIntelligence, CountsIndicatorsAndFlaggedSources) {
  DecisionWorld w;
  w.put(keys::cultures, R"([{"statut":"En cours"},{"statut":"Terminée"},{"statut":"Perdue"},{"statut":"En cours"}])");
  // Tonnes are converted and decimal commas accepted: 1500 + 20,25 = 1520,25 kg, shown as 1 520,3.
  // Crates and the unreadable quantity add nothing.
  w.put(keys::production, R"([{"quantite":"1,5","unite":"tonnes"},{"quantite":20.25,"unite":"kg"},)"
                          R"({"quantite":7,"unite":"caisses"},{"quantite":"beaucoup","unite":"kg"}])");
  w.put(keys::protection, R"([{"statut":"Planifié","plantsPerdus":"12"},{"statut":"Réalisé","plantsPerdus":3},)"
                          R"({"statut":"Réalisé"}])");
  w.put(keys::logistique, R"([{"statut":"Livrée"},{"statut":"Planifiée"},{"statut":"En cours"},{"statut":"livrée"}])");
  // Only the first two rows give a yield: 20,5 / 50 = 41 % and 6 / 10 = 60 %, the second although
  // it is still running and its unit has spaces around it. A zero input and a blank unit are
  // skipped.
  w.put(keys::transformation,
        R"([{"statut":"Terminée","quantiteEntree":50,"quantiteSortie":"20,5","unite":"kg"},)"
        R"({"statut":"En cours","quantiteEntree":10,"quantiteSortie":6,"unite":" kg "},)"
        R"({"statut":"Terminée","quantiteEntree":0,"quantiteSortie":6,"unite":"kg"},)"
        R"({"statut":"Terminée","quantiteEntree":10,"quantiteSortie":6,"unite":" "}])");
  w.put(keys::qualite, R"([{"resultat":"Non conforme"},{"resultat":"À vérifier"},{"resultat":"Conforme"}])");
  w.put(keys::equipements, R"({"code":"EQP-0001"})");  // an object, not a list
  // Text that is not valid JSON is flagged in the same way as a value of the wrong shape.
  w.put(keys::semences, "[broken");
  auto bi = compute_bi(w.data);
  // Adds up 4 + 4 + 3 + 4 + 4 + 3 rows from six sources; the equipment object does not count as a
  // row.
  EXPECT_EQ(bi.tiles[0].value, "22");  // rows of the readable sources only
  EXPECT_EQ(bi.tiles[1].value, "6 / 18");
  EXPECT_EQ(bi.tiles[2].value, "2");
  EXPECT_EQ(bi.tiles[2].caption, "2 culture(s) terminée(s) · 1\u202F520,3 kg récoltés");
  EXPECT_EQ(bi.tiles[3].value, "1");
  EXPECT_EQ(bi.tiles[3].caption, "4 livraison(s) au total");
  EXPECT_EQ(bi.tiles[4].value, "3");
  EXPECT_EQ(bi.tiles[4].caption, "4 opération(s) au total");
  std::vector<std::string> values;
  for (const auto& i : bi.indicators) values.push_back(i.label + "=" + i.value);
  EXPECT_EQ(values, (std::vector<std::string>{"Traitements planifiés=1", "Semis en pépinière=0",
                                              "Plants perdus enregistrés=15", "Livraisons planifiées=1",
                                              "Livraisons en cours=1", "Transformations en cours=1",
                                              "Contrôles non conformes=1", "Contrôles à vérifier=1"}));
  // A plain mean of the two percentages, not weighted by quantity: total output over total input
  // would give about 44 %.
  EXPECT_EQ(bi.mean_yield, "50,5 %");  // (41 + 60) / 2
  EXPECT_TRUE(bi.mean_yield_caption.rfind("2 opération(s) avec", 0) == 0);
  EXPECT_EQ(bi.sources[12].state(), "Format à vérifier");
  EXPECT_EQ(bi.sources[12].count, 0u);
  EXPECT_EQ(bi.sources[4].state(), "Format à vérifier");
  EXPECT_EQ(bi.sources[3].state(), "Données disponibles");
  // Names follow the order of the sources, Semences at 4 before Équipements at 12, not the order
  // in which they were written.
  EXPECT_EQ(bi.flagged_warning,
            "Attention : Semences, Équipements — format de stockage non reconnu. Ces sources sont exclues des calculs.");

  auto org = bi_activity(bi, "Organisation");
  ASSERT_EQ(org.size(), 3u);
  EXPECT_EQ(org[0].ratio, 0);  // nothing shown: divided by 1
  auto ops = bi_activity(bi, "Opérations");
  ASSERT_EQ(ops.size(), 6u);
  EXPECT_EQ(ops[0].title, "Récoltes");
  EXPECT_DOUBLE_EQ(ops[0].ratio, 1.0);
  // Ratios are relative to the largest count, here the 4 harvests.
  EXPECT_DOUBLE_EQ(ops[3].ratio, 0.75);  // Qualité 3 of 4
  EXPECT_EQ(bi_activity(bi, "Toutes").size(), 18u);
}

}  // namespace
}  // namespace jardinor::decision
