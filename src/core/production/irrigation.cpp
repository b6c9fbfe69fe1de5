/*
 * Records waterings and judges how well each active plot is supplied over the last seven days.
 * Saving and deleting build a whole new list and commit it in one change, after their checks have
 * passed. The board first totals the waterings per plot, then joins those totals with the
 * cultivated surface to get need, coverage and a level, and sorts the most urgent plots first. Row
 * functions format its numbers for display. Board rows and history lists hold pointers into the
 * collections, which must stay alive while they are used.
 */
#include "core/production/irrigation.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "core/model/field_view.h"
#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/store/keys.h"
#include "core/production/care_common.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"
#include "core/territory/plots.h"

namespace jardinor::production {

namespace {


bool active(const Record& p) { return p.is_object() && text_view(p, "statut") == "Actif"; }

// Checks for two digits, a colon and two digits. The casts matter because std::isdigit is
// undefined for negative char values.
bool is_time(std::string_view t) {
  return t.size() == 5 && t[2] == ':' && std::isdigit(static_cast<unsigned char>(t[0])) &&
         std::isdigit(static_cast<unsigned char>(t[1])) && std::isdigit(static_cast<unsigned char>(t[3])) &&
         std::isdigit(static_cast<unsigned char>(t[4]));
}

// "{date} {heure}" of `a` is after that of `b`, compared as those texts
// without building them.
bool later(const Record& a, const Record& b) {
  const std::string_view pa[] = {text_view(a, "date"), " ", text_view(a, "heure")};
  const std::string_view pb[] = {text_view(b, "date"), " ", text_view(b, "heure")};
  size_t ia = 0, ib = 0, ja = 0, jb = 0;
  // Each side walks its three pieces as one text, stepping over finished or empty pieces.
  // "2024-05-10 07:30" against "2024-05-10 18:00" first differs at the hour, '0' below '1', so the
  // result is false.
  for (;;) {
    while (ia < 3 && ja == pa[ia].size()) ++ia, ja = 0;
    while (ib < 3 && jb == pb[ib].size()) ++ib, jb = 0;
    // When one text runs out first, the longer one is the later; if both end together, neither is.
    if (ia == 3 || ib == 3) return ib == 3 && ia < 3;
    // Compared as unsigned bytes, the order std::string itself uses, so non-ASCII text sorts the
    // same way.
    unsigned char ca = static_cast<unsigned char>(pa[ia][ja]), cb = static_cast<unsigned char>(pb[ib][jb]);
    if (ca != cb) return ca > cb;
    ++ja, ++jb;
  }
}

// The list order is the display order of the board, most urgent first. A level missing from it
// ranks 5, after all the others.
int level_rank(const std::string& level) {
  static const std::vector<std::string> order = {"À arroser", "Déficit", "Bon", "Pluvial", "Sans culture"};
  return static_cast<int>(std::find(order.begin(), order.end(), level) - order.begin());
}

}  // namespace

std::string watering_mode_of(const Record& plot) {
  std::string m = text_of(plot, "irrigation");
  return m.empty() ? std::string("Arrosoir / seau") : m;
}

WateringForm new_watering_form(const Record* plot, std::string_view today) {
  WateringForm f;
  f.date = std::string(today);
  if (plot) {
    f.parcelleId = text_of(*plot, "id");
    f.mode = watering_mode_of(*plot);
  }
  return f;
}

std::vector<std::pair<std::string, std::string>> watering_plot_choices(const Collection& plots) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Record& p : plots)
    if (active(p)) out.emplace_back(text_of(p, "id"), text_of(p, "code") + " · " + text_of(p, "nom"));
  return out;
}

