/*
 * Keeps the register of crops grown on plots: proposes codes and form defaults, checks a submitted
 * form, builds the record to store, then searches and totals what is stored. The on_ functions
 * change an open form in place; the checks and builders take records and hand back a refusal text
 * or a new record. save_cycle, finish_cycle and delete_cycle join these steps on the held
 * collections: read, check, change a copy of the list, commit it once, return a message. The
 * checks must come first, because the builders do not repeat them. A cycle starts as "En cours"
 * and leaves that status through finish_cycle, since an edit does not touch it.
 */
#include "core/production/cycles.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"
#include "core/territory/form_values.h"
#include "core/territory/growers.h"
#include "core/territory/plots.h"

namespace jardinor::production {

using territory::form_number;
using territory::whole_text;

const std::vector<std::string>& planting_modes() {
  static const std::vector<std::string> list = {"Repiquage", "Semis direct", "Plantation (tubercules, boutures)"};
  return list;
}

// These texts are what records hold in `statut`, and the code below compares them literally.
// Rewording one here would leave existing records unrecognised.
const std::vector<std::string>& cycle_statuses() {
  static const std::vector<std::string> list = {"En cours", "Terminée", "Perdue"};
  return list;
}

// The statuses are repeated by hand after "Tous", so a status added to cycle_statuses must be
// added here too.
const std::vector<std::string>& cycle_status_filters() {
  static const std::vector<std::string> list = {"Tous", "En cours", "Terminée", "Perdue"};
  return list;
}

namespace {

// Number following the first "CUL-" (any case) that is followed by digits.
unsigned long long cul_number(const std::string& code) {
  // The scan tries every position, so the prefix may sit anywhere in the code: "2024-cul-0012"
  // gives 12.
  for (size_t i = 0; i + 4 <= code.size(); ++i) {
    if ((code[i] != 'c' && code[i] != 'C') || (code[i + 1] != 'u' && code[i + 1] != 'U') ||
        (code[i + 2] != 'l' && code[i + 2] != 'L') || code[i + 3] != '-')
      continue;
    size_t j = i + 4;
    // A prefix without a digit right after it does not end the search: "CUL-x CUL-7" skips the
    // first match and gives 7.
    if (j >= code.size() || code[j] < '0' || code[j] > '9') continue;
    unsigned long long n = 0;
    for (; j < code.size() && code[j] >= '0' && code[j] <= '9'; ++j) {
      // The cap stays one below the largest value so that next_cycle_code can still add 1 without
      // wrapping round to 0.
      if (n > (~0ULL - 9) / 10) return ~0ULL - 1;  // saturate rather than wrap
      n = n * 10 + static_cast<unsigned>(code[j] - '0');
    }
    return n;
  }
  // Zero stands for "no number found". It never raises the maximum in next_cycle_code, so a
  // register without such codes starts at CUL-0001.
  return 0;
}

// Four digits is a minimum width, not a limit: 7 gives "CUL-0007" and 12345 gives "CUL-12345". The
// longest 64-bit number has 20 digits, which fits the buffer.
std::string padded(const char* prefix, unsigned long long n) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%04llu", n);
  return std::string(prefix) + "-" + digits;
}

// Replaces NaN and the infinities with 0, so that an unreadable number neither reaches a stored
// record nor shows up in a text.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

long long plants_for(std::string_view species, double surface) {
  return model::default_plant_count(species, finite_or_zero(surface));
}

}  // namespace

// The number comes from the codes present in `cycles`, with no separate counter. Callers must
// therefore pass the whole stored list, and deleting the cycle with the highest number makes that
// number available again.
std::string next_cycle_code(const Collection& cycles) {
  unsigned long long highest = 0;
  for (const Record& c : cycles) highest = std::max(highest, cul_number(text_of(c, "code")));
  return padded("CUL", highest + 1);
}

std::string next_cycle_code_by_trailing_digits(const Collection& cycles) { return store::next_code(cycles, "CUL"); }

