/*
 * Runs the nursery register, from the sowing form through emergence to the transplant that opens a
 * crop cycle. A sowing starts "En pépinière" and leaves that status as "Repiquée" or "Échec". The
 * functions taking the data store follow one path: copy the stored sowings, find or build the
 * record, apply the matching check, then commit the whole list. The others work on the records
 * they are given and prepare forms, messages, tiles and sorted rows for the screens. Dates are
 * compared as text, which relies on the year-month-day form.
 */
#include "core/production/nursery.h"

#include <algorithm>
#include <cmath>

#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/production/cycles.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"
#include "core/territory/form_values.h"
#include "core/territory/plots.h"

namespace jardinor::production {

using territory::form_number;
using territory::whole_text;

const std::vector<std::string>& nursery_containers() {
  static const std::vector<std::string> list = {"Plaques alvéolées", "Planche de pépinière", "Sachets / pots"};
  return list;
}

// filter_sowings compares the first two labels literally. A label changed here alone would match
// none of its tests, and the filter would then show every sowing.
const std::vector<std::string>& sowing_filters() {
  static const std::vector<std::string> list = {"En pépinière", "Terminées", "Toutes"};
  return list;
}

std::string next_sowing_code(const Collection& sowings) { return store::next_code(sowings, "PEP"); }

int nursery_days(std::string_view species) { return model::planned_transplant_days(species); }

namespace {
constexpr const char* kInNursery = "En pépinière";
bool in_nursery(const Record& s) { return text_of(s, "statut") == kInNursery; }
// Halves go up, towards positive infinity: 2.5 gives 3 and -2.5 gives -2.
long long round_half_up(double v) { return static_cast<long long>(std::floor(v + 0.5)); }

bool is_record(const Record& r) { return r.is_object() && has_text(r, "id"); }

// What an action edits: the stored records of a key (elements without an
// identifier are not records and are not written back).
Collection stored_records(store::Collections& data, std::string_view key) {
  // Positions found in this list are valid in it alone, since skipped elements shift them from the
  // stored collection. Writing the list back also drops those elements from storage.
  return kept_where(*data.get(key), [](const Record& r) { return is_record(r); });
}
}  // namespace

// The planned transplant date is derived from the same species the form opens with, so the two
// agree before anything is typed. Without a farm the identifier is left empty.
Record new_sowing_form(const Collection& farms, std::string_view today) {
  const std::string species = "Tomate";
  return Record{{"espece", species},
                {"variete", ""},
                {"semenceId", ""},
                {"exploitationId", farms.empty() ? std::string() : text_of(farms.front(), "id")},
                {"contenant", "Plaques alvéolées"},
                {"dateSemis", std::string(today)},
                {"grainesSemees", 500},
                {"dateRepiquagePrevue", model::add_days(today, nursery_days(species))},
                {"observations", ""}};
}

// Variety and seed lot belong to the previous species, so both are cleared. The planned transplant
// date is recomputed from the sowing date already in the form, which replaces a date typed by
// hand.
void on_sowing_species_changed(Record& form, std::string_view species) {
  form["espece"] = std::string(species);
  form["variete"] = "";
  form["semenceId"] = "";
  form["dateRepiquagePrevue"] = model::add_days(text_of(form, "dateSemis"), nursery_days(species));
}

// Moves the planned transplant with the sowing by the species' nursery duration, again over a
// typed date. Variety and seed lot don't depend on the date and stay.
void on_sowing_date_changed(Record& form, std::string_view date) {
  form["dateSemis"] = std::string(date);
  form["dateRepiquagePrevue"] = model::add_days(date, nursery_days(text_of(form, "espece")));
}

// The pointers lead into `lots`, which the caller must keep unchanged while it uses them.
std::vector<const Record*> sowing_seed_choices(const Collection& lots, std::string_view species) {
  std::vector<const Record*> out;
  for (const Record& l : lots)
    if (text_of(l, "espece") == species && text_of(l, "statut") == "Disponible") out.push_back(&l);
  return out;
}

// Returns the first refusal, or nothing when the form can be saved. The sowing date is checked
// first because the planned date is then compared with it.
std::optional<std::string> check_sowing_save(const Record& form, std::string_view today) {
  std::string sown = text_of(form, "dateSemis");
  if (!model::is_date_text(sown) || sown > today) return "La date de semis ne peut pas être dans le futur.";
  double seeds = form_number(form, "grainesSemees");
  // The whole-number test is needed beside the range test: a NaN is not less than 1 and would pass
  // the latter alone.
  if (!territory::is_whole_number(seeds) || seeds < 1) return "Nombre de graines (ou de poquets) semées invalide.";
  std::string planned = text_of(form, "dateRepiquagePrevue");
  // Equality is refused too: a sowing of 2025-03-01 can be planned for transplanting on 2025-03-02
  // at the earliest.
  if (planned.empty() || planned <= sown) return "Le repiquage prévu doit suivre le semis.";
  return std::nullopt;
}

// Expects a form that passed check_sowing_save. `sowings` must not yet contain the new record,
// since the next code is worked out from it.
Record build_new_sowing(const Record& form, const Collection& sowings, const Collection& lots, std::string id,
                        std::string now) {
  std::string lot_id = text_of(form, "semenceId");
  std::string variete = model::trim(text_of(form, "variete"));
  // A typed variety wins over the lot's. The lot is looked up only when the field is blank after
  // trimming, and an unknown lot leaves it blank.
  if (variete.empty() && !lot_id.empty())
    if (const Record* lot = find_by_id(lots, lot_id)) variete = text_of(*lot, "variete");
  double seeds = form_number(form, "grainesSemees");
  return Record{{"id", std::move(id)},
                {"code", next_sowing_code(sowings)},
                {"createdAt", std::move(now)},
                {"espece", text_of(form, "espece")},
                {"variete", variete},
                {"semenceId", lot_id},
                {"exploitationId", text_of(form, "exploitationId")},
                {"contenant", text_of(form, "contenant")},
                {"dateSemis", text_of(form, "dateSemis")},
                {"grainesSemees", std::isfinite(seeds) ? seeds : 0.0},
                {"dateRepiquagePrevue", text_of(form, "dateRepiquagePrevue")},
                {"observations", model::trim(text_of(form, "observations"))},
                {"dateLevee", ""},
                {"plantsLeves", 0},
                {"plantsRepiques", 0},
                {"statut", kInNursery},
                {"cultureId", ""}};
}

std::string new_sowing_message(const Record& sowing) {
  return "Semis " + text_of(sowing, "code") + " enregistré · repiquage prévu le " +
         model::format_date(text_of(sowing, "dateRepiquagePrevue")) + ".";
}

// The value to start the emergence entry with. Once an emergence date exists the recorded count
// comes back for correction; before that 85 % of the seeds is assumed, so 500 seeds propose 425
// plants.
long long proposed_emergence(const Record& sowing) {
  if (!text_of(sowing, "dateLevee").empty()) return round_half_up(number_of(sowing, "plantsLeves"));
  return round_half_up(number_of(sowing, "grainesSemees") * 0.85);
}

// The divisor is at least 1, so a sowing with zero seeds doesn't divide by zero. 425 plants from
// 500 seeds give 85.
double emergence_rate(double plants, double seeds) { return plants / std::max(1.0, seeds) * 100; }

std::string emergence_rate_text(double plants, double seeds) {
  return whole_text(emergence_rate(plants, seeds)) + " % des " + whole_text(seeds) + " graines";
}

// Both bounds of the date are inclusive: the sowing day and today are accepted. Zero plants is a
// valid result, and the count can't exceed the seeds sown.
std::optional<std::string> check_emergence(const Record& sowing, std::string_view date, double plants,
                                           std::string_view today) {
  if (!model::is_date_text(date) || date > today || date < text_of(sowing, "dateSemis"))
    return "Date de levée invalide.";
  if (!territory::is_whole_number(plants) || plants < 0 || plants > number_of(sowing, "grainesSemees"))
    return "Nombre de plants levés invalide (au plus le nombre de graines).";
  return std::nullopt;
}

// Works on a copy and leaves `statut` alone, so a sowing in nursery remains there and can still be
// transplanted or declared failed.
Record apply_emergence(const Record& sowing, std::string_view date, double plants) {
  Record r = sowing;
  r["dateLevee"] = std::string(date);
  r["plantsLeves"] = plants;
  return r;
}

std::string emergence_message(const Record& sowing) {
  double plants = number_of(sowing, "plantsLeves");
  return text_of(sowing, "code") + " : " + whole_text(plants) + " plants levés (" +
         whole_text(emergence_rate(plants, number_of(sowing, "grainesSemees"))) + " %).";
}

// The ceiling for a transplant, used by both the proposal and its check. Until an emergence count
// is recorded the seeds sown stand in: 500 seeds with `plantsLeves` at 0 give 500, and 425 once
// 425 are recorded.
long long available_seedlings(const Record& sowing) {
  double emerged = number_of(sowing, "plantsLeves");
  return static_cast<long long>(emerged != 0 ? emerged : number_of(sowing, "grainesSemees"));
}

// Fills the transplant form with values the user can still change; check_transplant judges what is
// finally entered.
TransplantProposal propose_transplant(const Record& sowing, const Collection& plots, const Collection& cycles,
                                      std::string_view today) {
  TransplantProposal p;
  std::string species = text_of(sowing, "espece");
  const model::CropProfile& profile = model::crop_profile_or_other(species);
  p.plants = available_seedlings(sowing);
  p.date = std::string(today);
  p.rendementObjectif = profile.rendement;
  std::string variete = text_of(sowing, "variete");
  p.nom = species + (variete.empty() ? "" : " " + variete) + " (" + text_of(sowing, "code") + ")";

  // Cycles are grouped by plot once, so the loop doesn't scan the whole cycle list again for each
  // plot.
  territory::CyclesByPlot index = territory::index_cycles_by_plot(cycles);
  const Record* proposed = nullptr;
  for (const Record& plot : plots) {
    // Inactive plots and nursery plots are passed over. The first remaining plot with availability
    // wins, so the order of `plots` decides.
    if (text_of(plot, "statut") != "Actif" || text_of(plot, "type") == "Pépinière") continue;
    if (territory::plot_availability(plot, index.of(text_of(plot, "id")), today).disponible) {
      proposed = &plot;
      break;
    }
  }
  double density = profile.densite == 0 ? 1 : profile.densite;
  // Plants divided by density, rounded, with a floor of 1 m². With 425 plants and a density of 4,
  // 106.25 becomes 106. A density of 0 was replaced by 1 just above to keep the division valid.
  double needed = std::max(1.0, static_cast<double>(round_half_up(static_cast<double>(p.plants) / density)));
  p.surface = needed;
  if (proposed) {
    p.parcelleId = text_of(*proposed, "id");
    // The proposal is capped at what the plot has free: 106 m² needed with 80 free proposes 80.
    // Without a proposed plot the full need is kept.
    p.surface = std::min(needed, territory::free_surface(*proposed, index.of(p.parcelleId)));
  }
  return p;
}

Record transplant_form(const TransplantProposal& p) {
  return Record{{"nom", p.nom},       {"date", p.date},       {"parcelleId", p.parcelleId},
                {"plants", p.plants}, {"surface", p.surface}, {"rendementObjectif", p.rendementObjectif}};
}

std::string transplant_note(std::string_view species, std::string_view date) {
  return "La culture est créée dans Cultures (mode « Repiquage »), liée à ce semis et à son lot de semences. "
         "Récolte prévue : " +
         model::format_date(model::add_days(date, model::crop_profile_or_other(species).cycle)) + ".";
}

// Checks run from plot to date, plants and surface, and the first failure is returned. The plot
// comes first because the later rest and surface checks read its record.
std::optional<std::string> check_transplant(const Record& sowing, const Record& form, const Collection& plots,
                                            const Collection& cycles, std::string_view today) {
  std::string plot_id = text_of(form, "parcelleId");
  const Record* plot = plot_id.empty() ? nullptr : find_by_id(plots, plot_id);
  if (!plot || text_of(*plot, "statut") != "Actif") return "Choisissez une parcelle active.";

  std::string date = text_of(form, "date");
  if (!model::is_date_text(date) || date > today || date < text_of(sowing, "dateSemis"))
    return "Date de repiquage invalide.";

  long long available = available_seedlings(sowing);
  double plants = form_number(form, "plants");
  if (!territory::is_whole_number(plants) || plants < 1 || plants > static_cast<double>(available))
    return "Nombre de plants repiqués invalide (au plus " + std::to_string(available) + ").";

  territory::CycleRefs plot_cycles = territory::cycles_of_plot(cycles, plot_id);
  territory::PlotAvailability a = territory::plot_availability(*plot, plot_cycles, today);
  // Rest is the only availability state refused by name. A plot that already carries a cycle can
  // still be accepted, as long as the surface test below finds enough room.
  if (a.libelle == "En repos") return "Parcelle en repos : " + a.detail + ".";

  double surface = form_number(form, "surface");
  double free = territory::free_surface(*plot, plot_cycles);
  // The 0.001 margin absorbs rounding in the computed free surface: with 80 free, 80.0005 passes
  // and 80.01 is refused. NaN and infinity are stopped by the finite test.
  if (!std::isfinite(surface) || surface <= 0 || surface > free + 0.001)
    return "Surface invalide : " + whole_text(free) + " m² libres sur " + text_of(*plot, "nom") + ".";
  return std::nullopt;
}

// Surface and plant count are copied from the form as they are, so check_transplant must have
// accepted it. Only the yield target has a fallback here, becoming 0 when it isn't finite.
Record build_transplanted_cycle(const Record& sowing, const Record& form, const Record& plot, const Collection& cycles,
                                std::string id, std::string now) {
  std::string species = text_of(sowing, "espece");
  std::string nom = model::trim(text_of(form, "nom"));
  if (nom.empty()) nom = species + " (" + text_of(sowing, "code") + ")";
  std::string farm = text_of(plot, "exploitationId");
  // The plot's farm has priority because the crop now stands there; the sowing's farm is used only
  // when the plot names none.
  if (farm.empty()) farm = text_of(sowing, "exploitationId");
  std::string date = text_of(form, "date");
  double target = form_number(form, "rendementObjectif");
  return Record{{"id", std::move(id)},
                {"code", next_cycle_code_by_trailing_digits(cycles)},
                {"nom", nom},
                {"espece", species},
                {"variete", text_of(sowing, "variete")},
                {"mode", "Repiquage"},
                {"exploitationId", farm},
                {"parcelleId", text_of(plot, "id")},
                {"dateMiseEnPlace", date},
                {"surface", form_number(form, "surface")},
                {"nombrePlants", form_number(form, "plants")},
                {"rendementObjectif", std::isfinite(target) ? target : 0.0},
                {"dateRecoltePrevue", model::add_days(date, model::crop_profile_or_other(species).cycle)},
                {"statut", "En cours"},
                {"dateFin", ""},
                {"pepiniereId", text_of(sowing, "id")},
                {"semenceId", text_of(sowing, "semenceId")},
                {"responsable", ""},
                {"observations", "Repiquée depuis la pépinière " + text_of(sowing, "code")},
                {"createdAt", now},
                {"updatedAt", now}};
}

// Creates the cycle and closes the sowing together. Status and form are checked against the lists
// read here, not against what the screen showed earlier.
ActionResult transplant(store::Collections& data, std::string_view sowing_id, const Record& form,
                        std::string_view today, std::string id, std::string now) {
  Collection sowings = stored_records(data, keys::pepiniere);
  auto found = position_where(sowings, [&](const Record& s) { return text_of(s, "id") == sowing_id; });
  if (!found) return refused("Semis introuvable.");
  auto it = sowings.begin() + static_cast<std::ptrdiff_t>(*found);
  // A sowing transplanted or failed meanwhile must not create a second cycle.
  if (!in_nursery(*it)) return refused("Ce semis n’est plus en pépinière.");
  const Collection cycles = stored_records(data, keys::cultures);
  const auto plots = data.get(keys::parcelles);
  if (auto refusal = check_transplant(*it, form, *plots, cycles, today)) return refused(*refusal);
  // Dereferenced without a null test because check_transplant has just refused an unknown plot,
  // using the same list and identifier.
  const Record& plot = *find_by_id(*plots, text_of(form, "parcelleId"));
  Record cycle = build_transplanted_cycle(*it, form, plot, cycles, std::move(id), std::move(now));

  Collection new_cycles;
  new_cycles.reserve(cycles.size() + 1);
  // The new cycle goes to the head of the list, as save_sowing does for sowings.
  new_cycles.push_back(cycle);
  new_cycles.append(cycles);
  Record& sowing = sowings[*found];
  // These three fields close the sowing. `cultureId` points to the cycle, whose `pepiniereId`
  // points back, and the new status makes a second transplant and a deletion refused.
  sowing["statut"] = "Repiquée";
  sowing["plantsRepiques"] = cycle["nombrePlants"];
  sowing["cultureId"] = cycle["id"];
  // Composed before the commit because `sowing` refers into `sowings`, which the commit call moves
  // away.
  std::string message = text_of(sowing, "code") + " : culture " + text_of(cycle, "code") + " créée sur " +
                        text_of(plot, "nom") + " avec " + whole_text(number_of(cycle, "nombrePlants")) + " plants.";
  // Both lists in one transaction: the cycle never exists without its sowing marked.
  if (!data.commit({store::change(keys::cultures, std::move(new_cycles)),
                    store::change(keys::pepiniere, std::move(sowings))}))
    return refused("Enregistrement impossible : aucune culture créée.");
  return done(std::move(message));
}

// The record is built while `sowings` still lacks it, for its code, and the message is taken
// before the record is moved into the list.
ActionResult save_sowing(store::Collections& data, const Record& form, std::string_view today) {
  if (auto error = check_sowing_save(form, today)) return refused(*error);
  Collection sowings = stored_records(data, keys::pepiniere);
  Record sowing = build_new_sowing(form, sowings, *data.get(keys::semences), store::new_record_id(),
                                   store::now_timestamp());
  std::string message = new_sowing_message(sowing);
  sowings.insert(sowings.begin(), std::move(sowing));
  if (!data.commit({store::change(keys::pepiniere, std::move(sowings))})) return refused(kNurserySaveFailed);
  return done(std::move(message));
}

ActionResult record_emergence(store::Collections& data, std::string_view sowing_id, std::string_view date,
                              double plants, std::string_view today) {
  Collection sowings = stored_records(data, keys::pepiniere);
  std::optional<std::size_t> at;
  for (std::size_t i = 0; i < sowings.size(); ++i)
    if (text_of(std::as_const(sowings)[i], "id") == sowing_id) at = i;
  if (!at) return refused("Semis introuvable.");
  const Record& s = std::as_const(sowings)[*at];
  if (auto error = check_emergence(s, date, plants, today)) return refused(*error);
  // apply_emergence finishes its copy before the replacement happens, so reading through `s` is
  // valid here. The message below reads the list again to carry the new count.
  sowings.replace(*at, apply_emergence(s, date, plants));
  std::string message = emergence_message(std::as_const(sowings)[*at]);
  if (!data.commit({store::change(keys::pepiniere, std::move(sowings))})) return refused(kNurserySaveFailed);
  return done(std::move(message));
}

// `message` doubles as the sign that a record matched, since a failure message is never empty. An
// unknown identifier and a sowing that already left the nursery therefore get the same refusal.
ActionResult declare_sowing_failure(store::Collections& data, std::string_view sowing_id) {
  Collection sowings = stored_records(data, keys::pepiniere);
  std::string message;
  replace_where(
      sowings, [&](const Record& r) { return text_of(r, "id") == sowing_id && in_nursery(r); },
      [&](const Record& r) {
        Record failed = declare_failure(r);
        message = failure_message(failed);
        return failed;
      });
  if (message.empty()) return refused("Ce semis n’est plus en pépinière.");
  if (!data.commit({store::change(keys::pepiniere, std::move(sowings))})) return refused(kNurserySaveFailed);
  return done(std::move(message));
}

ActionResult delete_sowing(store::Collections& data, std::string_view sowing_id) {
  Collection sowings = stored_records(data, keys::pepiniere);
  const Record* s = find_by_id(sowings, sowing_id);
  if (!s) return refused("Semis introuvable.");
  // Must precede the erase, which removes the record `s` points to. A transplanted sowing is kept
  // because its cycle refers to it by identifier.
  if (auto refusal = sowing_deletion_refusal(*s)) return refused(*refusal);
  erase_if(sowings, [&](const Record& r) { return text_of(r, "id") == sowing_id; });
  if (!data.commit({store::change(keys::pepiniere, std::move(sowings))})) return refused(kNurserySaveFailed);
  return done(kSowingDeleted);
}

std::vector<Card> nursery_cards(const NurseryTiles& t, std::string_view today) {
  return {Card{"En pépinière", std::to_string(t.en_pepiniere),
               std::to_string(t.repiquages_7j) + " repiquage(s) sous 7 jours", {}},
          Card{"Graines en pépinière", whole_text(t.graines), "semées, non repiquées", {}},
          Card{"Plants repiqués " + std::string(today.substr(0, 4)), whole_text(t.plants_repiques_annee),
               "passés en culture", {}},
          Card{"Taux de levée", t.taux_levee ? whole_text(*t.taux_levee) + " %" : "—", "plants levés ÷ graines semées",
               {}}};
}

// The "Nouveau semis" label is given only when the register has no sowing at all; when a filter
// hides them, the text appears without it.
EmptyState nursery_empty_state(bool no_sowing) {
  const char* help = "Enregistrez un semis pour suivre la levée et préparer le repiquage.";
  if (no_sowing) return {"Aucun semis en pépinière", help, true, {}, "Nouveau semis"};
  return {"Aucun semis dans ce filtre", help, false, {}, {}};
}

std::string failure_question(const Record& sowing) {
  return "Déclarer le semis " + text_of(sowing, "code") + " en échec ?";
}

Record declare_failure(const Record& sowing) {
  Record r = sowing;
  r["statut"] = "Échec";
  return r;
}

std::string failure_message(const Record& sowing) { return text_of(sowing, "code") + " déclaré en échec."; }

std::optional<std::string> sowing_deletion_refusal(const Record& sowing) {
  if (text_of(sowing, "statut") == "Repiquée") return "Semis lié à une culture : suppression refusée.";
  return std::nullopt;
}

std::string sowing_deletion_text(const Record& sowing) {
  return "Le semis de " + text_of(sowing, "espece") + " du " + model::format_date(text_of(sowing, "dateSemis")) +
         " sera supprimé de cet ordinateur.";
}

// Returns positions in `sowings`, not copies, so they go stale as soon as that collection changes.
// "Toutes" needs no test: a filter matching neither label lets each record through.
std::vector<std::size_t> filter_sowings(const Collection& sowings, std::string_view filter) {
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < sowings.size(); ++i) {
    if (!is_record(sowings[i])) continue;
    bool nursery = in_nursery(sowings[i]);
    if (filter == "En pépinière" && !nursery) continue;
    if (filter == "Terminées" && nursery) continue;
    rows.push_back(i);
  }
  // Sowings in nursery come first, then the latest sowing date within each group. The stable sort
  // keeps stored order for equal dates.
  std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
    bool na = in_nursery(sowings[a]), nb = in_nursery(sowings[b]);
    if (na != nb) return na;
    return text_of(sowings[a], "dateSemis") > text_of(sowings[b], "dateSemis");
  });
  return rows;
}

