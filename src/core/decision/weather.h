#pragma once
// Weather risks for vegetable crops: the two requests to the forecast and
// town-search services, reading their answers, the stored town and last
// forecast, and every text of the weather screen. No network here: the
// screen sends the requests and hands the answers to these functions.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/record.h"
#include "core/store/held.h"

namespace jardinor::decision {

// Public servers of the forecast and town-search services. A test build's
// screen may replace them through JARDINOR_WEATHER_URL and
// JARDINOR_GEOCODING_URL (host/network_policy.h).
inline constexpr const char* kForecastBase = "https://api.open-meteo.com";
inline constexpr const char* kGeocodingBase = "https://geocoding-api.open-meteo.com";
inline constexpr const char* kForecastPath = "/v1/forecast";
inline constexpr const char* kSearchPath = "/v1/search";
inline constexpr int kRequestTimeoutMs = 15000;
inline constexpr int kMaxTowns = 8;

// Warning thresholds. Cool nights are those that slow fruit vegetables and
// cucurbits: 10 °C, printed as such in the footnote.
inline constexpr double kHeatThreshold = 40.0;
inline constexpr double kColdThreshold = 10.0;
inline constexpr double kRainThreshold = 30.0;
inline constexpr double kWindThreshold = 50.0;

// ---- Stored town and forecast ----

// Niamey, used when no town is stored or the stored one cannot be read.
Record default_town();
// The stored town: an object whose latitude and longitude are finite numbers.
Record read_town(store::Collections& data);
// Stores the town whole, every field the search service gave included.
bool write_town(store::Collections& data, const Record& town);

// The last forecast received: { ville, meteo, date }, nullopt when absent or
// unreadable (not an object, or without an object `meteo`).
std::optional<Record> read_weather_cache(store::Collections& data);

// ---- Requests ----

// Form encoding of one query value (space as "+", reserved bytes as %XX).
std::string form_encode(std::string_view value);
// "latitude=…&longitude=…&current=…&daily=…&timezone=auto&forecast_days=7"
std::string forecast_query(const Record& town);
// The trimmed search text when it has at least two characters.
std::optional<std::string> search_text(std::string_view typed);
// "name=…&count=8&language=fr&format=json"
std::string search_query(std::string_view trimmed_text);
// A base address given by the environment: http or https with a host, no
// query or fragment; trailing slashes dropped. nullopt when unusable.
std::optional<std::string> usable_base(std::string_view value);

// ---- Answers ----

// What a finished request brought: an HTTP status (0 when none came), the
// body, and the transport's failure text ("" when it did not fail).
struct HttpAnswer {
  int status = 0;
  std::string body;
  bool transport_failed = false;
  std::string failure;  // the transport's French text, may be empty
};

struct ForecastOutcome {
  bool ok = false;
  std::string error;  // shown after "Connexion indisponible : "
  Record cache;       // { ville, meteo, date } when ok
};
// A success status and an answer with a daily `time` list give the cache
// object to store; anything else gives the error to show.
ForecastOutcome accept_forecast(const HttpAnswer& answer, const Record& town, const std::string& now);
// Stores the cache object (the screen shows it even if the write fails).
bool write_weather_cache(store::Collections& data, const Record& cache);

struct SearchOutcome {
  std::vector<Record> towns;  // at most eight, each as the service gave it
  std::string message;        // "" when towns were found
};
SearchOutcome read_search_answer(const HttpAnswer& answer);

// ---- Texts ----

inline constexpr const char* kEyebrow = "MÉTÉO MARAÎCHÈRE";
inline constexpr const char* kTitle = "Météo et risques pour les cultures";
inline constexpr const char* kLead =
    "Prévisions indicatives sur 7 jours · Open-Meteo · Consultation en ligne et cache hors connexion";
inline constexpr const char* kRefresh = "↻ Actualiser la météo";
inline constexpr const char* kRefreshing = "Actualisation…";
inline constexpr const char* kSearchLabel = "Rechercher une ville";
inline constexpr const char* kSearchPlaceholder = "Rechercher une ville ou commune…";
inline constexpr const char* kSearch = "Rechercher";
inline constexpr const char* kSearching = "Recherche…";
inline constexpr const char* kSearchTooShort = "Saisissez au moins deux caractères.";
inline constexpr const char* kSearchFailed =
    "Recherche impossible hors connexion. Réessayez lorsque le réseau est disponible.";
inline constexpr const char* kNoTown = "Aucune ville trouvée.";
inline constexpr const char* kNoConnection = "Connexion météo impossible.";
inline constexpr const char* kIncomplete = "Réponse météo incomplète.";
inline constexpr const char* kCachedFlag = " · DONNÉES EN CACHE";
inline constexpr const char* kNoWarning = "Aucun seuil indicatif dépassé dans les prévisions disponibles.";
inline constexpr const char* kNoData =
    "Aucune donnée météo disponible. Connectez-vous à Internet et cliquez sur « Actualiser la météo ».";
inline constexpr const char* kFooter =
    "Source : Open-Meteo. Les prévisions sont susceptibles de changer. Module en lecture seule pour les données "
    "maraîchères ; seules la ville choisie et les dernières prévisions sont conservées localement.";

std::string town_label(const Record& town);       // "Niamey · Tillabéri, Niger"
std::string candidate_label(const Record& town);  // "Zinder · Zinder (Niger)"
std::string coordinates_line(const Record& town); // "Coordonnées : 13,5°, 2,1°"
std::string http_error(int status);               // "Service météo indisponible (HTTP 500)."
// "Connexion indisponible : {erreur} " and its continuation.
std::string failure_line(std::string_view error, bool has_cache);
// "Dernière mise à jour : …", with the cached-data and mismatch notes.
std::string update_line(const Record& cache, bool request_failed, const Record& chosen_town);

std::string weather_label(const Record* code);
// A finite number with at most one decimal and its unit, or "—".
std::string format_value(const Record* value, std::string_view unit);

struct CurrentTile {
  std::string label, value;
};
std::vector<CurrentTile> current_tiles(const Record& answer);
// The current code's label and, when known, " · Observation : 2026-12-16 à 14:00".
std::string current_conditions(const Record& answer);

struct ForecastRow {
  std::string date, conditions, min, max, pluie, probabilite, vent;
};
inline constexpr const char* kForecastColumns[] = {"Date", "Conditions", "Min.", "Max.", "Pluie", "Prob. pluie",
                                                   "Vent max."};
// One row per entry of the daily `time` list; missing entries show "—".
std::vector<ForecastRow> forecast_rows(const Record& answer);

// The warnings, in their order, from the daily lists.
std::vector<std::string> weather_warnings(const Record& answer);
std::string thresholds_footnote();

}  // namespace jardinor::decision