Collection cycles_shown(const Collection& stored) {
  return kept_where(stored, [](const Record& c) { return has_text(c, "nom"); });
}

Record new_cycle_form(const Collection& plots, const Collection& farms, const Collection& cycles,
                      std::string_view today) {
  const std::string species = "Tomate";
  const model::CropProfile& profile = model::crop_profile_or_other(species);
  // Groups the cycles by plot once, so the loop below need not go through all of them again for
  // each plot.
  territory::CyclesByPlot index = territory::index_cycles_by_plot(cycles);

  // Stays null when no plot is both active and available. The form then opens without a plot, and
  // check_cycle_save refuses it until one is chosen.
  const Record* proposed = nullptr;
  for (const Record& p : plots) {
    if (text_of(p, "statut") != "Actif") continue;
    if (territory::plot_availability(p, index.of(text_of(p, "id")), today).disponible) {
      proposed = &p;
      break;
    }
  }
  std::string farm = proposed ? text_of(*proposed, "exploitationId") : std::string();
  // The plot's own farm comes first; the first farm of the list fills in when there is no plot or
  // the plot names no farm.
  if (farm.empty() && !farms.empty()) farm = text_of(farms.front(), "id");
  double surface = 100;
  if (proposed) {
    // Proposes the free surface up to 100 m²: 40 free gives 40, 250 free gives 100. When nothing
    // is free the default of 100 stays, because a surface of 0 would not pass the save check.
    double m = std::min(100.0, territory::free_surface(*proposed, index.of(text_of(*proposed, "id"))));
    if (m > 0) surface = m;
  }
  std::string date(today);
  // The keys are those of kFormFields. Plant count, target yield and harvest date all follow from
  // the species profile together with the surface and date chosen above.
  return Record{{"nom", ""},
                {"espece", species},
                {"variete", ""},
                {"mode", model::default_planting_mode(species)},
                {"exploitationId", farm},
                {"parcelleId", proposed ? text_of(*proposed, "id") : std::string()},
                {"dateMiseEnPlace", date},
                {"surface", surface},
                {"nombrePlants", plants_for(species, surface)},
                {"rendementObjectif", profile.rendement},
                {"dateRecoltePrevue", model::add_days(date, profile.cycle)},
                {"semenceId", ""},
                {"responsable", ""},
                {"observations", ""}};
}

Record edit_cycle_form(const Record& stored) { return territory::edit_form_of(stored); }

// Applies to new and edited cycles alike, and overwrites values typed by hand. Variety and seed
// lot are cleared because they belonged to the previous species; plants and harvest date are
// worked out again from the surface and planting date already in the form.
void on_species_changed(Record& form, std::string_view species) {
  const model::CropProfile& profile = model::crop_profile_or_other(species);
  form["espece"] = std::string(species);
  form["variete"] = "";
  form["semenceId"] = "";
  form["mode"] = model::default_planting_mode(species);
  form["nombrePlants"] = plants_for(species, form_number(form, "surface"));
  form["rendementObjectif"] = profile.rendement;
  form["dateRecoltePrevue"] = model::add_days(text_of(form, "dateMiseEnPlace"), profile.cycle);
}

// Moves the expected harvest along with the planting date for a new cycle. On an edit the stored
// harvest date stays, as it may have been set on purpose.
void on_planting_date_changed(Record& form, std::string_view date, bool is_new) {
  form["dateMiseEnPlace"] = std::string(date);
  if (is_new)
    form["dateRecoltePrevue"] = model::add_days(date, model::crop_profile_or_other(text_of(form, "espece")).cycle);
}

// As with the planting date, the dependent value is recalculated for a new cycle and left alone on
// an edit, where the plant count may be a real count.
void on_surface_changed(Record& form, double surface, bool is_new) {
  form["surface"] = surface;
  if (is_new) form["nombrePlants"] = plants_for(text_of(form, "espece"), surface);
}