// Stops at the first failing field, in form order. save_watering runs it again before writing, and
// relies on it to dereference the plot and the typed numbers.
std::optional<std::string> check_watering(const WateringForm& f, const Collection& plots, std::string_view today) {
  const Record* plot = f.parcelleId.empty() ? nullptr : find_by_id(plots, f.parcelleId);
  if (!plot || !active(*plot)) return "Choisissez une parcelle.";
  // The distance from the date to itself matters only for whether it exists, which tells if the
  // text reads as a day. The comparison with today is on texts, which order like days in
  // YYYY-MM-DD form.
  if (!model::is_date_text(f.date) || !model::days_between(f.date, f.date) || f.date > today)
    return "La date d’arrosage ne peut pas être dans le futur.";
  if (!is_time(f.heure)) return "Heure invalide.";
  auto volume = typed_number(f.volume, std::nullopt);
  if (!volume || *volume <= 0) return "Indiquez le volume d’eau apporté (litres).";
  auto duree = typed_number(f.duree);
  // Unlike the volume, a duration of zero is accepted; the history shows it as a dash.
  if (!duree || *duree < 0) return "Durée invalide.";
  return std::nullopt;
}

ActionResult save_watering(store::Collections& data, const WateringForm& f, std::string_view today) {
  auto plots = data.get(keys::parcelles);
  auto waterings = data.get(keys::irrigation);
  if (auto refusal = check_watering(f, *plots, today)) return refused(*refusal);
  Record w = Record::object();
  w["id"] = store::new_record_id();
  w["code"] = store::next_code(*waterings, "ARR");
  w["parcelleId"] = f.parcelleId;
  w["date"] = f.date;
  w["heure"] = f.heure;
  // Parses the same text the check accepted, so the optional holds a value above zero.
  double volume = *typed_number(f.volume, std::nullopt);
  w["volume"] = volume;
  w["duree"] = *typed_number(f.duree);
  w["mode"] = f.mode;
  w["observations"] = model::trim(f.observations);
  w["createdAt"] = store::now_timestamp();
  // Copied now because the record is moved into the new list before the message is built.
  std::string code = text_of(w, "code");
  Collection next;
  next.reserve(waterings->size() + 1);
  // The new watering goes first, ahead of the existing ones in their stored order.
  next.push_back(std::move(w));
  next.insert(next.end(), waterings->begin(), waterings->end());
  const Record& plot = *find_by_id(*plots, f.parcelleId);
  // Cultivated surface is what the cycles leave unfree, held at zero or more. 120 L on 40 m²
  // reports 3 L/m²; with nothing cultivated the message omits the ratio, which also avoids
  // dividing by zero.
  double cultivated =
      std::max(0.0, number_of(plot, "surface") - territory::free_surface(plot, *data.get(keys::cultures)));
  if (!data.commit({store::change(keys::irrigation, std::move(next))})) return ActionResult{false, kSaveFailed, true};
  std::string message = "Arrosage " + code + " enregistré · " + model::format_number(volume, 0) + " L";
  if (cultivated > 0) message += " soit " + fixed_number(volume / cultivated, 1) + " L/m² cultivé";
  return done(message + ".");
}

std::string watering_deletion_question(const Record& w) {
  return "Supprimer l’arrosage " + text_of(w, "code") + " du " + model::format_date(text_of(w, "date")) + " ?";
}

ActionResult delete_watering(store::Collections& data, std::string_view id) {
  auto waterings = data.get(keys::irrigation);
  Collection next;
  next.reserve(waterings->size());
  bool found = false;
  for (const Record& w : *waterings) {
    // Removes the first match only; a second record with the same id would stay, as do entries
    // that are not objects.
    if (!found && w.is_object() && text_of(w, "id") == id) {
      found = true;
      continue;
    }
    next.push_back(w);
  }
  // Returns before the commit, so an unknown id writes nothing.
  if (!found) return refused("Arrosage introuvable.");
  if (!data.commit({store::change(keys::irrigation, std::move(next))})) return refused(kSaveFailed);
  return done("Arrosage supprimé.");
}

