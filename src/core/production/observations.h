#pragma once
// Field rounds (observations): dated stage, vigour and yield estimate of a
// running crop cycle. The latest observation gives the cycle its stage and
// vigour; the latest positive estimate replaces the target yield. The screen
// lists the running cycles so that the ones not visited for ten days and the
// ones of low vigour stand out.
#include <cstddef>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/action.h"
#include "core/model/list_warning.h"
#include "core/model/record.h"
#include "core/production/care_common.h"
#include "core/production/cycle_state.h"
#include "core/production/growth_curve.h"

namespace jardinor::store {
class Collections;
}

namespace jardinor::production {

// (value, label): 1 "1 · très faible" … 5 "5 · excellente".
const std::vector<std::pair<int, std::string>>& vigour_scale();

struct ObservationForm {
  std::string cultureId;
  std::string date;
  std::string stade = "Croissance végétative";
  std::string vigueur = "4";          // as typed
  std::string rendementEstime = "0";  // as typed, kg/m²; empty means 0
  std::string observations;
};
// "+ Nouvelle observation": the first running cycle; "Observer" on a row:
// that cycle and the stage of its latest observation.
ObservationForm new_observation_form(const Collection& cycles, std::string_view today);
ObservationForm observe_cycle_form(const Record& cycle, const Collection& observations, std::string_view today);
// Cycles offered: the running ones, as "{cycle label} · {espece}".
std::vector<std::pair<std::string, std::string>> observation_cycle_choices(const Collection& cycles);

std::optional<std::string> check_observation(const ObservationForm& form, const Collection& cycles,
                                             const Collection& observations, std::string_view today);
// Creates the observation (observations are never edited).
ActionResult save_observation(store::Collections& data, const ObservationForm& form, std::string_view today);
std::string observation_deletion_question(const Record& observation);  // "Supprimer l’observation OBS-0001 du 01/03/2025 ?"
ActionResult delete_observation(store::Collections& data, std::string_view id);
inline constexpr const char* kObservationDeleted = "Observation supprimée.";

// --- The list of running cycles --------------------------------------------
struct ObservedCycle {
  size_t position = 0;  // in the cycle collection
  const Record* cycle = nullptr;
  std::size_t nombre = 0;  // its observations
  const Record* derniere = nullptr;
  CycleState state;
  long long sans_visite = 0;  // whole days since the latest observation (or the set-up)
  bool jamais = true;
};
struct ObservationBoard {
  std::vector<ObservedCycle> rows;  // sorted by dateRecoltePrevue ascending
  std::vector<Card> cards;
  model::ListWarning low_vigour;   // the cycles of low vigour, in the rows' order
  std::string low_vigour_warning;  // `low_vigour` naming every cycle; empty when none
};
ObservationBoard observation_board(const Collection& cycles, const Collection& plots, const Collection& protection,
                                   const Collection& observations, const Collection& harvests,
                                   std::string_view query, std::string_view today);
// The same for the held lists, kept beside the collections per search and
// day (it holds the cycles its rows point into).
std::shared_ptr<const ObservationBoard> observation_board(store::Collections& data, std::string_view query,
                                                          std::string_view today);

struct ObservationRowTexts {
  std::string culture, culture_detail, parcelle, age, derniere;  // derniere "" → badge "Jamais observée"
  std::string stade, vigueur;
  bool vigueur_faible = false;
  std::string rendement, kg_attendus, recolte, recolte_detail;
};
ObservationRowTexts observation_row(const ObservedCycle& row, const Collection& plots, std::string_view today);
ObservationRowTexts observation_row(const ObservedCycle& row, const IdIndex& plots, std::string_view today);

// The history of one cycle: its observations newest first and the vigour curve.
std::vector<const Record*> cycle_observations(const Collection& observations, std::string_view cycle_id);
CurveGeometry vigour_curve(const std::vector<const Record*>& observations);
struct ObservationHistoryRow {
  std::string code, date, stade, vigueur, rendement, observations;
};
ObservationHistoryRow observation_history_row(const Record& observation);

EmptyState observation_empty_state();

}  // namespace jardinor::production
