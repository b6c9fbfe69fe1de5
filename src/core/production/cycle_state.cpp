/*
 * Works out the figures and warnings of a crop cycle from its own record and the protection,
 * observation and harvest records that carry its `cultureId`. cycle_facts first gathers what those
 * collections say, then cycle_state combines these facts with the cycle and today's date. The
 * facts and rotation_check return pointers into the collections passed in, which must stay alive
 * and unchanged while the result is used. Rotation warnings and DAR end dates are computed
 * separately from the state.
 */
#include "core/production/cycle_state.h"

#include "core/production/intervention_fields.h"

#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/model/field_view.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/territory/form_values.h"

// The DAR end date is owned by the harvest side of production; until its
// header is part of the tree this file computes the same rule itself.
#if __has_include("core/production/dar_end_date.h")
#include "core/production/dar_end_date.h"
// Selects the branch in cycle_dar_end: the shared dar_end_date when its header exists, the local
// loop otherwise.
#define JARDINOR_HAS_DAR_END_DATE 1
#endif

namespace jardinor::production {

std::string cycle_label(const Record* cycle) { return model::crop_label(cycle); }

namespace {

bool done(const Record& protection_record) { return text_view(protection_record, "statut") == "Réalisé"; }

// Observations are ordered by `date` as text; of equal dates the later
// stored one is the more recent, as a stable ascending sort leaves it last.
bool at_least_as_recent(const Record& candidate, const Record* current) {
  // Using >= lets a later stored record replace an earlier one of the same date, so callers must
  // feed records in stored order.
  return !current || text_view(candidate, "date") >= text_view(*current, "date");
}

}  // namespace

std::optional<double> vigour_of(const Record& observation) {
  const Record* v = field_of(observation, "vigueur");
  // A missing, null or empty vigour means none was given, which keeps it distinct from a recorded
  // zero.
  if (!v || v->is_null() || (v->is_string() && v->text().empty())) return std::nullopt;
  return model::to_number(*v);
}

// The last observation and the last estimate are followed separately. If 10 May gives an estimate
// of 4 and 20 May gives none, `last` becomes the 20 May record while the estimate stays 4. The
// three references carry the running result, so start them empty for each cycle.
void add_observation(const Record*& last, std::optional<double>& estimate, const Record*& estimate_from,
                     const Record& observation) {
  if (at_least_as_recent(observation, last)) last = &observation;
  const double e = number_of(observation, "rendementEstime");
  if (e > 0 && at_least_as_recent(observation, estimate_from)) {
    estimate_from = &observation;
    estimate = e;
  }
}

void add_harvest(HarvestSummary& s, const Record& harvest) {
  // Every harvest counts here, even one whose unit adds no kilograms.
  ++s.nombre;
  const Record* q = field_of(harvest, "quantite");
  s.kg += q ? model::to_kg(*q, text_view(harvest, "unite")) : 0;
}

double lost_plants(std::string_view cycle_id, const Collection& protection) {
  double lost = 0;
  for (const Record& p : protection)
    if (done(p) && text_of(p, "cultureId") == cycle_id) lost += number_of(p, "plantsPerdus");
  return lost;
}

HarvestSummary harvest_summary(std::string_view cycle_id, const Collection& harvests) {
  HarvestSummary s;
  for (const Record& h : harvests)
    if (h.is_object() && text_of(h, "cultureId") == cycle_id) add_harvest(s, h);
  return s;
}

CycleFacts cycle_facts(std::string_view cycle_id, const Collection& protection, const Collection& observations,
                       const Collection& harvests) {
  CycleFacts f;
  f.plants_lost = lost_plants(cycle_id, protection);
  // Needed only during the loop, to compare the dates of estimates; the facts keep just the value.
  const Record* latest_estimate = nullptr;
  for (const Record& o : observations)
    if (o.is_object() && text_of(o, "cultureId") == cycle_id)
      add_observation(f.last_observation, f.estimate, latest_estimate, o);
  f.harvests = harvest_summary(cycle_id, harvests);
  return f;
}

// With an estimate of 4, a surface of 50 and 20 plants lost out of 200, the share is 0.9 and the
// result 4 × 50 × 0.9 = 180 kg. The estimate takes the place of the cycle's objective only when
// above zero.
double expected_kg(const Record& cycle, double lost_plants, std::optional<double> estimate) {
  const double e = estimate && *estimate > 0 ? *estimate : number_of(cycle, "rendementObjectif");
  const double surface = std::max(0.0, number_of(cycle, "surface"));
  const double planted = number_of(cycle, "nombrePlants");
  // Without a plant count no loss can be worked out, so the full share applies. Losses above the
  // number planted give 0, not a negative yield.
  const double share = planted > 0 ? std::max(0.0, (planted - lost_plants) / planted) : 1;
  return e * surface * share;
}

CycleState cycle_state(const Record& cycle, const CycleFacts& facts, std::string_view today) {
  CycleState s;
  bool running = text_of(cycle, "statut") == "En cours";
  s.plantsPerdus = facts.plants_lost;
  double n = std::max(0.0, number_of(cycle, "nombrePlants"));
  s.plantsVivants = std::max(0.0, n - s.plantsPerdus);
  // 20 lost out of 200 leaves 180 living plants and 90 %. With no plants the percentage stays
  // unset, which also avoids dividing by zero.
  if (n > 0) s.reprise = std::max(0.0, (n - s.plantsPerdus) / n * 100);

  const Record* last = facts.last_observation;
  std::string stade = last ? text_of(*last, "stade") : std::string();
  // The last observed stage wins. Without one, a running cycle shows "Non observé" and any other
  // shows its own status.
  s.stade = !stade.empty() ? stade : running ? std::string("Non observé") : text_of(cycle, "statut");
  if (last) s.vigueur = vigour_of(*last);

  s.rendementAttendu = facts.estimate ? *facts.estimate : number_of(cycle, "rendementObjectif");
  s.kgAttendus = expected_kg(cycle, s.plantsPerdus, facts.estimate);
  const double surface = std::max(0.0, number_of(cycle, "surface"));

  s.kgRecoltes = facts.harvests.kg;
  s.nbRecoltes = facts.harvests.nombre;
  // A cycle without a surface gets a yield of 0 instead of a division by zero.
  s.rendementReel = surface > 0 ? s.kgRecoltes / surface : 0;
  if (running) s.joursAvantRecolte = model::days_between(today, text_of(cycle, "dateRecoltePrevue"));
  return s;
}

// Rescans all three collections on each call, so it suits a single cycle; with facts already at
// hand, use the overload above.
CycleState cycle_state(const Record& cycle, const Collection& protection, const Collection& observations,
                       const Collection& harvests, std::string_view today) {
  return cycle_state(cycle, cycle_facts(text_of(cycle, "id"), protection, observations, harvests), today);
}

std::string crop_family_of(std::string_view species) {
  std::string family = model::crop_family(species);
  return family.empty() ? std::string("Autre") : family;
}

const Record* rotation_check(std::string_view plot_id, std::string_view species, const Collection& cycles,
                             std::string_view excluded_cycle_id) {
  const Record* previous = nullptr;
  std::string previous_key;
  for (const Record& c : cycles) {
    // Any status other than "En cours" counts as ended here.
    if (text_of(c, "parcelleId") != plot_id || text_of(c, "statut") == "En cours") continue;
    // Lets a cycle being edited be left out, so that it is not compared with itself.
    if (!excluded_cycle_id.empty() && text_of(c, "id") == excluded_cycle_id) continue;
    std::string key = text_of(c, "dateFin");
    if (key.empty()) key = text_of(c, "dateMiseEnPlace");
    // The strict comparison keeps the first stored cycle when two have the same date.
    if (!previous || key > previous_key) {
      previous = &c;
      previous_key = std::move(key);
    }
  }
  if (!previous) return nullptr;
  std::string family = crop_family_of(species);
  // "Autre" gathers every species outside the catalogue, so two of them sharing it does not show
  // that they are related.
  if (family == "Autre" || crop_family_of(text_of(*previous, "espece")) != family) return nullptr;
  return previous;
}

std::string rotation_warning(const Record& previous) {
  std::string espece = text_of(previous, "espece");
  return "Rotation : la culture précédente sur cette parcelle (" + text_of(previous, "code") + ", " +
         model::french_lower(espece) + ") appartient à la même famille (" + crop_family_of(espece) +
         "). Risque accru de maladies et de ravageurs du sol ; préférez une autre famille si possible.";
}

std::string rotation_suffix(const Record& previous) {
  std::string espece = text_of(previous, "espece");
  return " · attention : " + model::french_lower(crop_family_of(espece)) + " après " + model::french_lower(espece);
}

std::string cycle_dar_end(const Record& cycle, const Collection& protection, std::string_view reference_date) {
#ifdef JARDINOR_HAS_DAR_END_DATE
  return dar_end_date(cycle, protection, reference_date);
#else
  std::string id = text_of(cycle, "id");
  std::string latest;
  for (const Record& p : protection) {
    if (!done(p) || text_of(p, "cultureId") != id) continue;
    double days = number_of(p, "darJours");
    // Written as a negation so that NaN is skipped too, along with zero and negative intervals.
    if (!(days > 0)) continue;
    std::string end = model::add_days(text_of(p, "date"), days);
    // A treatment of 2024-05-10 with 7 days ends on 2024-05-17: it still counts when the reference
    // date is that day and no longer on 2024-05-18. Text comparison is enough for dates written
    // year first.
    if (!end.empty() && end >= reference_date && end > latest) latest = end;
  }
  return latest;
#endif
}

// Groups the treatments by cycle first, so each cycle scans only its own. A cycle with no current
// interval has no entry in the result, so look it up with find rather than expecting an empty
// text.
std::unordered_map<std::string, std::string> dar_end_by_cycle(const Collection& cycles, const Collection& protection,
                                                              std::string_view reference_date) {
  std::unordered_map<std::string, Collection> treatments;
  // Only completed treatments with an interval can set a DAR end date.
  for (const Record& p : protection)
    if (done(p) && number_of(p, "darJours") > 0) treatments[text_of(p, "cultureId")].push_back(p);
  std::unordered_map<std::string, std::string> out;
  for (const Record& c : cycles) {
    auto it = treatments.find(text_of(c, "id"));
    if (it == treatments.end()) continue;
    std::string end = cycle_dar_end(c, it->second, reference_date);
    if (!end.empty()) out[text_of(c, "id")] = std::move(end);
  }
  return out;
}

}  // namespace jardinor::production
