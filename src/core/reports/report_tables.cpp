/*
 * Builds one report at a time, chosen by its index, as a title, a file name, headers, rows and a
 * summary, and tells how many rows a report has without building it. Index 0 is the general list
 * of indicators; 1 to 14 each go through one record list of ReportSources in its stored order.
 * Where a column shows a record from another list, the case first indexes that list by id and then
 * resolves the link row by row. Sums such as areas, receipts and the balance come ready from
 * SharedValues, so sources and values must belong together.
 */
#include <unordered_map>

#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/production/cycle_state.h"
#include "core/production/kept_facts.h"
#include "core/reports/report_catalogue.h"
#include "core/territory/plots.h"

namespace jardinor::reports {

namespace {

using model::format_number;
using Index = std::unordered_map<std::string, const Record*>;

// Maps text ids to their records. emplace keeps the first record when two share an id, and a
// record whose id is missing or not a text is left out. The map holds bare pointers, so it must
// not outlive the records behind the list.
Index index_by_id(const std::vector<const Record*>& list) {
  Index out;
  out.reserve(list.size());
  for (const Record* r : list) {
    if (const Record* id = field_of(*r, "id"); id && id->is_string()) out.emplace(id->get<std::string>(), r);
  }
  return out;
}

// Null covers three cases alike: the field is missing, it is not a text, or no indexed record has
// that id. The name helpers below turn that null into their fallback text.
const Record* look_up(const Index& index, const Record& r, std::string_view field) {
  const Record* ref = field_of(r, field);
  if (!ref || !ref->is_string()) return nullptr;
  auto it = index.find(ref->get<std::string>());
  return it == index.end() ? nullptr : it->second;
}

// Keeps the stored type: a number stays a number cell, where shown would give its text. A missing
// field becomes an absent cell, which is not the same kind as an empty text.
Cell field(const Record& r, std::string_view name) {
  const Record* v = field_of(r, name);
  return v ? cell_from(*v) : Cell();
}
// A stored value inside a composed text: absent shows nothing.
std::string shown(const Record& r, std::string_view name) {
  // Going through cell_from and cell_text makes a number inside a composed text read just as it
  // would in a cell of its own.
  const Record* v = field_of(r, name);
  return v ? cell_text(cell_from(*v)) : std::string();
}
// The trim removes the separating space when one side is empty: "12" and "kg" give "12 kg", while
// "" and "kg" give "kg".
std::string joined(const std::string& a, const std::string& b) { return model::trim(a + " " + b); }

// The label stands for a link that led to no record. A grower who is found but has neither name
// gives an empty text instead.
std::string grower_name(const Record* g) {
  if (!g) return "Non rattaché";
  return joined(text_of(*g, "prenom"), text_of(*g, "nom"));
}
// As with growers, the fallback depends on the pointer and not on the name: a farm that is found
// with an empty nom shows an empty cell.
std::string farm_name(const Record* f) { return f ? text_of(*f, "nom") : "Non rattaché"; }
std::string cycle_code(const Record* c) { return c ? text_of(*c, "code") : "—"; }
std::string plot_name(const Record* p) { return p ? text_of(*p, "nom") : "—"; }

// The separator is added only with a variety: "Tomate" and "Roma" give "Tomate · Roma", "Tomate"
// alone stays "Tomate".
std::string species_variety(const Record& r) {
  std::string out = text_of(r, "espece");
  std::string variete = text_of(r, "variete");
  if (!variete.empty()) out += " · " + variete;
  return out;
}

std::string count(const std::vector<const Record*>& list) { return std::to_string(list.size()); }

}  // namespace

// The pointer table repeats the order of the cases in report_table, so a new report needs its
// place in both. Entry 0 is null because the general report has no list of its own, which is why
// index 0 must be answered before the table is read.
std::size_t report_row_count(std::size_t index, const ReportSources& s) {
  const std::vector<const Record*>* lists[] = {nullptr,         &s.maraichers,  &s.exploitations, &s.parcelles,
                                               &s.cultures,     &s.protection,  &s.semences,      &s.pepiniere,
                                               &s.observations, &s.irrigation,  &s.production,    &s.stocks,
                                               &s.ventes,       &s.achats,      &s.finances};
  // The number of indicator rows written by case 0 of report_table. Adding or removing an
  // indicator there means changing this number too.
  if (index == 0) return 15;
  // The bound is tested before the table is read, so kReportCount must not exceed the 15 entries
  // above. An index past it counts 0 rows, in line with the empty table that report_table returns
  // for it.
  return index < kReportCount ? lists[index]->size() : 0;
}

// Each case sets title, file name and headers in one assignment, then fills rows and summary.
// Headers and cells are tied by position alone: a column added, moved or removed must change in
// the header list and in the row at the same place.
ReportTable report_table(std::size_t index, const ReportSources& s, const SharedValues& v) {
  ReportTable t;
  // The first four characters, so "2031-05-09" gives "2031". It only labels the yearly figures
  // here; shared_values cuts the same four characters to choose the records behind them.
  const std::string year = s.today.substr(0, 4);
  switch (index) {
    case 0: {
      t = {"Rapport général ZEKORA Jardinor", "rapport-general-jardinor.csv", {"Indicateur", "Valeur"}, {}, {}};
      // Sizes enter through the arithmetic constructor of Cell and become number cells, while
      // measures with a unit are composed texts. A writer that treats numbers apart will therefore
      // see both kinds in this one column.
      t.rows = {
          {"Maraîchers", s.maraichers.size()},
          {"Exploitations maraîchères", s.exploitations.size()},
          {"Parcelles actives",
           std::to_string(v.active_parcels) + " (" + format_number(v.active_parcel_area, 0) + " m²)"},
          {"Cultures en cours", v.ongoing_cycles},
          {"Surface en culture", format_number(v.area_under_crops, 0) + " m²"},
          {"Répartition par légume", v.breakdown},
          {"Récolte attendue (cultures en cours)", format_number(v.expected_harvest, 0) + " kg"},
          {"Légumes récoltés " + year, format_number(v.harvested_this_year_kg, 0) + " kg"},
          {"Plants perdus " + year, format_number(v.plants_lost_this_year, 3)},
          {"Interventions de protection", s.protection.size()},
          {"Valeur estimée des récoltes", format_number(v.estimated_harvest_value, 3) + " FCFA"},
          {"Produits en stock", v.products_in_stock},
          {"Recettes", format_number(v.receipts, 3) + " FCFA"},
          {"Dépenses", format_number(v.expenses, 3) + " FCFA"},
          {"Solde", format_number(v.balance, 3) + " FCFA"},
      };
      t.summary = {"Structure : " + s.structure_name};
      break;
    }
    case 1: {
      t = {"Rapport des maraîchers", "maraichers-jardinor.csv",
           {"Code", "Nom", "Téléphone", "Région", "Commune", "Village", "Légume principal", "Statut"}, {}, {}};
      for (const Record* g : s.maraichers)
        t.rows.push_back({field(*g, "code"), grower_name(g), field(*g, "telephone"), field(*g, "region"),
                          field(*g, "commune"), field(*g, "village"), field(*g, "especePrincipale"),
                          field(*g, "statut")});
      t.summary = {"Total : " + count(s.maraichers)};
      break;
    }
    case 2: {
      t = {"Rapport des exploitations maraîchères",
           "exploitations-jardinor.csv",
           {"Code", "Exploitation", "Maraîcher", "Type / système", "Source d'eau", "Localisation", "Surface (ha)",
            "Orientation", "Parcelles"},
           {},
           {}};
      // Built once before the loop, so each farm costs one hash lookup instead of a walk through
      // the growers.
      Index growers = index_by_id(s.maraichers);
      std::unordered_map<std::string, std::size_t> plots_per_farm;
      // Counts the plots of every farm in one pass. Plots with an empty exploitationId gather
      // under the empty key, which the has_text test in the row below keeps away from a farm
      // without an id.
      for (const Record* p : s.parcelles) ++plots_per_farm[text_of(*p, "exploitationId")];
      for (const Record* f : s.exploitations) {
        // The location shows the commune when there is one and falls back to the region otherwise,
        // not both.
        std::string commune = text_of(*f, "commune");
        // A farm that no plot refers to is not in the map; the row then shows 0 rather than a
        // blank.
        auto n = plots_per_farm.find(text_of(*f, "id"));
        t.rows.push_back({field(*f, "code"), field(*f, "nom"), grower_name(look_up(growers, *f, "maraicherId")),
                          shown(*f, "type") + " · " + shown(*f, "systeme"), shown(*f, "sourceEau"),
                          commune.empty() ? shown(*f, "region") : commune, field(*f, "superficie"),
                          field(*f, "orientation"),
                          has_text(*f, "id") && n != plots_per_farm.end() ? n->second : std::size_t{0}});
      }
      t.summary = {"Total : " + count(s.exploitations), "Surface : " + format_number(v.farm_area, 3) + " ha"};
      break;
    }
    case 3: {
      t = {"Rapport des parcelles",
           "parcelles-jardinor.csv",
           {"Code", "Parcelle", "Type", "Exploitation", "Surface (m²)", "Planches", "Irrigation", "Surface libre (m²)",
            "État"},
           {},
           {}};
      Index farms = index_by_id(s.exploitations);
      // A static empty collection gives both sides of the conditional below a lasting object, so
      // the full collection is passed by reference. A temporary in its place would make the
      // expression copy it.
      static const Collection kEmpty;
      auto by_plot = territory::index_cycles_by_plot(s.all_cycles ? *s.all_cycles : kEmpty);
      for (const Record* p : s.parcelles) {
        // The same cycles serve both the free surface and the availability, so the two columns of
        // a row speak of the same occupation of the plot. A plot without cycles still gets its
        // row.
        const auto& cycles = by_plot.of(text_of(*p, "id"));
        t.rows.push_back({field(*p, "code"), field(*p, "nom"), field(*p, "type"),
                          farm_name(look_up(farms, *p, "exploitationId")), field(*p, "surface"),
                          field(*p, "nbPlanches"), field(*p, "irrigation"),
                          format_number(territory::free_surface(*p, cycles), 0),
                          territory::plot_availability(*p, cycles, s.today).libelle});
      }
      t.summary = {"Total : " + count(s.parcelles)};
      break;
    }
    case 4: {
      t = {"Rapport des cultures",
           "cultures-jardinor.csv",
           {"Code", "Culture", "Espèce / variété", "Parcelle", "Mise en place", "Surface (m²)", "Plants mis en place",
            "Plants vivants", "Reprise", "Récolté", "Rendement", "Statut"},
           {},
           {}};
      Index plots = index_by_id(s.parcelles);
      // The per-cycle indexes made by read_report_sources are used when all three are there. If
      // one is null, the facts are built from the full collections instead, so sources filled by
      // hand without the indexes still work.
      auto facts = s.scanned && s.observed && s.harvested
                       ? production::index_cycle_facts(s.scanned, s.observed, s.harvested)
                       : production::index_cycle_facts(or_empty(s.all_protection), or_empty(s.all_observations),
                                                       or_empty(s.all_production));
      for (const Record* c : s.cultures) {
        // The facts are joined to the cycle by its text id, and today is passed in, so the report
        // depends on the date stored in the sources and not on the clock at this moment.
        auto state = production::cycle_state(*c, facts.of(text_of(*c, "id")), s.today);
        // reprise is optional: without a value its cell is an empty text, so an unknown rate is
        // not mistaken for 0 %. The living plants stay a number, while the harvest and yield
        // columns are texts because they carry their unit.
        t.rows.push_back({field(*c, "code"), field(*c, "nom"), species_variety(*c),
                          plot_name(look_up(plots, *c, "parcelleId")), field(*c, "dateMiseEnPlace"),
                          field(*c, "surface"), field(*c, "nombrePlants"), state.plantsVivants,
                          state.reprise ? format_number(*state.reprise, 1) + " %" : std::string(),
                          format_number(state.kgRecoltes, 0) + " kg",
                          format_number(state.rendementReel, 2) + " kg/m²", field(*c, "statut")});
      }
      std::string par_legume = v.breakdown;
      t.summary = {"Surface en culture : " + format_number(v.area_under_crops, 0) + " m²",
                   "Récolte attendue : " + format_number(v.expected_harvest, 0) + " kg",
                   "Par légume : " + par_legume};
      break;
    }
    case 5: {
      t = {"Rapport de protection des cultures",
           "protection-jardinor.csv",
           {"Code", "Date", "Type", "Culture", "Plants perdus", "Cause / motif", "Produit", "DAR (j)", "Coût"},
           {},
           {}};
      // An operation whose cultureId is missing or matches no cycle keeps its row and shows a dash
      // as culture.
      Index cycles = index_by_id(s.cultures);
      for (const Record* p : s.protection)
        t.rows.push_back({field(*p, "code"), field(*p, "date"), field(*p, "type"),
                          cycle_code(look_up(cycles, *p, "cultureId")), field(*p, "plantsPerdus"),
                          field(*p, "motif"), field(*p, "produit"), field(*p, "darJours"), field(*p, "cout")});
      // The two figures have different reach: the count takes the whole list, the lost plants only
      // operations marked "Réalisé" and dated in the year of the label.
      t.summary = {"Interventions : " + count(s.protection),
                   "Plants perdus " + year + " : " + format_number(v.plants_lost_this_year, 3)};
      break;
    }
    case 6: {
      t = {"Rapport des semences",
           "semences-jardinor.csv",
           {"Code", "Espèce", "Variété", "Fournisseur", "N° de lot", "Quantité", "Péremption", "Germination", "Statut"},
           {},
           {}};
      for (const Record* l : s.semences) {
        const Record* g = field_of(*l, "tauxGermination");
        // Counts as no rate: a missing field, null, the number 0, an empty text and the text "0".
        // The cell then stays blank instead of showing "0 %" or a lone percent sign; a stored 85
        // shows "85 %".
        bool no_rate = !g || g->is_null() || (g->is_number() && g->get<double>() == 0) ||
                       (g->is_string() && (g->get<std::string>().empty() || g->get<std::string>() == "0"));
        t.rows.push_back({field(*l, "code"), field(*l, "espece"), field(*l, "variete"), field(*l, "fournisseur"),
                          field(*l, "numeroLot"), joined(shown(*l, "quantite"), shown(*l, "unite")),
                          field(*l, "datePeremption"), no_rate ? std::string() : shown(*l, "tauxGermination") + " %",
                          field(*l, "statut")});
      }
      t.summary = {"Lots : " + count(s.semences)};
      break;
    }
    case 7: {
      t = {"Rapport de pépinière",
           "pepiniere-jardinor.csv",
           {"Code", "Espèce / variété", "Contenant", "Semis", "Graines", "Plants levés", "Plants repiqués", "Statut",
            "Culture créée"},
           {},
           {}};
      // The last column tells two cases apart: an empty cultureId leaves the cell blank, while a
      // cultureId that matches no cycle shows the dash of cycle_code.
      Index cycles = index_by_id(s.cultures);
      for (const Record* p : s.pepiniere)
        t.rows.push_back({field(*p, "code"), species_variety(*p), field(*p, "contenant"), field(*p, "dateSemis"),
                          field(*p, "grainesSemees"), field(*p, "plantsLeves"), field(*p, "plantsRepiques"),
                          field(*p, "statut"),
                          text_of(*p, "cultureId").empty() ? std::string()
                                                           : cycle_code(look_up(cycles, *p, "cultureId"))});
      t.summary = {"Semis : " + count(s.pepiniere)};
      break;
    }
    case 8: {
      t = {"Rapport du suivi des cultures",
           "suivi-jardinor.csv",
           {"Code", "Culture", "Date", "Stade", "Vigueur", "Rendement estimé (kg/m²)"},
           {},
           {}};
      Index cycles = index_by_id(s.cultures);
      for (const Record* o : s.observations) {
        // An estimate of 0 stands for none here and leaves the cell blank. vigueur is shown as a
        // mark out of five, 4 becoming "4/5".
        double estimate = number_of(*o, "rendementEstime");
        t.rows.push_back({field(*o, "code"), cycle_code(look_up(cycles, *o, "cultureId")), field(*o, "date"),
                          field(*o, "stade"), shown(*o, "vigueur") + "/5",
                          estimate == 0 ? std::string() : format_number(estimate, 2)});
      }
      t.summary = {"Observations : " + count(s.observations)};
      break;
    }
    case 9: {
      t = {"Rapport d'irrigation",
           "irrigation-jardinor.csv",
           {"Code", "Parcelle", "Date", "Volume (L)", "Durée (min)", "Mode"},
           {},
           {}};
      Index plots = index_by_id(s.parcelles);
      // Date and time share one column: "2031-05-09" and "07:30" give "2031-05-09 07:30", and an
      // irrigation without a time shows the date alone.
      for (const Record* a : s.irrigation)
        t.rows.push_back({field(*a, "code"), plot_name(look_up(plots, *a, "parcelleId")),
                          joined(shown(*a, "date"), shown(*a, "heure")), field(*a, "volume"), field(*a, "duree"),
                          field(*a, "mode")});
      t.summary = {"Arrosages : " + count(s.irrigation)};
      break;
    }
    case 10: {
      t = {"Rapport des récoltes",
           "recoltes-jardinor.csv",
           {"Code", "Légume", "Type", "Qualité", "Culture", "Exploitation", "Date", "Quantité", "Prix unitaire"},
           {},
           {}};
      // Cycle and farm are two separate links of the harvest. The farm is taken from the harvest's
      // own exploitationId, not reached through its cycle, so one can be resolved while the other
      // is not.
      Index cycles = index_by_id(s.cultures);
      Index farms = index_by_id(s.exploitations);
      for (const Record* h : s.production)
        t.rows.push_back({field(*h, "code"), field(*h, "produit"), shown(*h, "typeRecolte"), shown(*h, "qualite"),
                          cycle_code(look_up(cycles, *h, "cultureId")),
                          farm_name(look_up(farms, *h, "exploitationId")), field(*h, "dateProduction"),
                          joined(shown(*h, "quantite"), shown(*h, "unite")),
                          format_number(number_of(*h, "prixUnitaire"), 3) + " FCFA"});
      // Both figures cover every harvest in the list, whatever its year, unlike the yearly
      // kilograms of the general report.
      t.summary = {"Quantités : " + v.harvest_quantities,
                   "Valeur estimée : " + format_number(v.estimated_harvest_value, 3) + " FCFA"};
      break;
    }
    case 11: {
      t = {"Rapport des stocks",
           "stocks-jardinor.csv",
           {"Code", "Produit", "Catégorie", "Quantité", "Unité", "Emplacement", "Seuil"},
           {},
           {}};
      // Quantity and unit have a column each here, so the quantity keeps its stored type; the seed
      // and harvest reports join them into one text.
      for (const Record* l : s.stocks)
        t.rows.push_back({field(*l, "code"), field(*l, "produit"), field(*l, "categorie"), field(*l, "quantite"),
                          field(*l, "unite"), field(*l, "emplacement"), field(*l, "seuilAlerte")});
      t.summary = {"Lignes : " + count(s.stocks), "Alertes : " + std::to_string(v.stock_alerts)};
      break;
    }
    case 12: {
      t = {"Rapport des ventes",
           "ventes-jardinor.csv",
           {"Facture", "Date", "Client", "Objet", "Quantité", "Total TTC (FCFA)", "Encaissé (FCFA)"},
           {},
           {}};
      std::unordered_map<std::string, double> paid;
      // Adds up the receipts per sale; operator[] starts a new sale at 0. Receipts of 5000 and
      // 2500 with the same venteId give 7500.
      for (const Record* r : s.encaissements) paid[text_of(*r, "venteId")] += number_of(*r, "montant");
      for (const Record* sale : s.ventes) {
        // A sale without a text id is not looked up: it would otherwise be credited with the
        // receipts gathered under the empty key. A sale with no receipt shows the number 0.
        auto it = has_text(*sale, "id") ? paid.find(text_of(*sale, "id")) : paid.end();
        t.rows.push_back({field(*sale, "code"), field(*sale, "date"), field(*sale, "client"), field(*sale, "produit"),
                          joined(shown(*sale, "quantite"), shown(*sale, "unite")), field(*sale, "total"),
                          it == paid.end() ? 0.0 : it->second});
      }
      t.summary = {"Ventes : " + count(s.ventes)};
      break;
    }
    case 13: {
      t = {"Rapport des achats",
           "achats-jardinor.csv",
           {"Code", "Date", "Fournisseur", "Nature", "Objet", "Montant (FCFA)", "Écriture"},
           {},
           {}};
      // The last column copies the financeCode stored in the purchase; the finance list is not
      // searched, so a code is shown even if no entry bears it.
      for (const Record* a : s.achats)
        t.rows.push_back({field(*a, "code"), field(*a, "date"), field(*a, "fournisseur"), field(*a, "nature"),
                          field(*a, "libelle"), field(*a, "montant"), field(*a, "financeCode")});
      t.summary = {"Achats : " + count(s.achats)};
      break;
    }
    case 14: {
      t = {"Rapport financier",
           "finances-jardinor.csv",
           {"Code", "Date", "Type", "Libellé", "Catégorie", "Montant", "Paiement"},
           {},
           {}};
      // The header names no currency, so the amount is a text ending in FCFA. The purchase and
      // sale reports name it in the header and keep their totals as stored.
      for (const Record* f : s.finances)
        t.rows.push_back({field(*f, "code"), field(*f, "dateOperation"), field(*f, "type"), field(*f, "libelle"),
                          field(*f, "categorie"), format_number(number_of(*f, "montant"), 3) + " FCFA",
                          field(*f, "modePaiement")});
      t.summary = {"Recettes : " + format_number(v.receipts, 3) + " FCFA",
                   "Dépenses : " + format_number(v.expenses, 3) + " FCFA",
                   "Solde : " + format_number(v.balance, 3) + " FCFA"};
      break;
    }
    // An index outside the cases leaves the table as it was constructed, without title, headers or
    // rows.
    default:
      break;
  }
  return t;
}

}  // namespace jardinor::reports
