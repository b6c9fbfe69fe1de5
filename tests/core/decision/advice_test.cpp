/*
 * Checks the advice list worked out from three inputs: the operational registers, the lists behind
 * the alert rules, and alerts already computed. Each test fills one of these inputs, leaves the
 * others empty and looks up the resulting items by id, so a failure points to one family of rules.
 * Figures are checked through the French titles and explanations, which makes rounding, decimal
 * commas and wording part of what is tested.
 */
#include "core/decision/advice.h"

#include <gtest/gtest.h>

namespace jardinor::decision {
namespace {

std::vector<std::string> ids_of(const std::vector<Advice>& items) {
  std::vector<std::string> ids;
  for (const auto& a : items) ids.push_back(a.id);
  return ids;
}

// The pointer leads into the given list and is valid only as long as that list; null means the
// advice was not given.
const Advice* find(const std::vector<Advice>& items, const std::string& id) {
  for (const auto& a : items)
    if (a.id == id) return &a;
  return nullptr;
}

// Two different fallbacks: "vide" when the registers hold no rows, "suivi" when there is a row but
// no rule fires. Each stands alone in the list.
TEST(Advice, EmptyRegistersOrNothingFiring) {
  Collection none;
  OperationalRows rows{&none, &none, &none};
  auto items = compute_advice(rows, AlertSources{}, {});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, "vide");
  EXPECT_EQ(items[0].domaine, "Données");
  EXPECT_EQ(items[0].titre, "Aucune donnée opérationnelle à analyser");

  Collection quality = {Record{{"resultat", "Conforme"}}};
  rows.qualite = &quality;
  items = compute_advice(rows, AlertSources{}, {});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, "suivi");
  EXPECT_EQ(items[0].titre, "Aucune alerte détectée par les règles actuelles");
}

TEST(Advice, OperationalRulesReadTrimmedLowerCasedTexts) {
  // Three rows count as to be checked: capitals, and even the missing accents of "A VERIFIER",
  // make no difference. The last row is a bare text instead of an object and must be passed over.
  Collection quality = {Record{{"resultat", " Non conforme "}}, Record{{"resultat", "À vérifier"}},
                        Record{{"resultat", "à vérifier"}}, Record{{"resultat", "A VERIFIER"}}, Record("ligne")};
  Collection deliveries = {Record{{"statut", "Planifiée"}}, Record{{"statut", "EN COURS"}}, Record{{"statut", "Livrée"}}};
  // The first two lots are usable, with "12,5" read as 12.5 and "1 000" as 1000, giving 10 / 12.5
  // = 80 % and 1200 / 1000 = 120 %. The second puts out more than it took in, which makes it the
  // one lot of trans-coherence.
  Collection lots = {Record{{"statut", "En cours"}, {"quantiteEntree", "12,5"}, {"quantiteSortie", "10"}, {"unite", "kg"}},
                     Record{{"quantiteEntree", "1 000"}, {"quantiteSortie", 1200}, {"unite", "kg"}},
                     Record{{"quantiteEntree", 10}, {"quantiteSortie", 5}, {"unite", "  "}},       // no unit
                     Record{{"quantiteEntree", "dix"}, {"quantiteSortie", 5}, {"unite", "kg"}},    // unreadable
                     Record{{"quantiteEntree", 0}, {"quantiteSortie", 5}, {"unite", "kg"}}};       // no input
  OperationalRows rows{&quality, &deliveries, &lots};
  auto items = compute_advice(rows, AlertSources{}, {});
  // The order is part of the contract and doesn't follow the registers: log-plan and log-cours are
  // separated by transformation items.
  EXPECT_EQ(ids_of(items), (std::vector<std::string>{"qualite-nc", "qualite-verif", "log-plan", "trans-cours",
                                                     "trans-coherence", "log-cours", "trans-rendement"}));
  EXPECT_EQ(find(items, "qualite-nc")->titre, "1 contrôle(s) non conforme(s)");
  EXPECT_EQ(find(items, "qualite-nc")->priorite, "Urgent");
  EXPECT_EQ(find(items, "qualite-verif")->titre, "3 contrôle(s) à vérifier");
  EXPECT_EQ(find(items, "qualite-verif")->explication, "3 contrôle(s) présentent le résultat « À vérifier ».");
  EXPECT_EQ(find(items, "log-cours")->titre, "1 livraison(s) en cours");
  EXPECT_EQ(find(items, "trans-coherence")->titre, "1 lot(s) à contrôler");
  // (80 + 120) / 2
  EXPECT_EQ(find(items, "trans-rendement")->titre, "Rendement moyen observé : 100 %");
  EXPECT_EQ(find(items, "trans-rendement")->explication,
            "Calcul basé sur 2 lot(s) disposant de quantités d'entrée et de sortie exploitables et d'une unité "
            "renseignée.");

  Collection one = {lots[0]};
  rows.transformation = &one;
  // The list is a temporary, but it lives until the end of the full expression, so the pointer
  // from find still holds when titre is read.
  EXPECT_EQ(find(compute_advice(rows, AlertSources{}, {}), "trans-rendement")->titre, "Rendement moyen observé : 80 %");
}

