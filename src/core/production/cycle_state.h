#pragma once
// Derived values of a crop cycle that many screens reuse: lost plants,
// harvest summary, cycle state, rotation check and the DAR end date.
// Tables of many cycles index the other collections once by `cultureId`
// (index_cycle_facts) instead of rescanning them for every cycle.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/record.h"

namespace jardinor::production {

struct InterventionFields;

// cycle label: "CUL-0003 · Tomates", or "Culture non retrouvée".
std::string cycle_label(const Record* cycle);

// lost plants: `plantsPerdus` of the completed ("Réalisé") protection records
// of the cycle; planned records never count.
double lost_plants(std::string_view cycle_id, const Collection& protection);

// harvest summary: number of harvest records of the cycle and their total in
// kg (only "kg" and "tonnes" convert; boxes, bags… count 0).
struct HarvestSummary {
  std::size_t nombre = 0;
  double kg = 0;
};
HarvestSummary harvest_summary(std::string_view cycle_id, const Collection& harvests);
// Counts one of a cycle's harvest records into its summary.
void add_harvest(HarvestSummary& s, const Record& harvest);

// An observation's vigour, when it gives one.
std::optional<double> vigour_of(const Record& observation);
// Takes one of a cycle's observations into its last observation (by `date`,
// stored order for ties) and its most recent yield estimate above zero;
// `estimate_from` is the observation that gave that estimate.
void add_observation(const Record*& last, std::optional<double>& estimate, const Record*& estimate_from,
                     const Record& observation);

// What the protection, observation and harvest collections say about one cycle.
struct CycleFacts {
  double plants_lost = 0;
  const Record* last_observation = nullptr;  // last by `date` (stored order for ties)
  std::optional<double> estimate;            // most recent `rendementEstime` > 0
  HarvestSummary harvests;
};
// The same for every cycle at once: index_cycle_facts (kept_facts.h).
CycleFacts cycle_facts(std::string_view cycle_id, const Collection& protection, const Collection& observations,
                       const Collection& harvests);

// cycle state.
struct CycleState {
  double plantsPerdus = 0;
  double plantsVivants = 0;
  std::optional<double> reprise;  // % of the plants still in place; none without plants
  std::string stade;
  std::optional<double> vigueur;
  double rendementAttendu = 0;  // kg/m²
  double kgAttendus = 0;
  double kgRecoltes = 0;
  std::size_t nbRecoltes = 0;
  double rendementReel = 0;                    // kg/m²
  std::optional<long long> joursAvantRecolte;  // running cycles only; negative when passed
};
// Expected kilograms of a cycle: estimate (or objective) × surface × share of
// the plants still in place; the one reading of it, for every screen.
double expected_kg(const Record& cycle, double lost_plants, std::optional<double> estimate);
CycleState cycle_state(const Record& cycle, const CycleFacts& facts, std::string_view today);
CycleState cycle_state(const Record& cycle, const Collection& protection, const Collection& observations,
                       const Collection& harvests, std::string_view today);

// rotation check: the last ended cycle of the plot (latest `dateFin`, else
// `dateMiseEnPlace`, compared as text), when its family is the species' own
// and not "Autre". Only a warning. Returns a pointer into `cycles` or null.
const Record* rotation_check(std::string_view plot_id, std::string_view species, const Collection& cycles,
                             std::string_view excluded_cycle_id = {});
std::string crop_family_of(std::string_view species);  // "Autre" outside the catalogue
std::string rotation_warning(const Record& previous);  // the form's warning paragraph
std::string rotation_suffix(const Record& previous);   // " · attention : solanacées après pomme de terre"

// DAR end date: the latest `date` + `darJours` of the cycle's completed
// treatments that is on or after the reference date, or "" when the crop is
// no longer under a pre-harvest interval.
std::string cycle_dar_end(const Record& cycle, const Collection& protection, std::string_view reference_date);
// The same for every cycle, grouping the protection records once.
std::unordered_map<std::string, std::string> dar_end_by_cycle(const Collection& cycles, const Collection& protection,
                                                              std::string_view reference_date);

}  // namespace jardinor::production
