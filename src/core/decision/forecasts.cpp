/*
 * Reads four registers, adds up their quantities into one line per name and unit, and turns those
 * lines into text rows for a low, a central and a high scenario. compute_forecasts does the
 * reading and the sums; scenario_rows works only on its result, so another view or other
 * percentages need no second reading. Rows with a unit outside the accepted list or without a
 * usable quantity stay out of the lines, yet still count in the row totals of ForecastData. What
 * the running cycles still owe is first shaped into records, so that it goes through the same
 * grouping as harvests and stocks.
 */
#include "core/decision/forecasts.h"

#include <algorithm>
#include <unordered_map>

#include "core/decision/sources.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/production/cycle_state.h"
#include "core/production/kept_facts.h"
#include "core/store/keys.h"

namespace jardinor::decision {

namespace {

using model::format_number;

// A missing, non-text or blank field gives the fallback. An empty fallback lets the caller notice
// this and try a second field.
std::string trimmed_name(const Record& r, std::string_view field, const char* fallback) {
  const Record* v = field_of(r, field);
  std::string name = v && v->is_string() ? model::trim(v->get<std::string>()) : std::string();
  return name.empty() ? fallback : name;
}

// Lines that tie on both name and unit keep the order in which their groups first appeared.
template <class Line>
void sort_lines(std::vector<Line>& lines) {
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    int c = french_compare(a.name, b.name);
    if (c != 0) return c < 0;
    return a.unit < b.unit;
  });
}

std::string figure(double v) { return format_number(v, 2); }

}  // namespace

// The match is exact, with no trimming or case folding: "Kg", " kg" and "sac" are all refused.
bool forecast_unit_accepted(std::string_view unit) {
  static const char* const kUnits[] = {"kg", "tonnes", "litres", "sacs", "caisses", "bottes", "unités"};
  for (const char* u : kUnits)
    if (unit == u) return true;
  return false;
}

// `index` holds positions in `lines`, not pointers, because the vector moves its elements as it
// grows.
std::vector<AggregateLine> group_quantities(const std::vector<const Record*>& rows, std::string_view name_field,
                                            bool with_threshold) {
  std::vector<AggregateLine> lines;
  std::unordered_map<std::string, std::size_t> index;
  for (const Record* r : rows) {
    const Record* unit = field_of(*r, "unite");
    if (!unit || !unit->is_string() || !forecast_unit_accepted(unit->get<std::string>())) continue;
    auto quantity = read_quantity(*r, "quantite");
    // Zero is accepted, so an exhausted stock keeps its line and can still raise an alert.
    if (!quantity || *quantity < 0) continue;
    std::string name = trimmed_name(*r, name_field, "Non renseigné");
    // "Tomate" and "tomate" in kg share one line, shown under the spelling met first; the same
    // product in sacs gets its own. The control character marks where the name ends and the unit
    // begins.
    std::string key = model::french_lower(name) + '\x1f' + unit->get<std::string>();
    // For a new key the stored position is the current size, which is where the line pushed next
    // lands; emplace must therefore come before push_back.
    auto [it, fresh] = index.emplace(key, lines.size());
    if (fresh) lines.push_back(AggregateLine{name, unit->get<std::string>()});
    AggregateLine& line = lines[it->second];
    line.quantity += *quantity;
    // A missing or negative threshold counts as 0. Thresholds add up like the quantities: two rows
    // with 10 and 5 give a line with 15.
    if (with_threshold) line.threshold += std::max(0.0, read_quantity(*r, "seuilAlerte").value_or(0));
    ++line.rows;
  }
  // Sorting moves the lines and makes the positions in `index` stale, so it waits until the last
  // row is added.
  sort_lines(lines);
  return lines;
}

