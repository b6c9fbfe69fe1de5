#pragma once
// The watering register (irrigation): waterings per plot, the 7-day water
// compared with the indicative need of the cultivated surface, and the plot
// levels ("À arroser", "Déficit", "Bon", "Pluvial", "Sans culture").
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/action.h"
#include "core/model/record.h"
#include "core/production/care_common.h"
#include "core/production/growth_curve.h"
#include "core/store/held.h"

namespace jardinor::store {
class Collections;
}

namespace jardinor::production {

struct WateringForm {
  std::string parcelleId;
  std::string date;
  std::string heure = "07:00";
  std::string volume = "0";  // litres, as typed
  std::string duree = "0";   // minutes, as typed
  std::string mode = "Arrosoir / seau";
  std::string observations;
};
// The form for a plot (its irrigation method), else for the first plot of the table.
WateringForm new_watering_form(const Record* plot, std::string_view today);
std::string watering_mode_of(const Record& plot);  // the plot's `irrigation`, else "Arrosoir / seau"
// Active plots, "{code} · {nom}".
std::vector<std::pair<std::string, std::string>> watering_plot_choices(const Collection& plots);

std::optional<std::string> check_watering(const WateringForm& form, const Collection& plots, std::string_view today);
ActionResult save_watering(store::Collections& data, const WateringForm& form, std::string_view today);
std::string watering_deletion_question(const Record& watering);  // "Supprimer l’arrosage ARR-0001 du 01/03/2025 ?"
ActionResult delete_watering(store::Collections& data, std::string_view id);

// --- Plot levels -----------------------------------------------------------
struct PlotIrrigation {
  size_t position = 0;  // in the plot collection
  const Record* plot = nullptr;
  double cultivated = 0;
  const Record* last = nullptr;  // last watering (date then time)
  double given = 0, need = 0;
  std::optional<long long> age;
  std::optional<double> coverage;  // %
  std::string level;
  std::size_t count = 0;  // its waterings
};
// The level of one plot: first rule that applies.
std::string irrigation_level(std::string_view irrigation, double cultivated, std::optional<long long> age,
                             std::optional<double> coverage);
struct IrrigationBoard {
  std::vector<PlotIrrigation> rows;  // active plots sorted by level
  std::vector<Card> cards;
};
IrrigationBoard irrigation_board(const Collection& plots, const Collection& cycles, const Collection& waterings,
                                 std::string_view today);
// The same for the held plots, cycles and waterings, kept beside the
// collections per day (the board holds the lists its rows point into).
std::shared_ptr<const IrrigationBoard> irrigation_board(store::Collections& data, std::string_view today);
struct IrrigationRowTexts {
  std::string parcelle, parcelle_detail, cultivee, dernier, dernier_detail;  // dernier "" → badge "Aucun"
  std::string apporte, besoin, couverture, etat;
};
IrrigationRowTexts irrigation_row(const PlotIrrigation& row);
std::string irrigation_note();
EmptyState irrigation_empty_state();

// --- History of a plot -----------------------------------------------------
std::vector<const Record*> plot_waterings(const Collection& waterings, std::string_view plot_id);  // newest first
CurveGeometry litres_curve(const std::vector<const Record*>& waterings);  // litres summed per date
struct WateringHistoryRow {
  std::string code, date, volume, duree, mode, observations;
};
WateringHistoryRow watering_history_row(const Record& watering);

}  // namespace jardinor::production
