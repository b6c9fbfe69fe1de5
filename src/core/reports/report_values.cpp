/*
 * Loads the collections behind the reports into one ReportSources and works out the figures that
 * several reports, cards and tiles show. read_report_sources comes first; its lists are pointers
 * into shared collections, kept alive by the handles in held. shared_values then derives sums and
 * ready-made texts from those lists, and report_cards and report_tiles merely format the two.
 * Passing the same pair to all of them keeps a figure equal wherever it appears.
 */
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/commerce/receipts.h"
#include "core/model/field_view.h"
#include "core/model/numbers.h"
#include "core/production/cycle_state.h"
#include "core/reports/report_catalogue.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"

namespace jardinor::reports {

namespace {

using model::format_number;

// The handle goes into s.held because the returned pointers point inside the collection and would
// dangle once its last owner let go. A null list gives an empty result, and elements that are not
// objects are dropped, so the size of the result counts records only.
std::vector<const Record*> objects(ReportSources& s, const store::SharedCollection& list) {
  std::vector<const Record*> out;
  if (!list) return out;
  s.held.push_back(list);
  out.reserve(list->size());
  for (const Record& r : *list)
    if (r.is_object()) out.push_back(&r);
  return out;
}

}  // namespace

ReportSources read_report_sources(store::Collections& data, std::string_view today) {
  ReportSources s;
  s.today = std::string(today);
  if (auto structure = store::read_object(data.kv(), keys::structure)) s.structure_name = text_of(*structure, "nom");
  s.maraichers = objects(s, data.get(keys::maraichers));
  s.exploitations = objects(s, data.get(keys::exploitations));
  s.parcelles = objects(s, data.get(keys::parcelles));
  // The unfiltered collection is kept beside the filtered list, since the plot index and the cycle
  // facts take a whole collection. Elements that are not objects are still in it.
  s.all_cycles = data.get(keys::cultures);
  s.cultures = objects(s, s.all_cycles);
  s.all_protection = data.get(keys::protection);
  s.protection = objects(s, s.all_protection);
  s.semences = objects(s, data.get(keys::semences));
  s.pepiniere = objects(s, data.get(keys::pepiniere));
  s.all_observations = data.get(keys::observations);
  s.observations = objects(s, s.all_observations);
  s.irrigation = objects(s, data.get(keys::irrigation));
  s.all_production = data.get(keys::production);
  s.production = objects(s, s.all_production);
  // These three indexes by cycle feed the crop report, which uses them only when all of them are
  // set.
  s.scanned = production::scan_interventions(data);
  s.observed = production::observed_by_cycle(data);
  s.harvested = production::harvests_by_cycle(data);
  s.stocks = objects(s, data.get(keys::stocks));
  s.ventes = objects(s, data.get(keys::ventes));
  // Only the receipts the sales screen counts as paid (after its journal recovery).
  auto receipts = commerce::read_receipts_view(data);
  // valid holds positions in all, so that collection is held before addresses are taken from it. A
  // blocked view adds no receipt, and the sales report then shows 0 as paid.
  if (!receipts.blocked && receipts.all) {
    s.held.push_back(receipts.all);
    for (size_t i : receipts.valid) s.encaissements.push_back(&(*receipts.all)[i]);
  }
  s.achats = objects(s, data.get(keys::achats));
  s.finances = objects(s, commerce::read_finances_held(data));
  return s;
}

// The string_view keys used below point into the records of s, so the maps must stay local to this
// call; the texts placed in the result are copies.
SharedValues shared_values(const ReportSources& s) {
  SharedValues v;
  const std::string year = s.today.substr(0, 4);
  for (const Record* p : s.parcelles)
    if (text_view(*p, "statut") == "Actif") {
      ++v.active_parcels;
      v.active_parcel_area += number_of(*p, "surface");
    }

  // The expected harvest needs, per ongoing cycle, only its lost plants and
  // its latest yield estimate: the protection and observation records of
  // other cycles are skipped without building anything for them.
  std::unordered_map<std::string_view, production::CycleFacts> facts;
  // A vector with a linear search keeps the species in order of first appearance, which a hash map
  // would not. Tomate 120, Chou 80 and Tomate 30 give "Tomate : 150 m² · Chou : 80 m²".
  std::vector<std::pair<std::string, double>> by_species;
  for (const Record* c : s.cultures) {
    if (text_view(*c, "statut") != "En cours") continue;
    ++v.ongoing_cycles;
    // The empty entry marks the cycle as wanted; the loops below use find and so skip records of
    // cycles that have none.
    facts.try_emplace(text_view(*c, "id"));
    double surface = number_of(*c, "surface");
    v.area_under_crops += surface;
    std::string_view espece = text_view(*c, "espece");
    auto it = std::find_if(by_species.begin(), by_species.end(), [&](const auto& e) { return e.first == espece; });
    if (it == by_species.end()) by_species.emplace_back(espece, surface);
    else it->second += surface;
  }
  if (!facts.empty()) {
    if (s.all_protection)
      for (const Record& p : *s.all_protection) {
        if (!p.is_object()) continue;
        auto it = facts.find(text_view(p, "cultureId"));
        // Operations with any statut other than "Réalisé" leave the lost plants unchanged.
        if (it != facts.end() && text_view(p, "statut") == "Réalisé") it->second.plants_lost += number_of(p, "plantsPerdus");
      }
    if (s.all_observations) {
      // Of equal dates the later stored estimate is the more recent one.
      std::unordered_map<std::string_view, std::string_view> estimate_date;
      for (const Record& o : *s.all_observations) {
        if (!o.is_object()) continue;
        std::string_view id = text_view(o, "cultureId");
        auto it = facts.find(id);
        if (it == facts.end()) continue;
        double estimate = number_of(o, "rendementEstime");
        // Written as a negation so that NaN is turned away too; estimate <= 0 would let it pass.
        if (!(estimate > 0)) continue;
        std::string_view date = text_view(o, "date");
        // The first usable estimate is taken whatever its date; later ones must be at least as
        // recent. With dates 2031-03-01, 2031-04-10 and 2031-03-20 the second estimate stays.
        // Comparing texts works because year, month and day come in that order with fixed widths.
        auto [latest, first] = estimate_date.try_emplace(id, date);
        if (first || date >= latest->second) {
          latest->second = date;
          it->second.estimate = estimate;
        }
      }
    }
    // A second pass over the cycles, because the facts are complete only after both collections
    // have been read.
    for (const Record* c : s.cultures)
      if (text_view(*c, "statut") == "En cours")
        v.expected_harvest += production::cycle_state(*c, facts[text_view(*c, "id")], s.today).kgAttendus;
  }
  // No ongoing cycle means no species, and the loop below then adds nothing to the word.
  if (by_species.empty()) v.breakdown = "aucune";
  for (const auto& [espece, surface] : by_species) {
    if (!v.breakdown.empty()) v.breakdown += " · ";
    v.breakdown += espece + " : " + format_number(surface, 0) + " m²";
  }

  // Totals are kept per unit as stored, in order of first appearance and without conversion:
  // kilograms and tonnes stay two separate amounts.
  std::vector<std::pair<std::string_view, double>> by_unit;
  for (const Record* h : s.production) {
    const std::string_view unite = text_view(*h, "unite");
    const double quantite = number_of(*h, "quantite");
    // Without the test for an empty year, the zero-length prefix would match any date and count
    // all harvests as this year's.
    if (!year.empty() && text_view(*h, "dateProduction").substr(0, year.size()) == year) {
      // 300 kg and 2 tonnes give 2300. Quantities in other units are left out of this figure but
      // still enter the value and the totals per unit.
      if (unite == "kg") v.harvested_this_year_kg += quantite;
      else if (unite == "tonnes") v.harvested_this_year_kg += quantite * 1000;
    }
    // Outside the year test, so the value covers all harvests: 100 at a price of 500 adds 50000.
    v.estimated_harvest_value += quantite * number_of(*h, "prixUnitaire");
    auto it = std::find_if(by_unit.begin(), by_unit.end(), [&](const auto& e) { return e.first == unite; });
    if (it == by_unit.end()) by_unit.emplace_back(unite, quantite);
    else it->second += quantite;
  }
  for (const auto& [unite, total] : by_unit) {
    if (!v.harvest_quantities.empty()) v.harvest_quantities += " · ";
    v.harvest_quantities += format_number(total, 3) + " ";
    v.harvest_quantities += unite;
  }
  // Reached with an empty text only when there is no harvest at all, since each unit adds at least
  // its number.
  if (v.harvest_quantities.empty()) v.harvest_quantities = "0";

  for (const Record* p : s.protection)
    if (text_view(*p, "statut") == "Réalisé" && !year.empty() && text_view(*p, "date").substr(0, year.size()) == year)
      v.plants_lost_this_year += number_of(*p, "plantsPerdus");

  // A product spread over several stock lines counts once, and lines without a product name are
  // not counted. Alerts below are counted per line instead.
  std::unordered_set<std::string_view> products;
  for (const Record* l : s.stocks) {
    std::string_view produit = text_view(*l, "produit");
    if (!produit.empty()) products.insert(produit);
    double seuil = number_of(*l, "seuilAlerte");
    // The threshold itself already alerts: with 10, a quantity of 10 counts and 10.5 does not. A
    // threshold of 0 or less switches the alert off for the line.
    if (seuil > 0 && number_of(*l, "quantite") <= seuil) ++v.stock_alerts;
  }
  v.products_in_stock = products.size();

  // An entry of any other type enters neither sum and so leaves the balance unchanged.
  for (const Record* f : s.finances) {
    const std::string_view type = text_view(*f, "type");
    if (type == "Recette") v.receipts += number_of(*f, "montant");
    else if (type == "Dépense") v.expenses += number_of(*f, "montant");
  }
  v.balance = v.receipts - v.expenses;
  for (const Record* e : s.exploitations) v.farm_area += number_of(*e, "superficie");
  return v;
}

// The cards follow the order of the cases in report_table, so the position of a card is the index
// of its report. Keep both in step when inserting one.
std::vector<ReportCard> report_cards(const ReportSources& s, const SharedValues& v) {
  auto n = [](const std::vector<const Record*>& list) { return std::to_string(list.size()); };
  return {
      {"Rapport général", "📊", "Synthèse des principaux indicateurs du maraîchage."},
      {"Maraîchers", "🧑🏾", n(s.maraichers) + " fiche(s) enregistrée(s)."},
      {"Exploitations maraîchères", "🏡",
       n(s.exploitations) + " exploitation(s), " + format_number(v.farm_area, 3) + " ha."},
      {"Parcelles & planches", "🟫",
       n(s.parcelles) + " parcelle(s), " + format_number(v.active_parcel_area, 0) + " m² actifs."},
      {"Cultures", "🥬", std::to_string(v.ongoing_cycles) + " culture(s) en cours sur " + n(s.cultures) + "."},
      {"Protection des cultures", "🛡️", n(s.protection) + " intervention(s)."},
      {"Semences", "🌰", n(s.semences) + " lot(s) de semences."},
      {"Pépinière", "🌱", n(s.pepiniere) + " semis enregistré(s)."},
      {"Suivi des cultures", "🔍", n(s.observations) + " observation(s)."},
      {"Irrigation", "💧", n(s.irrigation) + " arrosage(s)."},
      {"Récoltes", "🧺", n(s.production) + " récolte(s)."},
      {"Stocks", "📦", n(s.stocks) + " ligne(s), " + std::to_string(v.stock_alerts) + " alerte(s)."},
      {"Ventes", "🛒", n(s.ventes) + " vente(s)."},
      {"Achats", "🧾", n(s.achats) + " achat(s)."},
      {"Finances", "💰", "Solde : " + format_number(v.balance, 3) + " FCFA."},
  };
}

// Surface, cycle count and balance come from the same values as the cards, so the two views agree.
std::vector<ReportTile> report_tiles(const ReportSources& s, const SharedValues& v) {
  return {
      {"En culture", format_number(v.area_under_crops, 0) + " m²", std::to_string(v.ongoing_cycles) + " culture(s)"},
      {"Récoltes", std::to_string(s.production.size()), "enregistrées"},
      {"Stocks", std::to_string(s.stocks.size()), "lignes disponibles"},
      {"Solde", format_number(v.balance), "FCFA"},
  };
}

}  // namespace jardinor::reports