// The first rule that applies wins. Three days since the last watering gives "À arroser" even at
// 100 % coverage; two days with 60 % gives "Bon", and 59 % gives "Déficit". A missing age counts
// as needing water, while a missing coverage is not a deficit.
std::string irrigation_level(std::string_view irrigation, double cultivated, std::optional<long long> age,
                             std::optional<double> coverage) {
  if (irrigation == "Pluvial") return "Pluvial";
  if (cultivated <= 0) return "Sans culture";
  if (!age || *age > 2) return "À arroser";
  if (coverage && *coverage < 60) return "Déficit";
  return "Bon";
}

IrrigationBoard irrigation_board(const Collection& plots, const Collection& cycles, const Collection& waterings,
                                 std::string_view today) {
  IrrigationBoard b;
  const std::string start = territory::seven_day_start(today);
  auto cycles_by_plot = territory::index_cycles_by_plot(cycles);
  // These maps are keyed by views of the plot ids inside the waterings, so the board makes one
  // pass over the waterings instead of one per plot.
  std::unordered_map<std::string_view, double> given;
  std::unordered_map<std::string_view, const Record*> last;
  std::unordered_map<std::string_view, std::size_t> counts;
  double week_litres = 0;
  std::size_t week_count = 0;
  for (const Record& w : waterings) {
    if (!w.is_object()) continue;
    std::string_view plot = text_view(w, "parcelleId");
    // Counts and last watering cover the whole register, whereas the litres below cover the
    // seven-day window.
    ++counts[plot];
    const Record*& l = last[plot];
    if (!l || later(w, *l)) l = &w;
    if (text_view(w, "date") >= start) {
      double v = number_of(w, "volume");
      given[plot] += v;
      // The week's total takes in waterings of plots that get no row, such as inactive ones, so it
      // can exceed the sum of the rows.
      week_litres += v;
      ++week_count;
    }
  }
  std::size_t to_water = 0, deficit = 0;
  for (size_t i = 0; i < plots.size(); ++i) {
    const Record& p = plots[i];
    if (!active(p)) continue;
    PlotIrrigation row;
    // Index in the full plot list, inactive plots included, so it differs from the row's place in
    // the board.
    row.position = i;
    row.plot = &p;
    std::string_view id = text_view(p, "id");
    row.cultivated = std::max(0.0, number_of(p, "surface") - territory::free_surface(p, cycles_by_plot.of(id)));
    if (auto it = last.find(id); it != last.end()) row.last = it->second;
    if (auto it = given.find(id); it != given.end()) row.given = it->second;
    if (auto it = counts.find(id); it != counts.end()) row.count = it->second;
    // Litres for seven days, matching the window over which `given` is summed.
    row.need = row.cultivated * model::water_need_per_m2_day * 7;
    if (row.last) row.age = model::days_between(text_of(*row.last, "date"), today);
    // Left empty when nothing is cultivated. 300 L given for a need of 500 L is 60, which is not a
    // deficit.
    if (row.need > 0) row.coverage = row.given * 100 / row.need;  // exact at 60 %
    row.level = irrigation_level(text_view(p, "irrigation"), row.cultivated, row.age, row.coverage);
    to_water += row.level == "À arroser";
    deficit += row.level == "Déficit";
    b.rows.push_back(row);
  }
  // Stable, so plots of the same level keep their stored order.
  std::stable_sort(b.rows.begin(), b.rows.end(), [](const PlotIrrigation& a, const PlotIrrigation& c) {
    return level_rank(a.level) < level_rank(c.level);
  });
  b.cards = {Card{"Eau apportée (7 j)", fixed_number(week_litres / 1000, 1) + " m³",
                  std::to_string(week_count) + " arrosage(s)", "💧"},
             Card{"À arroser", std::to_string(to_water), "parcelle(s) cultivée(s) sans arrosage depuis 2 jours", "🚿"},
             Card{"En déficit", std::to_string(deficit), "moins de 60 % du besoin sur 7 jours", "⚠️"},
             Card{"Besoin indicatif", model::format_number(model::water_need_per_m2_day, 1) + " L/m²/j",
                  "saison sèche, surface cultivée", "🌡️"}};
  return b;
}

