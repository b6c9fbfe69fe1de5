/*
 * Works out what the plot screens display and store from loosely typed records of plots, cycles,
 * farms and waterings. Cycles and waterings join their plot through the text field `parcelleId`,
 * and occupation, availability and water are computed on each call instead of being stored. Tables
 * index the cycles once and pass the per-plot pointer lists around, so the cycle collection must
 * stay alive and unchanged while those lists are in use. A save goes through the checks, then a
 * record builder, then one commit; a deletion first counts the records linked to the plot.
 */
#include "core/territory/plots.h"

#include <algorithm>
#include <cmath>

#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"
#include "core/territory/form_values.h"

namespace jardinor::territory {

Record new_plot_form() {
  // The surface of 0 does not pass check_plot_save, so a new plot cannot be saved until a surface
  // is entered. The defaults for beds and rest days are already acceptable.
  return Record{{"nom", ""},          {"type", "Planche"}, {"exploitationId", ""},
                {"surface", 0},       {"nbPlanches", 1},   {"irrigation", "Arrosoir / seau"},
                {"reposMinJours", 7}, {"region", ""},      {"commune", ""},
                {"village", ""},      {"latitude", ""},    {"longitude", ""},
                {"statut", "Actif"},  {"observations", ""}};
}

std::string next_plot_code(const Collection& plots) { return store::next_code(plots, "PAR"); }

Collection plots_shown(const Collection& stored) {
  return kept_where(stored, [](const Record& p) { return has_text(p, "nom"); });
}

// A plot without cycles gets one shared empty list, so a reference can be returned in both cases.
// Otherwise the reference points into by_plot and lasts only as long as the index does.
const CycleRefs& CyclesByPlot::of(std::string_view plot_id) const {
  static const CycleRefs none;
  auto it = by_plot.find(std::string(plot_id));
  return it == by_plot.end() ? none : it->second;
}

CyclesByPlot index_cycles_by_plot(const Collection& cycles) {
  CyclesByPlot index;
  for (const Record& c : cycles) {
    std::string plot = text_of(c, "parcelleId");
    // Cycles attached to no plot are left out; a plot without an id would otherwise collect them
    // all. cycles_of_plot keeps the same rule.
    if (!plot.empty()) index.by_plot[plot].push_back(&c);
  }
  return index;
}

CycleRefs cycles_of_plot(const Collection& cycles, std::string_view plot_id) {
  CycleRefs out;
  if (plot_id.empty()) return out;
  for (const Record& c : cycles)
    if (text_of(c, "parcelleId") == plot_id) out.push_back(&c);
  return out;
}

namespace {
bool running(const Record& c) { return text_of(c, "statut") == "En cours"; }
}  // namespace

// Only cycles with the status "En cours" take up surface; those in another status count for
// nothing here, even when they carry a surface.
double occupied_surface(const CycleRefs& plot_cycles, std::string_view excluded_cycle_id) {
  double sum = 0;
  for (const Record* c : plot_cycles) {
    if (!running(*c)) continue;
    // An empty excluded id means that nothing is excluded. Without the first test, running cycles
    // that have no id would match it and drop out of the sum.
    if (!excluded_cycle_id.empty() && text_of(*c, "id") == excluded_cycle_id) continue;
    sum += number_of(*c, "surface");
  }
  return sum;
}

double free_surface(const Record& plot, const CycleRefs& plot_cycles, std::string_view excluded_cycle_id) {
  // With 120 m² of running cycles on a 100 m² plot the answer is 0, not -20.
  return std::max(0.0, number_of(plot, "surface") - occupied_surface(plot_cycles, excluded_cycle_id));
}

double free_surface(const Record& plot, const Collection& cycles, std::string_view excluded_cycle_id) {
  return free_surface(plot, cycles_of_plot(cycles, text_of(plot, "id")), excluded_cycle_id);
}

// The cases are tried in order and the first match wins: an inactive plot is "Hors service" even
// with running cycles, and rest is considered only when nothing is running.
PlotAvailability plot_availability(const Record& plot, const CycleRefs& plot_cycles, std::string_view today) {
  if (text_of(plot, "statut") != "Actif") return {"Hors service", false, "Parcelle inactive"};

  std::string codes;
  double occupied = 0;
  bool any_running = false;
  for (const Record* c : plot_cycles) {
    if (!running(*c)) continue;
    any_running = true;
    occupied += number_of(*c, "surface");
    if (!codes.empty()) codes += ", ";
    codes += text_of(*c, "code");
  }
  if (any_running) {
    // A 100 m² plot with running cycles of 30 and 50 m² keeps 20 m² free: the detail lists both
    // codes and the free surface, and the plot can still be chosen. At 100 m² occupied only the
    // codes remain and disponible is false.
    double free = std::max(0.0, number_of(plot, "surface") - occupied);
    if (free > 0) codes += " · " + whole_text(free) + " m² libres";
    return {"En culture", free > 0, codes};
  }

  // The latest end is found by comparing texts, which follows the calendar only for dates written
  // year first with padded months and days. Cycles without an end date are skipped, so a plot that
  // has no dated cycle falls into the "Jamais cultivée" case.
  std::string last_end;
  for (const Record* c : plot_cycles) {
    std::string end = text_of(*c, "dateFin");
    if (!end.empty() && end > last_end) last_end = end;
  }
  if (last_end.empty()) return {"Disponible", true, "Jamais cultivée"};

  // When no day count can be made, 0 days are assumed, which leaves the plot at rest if it needs
  // any rest. With 7 rest days, an end 5 days ago gives "En repos", and from the seventh day on
  // the plot is available.
  long long days = model::days_between(last_end, today).value_or(0);
  double rest = number_of(plot, "reposMinJours");
  if (static_cast<double>(days) >= rest) return {"Disponible", true, "libre depuis " + std::to_string(days) + " j"};
  return {"En repos", false, "prête le " + model::format_date(model::add_days(last_end, rest))};
}

PlotAvailability plot_availability(const Record& plot, const Collection& cycles, std::string_view today) {
  return plot_availability(plot, cycles_of_plot(cycles, text_of(plot, "id")), today);
}

// Dates are compared as texts, so a record dated exactly start_date counts. An empty plot id gives
// 0 instead of the water of unattached records.
double seven_day_water(std::string_view plot_id, const Collection& irrigation, std::string_view start_date) {
  double litres = 0;
  if (plot_id.empty()) return litres;
  for (const Record& r : irrigation)
    if (text_of(r, "parcelleId") == plot_id && text_of(r, "date") >= start_date) litres += number_of(r, "volume");
  return litres;
}

// One pass serves a whole table. A plot that received nothing in the period has no entry, so a
// failed lookup means 0 litres.
std::unordered_map<std::string, double> seven_day_water_by_plot(const Collection& irrigation,
                                                                std::string_view start_date) {
  std::unordered_map<std::string, double> out;
  for (const Record& r : irrigation) {
    if (text_of(r, "date") < start_date) continue;
    std::string plot = text_of(r, "parcelleId");
    if (!plot.empty()) out[plot] += number_of(r, "volume");
  }
  return out;
}

// Today counts as one of the seven days, hence 6 days back and not 7.
std::string seven_day_start(std::string_view today) { return model::add_days(today, -6); }

// The exclusion applies to the free surface alone. While a cycle is being edited, its plot still
// reads "En culture" because of that cycle, yet the cycle's own surface is shown as free.
std::string plot_option_label(const Record& plot, const CycleRefs& plot_cycles, std::string_view today,
                              std::string_view excluded_cycle_id) {
  return text_of(plot, "code") + " · " + text_of(plot, "nom") + " · " +
         plot_availability(plot, plot_cycles, today).libelle + " · " +
         whole_text(free_surface(plot, plot_cycles, excluded_cycle_id)) + " m² libres";
}

namespace {

// Both limits are accepted, so 90 is a valid latitude; text that strict_decimal cannot read is
// refused.
bool coordinate_ok(const std::string& text, double limit) {
  auto v = strict_decimal(text);
  return v && *v >= -limit && *v <= limit;
}

std::string form_text(const Record& form, std::string_view field) { return text_of(form, field); }

}  // namespace

// Returns the message of the first rule that fails, or nullopt when the form may be stored.
// Nothing is modified here.
std::optional<std::string> check_plot_save(const Record& form, const Collection& plots, const Collection& farms,
                                           const Collection& cycles, std::string_view editing_id) {
  double surface = form_number(form, "surface");
  // The finite test is needed next to the sign test: a NaN is not <= 0 and would slip through.
  if (model::trim(form_text(form, "nom")).empty() || !std::isfinite(surface) || surface <= 0)
    return "Nom et surface cultivable positive obligatoires.";

  double beds = form_number(form, "nbPlanches");
  if (!is_whole_number(beds) || beds < 0) return "Nombre de planches invalide.";

  double rest = form_number(form, "reposMinJours");
  if (!std::isfinite(rest) || rest < 0) return "La durée de repos doit être un nombre positif.";

  std::string farm = form_text(form, "exploitationId");
  // A plot may belong to no farm, but a farm that is named must exist.
  if (!farm.empty() && !find_by_id(farms, farm)) return "Exploitation inconnue.";

  std::string lat = model::trim(form_text(form, "latitude"));
  std::string lon = model::trim(form_text(form, "longitude"));
  // Coordinates come as a pair: both empty passes, while a latitude alone is refused before its
  // range matters.
  if (lat.empty() != lon.empty() || (!lat.empty() && (!coordinate_ok(lat, 90) || !coordinate_ok(lon, 180))))
    return "Coordonnées GPS invalides : latitude -90 à 90, longitude -180 à 180.";

  // These rules protect cycles already on the plot, so they concern edits only; a new plot has
  // none yet.
  if (!editing_id.empty()) {
    const Record* stored = find_by_id(plots, editing_id);
    if (!stored) return "Parcelle introuvable : modification refusée.";
    CycleRefs mine = cycles_of_plot(cycles, editing_id);
    bool has_running = std::any_of(mine.begin(), mine.end(), [](const Record* c) { return running(*c); });
    // Only the move away from "Actif" is blocked. A plot that is already inactive can still have
    // its other fields edited.
    if (text_of(*stored, "statut") == "Actif" && form_text(form, "statut") != "Actif" && has_running)
      return "Parcelle en culture : terminez d’abord ses cultures (module Cultures).";
    double cultivated = occupied_surface(mine);
    // With running cycles of 40 and 30 m², a surface of 70 is accepted and 69 is refused.
    if (surface < cultivated)
      return "Surface inférieure à la surface déjà cultivée (" + whole_text(cultivated) + " m²).";
  }
  return std::nullopt;
}

namespace {

// Field order of a stored plot; fields the form carries beyond these follow.
const char* const kPlotFields[] = {"nom",        "type",          "exploitationId", "surface",     "nbPlanches",
                                   "irrigation", "reposMinJours", "region",         "commune",     "village",
                                   "latitude",   "longitude",     "statut",         "observations"};

// Both builders set id, code and dates before calling this. The known fields are written first, in
// their fixed order, then any other field of the form is copied as it is.
void write_plot_fields(Record& r, const Record& form) {
  for (const char* f : kPlotFields) {
    std::string_view field(f);
    if (field == "surface" || field == "nbPlanches" || field == "reposMinJours") {
      double v = form_number(form, field);
      r[f] = std::isfinite(v) ? v : 0.0;
    } else if (field == "nom" || field == "latitude" || field == "longitude") {
      r[f] = model::trim(text_of(form, field));
    } else {
      r[f] = text_of(form, field);
    }
  }
  if (!form.is_object()) return;
  for (auto it = form.begin(); it != form.end(); ++it) {
    const std::string_view k = it.key();
    // The form must not replace the identity or the dates that the builders have just set or kept.
    if (k == "id" || k == "code" || k == "createdAt" || k == "updatedAt") continue;
    // The known fields were converted and trimmed above; copying them again would put the raw form
    // values back.
    if (std::find_if(std::begin(kPlotFields), std::end(kPlotFields), [&](const char* f) { return k == f; }) !=
        std::end(kPlotFields))
      continue;
    r[k] = it.value();
  }
}

}  // namespace

// `now` is copied twice, not moved, because both dates take the same value.
Record build_new_plot(const Record& form, const Collection& plots, std::string id, std::string now) {
  Record r = Record::object();
  r["id"] = std::move(id);
  r["code"] = next_plot_code(plots);
  r["createdAt"] = now;
  r["updatedAt"] = now;
  write_plot_fields(r, form);
  return r;
}

Record build_edited_plot(const Record& stored, const Record& form, std::string now) {
  // Starting from a copy of the stored record keeps the extra fields that the form does not carry.
  Record r = stored.is_object() ? stored : Record::object();
  r["updatedAt"] = std::move(now);
  write_plot_fields(r, form);
  return r;
}

// `farm` may be null, for a plot without a known farm; its name then counts as empty.
std::string plot_search_text(const Record& plot, const Record* farm) {
  return model::french_lower(
      model::join_fields({text_of(plot, "code"), text_of(plot, "nom"), text_of(plot, "type"),
                          text_of(plot, "irrigation"), text_of(plot, "region"), text_of(plot, "commune"),
                          text_of(plot, "village"), farm ? text_of(*farm, "nom") : std::string()}));
}

// The result holds positions in `plots`, in their original order, so the caller must use them on
// that same collection.
std::vector<std::size_t> filter_plots(const Collection& plots, const Collection& farms, std::string_view query) {
  std::string q = model::french_lower(query);
  std::vector<std::size_t> rows;
  rows.reserve(plots.size());
  if (q.empty()) {
    for (std::size_t i = 0; i < plots.size(); ++i)
      if (has_text(plots[i], "nom")) rows.push_back(i);
    return rows;
  }
  std::unordered_map<std::string, const Record*> farm_by_id;
  // If two farms share an id, emplace keeps the first one.
  for (const Record& f : farms) farm_by_id.emplace(text_of(f, "id"), &f);
  for (std::size_t i = 0; i < plots.size(); ++i) {
    if (!has_text(plots[i], "nom")) continue;
    auto it = farm_by_id.find(text_of(plots[i], "exploitationId"));
    const Record* farm = it == farm_by_id.end() ? nullptr : it->second;
    if (plot_search_text(plots[i], farm).find(q) != std::string::npos) rows.push_back(i);
  }
  return rows;
}

std::string PlotTiles::occupation_line() const {
  // The test avoids a division by zero. With 50 m² occupied out of 200 active the line says 25 %.
  // Running cycles on inactive plots count in the occupied part only, so the figure can exceed
  // 100.
  if (surface_active == 0) return "aucune parcelle";
  return whole_text(surface_occupee / surface_active * 100) + " % de la surface";
}

std::string PlotTiles::hectares_line() const {
  // A hectare is 10,000 m²: 2,500 m² show as 0.25 ha, in the number format of the model.
  return model::format_number(surface_active / 10000, 2) + " ha · parcelles actives";
}

PlotTiles plot_tiles(const Collection& plots, const Collection& cycles, std::string_view today) {
  PlotTiles t;
  CyclesByPlot index = index_cycles_by_plot(cycles);
  for (const Record& p : plots) {
    ++t.total;
    // An inactive plot adds to the total but not to this count, since its availability is "Hors
    // service".
    if (plot_availability(p, index.of(text_of(p, "id")), today).libelle == "En culture") ++t.en_culture;
    if (text_of(p, "statut") != "Actif") continue;
    t.surface_active += number_of(p, "surface");
    if (text_of(p, "irrigation") == "Goutte-à-goutte") ++t.goutte_a_goutte;
  }
  // Summed over the cycles themselves, so a running cycle counts even when its plot is not in
  // `plots`.
  for (const Record& c : cycles)
    if (running(c)) t.surface_occupee += number_of(c, "surface");
  return t;
}

std::string plot_type_line(const Record& plot) {
  std::string s = text_of(plot, "type");
  double beds = number_of(plot, "nbPlanches");
  // A bed count of 0 is left out of the line.
  if (beds != 0) s += " · " + model::format_number(beds) + " planche(s)";
  s += " · " + text_of(plot, "irrigation");
  return s;
}

std::string plot_location(const Record& plot) {
  std::string out;
  for (const char* f : {"village", "commune", "region"}) {
    std::string v = text_of(plot, f);
    if (v.empty()) continue;
    if (!out.empty()) out += ", ";
    out += v;
  }
  return out.empty() ? "—" : out;
}

std::string plot_coordinates(const Record& plot) {
  std::string lat = text_of(plot, "latitude"), lon = text_of(plot, "longitude");
  if (lat.empty() || lon.empty()) return {};
  return lat + ", " + lon;
}

// For 80 m² occupied at 5 litres a day, the need is 2,800 litres a week and the warning appears
// below 1,680. Rain-fed plots show no need and so never warn.
PlotWater plot_water(const Record& plot, double occupied, double litres) {
  PlotWater w;
  w.litres = litres;
  w.need = occupied * model::water_need_per_m2_day * 7;
  w.show_need = w.need > 0 && text_of(plot, "irrigation") != "Pluvial";
  w.warn = w.show_need && litres < 0.6 * w.need;
  return w;
}

std::string PlotWater::given_text() const {
  // The dash stands for no water at all; a small amount such as 40 litres still shows as a rounded
  // figure.
  if (litres == 0) return "—";
  return model::format_fixed(litres / 1000, 1) + " m³";
}

std::string PlotWater::need_text() const { return "besoin ≈ " + model::format_fixed(need / 1000, 1) + " m³"; }

PlotLinks plot_links(store::Collections& data, std::string_view plot_id) {
  PlotLinks links;
  if (plot_id.empty()) return links;
  for (const Record& c : *data.get(keys::cultures))
    if (c.is_object() && text_of(c, "parcelleId") == plot_id) ++links.cultures;
  for (const Record& r : *data.get(keys::irrigation))
    if (r.is_object() && text_of(r, "parcelleId") == plot_id) ++links.arrosages;
  return links;
}

std::optional<std::string> plot_deletion_refusal(const PlotLinks& l) {
  // A single linked record of either kind is enough to refuse.
  if (l.cultures == 0 && l.arrosages == 0) return std::nullopt;
  return "Suppression refusée : " + std::to_string(l.cultures) + " culture(s) et " + std::to_string(l.arrosages) +
         " arrosage(s) liés.";
}

namespace {
// A failed write closes the form all the same; the status line tells it.
ActionResult write_failed() { return ActionResult{false, kPlotSaveFailed, true}; }
}  // namespace

// The change is prepared in a separate collection and handed over in one commit, so a refusal or
// failed write leaves the held plots as they were.
ActionResult save_plot(store::Collections& data, const Record& form, std::string_view editing_id) {
  const auto stored = data.get(keys::parcelles);
  if (auto error = check_plot_save(form, *stored, *data.get(keys::exploitations), *data.get(keys::cultures),
                                   editing_id))
    return refused(*error);
  // Entries without a text name are not listed; they go at this save.
  Collection next = plots_shown(*stored);
  if (editing_id.empty()) {
    // A new plot goes to the top of the list. Its code is computed from the full stored
    // collection, so the entries dropped by this save still count in the numbering.
    next.insert(next.begin(), build_new_plot(form, *stored, store::new_record_id(), store::now_timestamp()));
  } else {
    // An edited plot is replaced where it stands, which keeps the order of the list.
    replace_where(
        next, [&](const Record& p) { return text_of(p, "id") == editing_id; },
        [&](const Record& p) { return build_edited_plot(p, form, store::now_timestamp()); });
  }
  if (!data.commit({store::change(keys::parcelles, std::move(next))})) return write_failed();
  return done(kPlotSaved);
}

ActionResult delete_plot(store::Collections& data, std::string_view id) {
  // The guard must come before the removal: cycles and waterings refer to the plot by id and would
  // be left pointing to nothing.
  if (auto refusal = plot_deletion_refusal(plot_links(data, id))) return refused(*refusal);
  Collection next = plots_shown(*data.get(keys::parcelles));
  erase_if(next, [&](const Record& r) { return text_of(r, "id") == id; });
  if (!data.commit({store::change(keys::parcelles, std::move(next))})) return write_failed();
  return done(kPlotDeleted);
}

std::vector<Card> plot_cards(const PlotTiles& t) {
  return {Card{"Parcelles & planches", std::to_string(t.total), std::to_string(t.en_culture) + " en culture", {}},
          Card{"Surface cultivable", whole_text(t.surface_active) + " m²", t.hectares_line(), {}},
          Card{"Surface occupée", whole_text(t.surface_occupee) + " m²", t.occupation_line(), {}},
          Card{"Goutte-à-goutte", std::to_string(t.goutte_a_goutte), "parcelle(s) économes en eau", {}}};
}

// The flag separates an empty register from a search that found nothing; the hint below the title
// is the same for both.
EmptyState plot_empty_state(bool no_plot) {
  return {no_plot ? "Aucune parcelle enregistrée" : "Aucun résultat",
          "Créez une planche, une parcelle ou une serre pour commencer.", false, {}, {}};
}

}  // namespace jardinor::territory
