/*
 * Turns the rows of three registers and the alerts already computed into one list of advice,
 * ordered by priority. compute_advice runs the register rules first, then the rules on alerts,
 * nursery, yields and losses; both append to the same vector. One of two fallback entries is added
 * only when that vector is still empty, so the caller gets at least one entry. The final sort is
 * stable, so within a priority the order in which the rules ran is the order shown. Nothing is
 * kept between calls.
 */
#include "core/decision/advice.h"

#include <algorithm>
#include <cmath>

#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/production/cycle_state.h"
#include "core/production/kept_facts.h"

namespace jardinor::decision {
namespace {

// A template so that the rules can pass either the plain pointers of OperationalRows or the shared
// lists of AlertSources. It returns a reference, not a copy, so the source must outlive its use.
template <class List>
const Collection& list(const List& c) {
  return or_empty(c);
}

// Status and result texts compare trimmed and lower-cased.
std::string folded(const Record& r, std::string_view field) { return model::french_lower(model::trim(text_of(r, field))); }

// Counts rows, not matches: a row whose folded field equals one of `values` adds one. Since the
// field is lower-cased before an exact comparison, `values` must be written in lower case, or they
// would never match.
std::size_t count_rows(const Collection& rows, std::string_view field, std::initializer_list<std::string_view> values) {
  std::size_t n = 0;
  for (const auto& r : rows) {
    if (!r.is_object()) continue;
    const std::string v = folded(r, field);
    for (auto want : values)
      if (v == want) {
        ++n;
        break;
      }
  }
  return n;
}

std::string n_text(std::size_t n) { return std::to_string(n); }

// Each status rule appends only when its count is not zero, because the count itself is the `if`
// condition. The rules are independent, so one register can yield several entries.
void operational_rules(const OperationalRows& rows, std::vector<Advice>& out) {
  const Collection& q = list(rows.qualite);
  const Collection& l = list(rows.logistique);
  const Collection& t = list(rows.transformation);
  if (auto c = count_rows(q, "resultat", {"non conforme"}))
    out.push_back({"qualite-nc", kUrgent, "Qualité", n_text(c) + " contrôle(s) non conforme(s)",
                   "Le champ « résultat » indique « Non conforme » pour " + n_text(c) + " contrôle(s).",
                   "Vérifier les contrôles concernés, documenter les actions correctives et appliquer les procédures "
                   "qualité en vigueur."});
  // Both spellings are listed, so a result typed without its accent still counts; they feed a
  // single total.
  if (auto d = count_rows(q, "resultat", {"à vérifier", "a verifier"}))
    out.push_back({"qualite-verif", kAttention, "Qualité", n_text(d) + " contrôle(s) à vérifier",
                   n_text(d) + " contrôle(s) présentent le résultat « À vérifier ».",
                   "Examiner les contrôles en attente et compléter leur évaluation avant toute décision de "
                   "conformité."});
  if (auto h = count_rows(l, "statut", {"planifiée"}))
    out.push_back({"log-plan", kAttention, "Logistique", n_text(h) + " livraison(s) planifiée(s)",
                   n_text(h) + " livraison(s) portent le statut « Planifiée ».",
                   "Confirmer les dates, les quantités, les destinataires et les moyens de transport avant "
                   "expédition."});
  if (auto p = count_rows(l, "statut", {"en cours"}))
    out.push_back({"log-cours", kInformation, "Logistique", n_text(p) + " livraison(s) en cours",
                   n_text(p) + " livraison(s) portent le statut « En cours ».",
                   "Suivre leur réception et enregistrer le statut final dès confirmation."});
  if (auto f = count_rows(t, "statut", {"en cours"}))
    out.push_back({"trans-cours", kAttention, "Transformation", n_text(f) + " lot(s) en cours",
                   n_text(f) + " lot(s) de transformation ne sont pas encore terminés.",
                   "Vérifier les étapes de production, la traçabilité et les quantités avant clôture des lots."});

  // The two lot rules share one pass: `usable` is the number of lots behind the mean, `exceeding`
  // the part of them whose output is above the input.
  std::size_t usable = 0, exceeding = 0;
  // Sum of the yields of the single lots, in percent, so every usable lot weighs the same whatever
  // its size. Lots of 100 to 80 and 10 to 5 give (80 + 50) / 2 = 65 %, not 85 / 110 = 77.3 %.
  double yields = 0;
  for (const auto& r : t) {
    if (!r.is_object()) continue;
    const Record* in_field = field_of(r, "quantiteEntree");
    const Record* out_field = field_of(r, "quantiteSortie");
    if (!in_field || !out_field) continue;
    const auto in = lot_quantity_value(*in_field);
    const auto output = lot_quantity_value(*out_field);
    // The input must be above zero because it is the divisor below. An output of zero is accepted
    // and counts as a yield of 0 %. Writing the tests as negations also rejects NaN. A lot without
    // a unit is left out, since its two quantities could not be called comparable.
    if (!in || !output || !(*in > 0) || !(*output >= 0) || model::trim(text_of(r, "unite")).empty()) continue;
    ++usable;
    yields += *output / *in * 100;
    // Such a lot stays in the mean as well: 10 in and 12 out adds 120 %.
    if (*output > *in) ++exceeding;
  }
  if (exceeding > 0)
    out.push_back({"trans-coherence", kAttention, "Transformation", n_text(exceeding) + " lot(s) à contrôler",
                   "La quantité de sortie dépasse la quantité d'entrée pour " + n_text(exceeding) +
                       " lot(s), à unité déclarée identique.",
                   "Vérifier les unités, les quantités saisies et les éventuels apports complémentaires. Ce signal "
                   "n'établit pas à lui seul une erreur."});
  // The test also protects the division by `usable`.
  if (usable > 0)
    out.push_back({"trans-rendement", kInformation, "Transformation",
                   "Rendement moyen observé : " + model::format_number(yields / usable, 1) + " %",
                   "Calcul basé sur " + n_text(usable) +
                       " lot(s) disposant de quantités d'entrée et de sortie exploitables et d'une unité renseignée.",
                   "Comparer les rendements entre lots de même produit et même procédé. Aucun seuil de performance "
                   "n'est supposé."});
}

// Alerts come first, then emergence, yield and losses. That order survives among entries of equal
// priority after the sort in compute_advice.
void agronomic_rules(const AlertSources& s, const std::vector<Alert>& alerts, std::vector<Advice>& out) {
  // Each alert keeps its priority, domain and texts; only the recommendation is new. The prefix
  // keeps these ids apart from those of the rules written here.
  for (const auto& a : alerts)
    out.push_back({"alerte-" + a.id, a.priorite, a.domaine, a.titre, a.detail, domain_recommendation(a.domaine)});

  std::size_t sowings = 0;
  double seeds = 0, emerged = 0;
  for (const auto& r : list(s.pepiniere)) {
    if (!r.is_object() || !has_text(r, "id")) continue;
    const double g = number_of(r, "grainesSemees"), p = number_of(r, "plantsLeves");
    // A sowing enters the totals only when both numbers are above zero, so one recorded with 0
    // emerged plants does not lower the rate.
    if (!(g > 0) || !(p > 0)) continue;
    ++sowings;
    seeds += g;
    emerged += p;
  }
  // The rate is pooled over the sowings, so large ones weigh more: 150 of 200 and 20 of 100 give
  // 170 / 300 = 56.7 %, under 60, and the advice appears. Asking for two sowings first also
  // guarantees that `seeds` is not zero when the division is reached.
  if (sowings >= 2 && emerged / seeds * 100 < 60)
    out.push_back({"levee", kAttention, "Pépinière",
                   "Taux de levée en pépinière : " + model::format_number(emerged / seeds * 100, 1) + " %",
                   "Calcul sur " + n_text(sowings) + " semis dont les graines semées et les plants levés sont renseignés.",
                   "Vérifier la qualité et la date de péremption des semences, la profondeur de semis (2 à 3 fois la "
                   "taille de la graine), l’ombrage et l’arrosage régulier du substrat."});

  const Collection& cycles = list(s.cultures);
  // Pointers into `cycles`, which must stay unchanged while they are used. The status is compared
  // exactly here, without the trimming and lower-casing of the register rules. The target must be
  // above zero because it divides the real yield below.
  std::vector<const Record*> ended;
  for (const auto& c : cycles)
    if (c.is_object() && has_text(c, "id") && text_of(c, "statut") == "Terminée" && number_of(c, "rendementObjectif") > 0)
      ended.push_back(&c);
  // A single finished crop is not enough for a mean, and the cycle facts are gathered only once
  // two are found.
  if (ended.size() >= 2) {
    const auto facts = cycle_facts_of(s);
    double sum = 0;
    for (const Record* c : ended) {
      const auto state = production::cycle_state(*c, facts.of(text_of(*c, "id")), "");
      sum += state.rendementReel / number_of(*c, "rendementObjectif") * 100;
    }
    // Mean of the percentages, each crop weighing the same: 40 % and 70 % of target give 55 %.
    const double mean = sum / static_cast<double>(ended.size());
    // The entry is added in both cases; the threshold only picks its priority and recommendation.
    // A mean of exactly 60 is not low.
    const bool low = mean < 60;
    out.push_back({"rendement", low ? kAttention : kInformation, "Récoltes",
                   "Rendement réel : " + model::format_number(mean, 1) + " % de l’objectif en moyenne",
                   n_text(ended.size()) + " culture(s) terminée(s) avec un objectif de rendement et des récoltes en kg.",
                   low ? "Comparer les cultures les moins productives : variété, date de mise en place, fumure, "
                         "irrigation et pertes de plants. Un rendement faible a souvent plusieurs causes cumulées."
                       : "Continuer à enregistrer chaque passage de récolte en kg pour comparer variétés et saisons."});
  }

  // Two separate totals: plants set out over the cycles with an id, whatever their status, and
  // plants lost over the protection rows with an id. The losses are not matched to a cycle.
  double planted = 0, lost = 0;
  for (const auto& c : cycles)
    if (c.is_object() && has_text(c, "id")) planted += number_of(c, "nombrePlants");
  for (const auto& r : list(s.protection))
    if (r.is_object() && has_text(r, "id")) lost += number_of(r, "plantsPerdus");
  // The limit itself does not trigger: with 1000 plants set out, 150 lost stays silent and 151
  // gives 15.1 %. Testing `planted` first avoids a division by zero.
  if (planted > 0 && lost / planted > 0.15)
    out.push_back({"pertes", kAttention, "Protection",
                   "Pertes cumulées : " + model::format_number(lost / planted * 100, 1) + " % des plants mis en place",
                   model::format_number(lost) + " plant(s) perdu(s) pour " + model::format_number(planted) +
                       " plant(s) mis en place.",
                   "Vérifier la qualité des plants au repiquage, l’arrosage les premiers jours, les attaques au collet "
                   "(courtilières, fonte des semis) et protéger les parcelles des animaux en divagation."});
}

}  // namespace

// The domain is matched exactly, accents and capitals included, so these names must stay the same
// as those the alerts carry. A domain not listed falls to the general sentence at the end, so the
// recommendation is never empty.
std::string domain_recommendation(std::string_view d) {
  if (d == "Protection")
    return "Identifier précisément le ravageur ou la maladie (faces des feuilles, fruits, collet), arracher et détruire "
           "les plants très atteints, puis traiter avec un produit homologué en respectant la dose et le délai avant "
           "récolte ; privilégier d’abord les solutions biologiques (neem, savon noir, piégeage).";
  if (d == "Récoltes")
    return "Organiser la récolte (main-d’œuvre, caisses, acheteurs), récolter aux heures fraîches et trier "
           "immédiatement pour limiter les pertes.";
  if (d == "Suivi")
    return "Faire un tour de champ au moins une fois par semaine : vigueur, stade, ravageurs, besoins en eau, et noter "
           "le rendement estimé.";
  if (d == "Pépinière")
    return "Repiquer les plants à 4 ou 5 feuilles, en fin d’après-midi, sur un sol bien arrosé ; endurcir la "
           "pépinière quelques jours avant en réduisant l’arrosage.";
  if (d == "Irrigation")
    return "Arroser tôt le matin ou en fin d’après-midi, au pied des plants ; en saison chaude, prévoir 4 à 6 L/m² par "
           "jour et vérifier l’humidité du sol à 10 cm.";
  if (d == "Semences")
    return "Écarter les semences périmées ou faire un test de germination (100 graines sur papier humide) avant de les "
           "utiliser.";
  if (d == "Fertilisation")
    return "Prévoir le réapprovisionnement en engrais et fractionner les apports d’entretien (2 à 3 fois), suivis d’un "
           "arrosage.";
  if (d == "Stocks") return "Réapprovisionner ou ajuster le seuil d’alerte selon la consommation réelle.";
  if (d == "Ventes") return "Relancer les clients et n’enregistrer que les montants réellement reçus.";
  if (d == "Équipements")
    return "Programmer l’intervention de maintenance (motopompe, goutte-à-goutte, pulvérisateur) ou mettre à jour son "
           "statut.";
  return "Examiner la situation dans le module concerné.";
}

// An empty result means unreadable and differs from a real 0, which lets the yield rule skip the
// first and accept the second as an output. Null, booleans, lists and objects are unreadable.
std::optional<double> lot_quantity_value(const Record& value) {
  if (value.is_number()) {
    const double v = value.get<double>();
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
  }
  if (!value.is_string()) return std::nullopt;
  return model::parse_number_text(std::string_view(value.text()));
}

// The fallbacks must come after both rule sets, since they depend on nothing having been added.
std::vector<Advice> compute_advice(const OperationalRows& rows, const AlertSources& sources,
                                   const std::vector<Alert>& alerts) {
  std::vector<Advice> out;
  operational_rules(rows, out);
  agronomic_rules(sources, alerts, out);
  // Empty registers alone are not enough: if an alert or an agronomic rule produced advice, this
  // entry is not shown.
  const bool no_rows = list(rows.qualite).empty() && list(rows.logistique).empty() && list(rows.transformation).empty();
  if (no_rows && out.empty())
    out.push_back({"vide", kInformation, "Données", "Aucune donnée opérationnelle à analyser",
                   "Les sources Qualité, Logistique et Transformation ne contiennent aucun enregistrement exploitable.",
                   "Enregistrer des contrôles, livraisons ou lots dans les modules concernés, puis actualiser les "
                   "conseils."});
  // Tested after the entry above, which makes `out` non-empty, so the two fallbacks never appear
  // together. This one means that at least one register has rows but no rule fired.
  if (out.empty())
    out.push_back({"suivi", kInformation, "Suivi", "Aucune alerte détectée par les règles actuelles",
                   "Les statuts et résultats reconnus ne déclenchent aucune alerte pour les données actuellement "
                   "présentes.",
                   "Poursuivre le suivi régulier des opérations. L'absence d'alerte ne garantit pas l'absence de "
                   "risque."});
  // Lower ranks come first. With a plain sort, entries of equal priority could change places.
  std::stable_sort(out.begin(), out.end(),
                   [](const Advice& a, const Advice& b) { return priority_rank(a.priorite) < priority_rank(b.priorite); });
  return out;
}

// The order of `items` does not matter. A priority other than the three known ones is counted
// nowhere, so the sum can be below the size of the list.
AdviceCounts count_advice(const std::vector<Advice>& items) {
  AdviceCounts n;
  for (const auto& a : items) {
    if (a.priorite == kUrgent) ++n.urgent;
    else if (a.priorite == kAttention) ++n.attention;
    else if (a.priorite == kInformation) ++n.information;
  }
  return n;
}

}  // namespace jardinor::decision
