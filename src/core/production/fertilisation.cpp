/*
 * Records inputs applied to running crops and draws up the figures shown about them. An
 * application starts from new_application_form, is judged by check_application, and is written by
 * save_application, which lowers the stock line, adds a stock movement and adds the application in
 * one commit. The reading side turns those same lists into cards, days of stock left, totals per
 * cycle and row texts. These are plain functions over collections; the overloads that take the
 * held collections pass the same calculations through `derived`, naming the lists they read.
 */
#include "core/production/fertilisation.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "core/model/field_view.h"
#include "core/commerce/stocks.h"
#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/production/care_common.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"

namespace jardinor::production {

namespace {


bool running(const Record& c) { return c.is_object() && text_view(c, "statut") == "En cours"; }

// A line without a readable balance counts as 0 here, so it is not offered for use.
// check_application asks balance_of directly, because there a missing balance has to be told apart
// from a number.
double balance(const Record& line) { return commerce::balance_of(line).value_or(0); }

// Brings the quantity to kilograms so that applications in different units can be added up. A
// record with no quantity adds 0.
double kg_of(const Record& application) {
  const Record* q = field_of(application, "quantite");
  return q ? model::to_kg(*q, text_of(application, "unite")) : 0;
}

// Gives a position rather than a pointer, so the same line can be changed in a copy of the list.
std::optional<size_t> position_of(const Collection& list, std::string_view id) {
  if (id.empty()) return std::nullopt;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].is_object() && text_of(list[i], "id") == id) return i;
  return std::nullopt;
}

}  // namespace

bool is_input(const Record& line) { return line.is_object() && text_view(line, "categorie") == "Intrant"; }

// Preselects the first running cycle and the first input that still has stock. With none of
// either, the field is left unset and check_application refuses the form until a choice is made.
ApplicationForm new_application_form(const Collection& cycles, const Collection& stocks, std::string_view today) {
  ApplicationForm f;
  f.date = std::string(today);
  for (const Record& c : cycles)
    if (running(c)) {
      f.cultureId = text_of(c, "id");
      break;
    }
  for (const Record& s : stocks)
    if (is_input(s) && balance(s) > 0) {
      f.stockId = text_of(s, "id");
      break;
    }
  return f;
}

// Pairs of id and label. The filter is the same as in new_application_form, so the preselected
// cycle is among the choices.
std::vector<std::pair<std::string, std::string>> application_cycle_choices(const Collection& cycles) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Record& c : cycles)
    if (running(c))
      out.emplace_back(text_of(c, "id"), model::crop_label(&c) + " · " +
                                             model::format_number(number_of(c, "surface"), 0) + " m²");
  return out;
}

// Lists inputs with a positive balance, again matching the preselection. The balance is in the
// label so the user sees the upper limit for the quantity.
std::vector<std::pair<std::string, std::string>> application_input_choices(const Collection& stocks) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Record& s : stocks)
    if (is_input(s) && balance(s) > 0)
      out.emplace_back(text_of(s, "id"), text_of(s, "code") + " · " + text_of(s, "produit") + " · " +
                                             model::format_number(balance(s), 3) + " " + text_of(s, "unite") +
                                             " disponibles");
  return out;
}

std::string dose_hint(const ApplicationForm& f, const Collection& cycles, const Collection& stocks) {
  const Record* cycle = f.cultureId.empty() ? nullptr : find_by_id(cycles, f.cultureId);
  const Record* line = f.stockId.empty() ? nullptr : find_by_id(stocks, f.stockId);
  if (!cycle || !line) return {};
  double surface = number_of(*cycle, "surface");
  std::string unit = text_of(*line, "unite");
  auto q = typed_number(f.quantite, std::nullopt);
  // A dose per square metre needs a weight and a surface, so other units give no hint. Writing
  // `!(surface > 0)` also rejects NaN, and guards the divisions below.
  if (!(surface > 0) || (unit != "kg" && unit != "tonnes") || !q) return {};
  double kg = model::to_kg(Record(*q), unit);
  if (!(kg > 0)) return {};
  // Worked example: 20 kg on 100 m² gives 0.2 kg/m², shown also as 200 g/m².
  return "Dose : " + model::format_number(kg / surface, 3) + " kg/m² (" + model::format_number(kg / surface * 1000, 0) +
         " g/m²) sur " + model::format_number(surface, 0) + " m².";
}