NurseryTiles nursery_tiles(const Collection& sowings, std::string_view today) {
  NurseryTiles t;
  std::string horizon = model::add_days(today, 7);
  std::string year(today.substr(0, 4));
  double emerged = 0, sown = 0;
  for (const Record& s : sowings) {
    if (!is_record(s)) continue;
    double seeds = number_of(s, "grainesSemees");
    double plants = number_of(s, "plantsLeves");
    if (in_nursery(s)) {
      ++t.en_pepiniere;
      t.graines += seeds;
      std::string planned = text_of(s, "dateRepiquagePrevue");
      // The window has no lower limit, so overdue transplants count too. On 2025-03-01 it reaches
      // 2025-03-08 inclusive. The empty test matters because an empty text sorts before any date.
      if (!planned.empty() && planned <= horizon) ++t.repiquages_7j;
    }
    if (text_of(s, "statut") == "Repiquée" && text_of(s, "dateSemis").substr(0, 4) == year)
      t.plants_repiques_annee += number_of(s, "plantsRepiques");
    // Sowings without emerged plants stay out of both sums, so those still waiting don't lower the
    // rate.
    if (seeds > 0 && plants > 0) {
      emerged += plants;
      sown += seeds;
    }
  }
  // The rate is weighted by seeds: 425 of 500 and 50 of 100 give 475 of 600, about 79 %, not the
  // 67.5 % average of the two rates. With nothing emerged it stays unset and its card shows a
  // dash.
  if (sown > 0) t.taux_levee = emerged / sown * 100;
  return t;
}