// Inputs and outputs are summed apart so that the yield can be weighted by volume: lots of 100
// giving 50 and 300 giving 240 make 290 / 400 = 72.5 %, not the 65 % average of the two yields.
std::vector<TransformationLine> group_transformations(const std::vector<const Record*>& lots) {
  std::vector<TransformationLine> lines;
  std::unordered_map<std::string, std::size_t> index;
  for (const Record* r : lots) {
    const Record* unit = field_of(*r, "unite");
    if (!unit || !unit->is_string() || !forecast_unit_accepted(unit->get<std::string>())) continue;
    auto input = read_quantity(*r, "quantiteEntree");
    auto output = read_quantity(*r, "quantiteSortie");
    // Both quantities must be readable. Input must be above zero because scenario_rows divides by
    // the summed input; an output of zero is a valid total loss.
    if (!input || !output || *input <= 0 || *output < 0) continue;
    std::string name = trimmed_name(*r, "produitFini", "");
    if (name.empty()) name = trimmed_name(*r, "matiere", "Produit non renseigné");
    std::string key = model::french_lower(name) + '\x1f' + unit->get<std::string>();
    auto [it, fresh] = index.emplace(key, lines.size());
    if (fresh) lines.push_back(TransformationLine{name, unit->get<std::string>()});
    TransformationLine& line = lines[it->second];
    line.input += *input;
    line.output += *output;
    ++line.rows;
  }
  sort_lines(lines);
  return lines;
}

// A source in error is named in `flagged` and the computation goes on with the rows it returned.
ForecastData compute_forecasts(store::Collections& data, std::string_view today) {
  ForecastData out;
  SourceRows production = read_source(data, keys::production);
  SourceRows cultures = read_source(data, keys::cultures);
  SourceRows stocks = read_source(data, keys::stocks);
  SourceRows transformation = read_source(data, keys::transformation);
  if (production.erreur) out.flagged.push_back("production");
  if (cultures.erreur) out.flagged.push_back("cultures");
  if (stocks.erreur) out.flagged.push_back("stocks");
  if (transformation.erreur) out.flagged.push_back("transformation");
  out.recoltes = production.rows.size();
  out.cultures = cultures.rows.size();
  out.stocks = stocks.rows.size();
  out.transformations = transformation.rows.size();

  out.production = group_quantities(production.rows, "produit", false);
  out.stock = group_quantities(stocks.rows, "produit", true);
  out.transformation = group_transformations(transformation.rows);

  // Remaining harvest of the running cycles, from their cycle state.
  static const Collection kEmpty;
  // Interventions and observations are read strictly: a record without a
  // text `id` changes no cycle's expected kilograms.
  auto strict = [](const store::SharedCollection& held) {
    return held ? kept_where(*held, [](const Record& r) { return r.is_object() && has_text(r, "id"); }) : Collection();
  };
  // A list that is null becomes an empty collection in `strict`, and also rules out the facts kept
  // beside the held lists.
  const auto held_protection = data.get(keys::protection), held_observations = data.get(keys::observations);
  const Collection protection = strict(held_protection);
  const Collection observations = strict(held_observations);
  // When every record is read (the usual case) the facts are those kept
  // beside the held lists.
  const bool every_record = held_protection && held_observations && protection.size() == held_protection->size() &&
                            observations.size() == held_observations->size() &&
                            production.held == data.get(keys::production);
  // Equal sizes mean the strict filter dropped nothing, and the pointer comparison that the
  // harvests read are the held list itself. Otherwise the facts are indexed anew from the filtered
  // records.
  auto facts = every_record ? production::index_cycle_facts(data)
                            : production::index_cycle_facts(protection, observations,
                                                            production.held ? *production.held : kEmpty);
  std::vector<Record> remaining;
  remaining.reserve(cultures.rows.size());
  for (const Record* c : cultures.rows) {
    // Facts are looked up by cycle id, so a cycle without one cannot be matched to its harvests.
    if (!has_text(*c, "id") || text_of(*c, "statut") != "En cours") continue;
    auto state = production::cycle_state(*c, facts.of(text_of(*c, "id")), today);
    // Clamped per cycle, before grouping: 120 kg expected and 150 harvested leaves 0, not -30, so
    // one cycle's surplus never lowers what another cycle of the same species still owes.
    double left = model::round_decimal(std::max(0.0, state.kgAttendus - state.kgRecoltes), 2);
    Record row = Record::object();
    if (const Record* espece = field_of(*c, "espece")) row["espece"] = *espece;
    row["quantite"] = left;
    row["unite"] = "kg";
    remaining.push_back(std::move(row));
  }
  // Pointers are taken only once `remaining` is complete, since a growing vector could move its
  // records. The grouping copies names and units, so its lines outlive these records.
  std::vector<const Record*> remaining_rows;
  remaining_rows.reserve(remaining.size());
  for (const Record& r : remaining) remaining_rows.push_back(&r);
  out.expected = group_quantities(remaining_rows, "espece", false);
  return out;
}