void on_plot_chosen(Record& form, const Collection& plots, std::string_view plot_id) {
  form["parcelleId"] = std::string(plot_id);
  // An empty choice skips the lookup. If the plot is unknown or names no farm, the farm already in
  // the form is kept rather than blanked.
  const Record* plot = plot_id.empty() ? nullptr : find_by_id(plots, plot_id);
  if (plot && !text_of(*plot, "exploitationId").empty()) form["exploitationId"] = text_of(*plot, "exploitationId");
}

std::string expected_harvest_text(const Record& form) {
  // The target yield is per square metre, so 100 m² at 3 kg/m² gives "≈ 300 kg". A product that is
  // not finite is shown as 0.
  double kg = form_number(form, "surface") * form_number(form, "rendementObjectif");
  return "≈ " + whole_text(finite_or_zero(kg)) + " kg";
}

std::string plot_profile_note(const Record& plot, double free, std::string_view species) {
  return text_of(plot, "nom") + " : " + whole_text(free) + " m² libres. Profil indicatif " +
         model::french_lower(species) + " : " + model::profile_hint(species);
}

// The pointers refer to records inside `plots`, so the result must not outlive that collection or
// a change to it. The empty test on `chosen_id` stops a record with an empty id from counting as
// the chosen one.
std::vector<const Record*> cycle_plot_choices(const Collection& plots, std::string_view chosen_id) {
  std::vector<const Record*> out;
  for (const Record& p : plots)
    if (text_of(p, "statut") == "Actif" || (!chosen_id.empty() && text_of(p, "id") == chosen_id)) out.push_back(&p);
  return out;
}

// Returns pointers into `lots`, with the same lifetime rule as cycle_plot_choices. Keeping the
// chosen lot lets an edited cycle show its seed even when the species differs.
std::vector<const Record*> cycle_seed_choices(const Collection& lots, std::string_view species,
                                              std::string_view chosen_id) {
  std::vector<const Record*> out;
  for (const Record& l : lots)
    if (text_of(l, "espece") == species || (!chosen_id.empty() && text_of(l, "id") == chosen_id)) out.push_back(&l);
  return out;
}

// Returns the message of the first failing check, or nothing when the form may be saved. The order
// matters: the plot must be found before its free surface can be read, and the form's own fields
// are settled before other records are looked at.
std::optional<std::string> check_cycle_save(const Record& form, const Collection& cycles, const Collection& plots,
                                            const Collection& protection, std::string_view editing_id,
                                            std::string_view today) {
  std::string plot_id = text_of(form, "parcelleId");
  if (model::trim(text_of(form, "nom")).empty() || text_of(form, "exploitationId").empty() || plot_id.empty())
    return "Nom, exploitation et parcelle sont obligatoires.";

  double surface = form_number(form, "surface");
  double plants = form_number(form, "nombrePlants");
  double target = form_number(form, "rendementObjectif");
  // NaN fails no ordinary comparison such as `surface <= 0`, hence the explicit finite tests. Zero
  // plants and a zero target are accepted, a zero surface is not.
  if (!std::isfinite(surface) || surface <= 0 || !territory::is_whole_number(plants) || plants < 0 ||
      !std::isfinite(target) || target < 0)
    return "Surface positive, nombre de plants (entier) et rendement objectif valides obligatoires.";

  std::string start = text_of(form, "dateMiseEnPlace");
  // Dates written YYYY-MM-DD sort as text in calendar order, so plain string comparison works.
  // Planting today is accepted, tomorrow is refused.
  if (!model::is_date_text(start) || start > today) return "Date de mise en place invalide.";
  std::string harvest = text_of(form, "dateRecoltePrevue");
  // Equality is refused too: the harvest must fall after the planting day.
  if (harvest.empty() || harvest <= start) return "La récolte prévue doit suivre la mise en place.";

  const Record* plot = find_by_id(plots, plot_id);
  if (!plot) return "Parcelle introuvable.";
  territory::CycleRefs plot_cycles = territory::cycles_of_plot(cycles, plot_id);
  double free = territory::free_surface(*plot, plot_cycles, editing_id);
  // The small margin absorbs rounding in sums of decimal surfaces: with 50 m² free, 50.0005 passes
  // and 50.01 is refused.
  if (surface > free + 0.001)
    return "Surface supérieure à la surface libre de " + text_of(*plot, "nom") + " (" + whole_text(free) + " m²).";

  if (!editing_id.empty()) {
    if (!find_by_id(cycles, editing_id)) return "Culture introuvable : modification refusée.";
    // The losses come from the protection records. Going below them would leave the cycle with
    // fewer plants than it has already lost.
    if (plants < lost_plants(editing_id, protection)) return "Nombre de plants inférieur aux pertes déjà enregistrées.";
  } else {
    // Rest and service status are tested for a new cycle but not for an edit, so a cycle can still
    // be corrected after its plot has gone out of service. Rest is tested first and so gives the
    // message when both apply.
    territory::PlotAvailability a = territory::plot_availability(*plot, plot_cycles, today);
    if (a.libelle == "En repos") return "Parcelle en repos : " + a.detail + ". Choisissez une autre parcelle.";
    if (text_of(*plot, "statut") != "Actif") return "Parcelle hors service.";
  }
  return std::nullopt;
}