TEST(Advice, AlertsCarryTheirDomainRecommendation) {
  std::vector<Alert> alerts = {{"arr-p1", "Urgent", "Irrigation", "Parcelle à arroser : Nord", "aucun arrosage enregistré", "irrigation"},
                               {"sauvegarde", "Attention", "Sauvegarde", "Aucune sauvegarde des données", "…", "parametres"}};
  // Alerts alone are enough to fill the list: neither "vide" nor "suivi" is added beside them.
  auto items = compute_advice(OperationalRows{}, AlertSources{}, alerts);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, "alerte-arr-p1");
  EXPECT_EQ(items[0].explication, "aucun arrosage enregistré");
  EXPECT_EQ(items[0].recommandation, domain_recommendation("Irrigation"));
  // Checks the wording itself, as the comparison above would also pass if the function returned
  // the general sentence for this domain.
  EXPECT_NE(items[0].recommandation.find("4 à 6 L/m² par jour"), std::string::npos);
  // The backup domain gets the general sentence.
  EXPECT_EQ(items[1].recommandation, "Examiner la situation dans le module concerné.");
}

TEST(Advice, EmergenceYieldAndCumulativeLosses) {
  // n3 has no raised plants and is left out: (50 + 68) / 200 = 59 %. Counting it would give 118 /
  // 300, about 39 %.
  Collection sowings = {Record{{"id", "n1"}, {"grainesSemees", 100}, {"plantsLeves", 50}},
                        Record{{"id", "n2"}, {"grainesSemees", 100}, {"plantsLeves", 68}},
                        Record{{"id", "n3"}, {"grainesSemees", 100}, {"plantsLeves", 0}}};
  Collection cycles = {Record{{"id", "c1"}, {"statut", "Terminée"}, {"rendementObjectif", 2}, {"surface", 10}, {"nombrePlants", 100}},
                       Record{{"id", "c2"}, {"statut", "Terminée"}, {"rendementObjectif", 4}, {"surface", 0}, {"nombrePlants", 100}}};
  Collection harvests = {Record{{"id", "h1"}, {"cultureId", "c1"}, {"quantite", 20}, {"unite", "kg"}},
                         Record{{"id", "h2"}, {"cultureId", "c2"}, {"quantite", 50}, {"unite", "kg"}}};
  // The losses count although the treatment is only planned: 31 of the 100 + 100 plants of the two
  // cycles, or 15.5 %.
  Collection protection = {Record{{"id", "x"}, {"statut", "Planifié"}, {"plantsPerdus", 31}}};
  // The sources hold the lists as they stand when read.
  auto sources = [&] {
    AlertSources s;
    s.pepiniere = std::make_shared<const Collection>(sowings);
    s.cultures = std::make_shared<const Collection>(cycles);
    s.production = std::make_shared<const Collection>(harvests);
    s.protection = std::make_shared<const Collection>(protection);
    return s;
  };
  auto items = compute_advice(OperationalRows{}, sources(), {});
  ASSERT_NE(find(items, "levee"), nullptr);
  EXPECT_EQ(find(items, "levee")->titre, "Taux de levée en pépinière : 59 %");
  EXPECT_EQ(find(items, "levee")->explication, "Calcul sur 2 semis dont les graines semées et les plants levés sont renseignés.");
  // c1: 2 kg/m² of 2 = 100 %; c2 without surface counts 0 → 50 %.
  ASSERT_NE(find(items, "rendement"), nullptr);
  EXPECT_EQ(find(items, "rendement")->priorite, "Attention");
  EXPECT_EQ(find(items, "rendement")->titre, "Rendement réel : 50 % de l’objectif en moyenne");
  ASSERT_NE(find(items, "pertes"), nullptr);
  EXPECT_EQ(find(items, "pertes")->titre, "Pertes cumulées : 15,5 % des plants mis en place");
  EXPECT_EQ(find(items, "pertes")->explication, "31 plant(s) perdu(s) pour 200 plant(s) mis en place.");

  // These edits move each figure to its limit or past it. Emergence becomes (50 + 70) / 200 and
  // losses 30 / 200, so both limits are shown to be exclusive.
  sowings[1]["plantsLeves"] = 70;   // 60 % exactly: no advice
  protection[0]["plantsPerdus"] = 30;  // 15 % exactly: no advice
  cycles[1]["surface"] = 10;        // 5 kg/m² of 4 → 125 %; mean 112.5 %
  items = compute_advice(OperationalRows{}, sources(), {});
  EXPECT_EQ(find(items, "levee"), nullptr);
  EXPECT_EQ(find(items, "pertes"), nullptr);
  // Unlike the other two, the yield advice doesn't vanish when the result is good: above the
  // target it stays, with a lower priority.
  EXPECT_EQ(find(items, "rendement")->priorite, "Information");
  EXPECT_EQ(find(items, "rendement")->titre, "Rendement réel : 112,5 % de l’objectif en moyenne");
}

}  // namespace
}  // namespace jardinor::decision