// Returns the first refusal or nothing. save_application relies on a pass to dereference the
// cycle, the line and the quantity without testing them again.
std::optional<std::string> check_application(const ApplicationForm& f, const Collection& cycles,
                                             const Collection& stocks, std::string_view today) {
  const Record* line = f.stockId.empty() ? nullptr : find_by_id(stocks, f.stockId);
  const Record* cycle = f.cultureId.empty() ? nullptr : find_by_id(cycles, f.cultureId);
  auto q = typed_number(f.quantite, std::nullopt);
  // Stays empty when there is no line or its balance cannot be read; both are refused below. Using
  // up the whole balance is allowed: with 5 in stock, 5 passes and 5.01 does not.
  auto bal = line ? commerce::balance_of(*line) : std::nullopt;
  // The quantity field takes at least a hundredth.
  if (!line || !is_input(*line) || !cycle || !running(*cycle) || !q || *q < 0.01 || !bal || *q > *bal)
    return std::string(kApplicationRefused);
  // Asking for the days between the date and itself tests that the date can be used in
  // calculations, beyond having the right form. It must then fall between planting and today, both
  // included; the text comparison follows calendar order for YYYY-MM-DD.
  if (!model::is_date_text(f.date) || !model::days_between(f.date, f.date) || f.date > today ||
      f.date < text_of(*cycle, "dateMiseEnPlace"))
    return std::string(kApplicationDateInvalid);
  return std::nullopt;
}

ActionResult save_application(store::Collections& data, const ApplicationForm& f, std::string_view today) {
  auto cycles = data.get(keys::cultures);
  auto stocks = data.get(keys::stocks);
  if (auto refusal = check_application(f, *cycles, *stocks, today)) return refused(*refusal);
  auto mouvements = data.get(keys::mouvements);
  auto applications = data.get(keys::fertilisations);
  const Record& cycle = *find_by_id(*cycles, f.cultureId);
  // Found again by position because the change is made in a copy, while `line` keeps referring to
  // the unchanged record.
  size_t at = *position_of(*stocks, f.stockId);
  const Record& line = (*stocks)[at];
  double q = *typed_number(f.quantite, std::nullopt);
  double avant = balance(line);
  const std::string now = store::now_timestamp();

  // `line` still points into the original list, so the movement and the application read the
  // values from before the withdrawal.
  Collection next_stocks = *stocks;
  next_stocks[at]["quantite"] = avant - q;
  // Records the balance before and after along with the quantity: taking 2.5 from 10 notes 10 and
  // 7.5. The text names the cycle, so the stock history shows where the input went.
  Record movement = commerce::make_movement(line, "Sortie", q, avant, avant - q,
                                            "Apport " + text_of(cycle, "code") + " · " + text_of(cycle, "nom"), now);
  Record a = Record::object();
  a["id"] = store::new_record_id();
  a["code"] = store::next_code(*applications, "FER");
  a["date"] = f.date;
  a["cultureId"] = f.cultureId;
  a["stockId"] = text_of(line, "id");
  // Code, product and unit are copied from the stock line, so the application keeps what was true
  // on the day even if the line is renamed later. application_row reads these copies.
  a["stockCode"] = text_of(line, "code");
  a["intrant"] = text_of(line, "produit");
  a["quantite"] = q;
  a["unite"] = text_of(line, "unite");
  // Links the application to its stock movement. This has to happen before `movement` is moved
  // into its list below.
  a["movementId"] = movement["id"];
  a["observations"] = model::trim(f.observations);
  a["createdAt"] = now;
  // Kept aside for the final message, because `a` is moved away before the commit.
  std::string code = text_of(a, "code");

  // The new movement and the new application go in front of the existing ones, so both lists run
  // newest first.
  Collection next_moves;
  next_moves.reserve(mouvements->size() + 1);
  next_moves.push_back(std::move(movement));
  next_moves.insert(next_moves.end(), mouvements->begin(), mouvements->end());
  Collection next_apps;
  next_apps.reserve(applications->size() + 1);
  next_apps.push_back(std::move(a));
  next_apps.insert(next_apps.end(), applications->begin(), applications->end());
  // All three lists go into one commit because they describe a single event. Separate commits
  // could leave stock lowered with no application to explain it.
  if (!data.commit({store::change(keys::stocks, std::move(next_stocks)),
                    store::change(keys::mouvements, std::move(next_moves)),
                    store::change(keys::fertilisations, std::move(next_apps))}))
    return refused(kApplicationWriteFailed);
  return done("Apport " + code + " enregistré · sortie de stock enregistrée");
}

// First day of the recent period, itself included by the `>=` tests: for 2025-05-31 it is
// 2025-05-01.
std::string recent_start(std::string_view today) { return model::add_days(today, -30); }