// Uses the same window as the tile count, overdue sowings included, and puts the earliest planned
// date first. The result holds positions in `sowings`.
std::vector<std::size_t> transplantings_due(const Collection& sowings, std::string_view today) {
  std::string horizon = model::add_days(today, 7);
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < sowings.size(); ++i) {
    std::string planned = text_of(sowings[i], "dateRepiquagePrevue");
    if (in_nursery(sowings[i]) && !planned.empty() && planned <= horizon) rows.push_back(i);
  }
  std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
    return text_of(sowings[a], "dateRepiquagePrevue") < text_of(sowings[b], "dateRepiquagePrevue");
  });
  return rows;
}

// The difference is planned date minus today, so a negative value is a delay: planned 2025-02-26
// and read on 2025-03-01, it is -3 and shows "dépassé de 3 j".
DueBadge due_badge(const Record& sowing, std::string_view today) {
  long long d = model::days_between(today, text_of(sowing, "dateRepiquagePrevue")).value_or(0);
  if (d < 0) return {"dépassé de " + std::to_string(-d) + " j", false};
  if (d == 0) return {"aujourd’hui", true};
  return {"dans " + std::to_string(d) + " j", true};
}

std::string nursery_durations_text() {
  std::string out;
  for (const model::CropProfile& p : model::crop_profiles()) {
    // The catch-all profile and species without a nursery stage have no duration to show.
    if (std::string_view(p.name) == "Autre" || p.pepiniere <= 0) continue;
    if (!out.empty()) out += " · ";
    out += model::french_lower(p.name) + " " + std::to_string(p.pepiniere) + " j";
  }
  return "Durées indicatives de pépinière : " + out + ".";
}

std::string emergence_cell(const Record& sowing) {
  double plants = number_of(sowing, "plantsLeves");
  if (plants == 0) return "—";
  return whole_text(emergence_rate(plants, number_of(sowing, "grainesSemees"))) + " % · " +
         model::format_date(text_of(sowing, "dateLevee"));
}

// Counts from the sowing day, which is day 0; a date that can't be read also gives 0.
long long sowing_age_days(const Record& sowing, std::string_view today) {
  return model::days_between(text_of(sowing, "dateSemis"), today).value_or(0);
}

}  // namespace jardinor::production
