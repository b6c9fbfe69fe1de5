#pragma once
// Three-scenario tables of the "Prévisions" module: harvests recorded,
// harvests still expected from running cycles, stocks against their alert
// thresholds, and processing output at its historical yield. Quantities are
// grouped per product and unit and never converted. Nothing is written.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/record.h"

namespace jardinor::store {
class Collections;
}

namespace jardinor::decision {

enum class ForecastView { Production, Cultures, Stocks, Transformation };

// "kg", "tonnes", "litres", "sacs", "caisses", "bottes", "unités".
bool forecast_unit_accepted(std::string_view unit);

struct AggregateLine {
  std::string name, unit;
  double quantity = 0;
  double threshold = 0;  // stocks only
  std::size_t rows = 0;
};
struct TransformationLine {
  std::string name, unit;
  double input = 0, output = 0;
  std::size_t rows = 0;
};

// Groups rows on `name_field` per product (case-insensitive) and unit,
// sorted by name in French collation then unit.
std::vector<AggregateLine> group_quantities(const std::vector<const Record*>& rows, std::string_view name_field,
                                            bool with_threshold);
std::vector<TransformationLine> group_transformations(const std::vector<const Record*>& lots);

struct ForecastData {
  std::size_t recoltes = 0, cultures = 0, stocks = 0, transformations = 0;  // rows read
  std::vector<std::string> flagged;  // "production", "cultures", "stocks", "transformation"
  std::vector<AggregateLine> production, expected, stock;
  std::vector<TransformationLine> transformation;
};
ForecastData compute_forecasts(store::Collections& data, std::string_view today);

struct Scenario {
  int drop = 20;  // 0–80, steps of 5
  int rise = 20;  // 0–100, steps of 5
  double pessimistic() const { return 1 - drop / 100.0; }
  double optimistic() const { return 1 + rise / 100.0; }
};

// One table row, figures in French with at most two decimals.
struct ScenarioRow {
  std::string name, second_line, unit, reference;
  std::array<std::string, 3> values;    // pessimistic, central, optimistic
  std::array<bool, 3> alert{};          // stocks: the scenario is at or below the threshold
};
std::vector<ScenarioRow> scenario_rows(const ForecastData& data, ForecastView view, const Scenario& scenario);

struct ForecastViewText {
  const char* id;
  const char* button;
  const char* title;
  const char* explanation;
  const char* first_column;
  const char* reference_column;
};
const ForecastViewText& forecast_view_text(ForecastView view);

// "Données illisibles pour : production, stocks. Ces sources sont ignorées." or "".
std::string flagged_sources_warning(const ForecastData& data);

}  // namespace jardinor::decision
