/*
 * Takes field observations of running crop cycles from form to stored record, and turns the stored
 * ones into a board, row texts and a history. A form passes check_observation before
 * save_observation builds the record, works out the cycle's new state and commits the whole list
 * again with the record in front. The board joins each running cycle with its facts from the cycle
 * index, and observation_row later formats one board row. Board rows and history lists point into
 * the collections they were built from, so those must stay alive while they are used.
 */
#include "core/production/observations.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/model/field_view.h"
#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/model/sort_by_key.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/production/kept_facts.h"
#include "core/production/care_common.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"

namespace jardinor::production {

const std::vector<std::pair<int, std::string>>& vigour_scale() {
  static const std::vector<std::pair<int, std::string>> scale = {
      {1, "1 · très faible"}, {2, "2 · faible"}, {3, "3 · moyenne"}, {4, "4 · bonne"}, {5, "5 · excellente"}};
  return scale;
}

namespace {


bool running(const Record& c) { return c.is_object() && text_view(c, "statut") == "En cours"; }

// Null for an empty id, an unknown one or a cycle that is not running, so the caller needs a
// single test for all three.
const Record* running_cycle(const Collection& cycles, std::string_view id) {
  if (id.empty()) return nullptr;
  const Record* c = find_by_id(cycles, id);
  return c && running(*c) ? c : nullptr;
}

}  // namespace

// Preselects the first running cycle in stored order. With none, cultureId keeps its default, and
// an empty one is refused by check_observation.
ObservationForm new_observation_form(const Collection& cycles, std::string_view today) {
  ObservationForm f;
  f.date = std::string(today);
  for (const Record& c : cycles)
    if (running(c)) {
      f.cultureId = text_of(c, "id");
      break;
    }
  return f;
}

ObservationForm observe_cycle_form(const Record& cycle, const Collection& observations, std::string_view today) {
  ObservationForm f;
  f.date = std::string(today);
  f.cultureId = text_of(cycle, "id");
  // The list comes newest first, so its front is the latest visit. Its stage is proposed again,
  // and the form's default stays when there is no visit or the stage is blank.
  auto list = cycle_observations(observations, f.cultureId);
  if (!list.empty()) {
    std::string stade = text_of(*list.front(), "stade");
    if (!stade.empty()) f.stade = stade;
  }
  return f;
}

std::vector<std::pair<std::string, std::string>> observation_cycle_choices(const Collection& cycles) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Record& c : cycles)
    if (running(c)) out.emplace_back(text_of(c, "id"), cycle_label(&c) + " · " + text_of(c, "espece"));
  return out;
}

// Returns the first refusal met, or nothing when the form may be saved. The cycle is resolved
// first because the date's lower bound is read from it.
std::optional<std::string> check_observation(const ObservationForm& form, const Collection& cycles,
                                             const Collection& observations, std::string_view today) {
  const Record* cycle = running_cycle(cycles, form.cultureId);
  if (!cycle) return "Choisissez une culture.";
  // The bounds are compared as text, which follows time order for year-first dates of fixed width.
  // Both ends are allowed: with a cycle set out on 2025-03-01 and today 2025-03-10, those two days
  // pass and 2025-03-11 is refused. Comparing the date with itself only tests that days_between
  // can read it.
  if (!model::is_date_text(form.date) || !model::days_between(form.date, form.date) || form.date > today ||
      form.date < text_of(*cycle, "dateMiseEnPlace"))
    return "Date d’observation invalide.";
  auto vigour = typed_number(form.vigueur, std::nullopt);
  // A missing value must be ruled out before the dereferences that follow. 3.5 lies in the range
  // but fails is_whole.
  if (!vigour || !is_whole(*vigour) || *vigour < 1 || *vigour > 5) return "La vigueur va de 1 à 5.";
  auto estimate = typed_number(form.rendementEstime);
  // 0 and 50 both pass. A zero estimate is stored as such, and the history shows it as a dash.
  if (!estimate || *estimate < 0 || *estimate > 50) return "Rendement estimé invalide (kg/m²).";
  // One observation per cycle and date: a second visit on the same day is refused, whatever its
  // other fields say.
  for (const Record& o : observations)
    if (o.is_object() && text_view(o, "cultureId") == form.cultureId && text_view(o, "date") == form.date)
      return "Une observation existe déjà pour cette culture à cette date.";
  return std::nullopt;
}