namespace {

// The fields a form may write. build_new_cycle stores nothing else from the form, so a field
// missing here would be lost on creation; build_edited_cycle uses the same list to tell which keys
// have already been converted.
const char* const kFormFields[] = {"nom",
                                   "espece",
                                   "variete",
                                   "mode",
                                   "exploitationId",
                                   "parcelleId",
                                   "dateMiseEnPlace",
                                   "surface",
                                   "nombrePlants",
                                   "rendementObjectif",
                                   "dateRecoltePrevue",
                                   "semenceId",
                                   "responsable",
                                   "observations"};

bool is_form_field(std::string_view k) {
  return std::any_of(std::begin(kFormFields), std::end(kFormFields), [&](const char* f) { return k == f; });
}

// Writes all the listed fields, including those the form lacks, so callers must pass a complete
// form. Three fields are stored as finite numbers, name and variety are trimmed, and the others
// are stored as text unchanged.
void write_form_fields(Record& r, const Record& form) {
  for (const char* f : kFormFields) {
    std::string_view field(f);
    if (field == "surface" || field == "nombrePlants" || field == "rendementObjectif") {
      r[f] = finite_or_zero(form_number(form, field));
    } else if (field == "nom" || field == "variete") {
      r[f] = model::trim(text_of(form, field));
    } else {
      r[f] = text_of(form, field);
    }
  }
}

}  // namespace

Record build_new_cycle(const Record& form, const Collection& cycles, std::string id, std::string now) {
  Record r = Record::object();
  r["id"] = std::move(id);
  // Must be given the full stored list, or the new code could repeat one that is already taken.
  r["code"] = next_cycle_code(cycles);
  write_form_fields(r, form);
  r["statut"] = "En cours";
  // The end date stays empty until end_cycle fills it in.
  r["dateFin"] = "";
  r["createdAt"] = now;
  r["updatedAt"] = now;
  return r;
}

Record build_edited_cycle(const Record& stored, const Record& form, std::string now) {
  // Starting from the stored record keeps the keys that the form does not know about.
  Record r = stored.is_object() ? stored : Record::object();
  write_form_fields(r, form);
  // Carries over extra keys of the form as they are. The listed fields are skipped because their
  // converted values are already in place, and the identity, status and date keys are skipped so
  // that an edit cannot renumber, end or reopen a cycle.
  if (form.is_object())
    for (auto it = form.begin(); it != form.end(); ++it) {
      const std::string_view k = it.key();
      if (is_form_field(k) || k == "id" || k == "code" || k == "createdAt" || k == "updatedAt" || k == "statut" ||
          k == "dateFin")
        continue;
      r[k] = it.value();
    }
  r["updatedAt"] = std::move(now);
  return r;
}