IrrigationRowTexts irrigation_row(const PlotIrrigation& row) {
  IrrigationRowTexts t;
  const Record& p = *row.plot;
  t.parcelle = text_of(p, "nom");
  t.parcelle_detail = text_of(p, "code") + " · " + text_of(p, "irrigation");
  t.cultivee = model::format_number(row.cultivated, 0) + " m²";
  if (row.last) {
    t.dernier = model::format_date(text_of(*row.last, "date")) + " " + text_of(*row.last, "heure");
    t.dernier_detail = "il y a " + std::to_string(row.age.value_or(0)) + " j";
  }
  // Litres become cubic metres: 2500 L shows as 2.5 m³.
  t.apporte = fixed_number(row.given / 1000, 2) + " m³";
  t.besoin = row.need > 0 ? fixed_number(row.need / 1000, 2) + " m³" : "—";
  t.couverture = row.coverage ? model::format_number(*row.coverage, 0) + " %" : "—";
  t.etat = row.level;
  return t;
}

// The daily need comes from the constant the board computes with, so changing it updates both; the
// other figures are fixed text.
std::string irrigation_note() {
  return "Besoin indicatif : " + model::format_number(model::water_need_per_m2_day, 1) +
         " L par m² cultivé et par jour en saison sèche fraîche ; jusqu’à 8 L en saison chaude, environ 30 % de "
         "moins en goutte-à-goutte. Arrosez tôt le matin ou en fin de journée, au pied des plants. Un arrosoir "
         "contient en général 10 à 15 litres.";
}

EmptyState irrigation_empty_state() {
  return EmptyState{"Aucune parcelle active", "Créez vos parcelles dans le module Parcelles & planches.", false, "💧"};
}

std::vector<const Record*> plot_waterings(const Collection& waterings, std::string_view plot_id) {
  std::vector<const Record*> out;
  for (const Record& w : waterings)
    if (w.is_object() && text_of(w, "parcelleId") == plot_id) out.push_back(&w);
  // Newest first; waterings of the same date and time keep their stored order.
  std::stable_sort(out.begin(), out.end(), [](const Record* a, const Record* b) { return later(*a, *b); });
  return out;
}

CurveGeometry litres_curve(const std::vector<const Record*>& waterings) {
  // The map adds up waterings of one day and sorts the days, so 40 L and 60 L on one date become a
  // single point of 100 L, and the curve runs oldest to newest whatever the input order.
  std::map<std::string, double> per_day;
  for (const Record* w : waterings) per_day[text_of(*w, "date")] += number_of(*w, "volume");
  std::vector<CurvePoint> points;
  for (const auto& [date, litres] : per_day) points.push_back(CurvePoint{date, date, litres});
  return growth_curve(std::move(points), "L", 150);
}

WateringHistoryRow watering_history_row(const Record& w) {
  WateringHistoryRow r;
  r.code = text_of(w, "code");
  r.date = model::format_date(text_of(w, "date")) + " " + text_of(w, "heure");
  r.volume = model::format_number(number_of(w, "volume"), 0) + " L";
  double d = number_of(w, "duree");
  r.duree = d > 0 ? model::format_number(d, 0) + " min" : "—";
  r.mode = text_of(w, "mode");
  r.observations = text_of(w, "observations").empty() ? "—" : text_of(w, "observations");
  return r;
}

namespace {
// The order here fixes the indices used by the builder below: plots, crop cycles, then waterings.
constexpr std::array<const char*, 3> kIrrigationBoard{keys::parcelles, keys::cultures, keys::irrigation};
}  // namespace

std::shared_ptr<const IrrigationBoard> irrigation_board(store::Collections& data, std::string_view today) {
  // The day is passed along with the lists because ages and the seven-day window change with it
  // even when no record does.
  return data.derived<IrrigationBoard>(kIrrigationBoard, today, [today](const auto& lists) {
    return irrigation_board(*lists[0], *lists[1], *lists[2], today);
  });
}

}  // namespace jardinor::production