ActionResult save_observation(store::Collections& data, const ObservationForm& form, std::string_view today) {
  auto cycles = data.get(keys::cultures);
  auto observations = data.get(keys::observations);
  // The check, the new code and the list written back all use the same copy of the observations
  // read above.
  if (auto refusal = check_observation(form, *cycles, *observations, today)) return refused(*refusal);
  Record o = Record::object();
  o["id"] = store::new_record_id();
  o["code"] = store::next_code(*observations, "OBS");
  o["cultureId"] = form.cultureId;
  o["date"] = form.date;
  o["stade"] = form.stade;
  // Both dereferences rely on check_observation having parsed these same texts with the same
  // arguments. A change to the parsing there must be made here too.
  o["vigueur"] = *typed_number(form.vigueur, std::nullopt);
  o["rendementEstime"] = *typed_number(form.rendementEstime);
  o["observations"] = model::trim(form.observations);
  o["createdAt"] = store::now_timestamp();
  Collection next;
  next.reserve(observations->size() + 1);
  // The new record goes in front, so stored order runs from the latest saved to the oldest.
  // cycle_observations depends on this to settle equal dates.
  next.push_back(o);
  next.insert(next.end(), observations->begin(), observations->end());
  // The effect at once: the cycle state with the new observation, over this
  // cycle's own records only.
  const Record& cycle = *find_by_id(*cycles, form.cultureId);
  auto of_cycle = [&form](const Collection& list) {
    Collection mine;
    for (const Record& r : list)
      if (r.is_object() && text_view(r, "cultureId") == form.cultureId) mine.push_back(r);
    return mine;
  };
  // Must come before the commit, which moves next away. The state is needed only for the expected
  // kilograms in the message.
  CycleState s = cycle_state(cycle, of_cycle(*data.get(keys::protection)), of_cycle(next),
                             of_cycle(*data.get(keys::production)), today);
  std::string code = text_of(o, "code");
  if (!data.commit({store::change(keys::observations, std::move(next))})) {
    ActionResult r = refused(kSaveFailed);
    // Only a failed write asks for the form to close; a refusal by the check returns without
    // setting this.
    r.close_form = true;
    return r;
  }
  return done("Observation " + code + " enregistrée · " + model::french_lower(form.stade) +
              " · récolte attendue ≈ " + model::format_number(s.kgAttendus, 0) + " kg.");
}

std::string observation_deletion_question(const Record& o) {
  return "Supprimer l’observation " + text_of(o, "code") + " du " + model::format_date(text_of(o, "date")) + " ?";
}

ActionResult delete_observation(store::Collections& data, std::string_view id) {
  auto observations = data.get(keys::observations);
  Collection next;
  next.reserve(observations->size());
  bool found = false;
  for (const Record& o : *observations) {
    // Only the first record with this id is dropped. Once found is set, the rest are copied in
    // order, a repeated id included.
    if (!found && o.is_object() && text_of(o, "id") == id) {
      found = true;
      continue;
    }
    next.push_back(o);
  }
  if (!found) return refused("Observation introuvable.");
  if (!data.commit({store::change(keys::observations, std::move(next))})) return refused(kSaveFailed);
  return done(kObservationDeleted);
}

