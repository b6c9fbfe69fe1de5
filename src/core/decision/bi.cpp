/*
 * Counts the records of a fixed table of registers and turns the counts into texts ready to show.
 * The work is split in two: compute_bi reads the store into a BiCounts, then bi_data_of formats it
 * without touching the store, so counts gathered elsewhere can take the same second half. Both
 * follow the order of kSources, and the position in that table is what ties a register to its
 * count. bi_activity comes last, scaling the finished counts into bars for one domain.
 */
#include "core/decision/bi.h"

#include <algorithm>

#include "core/decision/sources.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/store/keys.h"

namespace jardinor::decision {

namespace {

using model::format_number;

struct SourceDef {
  const char* title;
  const char* key;
  const char* domain;
};
constexpr const char* kProduction = "Production maraîchère";
constexpr const char* kOperations = "Opérations";
constexpr const char* kOrganisation = "Organisation";
const SourceDef kSources[kBiSourceCount] = {
    {"Maraîchers", keys::maraichers, kProduction},
    {"Exploitations maraîchères", keys::exploitations, kProduction},
    {"Parcelles & planches", keys::parcelles, kProduction},
    {"Cultures", keys::cultures, kProduction},
    {"Semences", keys::semences, kProduction},
    {"Pépinière", keys::pepiniere, kProduction},
    {"Protection des cultures", keys::protection, kProduction},
    {"Suivi des cultures", keys::observations, kProduction},
    {"Irrigation", keys::irrigation, kProduction},
    {"Récoltes", keys::production, kOperations},
    {"Fertilisation", keys::fertilisations, kOperations},
    {"Stocks", keys::stocks, kOperations},
    {"Équipements", keys::equipements, kOrganisation},
    {"Ressources humaines", keys::personnel, kOrganisation},
    {"Formations", keys::formations, kOrganisation},
    {"Qualité", keys::qualite, kOperations},
    {"Logistique", keys::logistique, kOperations},
    {"Transformation", keys::transformation, kOperations},
};
// Positions in kSources, so both must list the registers in the same order: Logistique is 16
// because its entry is the seventeenth. An entry moved in just one of them would still compile,
// and the status counts would silently read another register.
enum Src { Maraichers, Exploitations, Parcelles, Cultures, Semences, Pepiniere, Protection, Suivi, Irrigation,
           Recoltes, Fertilisation, Stocks, Equipements, Rh, Formations, Qualite, Logistique, Transformation };

// The comparison is exact, accents and case included: a stored "Planifie" is not counted as
// "Planifié".
std::size_t count_text(const SourceRows& s, const char* field, const char* value) {
  return static_cast<std::size_t>(
      std::count_if(s.rows.begin(), s.rows.end(), [&](const Record* r) { return text_of(*r, field) == value; }));
}

std::string count_text_fr(std::size_t n) { return format_number(static_cast<double>(n), 0); }

}  // namespace

// The flag is tested before the count, so a flagged register does not pass for one that is merely
// empty.
std::string BiSource::state() const {
  if (flagged) return "Format à vérifier";
  return count > 0 ? "Données disponibles" : "Aucune donnée";
}

const std::vector<std::string>& bi_domains() {
  static const std::vector<std::string> kDomains = {"Toutes", kProduction, kOperations, kOrganisation};
  return kDomains;
}

// Filled from kSources on the first call and kept for the life of the program, so the returned
// reference stays valid.
const std::array<const char*, kBiSourceCount>& bi_source_keys() {
  static const std::array<const char*, kBiSourceCount> keys = [] {
    std::array<const char*, kBiSourceCount> k{};
    for (std::size_t i = 0; i < kBiSourceCount; ++i) k[i] = kSources[i].key;
    return k;
  }();
  return keys;
}

BiData compute_bi(store::Collections& data) {
  BiCounts c;
  std::vector<SourceRows> rows;
  rows.reserve(kBiSourceCount);
  // Fills `rows` in table order, which is what makes rows[Cultures] and the other named positions
  // below valid; the loop has to finish before any of them is used.
  for (std::size_t i = 0; i < kBiSourceCount; ++i) {
    rows.push_back(read_source(data, kSources[i].key));
    c.rows[i] = rows.back().rows.size();
    c.flagged[i] = rows.back().erreur;
  }
  c.cycles_ongoing = count_text(rows[Cultures], "statut", "En cours");
  // Harvests are summed in kilograms: 2 "tonnes" add 2000. Other units add nothing to the weight,
  // though their records still count in c.rows.
  for (const Record* h : rows[Recoltes].rows) {
    auto q = read_quantity(*h, "quantite");
    if (!q) continue;
    const std::string unit = text_of(*h, "unite");
    if (unit == "kg") c.kg += *q;
    else if (unit == "tonnes") c.kg += *q * 1000;
  }
  c.deliveries_done = count_text(rows[Logistique], "statut", "Livrée");
  c.deliveries_planned = count_text(rows[Logistique], "statut", "Planifiée");
  c.deliveries_ongoing = count_text(rows[Logistique], "statut", "En cours");
  c.lots_done = count_text(rows[Transformation], "statut", "Terminée");
  c.lots_ongoing = count_text(rows[Transformation], "statut", "En cours");
  c.treatments_planned = count_text(rows[Protection], "statut", "Planifié");
  c.sowings_in_nursery = count_text(rows[Pepiniere], "statut", "En pépinière");
  c.checks_failed = count_text(rows[Qualite], "resultat", "Non conforme");
  c.checks_to_verify = count_text(rows[Qualite], "resultat", "À vérifier");
  for (const Record* p : rows[Protection].rows) c.plants_lost += read_quantity(*p, "plantsPerdus").value_or(0);
  // A lot enters the mean when both quantities can be read, the input is above zero (it is the
  // divisor) and a unit is given. 200 in and 83 out adds 41.5 to the sum.
  for (const Record* lot : rows[Transformation].rows) {
    auto in = read_quantity(*lot, "quantiteEntree");
    auto outq = read_quantity(*lot, "quantiteSortie");
    if (!in || !outq || *in <= 0 || *outq < 0) continue;
    if (model::trim(text_of(*lot, "unite")).empty()) continue;
    c.yield_sum += *outq / *in * 100;
    ++c.yield_count;
  }
  return bi_data_of(c);
}

// Uses the counts alone. They must be consistent with each other: cycles_ongoing may not exceed
// the Cultures count, because the ended crops are found by an unsigned subtraction.
BiData bi_data_of(const BiCounts& c) {
  BiData out;
  std::size_t total = 0, with_data = 0;
  std::string flagged;
  for (std::size_t i = 0; i < kBiSourceCount; ++i) {
    BiSource s{kSources[i].title, kSources[i].domain, c.rows[i], c.flagged[i]};
    total += s.count;
    if (s.count > 0) ++with_data;
    // Joins the titles with ", "; this has to read s.title before the source is moved into the
    // list below.
    if (s.flagged) flagged += (flagged.empty() ? "" : ", ") + s.title;
    out.sources.push_back(std::move(s));
  }
  // Any crop whose status is not "En cours" is taken as ended: 12 crops with 5 ongoing gives 7.
  const std::size_t ended = c.rows[Cultures] - c.cycles_ongoing;
  out.tiles = {
      {"Enregistrements analysés", count_text_fr(total), "Toutes sources confondues"},
      {"Sources avec données", std::to_string(with_data) + " / " + std::to_string(kBiSourceCount),
       "Modules détectés"},
      {"Cultures en cours", count_text_fr(c.cycles_ongoing),
       count_text_fr(ended) + " culture(s) terminée(s) · " + format_number(c.kg, 1) + " kg récoltés"},
      {"Livraisons effectuées", count_text_fr(c.deliveries_done),
       count_text_fr(c.rows[Logistique]) + " livraison(s) au total"},
      {"Transformations terminées", count_text_fr(c.lots_done),
       count_text_fr(c.rows[Transformation]) + " opération(s) au total"},
  };
  out.indicators = {
      {"Traitements planifiés", count_text_fr(c.treatments_planned), "Protection des cultures"},
      {"Semis en pépinière", count_text_fr(c.sowings_in_nursery), "Pépinière"},
      {"Plants perdus enregistrés", format_number(c.plants_lost, 2), "Protection des cultures"},
      {"Livraisons planifiées", count_text_fr(c.deliveries_planned), "Logistique"},
      {"Livraisons en cours", count_text_fr(c.deliveries_ongoing), "Logistique"},
      {"Transformations en cours", count_text_fr(c.lots_ongoing), "Transformation"},
      {"Contrôles non conformes", count_text_fr(c.checks_failed), "Qualité"},
      {"Contrôles à vérifier", count_text_fr(c.checks_to_verify), "Qualité"},
  };
  // Mean of the lots' own percentages, not total output over total input: 10 to 5 and 100 to 20
  // give (50 + 20) / 2 = 35 %. With no valid lot a dash replaces the division by zero.
  out.mean_yield =
      c.yield_count ? format_number(c.yield_sum / static_cast<double>(c.yield_count), 1) + " %" : "—";
  out.mean_yield_caption = std::to_string(c.yield_count) +
                           " opération(s) avec quantités entrante et sortante valides · moyenne des rendements "
                           "individuels (ex. tomate fraîche → séchée), à unité identique";
  if (!flagged.empty())
    out.flagged_warning =
        "Attention : " + flagged + " — format de stockage non reconnu. Ces sources sont exclues des calculs.";
  return out;
}

std::vector<ActivityBar> bi_activity(const BiData& data, const std::string& domain) {
  std::vector<ActivityBar> bars;
  // Starts at 1 so that a domain whose registers are all empty gives ratios of 0 instead of
  // dividing by zero.
  std::size_t largest = 1;
  for (const BiSource& s : data.sources)
    if (domain == "Toutes" || s.domain == domain) {
      bars.push_back({s.title, s.count, 0});
      largest = std::max(largest, s.count);
    }
  // Needs the finished maximum, hence the second pass. The scale is that of the bars shown: counts
  // of 40 and 10 give 1 and 0.25, and choosing another domain can change a register's ratio.
  for (ActivityBar& b : bars) b.ratio = static_cast<double>(b.count) / static_cast<double>(largest);
  return bars;
}

}  // namespace jardinor::decision