std::string new_cycle_message(const Record& cycle, std::string_view plot_name, const Record* rotation_previous) {
  std::string msg = "Culture " + text_of(cycle, "code") + " mise en place sur " + std::string(plot_name) +
                    " · récolte prévue le " + model::format_date(text_of(cycle, "dateRecoltePrevue"));
  // The rotation notice is added before the final full stop, so the suffix must not end the
  // sentence itself.
  if (rotation_previous) msg += rotation_suffix(*rotation_previous);
  return msg + ".";
}

// Both limits are inclusive: a cycle may end today, or on the very day it was planted.
std::optional<std::string> check_cycle_end(const Record& cycle, std::string_view date, std::string_view today) {
  if (!model::is_date_text(date) || date > today || date < text_of(cycle, "dateMiseEnPlace"))
    return "Date de fin invalide.";
  return std::nullopt;
}

// Works on a copy and expects check_cycle_end to have passed. `issue` is stored as given, with no
// check against the known statuses.
Record end_cycle(const Record& cycle, std::string_view issue, std::string_view date, std::string_view motif,
                 std::string now) {
  Record r = cycle;
  r["statut"] = std::string(issue);
  r["dateFin"] = std::string(date);
  r["updatedAt"] = std::move(now);
  std::string reason = model::trim(motif);
  // A blank reason leaves the observations as they were. Otherwise it is appended: "Arrosage
  // réduit" with the reason "gel" becomes "Arrosage réduit · Fin : gel", and empty observations
  // become "Fin : gel".
  if (!reason.empty()) {
    std::string obs = text_of(cycle, "observations");
    r["observations"] = obs + (obs.empty() ? "" : " · ") + "Fin : " + reason;
  }
  return r;
}

std::string end_cycle_message(const Record& cycle, std::string_view issue) {
  return text_of(cycle, "code") + " " + (issue == "Perdue" ? "déclarée perdue" : "terminée") +
         ". La parcelle passe en repos.";
}

CycleLinks cycle_links(store::Collections& data, std::string_view cycle_id) {
  CycleLinks l;
  // Without this return, an empty id would match the records that are linked to no cycle.
  if (cycle_id.empty()) return l;
  // Goes through one register and counts the records that point to the cycle, whatever their
  // status: a planned intervention blocks deletion as much as one carried out.
  auto count = [&](const char* key) {
    std::size_t n = 0;
    for (const Record& r : *data.get(key))
      if (r.is_object() && text_of(r, "cultureId") == cycle_id) ++n;
    return n;
  };
  l.interventions = count(keys::protection);
  l.observations = count(keys::observations);
  l.apports = count(keys::fertilisations);
  l.recoltes = count(keys::production);
  l.ventes = count(keys::ventes);
  return l;
}

std::optional<std::string> cycle_deletion_refusal(const CycleLinks& l) {
  // A single linked record is enough to refuse, since deleting the cycle would leave that record
  // pointing to nothing.
  if (l.interventions == 0 && l.observations == 0 && l.apports == 0 && l.recoltes == 0 && l.ventes == 0)
    return std::nullopt;
  return "Suppression refusée : " + std::to_string(l.interventions) + " intervention(s), " +
         std::to_string(l.observations) + " observation(s), " + std::to_string(l.apports) + " apport(s), " +
         std::to_string(l.recoltes) + " récolte(s) et " + std::to_string(l.ventes) +
         " vente(s) liés. Terminez la culture à la place.";
}