namespace {

// Builds the board from running cycles only. The query narrows the rows, and with them the
// kilograms, low vigour and due figures, while the observation totals cover the whole list.
ObservationBoard board_of(const Collection& cycles, const Collection& plots, const Collection& observations,
                          const CycleFactsIndex& facts, std::string_view query, std::string_view today) {
  ObservationBoard b;
  std::unordered_map<std::string_view, std::size_t> counts;
  for (const Record& o : observations)
    if (o.is_object()) ++counts[text_view(o, "cultureId")];
  std::unordered_map<std::string_view, const Record*> plot_by_id;
  // Plots are read only to search by their name, so the map stays empty when the query is blank.
  if (!model::trim(query).empty())
    for (const Record& p : plots)
      if (p.is_object()) plot_by_id.emplace(text_view(p, "id"), &p);
  std::string needle = model::french_lower(model::trim(query));
  std::vector<std::string_view> planned;
  for (size_t i = 0; i < cycles.size(); ++i) {
    const Record& c = cycles[i];
    if (!running(c)) continue;
    if (!needle.empty()) {
      auto it = plot_by_id.find(text_view(c, "parcelleId"));
      // The search text joins code, name, species, variety and plot name, so a query can match any
      // of them. An unknown plot adds an empty field.
      std::string hay = model::join_fields({text_of(c, "code"), text_of(c, "nom"), text_of(c, "espece"),
                                            text_of(c, "variete"),
                                            it == plot_by_id.end() ? std::string() : text_of(*it->second, "nom")});
      if (!model::contains_folded(hay, needle)) continue;
    }
    ObservedCycle row;
    row.position = i;
    row.cycle = &c;
    std::string_view id = text_view(c, "id");
    // The returned facts are a temporary, kept alive to the end of the iteration by this
    // reference.
    const CycleFacts& f = facts.of(id);
    row.derniere = f.last_observation;
    row.jamais = row.derniere == nullptr;
    auto n = counts.find(id);
    row.nombre = n == counts.end() ? 0 : n->second;
    row.state = cycle_state(c, f, today);
    // A cycle never visited counts from the day it was set out. With a last visit on 2025-03-08
    // and today 2025-03-20 this gives 12 days; an unreadable date gives 0, which is not counted as
    // due.
    std::string_view from = row.derniere ? text_view(*row.derniere, "date") : text_view(c, "dateMiseEnPlace");
    row.sans_visite = model::days_between(from, today).value_or(0);
    b.rows.push_back(row);
    // Pushed once per kept row, so planned[i] is the sort key of rows[i]. A skip placed between
    // the two pushes would break the pairing.
    planned.push_back(text_view(c, "dateRecoltePrevue"));
  }
  model::stable_sort_by_key(b.rows, planned);
  const std::size_t records = observations.size();
  const std::size_t followed = counts.size();
  double kg = 0;
  std::size_t low = 0, due = 0;
  for (const auto& r : b.rows) {
    kg += r.state.kgAttendus;
    // A vigour counts as low only when an observation backs it. Items are added after the sort, so
    // the warning names cycles by planned harvest date.
    if (r.derniere && r.state.vigueur && *r.state.vigueur <= 2) {
      ++low;
      b.low_vigour.items.push_back(cycle_label(r.cycle) + " (" + model::format_number(*r.state.vigueur, 0) + "/5)");
    }
    // Strictly more than 10: a visit exactly 10 days ago is not yet due.
    if (r.sans_visite > 10) ++due;
  }
  b.cards = {Card{"Observations", std::to_string(records), std::to_string(followed) + " culture(s) suivies", "📋"},
             Card{"Récolte attendue", model::format_number(kg, 0) + " kg", "cultures en cours", "🧺"},
             Card{"Vigueur faible", std::to_string(low), "culture(s) notées 1 ou 2", "⚠️"},
             Card{"À observer", std::to_string(due), "aucun tour de champ depuis 10 jours", "👁️"}};
  b.low_vigour.head = "⚠️ Vigueur faible : ";
  b.low_vigour.tail = ". Vérifiez l’arrosage, la fertilisation et la présence de ravageurs.";
  // Composed last, once the head, items and tail are all set.
  b.low_vigour_warning = b.low_vigour.text();
  return b;
}

}  // namespace

ObservationBoard observation_board(const Collection& cycles, const Collection& plots, const Collection& protection,
                                   const Collection& observations, const Collection& harvests,
                                   std::string_view query, std::string_view today) {
  return board_of(cycles, plots, observations, index_cycle_facts(protection, observations, harvests), query, today);
}

// Indexes the plots again on every call; to format many rows, build the index once and use the
// overload below.
ObservationRowTexts observation_row(const ObservedCycle& row, const Collection& plots, std::string_view today) {
  return observation_row(row, index_by_id(plots), today);
}

