/*
 * Turns the held registers into the finished texts of the opening screen. compute_dashboard first
 * obtains the facts derived from the crops, protection and observation records, reusing those it
 * is given, and works out the expected kilograms per running cycle; the tile functions then each
 * fill their own part of one Dashboard. Many lookups hold views and pointers into the source
 * records rather than copies, so the sources must stay alive and unchanged during the computation.
 * mark_unreadable is a separate step for the caller, run on a Dashboard whose tiles are already
 * filled.
 */
#include "core/decision/dashboard.h"

#include "core/store/keys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/model/dates.h"
#include "core/model/field_view.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/production/cycle_state.h"
#include "core/production/intervention_fields.h"
#include "core/production/kept_facts.h"

namespace jardinor::decision {
namespace {

// Lets the loops below run over a list that may be absent, which then reads as empty. It returns a
// reference, so the list must outlive the loop.
template <class List>
const Collection& list(const List& c) {
  return or_empty(c);
}
// Filter for registers whose records are identified: entries that are not objects or have no id
// are left out of the counts. The finance and stock loops do not use it and ask just for an
// object.
bool row(const Record& r) { return r.is_object() && has_text(r, "id"); }

std::string count(double v) { return model::format_number(v, 3); }
std::string whole(double v) { return model::format_number(v, 0); }
std::string fcfa(double v) { return model::format_number(v, 3) + " FCFA"; }
// A text shorter than the prefix gives false, since substr stops at its end; an empty date
// therefore matches no year.
bool begins(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

using model::HashedView;
using Expected = model::HashedViewMap<double>;  // kilograms expected per running cycle id

// Fills the six impact tiles. Expected kilograms come in ready-made, so the total here and the
// per-species figures rest on the same values.
void impact_tiles(const DashboardSources& s, Dashboard& d, const production::CycleLookup& cycles,
                  const Expected& expected) {
  double women = 0, young = 0, growers = 0;
  for (const auto& g : list(s.maraichers)) {
    if (!row(g)) continue;
    ++growers;
    // Adds the comparison's result, 1 or 0; a grower can count in both figures.
    women += text_view(g, "sexe") == "Femme";
    young += text_view(g, "categorieAge") == "Jeune";
  }
  double farms = 0, active_farms = 0, farm_area = 0;
  for (const auto& f : list(s.exploitations)) {
    if (!row(f)) continue;
    ++farms;
    active_farms += text_view(f, "statut") == "Actif";
    farm_area += number_of(f, "superficie");
  }
  // A set, so two running cycles on one plot make one plot in use, while both their areas still
  // add up in area_under_crop. Its views point into the cycle records.
  std::unordered_set<std::string_view> plots_in_use;
  double running = 0, area_under_crop = 0, expected_total = 0;
  // `running` and `running_ids` are parallel: the same index gives a cycle and its hashed id.
  for (std::size_t i = 0; i < cycles.running.size(); ++i) {
    const Record& c = *cycles.running[i];
    ++running;
    area_under_crop += number_of(c, "surface");
    plots_in_use.insert(text_view(c, "parcelleId"));
    auto it = expected.find(cycles.running_ids[i]);
    if (it != expected.end()) expected_total += it->second;
  }
  // Runs after the cycles, whose plots it needs. Plots that are not "Actif" are left out of the
  // number, the area and the "en culture" count, even when a running cycle names them.
  double plots = 0, plot_area = 0, under_crop = 0;
  for (const auto& p : list(s.parcelles)) {
    if (!row(p) || text_view(p, "statut") != "Actif") continue;
    ++plots;
    plot_area += number_of(p, "surface");
    under_crop += plots_in_use.count(text_view(p, "id")) > 0;
  }
  double harvests = 0, kg = 0, value = 0;
  for (const auto& h : list(s.production)) {
    if (!row(h)) continue;
    ++harvests;
    // The weight is converted to kilograms from the record's unit, a missing quantity counting as
    // 0, whereas the value multiplies the quantity as recorded: 3 at a unit price of 500 is worth
    // 1500 whatever the unit.
    const Record* q = field_of(h, "quantite");
    kg += q ? model::to_kg(*q, text_view(h, "unite")) : 0;
    value += number_of(h, "quantite") * number_of(h, "prixUnitaire");
  }
  d.impact = {
      {"Maraîchers", count(growers), count(women) + " femme(s) · " + count(young) + " jeune(s)", ""},
      {"Exploitations", count(farms), count(active_farms) + " active(s) · " + count(farm_area) + " ha", ""},
      {"Parcelles & planches", count(plots), count(under_crop) + " en culture · " + whole(plot_area) + " m²", ""},
      {"Cultures en cours", count(running), whole(area_under_crop) + " m² cultivés", ""},
      {"Récolte attendue", whole(expected_total) + " kg", "cultures en cours", ""},
      harvests > 0 ? Card{"Récoltes enregistrées", whole(kg) + " kg",
                          count(harvests) + " récolte(s) · " + fcfa(value), ""}
                   : Card{"Récoltes enregistrées", "Aucune récolte", "à saisir dans Récoltes", ""},
  };
}

// One tile per distinct `espece` text among the running cycles, largest area first. The spelling
// must match exactly for two cycles to share a tile.
void species_tiles(Dashboard& d, const production::CycleLookup& cycles, const Expected& expected) {
  struct Species {
    std::string name;
    double area = 0, kg = 0;
    int n = 0;
  };
  std::vector<Species> all;
  // Maps a name to its position in `all`. A position stays right when the vector grows, which a
  // pointer would not; the sort further down ends its validity.
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < cycles.running.size(); ++i) {
    const Record& c = *cycles.running[i];
    const std::string name = text_of(c, "espece");
    auto [it, added] = index.emplace(name, all.size());
    if (added) all.push_back(Species{name});
    Species& sp = all[it->second];
    sp.area += number_of(c, "surface");
    ++sp.n;
    auto e = expected.find(cycles.running_ids[i]);
    if (e != expected.end()) sp.kg += e->second;
  }
  // Stable, so species of equal area keep the order in which they first appeared and the tiles do
  // not swap between drawings.
  std::stable_sort(all.begin(), all.end(), [](const Species& a, const Species& b) { return a.area > b.area; });
  for (const auto& sp : all)
    d.species.push_back({sp.name, whole(sp.area) + " m²",
                         std::to_string(sp.n) + " culture(s) · ≈ " + whole(sp.kg) + " kg attendus", ""});
}

// Sums money by operation type; an operation that is neither "Recette" nor "Dépense" changes no
// figure, the balance included.
void economy_tiles(const DashboardSources& s, Dashboard& d) {
  double receipts = 0, expenses = 0;
  for (const auto& op : list(s.finances)) {
    if (!op.is_object()) continue;
    const std::string_view type = text_view(op, "type");
    if (type == "Recette") receipts += number_of(op, "montant");
    else if (type == "Dépense") expenses += number_of(op, "montant");
  }
  // Counts distinct product names, while the alerts below are counted per stock line: one product
  // on three low lines gives 1 product and 3 alerts.
  std::set<std::string, std::less<>> products;
  double alerts = 0;
  for (const auto& line : list(s.stocks)) {
    if (!line.is_object()) continue;
    if (std::string p = text_of(line, "produit"); !p.empty()) products.insert(std::move(p));
    // A threshold of 0 or none means no alert is wanted. Reaching the threshold is enough: with 10
    // set, a quantity of 10 alerts and 11 does not.
    const double seuil = number_of(line, "seuilAlerte");
    alerts += seuil > 0 && number_of(line, "quantite") <= seuil;
  }
  d.economy = {
      {"Recettes", fcfa(receipts), "opérations enregistrées", ""},
      {"Dépenses", fcfa(expenses), "charges enregistrées", ""},
      {"Solde", fcfa(receipts - expenses), "recettes − dépenses", ""},
      {"Stocks", count(static_cast<double>(products.size())), count(alerts) + " alerte(s) de seuil", ""},
  };
}

// Compares the year of `today` with the one before. `today` must begin with a four-digit year, as
// the record dates do: for "2026-03-12" the prefixes searched are "2026" and "2025".
void comparison_tiles(const DashboardSources& s, const std::vector<production::InterventionFields>& protection,
                      Dashboard& d, std::string_view today) {
  const int year = std::atoi(std::string(today.substr(0, 4)).c_str());
  const std::string y = std::to_string(year), last = std::to_string(year - 1);
  double kg_y = 0, kg_last = 0;
  for (const auto& h : list(s.production)) {
    if (!row(h)) continue;
    const std::string_view date = text_view(h, "dateProduction");
    const bool this_year = begins(date, y), last_year = begins(date, last);
    // Past this test exactly one of the two years matched, so the choice below can treat "not this
    // year" as last year.
    if (!this_year && !last_year) continue;
    const Record* q = field_of(h, "quantite");
    const double kg = q ? model::to_kg(*q, text_view(h, "unite")) : 0;
    (this_year ? kg_y : kg_last) += kg;
  }
  double planted = 0, lost = 0;
  for (const auto& c : list(s.cultures))
    if (row(c) && begins(text_view(c, "dateMiseEnPlace"), y)) planted += number_of(c, "nombrePlants");
  // Losses are dated by the intervention and plants by their planting date, so a loss recorded
  // this year on a crop set out last year still counts. 12 lost for 480 planted shows 2.5 %; the
  // percentage is replaced by a text when nothing was planted, which avoids dividing by zero.
  for (const auto& p : protection)
    if (p.strict && p.done && begins(p.date, y)) lost += p.lost_plants;
  d.comparison = {
      {"Récoltes " + y, whole(kg_y) + " kg", "légumes récoltés (en kg)", ""},
      {"Récoltes " + last, whole(kg_last) + " kg", year_change_text(kg_y, kg_last), ""},
      {"Plants mis en place " + y, count(planted), "repiquages et semis directs", ""},
      {"Pertes de plants " + y, count(lost),
       planted > 0 ? model::format_number(lost / planted * 100, 1) + " % des plants de l’année"
                   : std::string("aucune mise en place cette année"),
       ""},
  };
}

// A crop whose plot is not found still gets a readable line, with the plain word "parcelle" in
// place of the name.
std::string plot_name(const std::unordered_map<std::string_view, const Record*>& plots, const std::string& id) {
  auto it = plots.find(id);
  return it == plots.end() ? std::string("parcelle") : text_of(*it->second, "nom");
}

// Merges plantings, harvests and interventions into one list of references, sorts out the newest
// and then writes their texts. The references hold views and pointers, so `protection` and the
// lists must outlive the call.
void crop_activity(const DashboardSources& s, const std::vector<production::InterventionFields>& protection,
                   const production::CycleLookup& lookup, Dashboard& d) {
  // Every event is ranked by its date text; only the five newest are put
  // into words.
  struct Ref {
    std::string_view date;
    int kind;  // 0 cycle, 1 harvest, 2 protection: the order among equal dates
    std::size_t pos;
    const Record* r;
  };
  auto date_of = [](const Record& r, const char* f) { return text_view(r, f); };
  std::vector<Ref> refs;
  // Runs on across the three loops, so on equal dates their order decides: plantings, then
  // harvests, then interventions, each in list order.
  std::size_t pos = 0;
  for (const auto& c : list(s.cultures))
    if (row(c)) refs.push_back({date_of(c, "dateMiseEnPlace"), 0, pos++, &c});
  // A harvest with no cycle id is not an event here. One whose id matches no cycle is still
  // listed, with an empty code.
  for (const auto& h : list(s.production))
    if (row(h) && !text_view(h, "cultureId").empty()) refs.push_back({date_of(h, "dateProduction"), 1, pos++, &h});
  for (const auto& p : protection)
    if (p.strict && p.done && p.type != "Visite technique") refs.push_back({p.date, 2, pos++, p.r});
  // Capped at the number of events, since partial_sort must not be given a middle beyond the end.
  const std::size_t n = std::min<std::size_t>(5, refs.size());
  std::partial_sort(refs.begin(), refs.begin() + static_cast<std::ptrdiff_t>(n), refs.end(),
                    [](const Ref& a, const Ref& b) {
                      // Dates are compared as text, which follows the calendar as long as they are
                      // written year first; an empty date sorts after the others.
                      if (a.date != b.date) return a.date > b.date;
                      return a.pos < b.pos;
                    });
  // Keeps the first plot of a given id, emplace ignoring later ones. Inactive plots are included,
  // so a crop on one still shows its name.
  std::unordered_map<std::string_view, const Record*> plots;
  for (const auto& p : list(s.parcelles))
    if (row(p)) plots.emplace(text_view(p, "id"), &p);
  auto cycle_code = [&](const Record& r) {
    auto it = lookup.by_id.find(HashedView(text_view(r, "cultureId")));
    return it == lookup.by_id.end() ? std::string() : text_of(*it->second, "code");
  };
  for (std::size_t i = 0; i < n; ++i) {
    const Record& r = *refs[i].r;
    ActivityEvent e;
    std::string line;
    if (refs[i].kind == 0) {
      e.symbol = "🌱";
      e.text = text_of(r, "mode") + " · " + text_of(r, "code");
      line = text_of(r, "espece");
      if (std::string v = text_of(r, "variete"); !v.empty()) line += " " + v;
      line += " · " + whole(number_of(r, "surface")) + " m² · " + plot_name(plots, text_of(r, "parcelleId"));
    } else if (refs[i].kind == 1) {
      e.symbol = "🧺";
      std::string type = text_of(r, "typeRecolte");
      e.text = (type.empty() ? std::string("Récolte") : type) + " · " + cycle_code(r);
      line = model::format_number(number_of(r, "quantite"), 3) + " " + text_of(r, "unite") + " de " +
             model::french_lower(text_of(r, "produit"));
      if (std::string q = text_of(r, "qualite"); !q.empty()) line += " · " + q;
    } else {
      const double lost = number_of(r, "plantsPerdus");
      const std::string type = text_of(r, "type");
      // A loss takes precedence over the type: a "Traitement" that records 4 lost plants shows the
      // cross, not the bottle.
      e.symbol = lost > 0 ? "✝" : begins(type, "Traitement") ? "🧴" : "🐛";
      e.text = type + " · " + cycle_code(r);
      line = text_of(r, "motif");
      // Falls back from the reason to the product, then to a fixed text, so the line is not left
      // blank after its date.
      if (line.empty()) line = text_of(r, "produit");
      if (line.empty()) line = "à identifier";
      if (lost > 0) line += " · " + model::format_number(lost, 3) + " plant(s) perdu(s)";
    }
    e.line = model::format_date(refs[i].date) + " · " + line;
    d.activity.push_back(std::move(e));
  }
}

// Takes the growers in list order without sorting them by any date.
void recent_growers(const DashboardSources& s, Dashboard& d) {
  for (const auto& g : list(s.maraichers)) {
    // Counts the entries kept, not the records read, so skipped records do not use up one of the
    // four places.
    if (d.growers.size() == 4) break;
    if (!row(g)) continue;
    GrowerEntry e;
    e.id = text_of(g, "id");
    e.initials = model::first_letter(text_of(g, "prenom")) + model::first_letter(text_of(g, "nom"));
    e.name = text_of(g, "prenom") + " " + text_of(g, "nom");
    std::string place = text_of(g, "commune");
    // The most precise place comes first: the commune, then the region, then a text saying that
    // none is given.
    if (place.empty()) place = text_of(g, "region");
    if (place.empty()) place = "Localisation non renseignée";
    e.line = text_of(g, "code") + " · " + place;
    e.statut = text_of(g, "statut");
    d.growers.push_back(std::move(e));
  }
}

}  // namespace

std::string year_change_text(double kg_y, double kg_last) {
  // Written as a negated test so that NaN is refused along with zero and negative weights, before
  // the division by kg_last.
  if (!(kg_last > 0)) return "Ajoutez des données sur deux années";
  const double change = (kg_y - kg_last) / kg_last * 100;
  // The sign is the change's own: a small fall that rounds to 0.0 reads "-0.0".
  char buf[64];
  // The absolute value is printed because the sign is added separately; otherwise a fall would
  // carry two. 1125 kg after 1000 gives "+12.5", 900 after 1000 gives "-10.0".
  std::snprintf(buf, sizeof buf, "%.1f", std::fabs(model::round_decimal(change, 1)));
  return std::string("évolution ") + (change >= 0 ? "+" : "-") + buf + " %";
}

// Replaces the panel's contents on an existing Dashboard and leaves the tiles alone, so the alerts
// can be refreshed without recomputing the figures.
void set_alert_panel(Dashboard& d, const AlertSummary& alerts) {
  d.priority_alerts = alerts.first_priority;
  // A summary made with a larger limit is cut to five here. The totals are not, so priority_count
  // may exceed the number of alerts listed.
  if (d.priority_alerts.size() > 5) d.priority_alerts.resize(5);
  d.priority_count = alerts.priority_count;
  d.alert_total = alerts.total;
}

// Works on the titles already in the cards, so it must run after the tiles are filled; computing
// the dashboard again would bring the figures back.
void mark_unreadable(Dashboard& d, const std::vector<std::string>& unreadable) {
  if (unreadable.empty()) return;
  // Each tile's title (or the start of it) and the registers its figures read.
  struct Reads {
    std::string_view title;
    std::vector<std::string_view> keys;
  };
  // Must follow the titles and the registers used by the tile functions: a renamed tile would no
  // longer match and would go on showing its figure. The entries ending in a space stand for
  // titles completed by a year, such as "Récoltes 2026".
  static const std::vector<Reads> tiles = {
      {"Maraîchers", {keys::maraichers}},
      {"Exploitations", {keys::exploitations}},
      {"Parcelles & planches", {keys::parcelles, keys::cultures}},
      {"Cultures en cours", {keys::cultures}},
      {"Récolte attendue", {keys::cultures, keys::observations, keys::protection}},
      {"Récoltes enregistrées", {keys::production}},
      {"Recettes", {keys::finances}},
      {"Dépenses", {keys::finances}},
      {"Solde", {keys::finances}},
      {"Stocks", {keys::stocks}},
      {"Récoltes ", {keys::production}},
      {"Plants mis en place ", {keys::cultures}},
      {"Pertes de plants ", {keys::cultures, keys::protection}},
  };
  auto mark = [&](Card& card) {
    for (const auto& t : tiles) {
      // Prefix test, and the first match decides. "Récoltes enregistrées" also begins with
      // "Récoltes ", so the longer title has to stay ahead of the shorter if their registers ever
      // differ.
      if (card.title.compare(0, t.title.size(), t.title) != 0) continue;
      for (const auto key : t.keys) {
        // One unreadable register is enough to replace the tile, even if its others can be read:
        // "Parcelles & planches" needs the crops for its "en culture" count.
        if (std::find(unreadable.begin(), unreadable.end(), key) == unreadable.end()) continue;
        card.value = "Illisible";
        card.caption = "registre illisible : restaurez une sauvegarde";
        return;
      }
      return;
    }
  };
  // Species tiles are not visited: their titles are species names, which the table cannot list.
  for (auto* tiles_of : {&d.impact, &d.economy, &d.comparison})
    for (Card& card : *tiles_of) mark(card);
}

// Derived parts supplied in `s` are used as they are, without comparison with the lists, so they
// must come from the same lists or the tiles would disagree.
Dashboard compute_dashboard(const DashboardSources& s, const AlertSummary& alerts, std::string_view today) {
  Dashboard d;
  // Expected kilograms of the running cycles, from one pass over the
  // protection and observation records.
  const auto scanned = s.scanned ? s.scanned : production::scan_interventions(or_empty(s.protection));
  const auto& protection = *scanned;
  const auto cycles = s.cycle_lookup ? s.cycle_lookup
                                     : std::make_shared<const production::CycleLookup>(
                                           production::look_up_cycles(or_empty(s.cultures)));
  const auto observed = s.observed ? s.observed
                                   : std::make_shared<const production::ObservedByCycle>(
                                         production::observed_by_cycle(or_empty(s.observations)));
  const auto lost = production::plants_lost_by_cycle(protection);
  // Must be complete before the impact and species tiles, which both read it. Its keys are views,
  // so the cycle records must outlive it.
  Expected expected;
  for (std::size_t i = 0; i < cycles->running.size(); ++i) {
    const HashedView& id = cycles->running_ids[i];
    // A cycle with no recorded loss passes 0, and one with no observation passes no estimate,
    // leaving expected_kg to work from the cycle record.
    auto l = lost.find(id);
    auto o = observed->find(id);
    expected[id] = production::expected_kg(*cycles->running[i], l == lost.end() ? 0 : l->second,
                               o == observed->end() ? std::nullopt : o->second.estimate);
  }
  // The calls from here on write separate parts of `d` and read none of each other's, so their
  // order is free.
  impact_tiles(s, d, *cycles, expected);
  species_tiles(d, *cycles, expected);
  economy_tiles(s, d);
  comparison_tiles(s, protection, d, today);
  set_alert_panel(d, alerts);
  crop_activity(s, protection, *cycles, d);
  recent_growers(s, d);
  return d;
}

}  // namespace jardinor::decision