// With the default drop and rise of 20 the factors are 0.8, 1 and 1.2.
std::vector<ScenarioRow> scenario_rows(const ForecastData& data, ForecastView view, const Scenario& scenario) {
  std::vector<ScenarioRow> rows;
  const double factors[3] = {scenario.pessimistic(), 1.0, scenario.optimistic()};
  if (view == ForecastView::Transformation) {
    for (const TransformationLine& l : data.transformation) {
      const double yield = l.output / l.input;
      ScenarioRow row;
      row.name = l.name;
      row.second_line = "Entrée : " + figure(l.input) + " " + l.unit;
      row.unit = l.unit;
      row.reference = figure(yield * 100) + " %";
      // The scenario varies the input and holds the yield: 400 in and 290 out give 232, 290 and
      // 348. The central figure is the recorded output itself.
      row.values = {figure(l.input * factors[0] * yield), figure(l.output), figure(l.input * factors[2] * yield)};
      rows.push_back(std::move(row));
    }
    return rows;
  }
  const auto& lines = view == ForecastView::Production ? data.production
                      : view == ForecastView::Cultures ? data.expected
                                                       : data.stock;
  const bool stocks = view == ForecastView::Stocks;
  for (const AggregateLine& l : lines) {
    ScenarioRow row;
    row.name = l.name;
    if (stocks && l.threshold > 0) row.second_line = "Seuil : " + figure(l.threshold) + " " + l.unit;
    row.unit = l.unit;
    row.reference = figure(l.quantity);
    for (int i = 0; i < 3; ++i) {
      double value = l.quantity * factors[i];
      row.values[i] = figure(value);
      // Compared before rounding, and equality counts as an alert. A stock of 100 with a threshold
      // of 90 alerts at 80 but not at 100 or 120; a threshold of 0 means none was set.
      row.alert[i] = stocks && l.threshold > 0 && value <= l.threshold;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The enum value is the index into the table, so the entries must stay in the order of
// ForecastView.
const ForecastViewText& forecast_view_text(ForecastView view) {
  static const ForecastViewText kTexts[] = {
      {"production", "🧺 Récoltes", "Simulation des récoltes",
       "Quantités regroupées par produit et unité, sans conversion implicite.", "Produit", "Référence"},
      {"cultures", "🥬 Récoltes attendues", "Simulation des récoltes attendues",
       "Récolte restant attendue des cultures en cours par légume (kg) : rendement estimé × surface, moins les kilos "
       "déjà récoltés ; les variations traduisent une saison plus ou moins favorable.",
       "Légume", "Référence"},
      {"stocks", "📦 Stocks", "Simulation des stocks",
       "Seuils cumulés par produit et unité. L'alerte compare chaque scénario au seuil correspondant.", "Produit",
       "Référence"},
      {"transformation", "🏭 Transformation", "Simulation de transformation",
       "Rendement historique = somme des sorties / somme des entrées pour chaque produit et unité.", "Produit",
       "Rendement"},
  };
  return kTexts[static_cast<int>(view)];
}

std::string flagged_sources_warning(const ForecastData& data) {
  if (data.flagged.empty()) return {};
  std::string names;
  for (const auto& n : data.flagged) names += (names.empty() ? "" : ", ") + n;
  return "Données illisibles pour : " + names + ". Ces sources sont ignorées.";
}

}  // namespace jardinor::decision