std::string cycle_search_text(const Record& cycle, const Record* plot, const Record* farm) {
  return model::french_lower(model::join_fields(
      {text_of(cycle, "code"), text_of(cycle, "nom"), text_of(cycle, "espece"), text_of(cycle, "variete"),
       text_of(cycle, "mode"), text_of(cycle, "responsable"), plot ? text_of(*plot, "nom") : std::string("—"),
       farm ? text_of(*farm, "nom") : std::string()}));
}

// Returns positions in `cycles` as passed in, not in the filtered list, so they hold until that
// collection changes.
std::vector<std::size_t> filter_cycles(const Collection& cycles, const Collection& plots, const Collection& farms,
                                       std::string_view query, std::string_view status) {
  std::string q = territory::normalize_query(query);
  std::unordered_map<std::string, const Record*> plot_by_id, farm_by_id;
  // Plot and farm names serve the text search, so the indexes stay empty when there is no query.
  // `emplace` keeps the first record when an id occurs twice.
  if (!q.empty()) {
    for (const Record& p : plots) plot_by_id.emplace(text_of(p, "id"), &p);
    for (const Record& f : farms) farm_by_id.emplace(text_of(f, "id"), &f);
  }
  auto lookup = [](const auto& map, const std::string& id) -> const Record* {
    auto it = map.find(id);
    return it == map.end() ? nullptr : it->second;
  };
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < cycles.size(); ++i) {
    const Record& c = cycles[i];
    if (!has_text(c, "nom") || !territory::status_matches(c, status)) continue;
    // The cheap name and status tests come first, so the search text is built for the remaining
    // rows alone.
    if (!q.empty()) {
      std::string text = cycle_search_text(c, lookup(plot_by_id, text_of(c, "parcelleId")),
                                           lookup(farm_by_id, text_of(c, "exploitationId")));
      if (text.find(q) == std::string::npos) continue;
    }
    rows.push_back(i);
  }
  return rows;
}

CycleTiles cycle_tiles(const Collection& cycles, const CycleFactsIndex& facts, std::string_view today) {
  CycleTiles t;
  for (const Record& c : cycles) {
    CycleState s = cycle_state(c, facts.of(text_of(c, "id")), today);
    // Added before the status test on purpose: harvested weight covers all cycles, while the
    // totals below cover the running ones.
    t.kg_recoltes += s.kgRecoltes;
    if (text_of(c, "statut") != "En cours") continue;
    ++t.en_cours;
    t.surface_en_cours += number_of(c, "surface");
    t.kg_attendus += s.kgAttendus;
    // A cycle with no known number of days takes 99 and is left out. 7 days counts, 8 does not,
    // and an overdue harvest counts because its number is negative.
    if (s.joursAvantRecolte.value_or(99) <= 7) ++t.a_recolter;
  }
  return t;
}

namespace {

// What a save writes: the stored cycles, without the entries the screen does
// not show (no text name), which go at the next save.
Collection cycles_to_write(store::Collections& data) { return cycles_shown(*data.get(keys::cultures)); }

}  // namespace

ActionResult save_cycle(store::Collections& data, const Record& form, std::string_view editing_id,
                        std::string_view today) {
  const auto stored = data.get(keys::cultures);
  const auto plots = data.get(keys::parcelles);
  if (auto error = check_cycle_save(form, *stored, *plots, *data.get(keys::protection), editing_id, today))
    return refused(*error);
  // The checks above ran on the full stored list; the copy to be written leaves out the nameless
  // entries.
  Collection next = cycles_to_write(data);
  std::string message;
  if (editing_id.empty()) {
    // Uses the full list so that codes held by nameless entries, which this save drops, are not
    // given out again at once.
    Record cycle = build_new_cycle(form, *stored, store::new_record_id(), store::now_timestamp());
    const Record* plot = find_by_id(*plots, text_of(cycle, "parcelleId"));
    // Looks at the list before the new cycle joins it, so the cycle cannot be found as its own
    // predecessor. The result adds a notice to the message and does not block the save.
    const Record* previous = rotation_check(text_of(cycle, "parcelleId"), text_of(cycle, "espece"), *stored);
    message = new_cycle_message(cycle, plot ? text_of(*plot, "nom") : std::string(), previous);
    // New cycles go to the front, so the stored order is newest first.
    next.insert(next.begin(), std::move(cycle));
  } else {
    // The id was found by check_cycle_save, yet it can be absent here: a nameless entry is in the
    // stored list but not in the copy. Nothing is written in that case.
    const bool found =
        replace_where(
            next, [&](const Record& c) { return text_of(c, "id") == editing_id; },
            [&](const Record& c) { return build_edited_cycle(c, form, store::now_timestamp()); }) > 0;
    if (!found) return refused("Culture introuvable : modification refusée.");
    message = kCycleEdited;
  }
  if (!data.commit({store::change(keys::cultures, std::move(next))})) return refused(kCycleSaveFailed);
  return done(std::move(message));
}

