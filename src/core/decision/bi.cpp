/*
 * Turns the stored registers into display texts: a count per source, key figures, indicators and a
 * mean processing yield. compute_bi reads each entry of kSources once, keeps the results in the
 * same order, and later figures pick their register by its Src position. The table and the enum
 * must therefore be changed together. bi_activity runs afterwards on the finished BiData and needs
 * no access to the store.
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
// These texts are compared as well as shown: bi_domains offers them as choices and bi_activity
// matches a source's domain by equality, so both sides must use the same constants.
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
// Each name is a position in kSources and so in the `rows` of compute_bi. Recoltes, for example,
// is 9, the entry that reads keys::production. Inserting or moving a source in one list only would
// make figures read another register.
enum Src { Maraichers, Exploitations, Parcelles, Cultures, Semences, Pepiniere, Protection, Suivi, Irrigation,
           Recoltes, Fertilisation, Stocks, Equipements, Rh, Formations, Qualite, Logistique, Transformation };

// The match is exact, so a value with other capitals or without its accent is not counted.
std::size_t count_text(const SourceRows& s, const char* field, const char* value) {
  return static_cast<std::size_t>(
      std::count_if(s.rows.begin(), s.rows.end(), [&](const Record* r) { return text_of(*r, field) == value; }));
}

std::string count_text_fr(std::size_t n) { return format_number(static_cast<double>(n), 0); }

}  // namespace

// The flag is tested first, so an unreadable source is not reported as merely empty.
std::string BiSource::state() const {
  if (flagged) return "Format à vérifier";
  return count > 0 ? "Données disponibles" : "Aucune donnée";
}

const std::vector<std::string>& bi_domains() {
  static const std::vector<std::string> kDomains = {"Toutes", kProduction, kOperations, kOrganisation};
  return kDomains;
}

BiData compute_bi(store::Collections& data) {
  BiData out;
  // Kept until the return, because the rows are pointers to records that the figures below still
  // follow.
  std::vector<SourceRows> rows;
  rows.reserve(kBiSourceCount);
  std::size_t total = 0, with_data = 0;
  std::string flagged;
  for (const SourceDef& def : kSources) {
    rows.push_back(read_source(data, def.key));
    // The count and the flag are taken from the element just added, before the next read appends
    // another.
    BiSource s{def.title, def.domain, rows.back().rows.size(), rows.back().erreur};
    total += s.count;
    if (s.count > 0) ++with_data;
    if (s.flagged) flagged += (flagged.empty() ? "" : ", ") + s.title;
    out.sources.push_back(std::move(s));
  }

  const std::size_t ongoing = count_text(rows[Cultures], "statut", "En cours");
  // A cycle with any other statut, even a blank one, counts as ended. Both numbers come from the
  // same rows, so the subtraction cannot go below zero.
  const std::size_t ended = rows[Cultures].rows.size() - ongoing;
  // Only kilograms and tonnes are added up; harvests in other units are left out. For example, 250
  // kg and 1.5 tonnes give 250 + 1500 = 1750 kg.
  double kg = 0;
  for (const Record* h : rows[Recoltes].rows) {
    auto q = read_quantity(*h, "quantite");
    if (!q) continue;
    const std::string unit = text_of(*h, "unite");
    if (unit == "kg") kg += *q;
    else if (unit == "tonnes") kg += *q * 1000;
  }
  const std::size_t delivered = count_text(rows[Logistique], "statut", "Livrée");
  const std::size_t done = count_text(rows[Transformation], "statut", "Terminée");
  out.tiles = {
      {"Enregistrements analysés", count_text_fr(total), "Toutes sources confondues"},
      {"Sources avec données", std::to_string(with_data) + " / " + std::to_string(kBiSourceCount),
       "Modules détectés"},
      {"Cultures en cours", count_text_fr(ongoing),
       count_text_fr(ended) + " culture(s) terminée(s) · " + format_number(kg, 1) + " kg récoltés"},
      {"Livraisons effectuées", count_text_fr(delivered),
       count_text_fr(rows[Logistique].rows.size()) + " livraison(s) au total"},
      {"Transformations terminées", count_text_fr(done),
       count_text_fr(rows[Transformation].rows.size()) + " opération(s) au total"},
  };

  double lost = 0;
  // A missing or unreadable loss counts as 0, and rows are summed whatever their statut.
  for (const Record* p : rows[Protection].rows) lost += read_quantity(*p, "plantsPerdus").value_or(0);
  out.indicators = {
      {"Traitements planifiés", count_text_fr(count_text(rows[Protection], "statut", "Planifié")),
       "Protection des cultures"},
      {"Semis en pépinière", count_text_fr(count_text(rows[Pepiniere], "statut", "En pépinière")), "Pépinière"},
      {"Plants perdus enregistrés", format_number(lost, 2), "Protection des cultures"},
      {"Livraisons planifiées", count_text_fr(count_text(rows[Logistique], "statut", "Planifiée")), "Logistique"},
      {"Livraisons en cours", count_text_fr(count_text(rows[Logistique], "statut", "En cours")), "Logistique"},
      {"Transformations en cours", count_text_fr(count_text(rows[Transformation], "statut", "En cours")),
       "Transformation"},
      {"Contrôles non conformes", count_text_fr(count_text(rows[Qualite], "resultat", "Non conforme")), "Qualité"},
      {"Contrôles à vérifier", count_text_fr(count_text(rows[Qualite], "resultat", "À vérifier")), "Qualité"},
  };

  // Each lot weighs the same, whatever its size. Lots of 100 to 50 and 10 to 1 yield 50 % and 10
  // %, so the mean is 30 %, although the totals alone would give about 46 %.
  double yield_sum = 0;
  std::size_t yield_count = 0;
  for (const Record* lot : rows[Transformation].rows) {
    auto in = read_quantity(*lot, "quantiteEntree");
    auto outq = read_quantity(*lot, "quantiteSortie");
    // The input is a divisor and must be above zero. An output of zero is kept as a real yield of
    // 0 %.
    if (!in || !outq || *in <= 0 || *outq < 0) continue;
    if (model::trim(text_of(*lot, "unite")).empty()) continue;
    yield_sum += *outq / *in * 100;
    ++yield_count;
  }
  // With no valid lot a dash is shown, which also avoids dividing zero by zero.
  out.mean_yield = yield_count ? format_number(yield_sum / static_cast<double>(yield_count), 1) + " %" : "—";
  out.mean_yield_caption = std::to_string(yield_count) +
                           " opération(s) avec quantités entrante et sortante valides · moyenne des rendements "
                           "individuels (ex. tomate fraîche → séchée), à unité identique";
  if (!flagged.empty())
    out.flagged_warning =
        "Attention : " + flagged + " — format de stockage non reconnu. Ces sources sont exclues des calculs.";
  return out;
}

std::vector<ActivityBar> bi_activity(const BiData& data, const std::string& domain) {
  std::vector<ActivityBar> bars;
  // Starting at 1 keeps the division below valid when the chosen sources are all empty.
  std::size_t largest = 1;
  for (const BiSource& s : data.sources)
    if (domain == "Toutes" || s.domain == domain) {
      // The ratio stays 0 until the largest count of the selection is known.
      bars.push_back({s.title, s.count, 0});
      largest = std::max(largest, s.count);
    }
  // Counts of 40 and 10 give ratios of 1 and 0.25. The scale depends on the chosen domain, so the
  // same source can have a different ratio under "Toutes".
  for (ActivityBar& b : bars) b.ratio = static_cast<double>(b.count) / static_cast<double>(largest);
  return bars;
}

}  // namespace jardinor::decision
