/*
 * Builds the requests for a forecast and a town search, reads their answers into texts, rows and
 * warnings, and keeps the chosen town and last forecast in the store. accept_forecast wraps a
 * usable answer with its town and time; write_weather_cache stores that wrapper and
 * read_weather_cache gives it back. Tiles, forecast rows and warnings are computed from the
 * wrapper's `meteo` member, while update_line takes the wrapper itself. JSON fields are mostly
 * read through finite, member and entry, which turn absent or mistyped values into nothing, so a
 * partial answer shows dashes instead of throwing.
 */
#include "core/decision/weather.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/store/collections.h"
#include "core/store/keys.h"

namespace jardinor::decision {
namespace {

// A finite JSON number; texts, nulls and everything else are missing values.
std::optional<double> finite(const Record* v) {
  if (!v || !v->is_number()) return std::nullopt;
  double d = v->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// Checks the kind first so that lookups can be chained on JSON of any shape; the null result can
// go straight to finite, which accepts it.
const Record* member(const Record& r, std::string_view key) {
  return r.is_object() ? field_of(r, key) : nullptr;
}

// A daily list may be shorter than the `time` list that drives the rows. An index past its end
// gives null, shown later as "—", instead of an out-of-range access.
const Record* entry(const Record* list, std::size_t i) {
  if (!list || !list->is_array() || i >= list->size()) return nullptr;
  return &(*list)[i];
}

// The optionals are tested for presence, not for their value, so a town at latitude 0 still has a
// position.
bool has_finite_position(const Record& town) {
  return town.is_object() && finite(member(town, "latitude")) && finite(member(town, "longitude"));
}

// Counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx): "é" is stored as
// C3 A9 and counts as 1.
std::size_t utf8_length(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string non_empty_text(const Record& r, std::string_view key) {
  return has_text(r, key) ? text_of(r, key) : std::string();
}

bool success(int status) { return status >= 200 && status < 300; }

std::optional<Record> parse(const std::string& body) {
  // With exceptions turned off, malformed text comes back as a discarded value, turned into
  // nullopt below.
  Record doc = Record::parse(body, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  return doc;
}

// The extreme of a daily list's finite entries: the largest, or the smallest.
std::optional<double> extreme(const Record& daily, std::string_view key, bool largest) {
  const Record* list = member(daily, key);
  if (!list || !list->is_array()) return std::nullopt;
  std::optional<double> best;
  for (const Record& v : *list) {
    auto d = finite(&v);
    if (!d) continue;
    // The first finite entry is taken whatever its sign, so no starting value can distort the
    // result: [null, 38, 41.5] gives 41.5 for the largest. A list without finite entries gives
    // nullopt, hence no warning.
    if (!best || (largest ? *d > *best : *d < *best)) best = d;
  }
  return best;
}

std::string with_unit(double value, std::string_view unit) {
  return model::format_number(value, 1) + std::string(unit);
}

}  // namespace

Record default_town() {
  Record t = Record::object();
  t["name"] = "Niamey";
  t["country"] = "Niger";
  t["latitude"] = 13.5116;
  t["longitude"] = 2.1254;
  t["timezone"] = "Africa/Niamey";
  return t;
}

Record read_town(store::Collections& data) {
  auto stored = data.object(keys::meteoVille);
  // A stored town is used whole or not at all: with one bad coordinate, name and position both
  // come from the default. The default is returned without being stored.
  if (stored && has_finite_position(*stored)) return *stored;
  return default_town();
}

bool write_town(store::Collections& data, const Record& town) {
  return data.commit({store::change_object(keys::meteoVille, town)});
}

std::optional<Record> read_weather_cache(store::Collections& data) {
  auto stored = data.object(keys::meteoCache);
  if (!stored) return std::nullopt;
  // Only `meteo` is checked here. `ville` and `date` may be missing or mistyped, so readers of the
  // cache must allow for that.
  const Record* meteo = member(*stored, "meteo");
  if (!meteo || !meteo->is_object()) return std::nullopt;
  return stored;
}

bool write_weather_cache(store::Collections& data, const Record& cache) {
  return data.commit({store::change_object(keys::meteoCache, cache)});
}

std::string form_encode(std::string_view value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (char ch : value) {
    // The unsigned conversion matters: as a negative char, a byte above 7F would index before the
    // start of `hex`. For "é", byte C3 gives digits 12 and 3, so the output is "%C3%A9".
    auto c = static_cast<unsigned char>(ch);
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' || c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

// A coordinate that is not a finite number is sent as "0". Towns from read_town or
// read_search_answer have both.
std::string forecast_query(const Record& town) {
  auto number = [&](std::string_view key) {
    auto v = finite(member(town, key));
    return v ? model::js_number(*v) : std::string("0");
  };
  // These field names must match those read by current_tiles, current_conditions, forecast_rows
  // and weather_warnings. Dropping one here leaves "—" or a vague label on the screen, or silences
  // its warning.
  std::vector<std::pair<std::string, std::string>> items = {
      {"latitude", number("latitude")},
      {"longitude", number("longitude")},
      {"current", "temperature_2m,relative_humidity_2m,precipitation,wind_speed_10m,weather_code"},
      {"daily",
       "temperature_2m_max,temperature_2m_min,precipitation_sum,precipitation_probability_max,wind_speed_10m_max,"
       "weather_code"},
      {"timezone", "auto"},
      {"forecast_days", "7"},
  };
  std::string q;
  for (const auto& [k, v] : items) {
    if (!q.empty()) q += '&';
    q += k + '=' + form_encode(v);
  }
  return q;
}

std::optional<std::string> search_text(std::string_view typed) {
  std::string t = model::trim(typed);
  // Length is measured after trimming, so " a " is refused, and in characters, so a lone "é" is
  // refused despite its two bytes.
  if (utf8_length(t) < 2) return std::nullopt;
  return t;
}

std::string search_query(std::string_view trimmed_text) {
  return "name=" + form_encode(trimmed_text) + "&count=" + std::to_string(kMaxTowns) + "&language=fr&format=json";
}

std::optional<std::string> usable_base(std::string_view value) {
  std::string v = model::trim(value);
  // `rest` is a view into `v`, so `v` must stay unchanged until the host check below is done.
  std::string_view rest;
  if (v.rfind("http://", 0) == 0) rest = std::string_view(v).substr(7);
  else if (v.rfind("https://", 0) == 0) rest = std::string_view(v).substr(8);
  else return std::nullopt;
  if (rest.empty() || rest.front() == '/' || rest.find_first_of("?#@ \\") != std::string_view::npos)
    return std::nullopt;
  while (!v.empty() && v.back() == '/') v.pop_back();
  return v;
}

ForecastOutcome accept_forecast(const HttpAnswer& answer, const Record& town, const std::string& now) {
  ForecastOutcome out;
  // Status 0 means no answer came, so it is treated like a transport failure even when the flag is
  // not set.
  if (answer.transport_failed || answer.status == 0) {
    out.error = answer.failure.empty() ? kNoConnection : answer.failure;
    return out;
  }
  if (!success(answer.status)) {
    out.error = http_error(answer.status);
    return out;
  }
  auto doc = parse(answer.body);
  const Record* daily = doc ? member(*doc, "daily") : nullptr;
  const Record* dates = daily ? member(*daily, "time") : nullptr;
  // Only `daily.time` is required, and it may be empty. A missing `current` or other daily list is
  // accepted and shows as dashes.
  if (!dates || !dates->is_array()) {
    out.error = kIncomplete;
    return out;
  }
  out.ok = true;
  out.cache = Record::object();
  // The town is saved with its forecast so that update_line can tell later whether the forecast
  // belongs to the town now chosen.
  out.cache["ville"] = town;
  // `daily` and `dates` point into this document, so it is moved only after their last use.
  out.cache["meteo"] = std::move(*doc);
  out.cache["date"] = now;
  return out;
}

SearchOutcome read_search_answer(const HttpAnswer& answer) {
  SearchOutcome out;
  std::optional<Record> doc;
  // A failed transport, a status outside 2xx and malformed JSON all leave `doc` empty and share
  // one message. A readable answer without `results` gives kNoTown instead.
  if (!answer.transport_failed && success(answer.status)) doc = parse(answer.body);
  if (!doc) {
    out.message = kSearchFailed;
    return out;
  }
  const Record* results = member(*doc, "results");
  if (results && results->is_array()) {
    for (const Record& r : *results) {
      // Entries without a position are skipped before counting, so they do not use up the limit of
      // kMaxTowns.
      if (!has_finite_position(r)) continue;
      out.towns.push_back(r);
      if (out.towns.size() == static_cast<std::size_t>(kMaxTowns)) break;
    }
  }
  if (out.towns.empty()) out.message = kNoTown;
  return out;
}

std::string town_label(const Record& town) {
  std::string s = non_empty_text(town, "name");
  if (auto a = non_empty_text(town, "admin1"); !a.empty()) s += " · " + a;
  if (auto c = non_empty_text(town, "country"); !c.empty()) s += ", " + c;
  return s;
}

std::string candidate_label(const Record& town) {
  std::string s = non_empty_text(town, "name");
  if (auto a = non_empty_text(town, "admin1"); !a.empty()) s += " · " + a;
  if (auto c = non_empty_text(town, "country"); !c.empty()) s += " (" + c + ")";
  return s;
}

std::string coordinates_line(const Record& town) {
  auto coordinate = [&](std::string_view key) {
    auto v = finite(member(town, key));
    return v ? model::format_number(*v, 1) : std::string("—");
  };
  return "Coordonnées : " + coordinate("latitude") + "°, " + coordinate("longitude") + "°";
}

std::string http_error(int status) { return "Service météo indisponible (HTTP " + std::to_string(status) + ")."; }

std::string failure_line(std::string_view error, bool has_cache) {
  return "Connexion indisponible : " + std::string(error) + " " +
         (has_cache ? "Dernières données enregistrées affichées ci-dessous." : "Aucune prévision en cache.");
}

std::string update_line(const Record& cache, bool request_failed, const Record& chosen_town) {
  std::string s = "Dernière mise à jour : " + model::format_instant(text_of(cache, "date"));
  if (request_failed) s += kCachedFlag;
  const Record* ville = member(cache, "ville");
  // An object that outlives the call is needed, as `cached_town` is a reference to it when the
  // cache has no usable `ville`.
  static const Record none = Record::object();
  const Record& cached_town = ville && ville->is_object() ? *ville : none;
  // A missing coordinate on either side counts as different, so a cache without a town brings the
  // notice. Positions are compared rather than names, which tells apart two towns of the same
  // name. Exact equality works because the cache holds a copy of the town's own numbers.
  auto same = [&](std::string_view key) {
    auto a = finite(member(cached_town, key));
    auto b = finite(member(chosen_town, key));
    return a && b && *a == *b;
  };
  if (!same("latitude") || !same("longitude"))
    s += " · Attention : données conservées pour " + non_empty_text(cached_town, "name") + ", et non " +
         non_empty_text(chosen_town, "name");
  return s;
}

std::string weather_label(const Record* code) {
  auto c = finite(code);
  if (!c) return "Conditions variables";
  double v = *c;
  if (v == 0) return "Ciel dégagé";
  if (v >= 1 && v <= 3) return "Partiellement nuageux";
  if (v == 45 || v == 48) return "Brouillard";
  if (v >= 51 && v <= 67) return "Pluie ou bruine";
  if (v >= 71 && v <= 77) return "Neige";
  if (v >= 80 && v <= 82) return "Averses";
  if (v >= 95) return "Orage";
  // Codes in the gaps, such as 4 to 44 or 68 to 70, end here with the same text as a missing code.
  return "Conditions variables";
}

std::string format_value(const Record* value, std::string_view unit) {
  // Zero is a value like any other: no rain shows as a number with its unit, and only a missing
  // value gives "—".
  auto v = finite(value);
  return v ? with_unit(*v, unit) : std::string("—");
}

std::vector<CurrentTile> current_tiles(const Record& answer) {
  static const Record none = Record::object();
  const Record* cur = member(answer, "current");
  // Without a `current` object the four tiles are still returned, each showing "—".
  const Record& c = cur && cur->is_object() ? *cur : none;
  return {
      {"Température", format_value(member(c, "temperature_2m"), " °C")},
      {"Humidité", format_value(member(c, "relative_humidity_2m"), " %")},
      {"Précipitations", format_value(member(c, "precipitation"), " mm")},
      {"Vent", format_value(member(c, "wind_speed_10m"), " km/h")},
  };
}

std::string current_conditions(const Record& answer) {
  const Record* cur = member(answer, "current");
  static const Record none = Record::object();
  const Record& c = cur && cur->is_object() ? *cur : none;
  std::string s = weather_label(member(c, "weather_code"));
  if (const Record* t = member(c, "time"); t && t->is_string() && !t->get<std::string>().empty()) {
    std::string when = t->get<std::string>();
    // Only the separator between date and time is replaced; the time is shown as the service sent
    // it, without conversion.
    if (auto p = when.find('T'); p != std::string::npos) when.replace(p, 1, " à ");
    s += " · Observation : " + when;
  }
  return s;
}

std::vector<ForecastRow> forecast_rows(const Record& answer) {
  std::vector<ForecastRow> rows;
  const Record* daily = member(answer, "daily");
  if (!daily || !daily->is_object()) return rows;
  const Record* dates = member(*daily, "time");
  if (!dates || !dates->is_array()) return rows;
  // Day i is the i-th entry of each list, so the lists are matched by position alone.
  auto at = [&](std::string_view key, std::size_t i) { return entry(member(*daily, key), i); };
  for (std::size_t i = 0; i < dates->size(); ++i) {
    const Record& d = (*dates)[i];
    ForecastRow row;
    // An unreadable date shows "—" but keeps its row, so the other values of that day are still
    // displayed.
    row.date = d.is_string() && !d.get<std::string>().empty() ? model::format_date(d.get<std::string>()) : "—";
    row.conditions = weather_label(at("weather_code", i));
    row.min = format_value(at("temperature_2m_min", i), " °C");
    row.max = format_value(at("temperature_2m_max", i), " °C");
    row.pluie = format_value(at("precipitation_sum", i), " mm");
    row.probabilite = format_value(at("precipitation_probability_max", i), " %");
    row.vent = format_value(at("wind_speed_10m_max", i), " km/h");
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::string> weather_warnings(const Record& answer) {
  std::vector<std::string> out;
  const Record* daily = member(answer, "daily");
  if (!daily || !daily->is_object()) return out;
  const Record* dates = member(*daily, "time");
  // Without any dated day there are no warnings, even if the other lists hold values.
  if (!dates || !dates->is_array() || dates->empty()) return out;
  // Each warning rests on one extreme over the whole forecast, so a kind appears at most once
  // however many days pass the limit. Limits are inclusive: a maximum of exactly 40 warns.
  if (auto hot = extreme(*daily, "temperature_2m_max", true); hot && *hot >= kHeatThreshold)
    out.push_back("Chaleur élevée prévue (jusqu'à " + with_unit(*hot, " °C") +
                  ") : forte évaporation et coulure des fleurs (tomate, poivron) : arroser tôt le matin et en fin "
                  "de journée, pailler le sol, ombrer les pépinières et récolter aux heures fraîches.");
  // Cold looks for the smallest minimum: 14, 9.5 and 12 give 9.5, which is at or below 10, so the
  // warning names 9.5.
  if (auto cold = extreme(*daily, "temperature_2m_min", false); cold && *cold <= kColdThreshold)
    out.push_back("Nuits fraîches prévues (jusqu'à " + with_unit(*cold, " °C") +
                  ") : croissance ralentie des légumes-fruits et des cucurbitacées ; protéger les jeunes plants et "
                  "retarder les semis sensibles au froid.");
  if (auto rain = extreme(*daily, "precipitation_sum", true); rain && *rain >= kRainThreshold)
    out.push_back("Fortes précipitations possibles (jusqu'à " + with_unit(*rain, " mm/jour") +
                  ") : suspendre l'irrigation, dégager les rigoles de drainage, surveiller les maladies fongiques "
                  "(mildiou, alternariose) les jours suivants.");
  if (auto wind = extreme(*daily, "wind_speed_10m_max", true); wind && *wind >= kWindThreshold)
    out.push_back("Vent fort possible (jusqu'à " + with_unit(*wind, " km/h") +
                  ") : tuteurer et attacher les plants hauts, sécuriser serres, ombrières et filets anti-insectes, "
                  "protéger les stocks d'intrants.");
  return out;
}

std::string thresholds_footnote() {
  // The figures come from the same constants weather_warnings compares with, so changing a
  // threshold changes this text too.
  return "Seuils indicatifs : chaleur ≥ " + model::format_number(kHeatThreshold, 1) + " °C, froid ≤ " +
         model::format_number(kColdThreshold, 1) + " °C, pluie ≥ " + model::format_number(kRainThreshold, 1) +
         " mm/jour, vent ≥ " + model::format_number(kWindThreshold, 1) +
         " km/h. Ces alertes ne remplacent pas les bulletins officiels ni les conseils des services de "
         "l’agriculture et de la protection des végétaux.";
}

}  // namespace jardinor::decision