ActionResult finish_cycle(store::Collections& data, std::string_view id, std::string_view issue,
                          std::string_view date, std::string_view motif, std::string_view today) {
  Collection next = cycles_to_write(data);
  std::optional<std::size_t> at;
  for (std::size_t i = 0; i < next.size(); ++i)
    if (text_of(std::as_const(next)[i], "id") == id) at = i;
  // One refusal covers an unknown id and a cycle that has already ended, so an end date cannot be
  // overwritten by finishing twice.
  if (!at || text_of(std::as_const(next)[*at], "statut") != "En cours")
    return refused("Cette culture n’est plus en cours.");
  if (auto error = check_cycle_end(std::as_const(next)[*at], date, today)) return refused(*error);
  next.replace(*at, end_cycle(std::as_const(next)[*at], issue, date, motif, store::now_timestamp()));
  // Must be built before the commit below, which moves `next` away.
  std::string message = end_cycle_message(std::as_const(next)[*at], issue);
  if (!data.commit({store::change(keys::cultures, std::move(next))})) return refused(kCycleSaveFailed);
  return done(std::move(message));
}

ActionResult delete_cycle(store::Collections& data, std::string_view id) {
  // The links are counted at the moment of deletion, so records added since the screen was drawn
  // still block it.
  if (auto refusal = cycle_deletion_refusal(cycle_links(data, id))) return refused(*refusal);
  Collection next = cycles_to_write(data);
  // When nothing was erased the function returns before the commit, so the nameless entries are
  // not dropped either.
  if (erase_if(next, [&](const Record& r) { return text_of(r, "id") == id; }) == 0)
    return refused("Culture introuvable.");
  if (!data.commit({store::change(keys::cultures, std::move(next))})) return refused(kCycleSaveFailed);
  return done(kCycleDeleted);
}

std::vector<Card> cycle_cards(const CycleTiles& t) {
  auto whole = [](double v) { return model::format_number(v, 0); };
  return {Card{"Cultures en cours", std::to_string(t.en_cours), whole(t.surface_en_cours) + " m² cultivés", {}},
          Card{"Récolte attendue", whole(t.kg_attendus) + " kg", "cultures en cours", {}},
          Card{"Déjà récolté", whole(t.kg_recoltes) + " kg", "toutes cultures", {}},
          Card{"À récolter", std::to_string(t.a_recolter), "récolte prévue sous 7 jours", {}}};
}

// `no_cycle` chooses the title and whether a creation button is offered; `no_plot` changes the
// help text alone.
EmptyState cycle_empty_state(bool no_cycle, bool no_plot) {
  std::string help = no_plot ? "Créez d’abord une parcelle dans le module Parcelles & planches."
                             : "Mettez en place votre première culture sur une parcelle.";
  if (no_cycle) return {"Aucune culture enregistrée", help, true, {}, "+ Nouvelle culture"};
  return {"Aucune culture pour ces filtres", help, false, {}, {}};
}

}  // namespace jardinor::production