std::vector<Card> fertilisation_cards(const Collection& stocks, const Collection& mouvements,
                                      const Collection& applications, const Collection& cycles,
                                      std::string_view today) {
  std::size_t inputs = 0, at_threshold = 0;
  // The views point into the records of `stocks` and `applications`, which outlive these local
  // sets, so no text is copied.
  std::unordered_set<std::string_view> input_ids;
  for (const Record& s : stocks)
    if (is_input(s)) {
      ++inputs;
      at_threshold += commerce::at_threshold(s);
      input_ids.insert(text_view(s, "id"));
    }
  const std::string start = recent_start(today);
  double kg = 0;
  std::size_t recent = 0;
  std::unordered_set<std::string_view> fertilised;
  for (const Record& a : applications) {
    if (!a.is_object()) continue;
    // Done before the date test: a crop counts as fertilised by any application, however old,
    // whereas the weight and the count below cover the recent period.
    fertilised.insert(text_view(a, "cultureId"));
    if (text_view(a, "date") >= start) {
      ++recent;
      kg += kg_of(a);
    }
  }
  std::size_t running_count = 0, running_fertilised = 0;
  for (const Record& c : cycles)
    if (running(c)) {
      ++running_count;
      // On a set, count gives 0 or 1, so a cycle with several applications is counted once.
      running_fertilised += fertilised.count(text_view(c, "id"));
    }
  std::size_t moves = 0;
  // The movement list is shared with other stock, so movements of lines that are not inputs are
  // left out.
  for (const Record& m : mouvements)
    if (m.is_object() && input_ids.count(text_view(m, "stockId"))) ++moves;
  return {Card{"Intrants", std::to_string(inputs), std::to_string(at_threshold) + " au seuil d’alerte", "🌱"},
          Card{"Apporté (30 j)", model::format_number(kg, 0) + " kg", std::to_string(recent) + " apport(s)", "⚖️"},
          Card{"Cultures fertilisées", std::to_string(running_fertilised) + " / " + std::to_string(running_count),
               "cultures en cours avec au moins un apport", "🥬"},
          Card{"Mouvements", std::to_string(moves), "historique partagé avec Stocks", "🔁"}};
}

// Handy for a single line, but it goes through all the applications on each call. For a table,
// build the usage once and call the other overload for each row.
std::optional<long long> input_autonomy(const Record& line, const Collection& applications, std::string_view today) {
  return input_autonomy(line, recent_use_by_input(applications, today));
}

// Adds up quantities in the unit of the application, not in kilograms. save_application copies
// that unit from the stock line, so the sum can be set against the line's balance directly.
std::unordered_map<std::string, double> recent_use_by_input(const Collection& applications, std::string_view today) {
  const std::string start = recent_start(today);
  std::unordered_map<std::string, double> used;
  for (const Record& a : applications)
    if (a.is_object() && text_view(a, "date") >= start) used[std::string(text_view(a, "stockId"))] += number_of(a, "quantite");
  return used;
}

std::optional<long long> input_autonomy(const Record& line, const std::unordered_map<std::string, double>& recent_use) {
  // With 60 used in the period the daily use is 2, and a balance of 45 lasts 22 days, the half day
  // being dropped. The rounding matters for decimals: 0.3 left at 0.1 a day computes as just under
  // 3, which would floor to 2.
  auto it = recent_use.find(std::string(text_view(line, "id")));
  double daily = (it == recent_use.end() ? 0.0 : it->second) / 30;
  // Without recent use there is no rate to divide by, so the result is empty rather than zero or
  // endless.
  if (!(daily > 0)) return std::nullopt;
  // Quantities are typed with decimals: round the ratio to a hair before flooring.
  return static_cast<long long>(std::floor(model::round_decimal(balance(line) / daily, 9)));
}

// Positions refer to `stocks` as passed in and hold until that list changes.
std::vector<size_t> input_positions(const Collection& stocks) {
  std::vector<size_t> out;
  for (size_t i = 0; i < stocks.size(); ++i)
    if (is_input(stocks[i])) out.push_back(i);
  return out;
}

InputRowTexts input_row(const Record& line, std::optional<long long> autonomy) {
  InputRowTexts t;
  t.code = text_of(line, "code");
  t.produit = text_of(line, "produit");
  t.detail = text_of(line, "observations");
  t.quantite = model::format_number(balance(line), 3) + " " + text_of(line, "unite");
  t.emplacement = text_of(line, "emplacement").empty() ? "—" : text_of(line, "emplacement");
  // Tests that a value is present, not that it is non-zero: 0 days is still shown, as a warning.
  // An empty value gives a dash without a badge.
  if (autonomy) {
    t.autonomie = std::to_string(*autonomy) + " jour(s)";
    t.autonomie_badge = true;
    // 14 days gives a warning, 15 does not.
    t.autonomie_warning = *autonomy < 15;
  } else {
    t.autonomie = "—";
  }
  // Set by the line's own alert threshold, independently of the days left, so a row may carry
  // either warning or both.
  t.seuil_warning = commerce::at_threshold(line);
  t.seuil = t.seuil_warning ? "À réapprovisionner" : "Disponible";
  return t;
}