ObservationRowTexts observation_row(const ObservedCycle& row, const IdIndex& plots, std::string_view today) {
  ObservationRowTexts t;
  const Record& c = *row.cycle;
  t.culture = cycle_label(&c);
  t.culture_detail = text_of(c, "espece");
  if (!text_of(c, "variete").empty()) t.culture_detail += " · " + text_of(c, "variete");
  const Record* plot = indexed(plots, text_view(c, "parcelleId"));
  t.parcelle = plot ? text_of(*plot, "nom") : "—";
  t.age = std::to_string(model::days_between(text_of(c, "dateMiseEnPlace"), today).value_or(0)) + " j";
  t.derniere = row.derniere ? model::format_date(text_of(*row.derniere, "date")) : "";
  t.stade = row.state.stade;
  if (row.state.vigueur) {
    t.vigueur = model::format_number(*row.state.vigueur, 1) + "/5";
    // Same limit as the board's low vigour count, so 2 is flagged and 3 is not.
    t.vigueur_faible = *row.state.vigueur <= 2;
  } else {
    t.vigueur = "—";
  }
  t.rendement = fixed_number(row.state.rendementAttendu, 2) + " kg/m²";
  t.kg_attendus = "≈ " + model::format_number(row.state.kgAttendus, 0) + " kg";
  t.recolte = model::format_date(text_of(c, "dateRecoltePrevue"));
  if (row.state.joursAvantRecolte) {
    long long j = *row.state.joursAvantRecolte;
    // The sign picks the wording: 5 gives "dans 5 j", 0 gives "dans 0 j" and -3 gives "depuis 3
    // j".
    t.recolte_detail = j >= 0 ? "dans " + std::to_string(j) + " j" : "depuis " + std::to_string(-j) + " j";
  }
  return t;
}

std::vector<const Record*> cycle_observations(const Collection& observations, std::string_view cycle_id) {
  std::vector<const Record*> out;
  for (const Record& o : observations)
    if (o.is_object() && text_of(o, "cultureId") == cycle_id) out.push_back(&o);
  // Newest first; of equal dates the later stored (older) one goes after.
  std::stable_sort(out.begin(), out.end(),
                   [](const Record* a, const Record* b) { return text_of(*a, "date") > text_of(*b, "date"); });
  return out;
}

// Points are passed on in the order of the given list, each keeping its observation's id.
CurveGeometry vigour_curve(const std::vector<const Record*>& observations) {
  std::vector<CurvePoint> points;
  for (const Record* o : observations)
    points.push_back(CurvePoint{text_of(*o, "id"), text_of(*o, "date"), number_of(*o, "vigueur")});
  return growth_curve(std::move(points), "/5", 150);
}

ObservationHistoryRow observation_history_row(const Record& o) {
  ObservationHistoryRow r;
  r.code = text_of(o, "code");
  r.date = model::format_date(text_of(o, "date"));
  r.stade = text_of(o, "stade");
  r.vigueur = model::format_number(number_of(o, "vigueur"), 1) + "/5";
  double e = number_of(o, "rendementEstime");
  r.rendement = e > 0 ? fixed_number(e, 2) + " kg/m²" : "—";
  r.observations = text_of(o, "observations").empty() ? "—" : text_of(o, "observations");
  return r;
}

EmptyState observation_empty_state() {
  return EmptyState{"Aucune culture en cours", "Mettez en place une culture dans le module Cultures pour la suivre.",
                    false, "🌱"};
}

namespace {
// The order matters: the builder below reads these lists by position, with cycles at 0, plots at 1
// and observations at 3.
constexpr std::array<const char*, 5> kObservationBoard{keys::cultures, keys::parcelles, keys::protection,
                                                       keys::observations, keys::production};
}  // namespace

std::shared_ptr<const ObservationBoard> observation_board(store::Collections& data, std::string_view query,
                                                          std::string_view today) {
  // The day and the query are part of the key, since both change the rows. The separator keeps the
  // two from running together.
  const std::string extra = std::string(today) + '\x1f' + std::string(query);
  // The facts per list are kept apart: a search or a save to one list
  // reads the others' again from there.
  return data.derived<ObservationBoard>(kObservationBoard, extra, [&](const auto& lists) {
    // Protection and harvests are not taken from lists: index_cycle_facts reads them through the
    // store. Their keys are still named above because the board depends on them.
    return board_of(*lists[0], *lists[1], *lists[3], index_cycle_facts(data), query, today);
  });
}

}  // namespace jardinor::production