EmptyState input_empty_state() {
  return EmptyState{"Aucun intrant enregistré",
                    "Créez votre premier engrais ou amendement (fumier, compost, NPK 15-15-15, urée…). Il apparaîtra "
                    "également dans Stocks.",
                    true, "🌱", "Créer un intrant"};
}

// Goes through the applications once to build totals by cycle, then gives one row to each running
// cycle in list order, including those with no application.
std::vector<CycleFertilisation> fertilisation_by_cycle(const Collection& cycles, const Collection& applications) {
  struct Sum {
    std::size_t n = 0;
    double kg = 0;
    // A view into an application record, valid because the sums do not leave this function.
    std::string_view last;
  };
  std::unordered_map<std::string_view, Sum> sums;
  for (const Record& a : applications) {
    if (!a.is_object()) continue;
    Sum& s = sums[text_view(a, "cultureId")];
    ++s.n;
    s.kg += kg_of(a);
    // Keeps the latest date whatever the order of the list. The empty starting value sorts before
    // any date.
    if (text_view(a, "date") > s.last) s.last = text_view(a, "date");
  }
  std::vector<CycleFertilisation> out;
  for (const Record& c : cycles) {
    if (!running(c)) continue;
    CycleFertilisation row;
    // Points into `cycles`, so the rows must not be used after that collection is gone or changed.
    row.cycle = &c;
    row.culture_code = text_of(c, "code");
    row.culture_nom = text_of(c, "nom");
    double surface = number_of(c, "surface");
    row.surface = model::format_number(surface, 0) + " m²";
    auto it = sums.find(text_view(c, "id"));
    Sum s = it == sums.end() ? Sum{} : it->second;
    row.apports = std::to_string(s.n);
    row.total = s.kg > 0 ? model::format_number(s.kg, 1) + " kg" : "—";
    // 50 kg over 200 m² gives 0.25 kg/m². A dash replaces the dose when the surface is missing or
    // no weight is known, even though the number of applications may be above zero.
    row.dose = surface > 0 && s.kg > 0 ? model::format_number(s.kg / surface, 2) + " kg/m²" : "—";
    row.dernier = s.last.empty() ? "" : model::format_date(std::string(s.last));
    out.push_back(std::move(row));
  }
  return out;
}

// Builds an index of all the cycles for one row. When drawing many rows, build it once and call
// the overload below.
ApplicationRowTexts application_row(const Record& a, const Collection& cycles) {
  return application_row(a, index_by_id(cycles));
}

ApplicationRowTexts application_row(const Record& a, const IdIndex& cycles) {
  ApplicationRowTexts r;
  r.code = text_of(a, "code");
  r.date = model::format_date(text_of(a, "date"));
  r.culture = model::crop_label(indexed(cycles, text_view(a, "cultureId")));
  r.intrant = text_of(a, "stockCode") + " · " + text_of(a, "intrant");
  r.quantite = model::format_number(number_of(a, "quantite"), 3) + " " + text_of(a, "unite");
  r.observations = text_of(a, "observations").empty() ? "—" : text_of(a, "observations");
  return r;
}

namespace {
// The order here fixes what `lists[0]`, `lists[1]` and so on mean in the functions below.
// Reordering the keys without changing those calls would feed the wrong list to each parameter.
constexpr std::array<const char*, 4> kFertilisationCards{keys::stocks, keys::mouvements, keys::fertilisations,
                                                         keys::cultures};
constexpr std::array<const char*, 1> kRecentUse{keys::fertilisations};
constexpr std::array<const char*, 2> kFertilisationByCycle{keys::cultures, keys::fertilisations};
}  // namespace

// `today` is passed to `derived` as well as captured, because the recent period, and so the
// result, depends on it. The cards are returned as a copy.
std::vector<Card> fertilisation_cards(store::Collections& data, std::string_view today) {
  return *data.derived<std::vector<Card>>(kFertilisationCards, today, [today](const auto& lists) {
    return fertilisation_cards(*lists[0], *lists[1], *lists[2], *lists[3], today);
  });
}

std::shared_ptr<const std::unordered_map<std::string, double>> recent_use_by_input(store::Collections& data,
                                                                                    std::string_view today) {
  return data.derived<std::unordered_map<std::string, double>>(
      kRecentUse, today, [today](const auto& lists) { return recent_use_by_input(*lists[0], today); });
}

// Passes an empty value in place of the date, since these totals cover all applications and do not
// change from one day to the next.
std::shared_ptr<const std::vector<CycleFertilisation>> fertilisation_by_cycle(store::Collections& data) {
  return data.derived<std::vector<CycleFertilisation>>(
      kFertilisationByCycle, {}, [](const auto& lists) { return fertilisation_by_cycle(*lists[0], *lists[1]); });
}

}  // namespace jardinor::production
