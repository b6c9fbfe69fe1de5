/*
 * Checks the path of weather data from the request text to the screen and the store. Queries are
 * compared as exact strings, and answers are built by hand as HttpAnswer values, so nothing here
 * goes over the network. An accepted forecast becomes a cache record holding the town, the whole
 * answer and the time, which the warnings, rows, tiles and labels are read from. Most cases start
 * from one saved answer and change a single part of it. The last test takes the town and the cache
 * through a real store, including unreadable texts and a reopening.
 */
#include "core/decision/weather.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/store/held.h"

#include <fstream>
#include <sstream>

#include "core/store/collections.h"
#include "core/store/keys.h"
#include "../temp_store.h"

using namespace jardinor;
using namespace jardinor::decision;
using jardinor::testing::TempStore;

namespace {

// Parses the saved answer afresh on each call, so a test may change its copy without affecting the
// others. JARDINOR_TEST_FIXTURES must be defined by the build as the folder that holds the file.
Record fixture() {
  std::ifstream in(std::string(JARDINOR_TEST_FIXTURES) + "/open_meteo_forecast_niamey.json");
  std::stringstream s;
  s << in.rdbuf();
  return Record::parse(s.str());
}

// An exchange that went through. The third field is true in the cases of a failed connection,
// where the status is 0 and the last field may carry a message.
HttpAnswer ok(const std::string& body) { return HttpAnswer{200, body, false, ""}; }

TEST(WeatherRequests, QueryStringsHaveTheirKeysInOrderAndAreFormEncoded) {
  // The commas inside the lists are encoded as %2C while the separators between parameters stay
  // plain.
  EXPECT_EQ(forecast_query(default_town()),
            "latitude=13.5116&longitude=2.1254"
            "&current=temperature_2m%2Crelative_humidity_2m%2Cprecipitation%2Cwind_speed_10m%2Cweather_code"
            "&daily=temperature_2m_max%2Ctemperature_2m_min%2Cprecipitation_sum%2Cprecipitation_probability_max"
            "%2Cwind_speed_10m_max%2Cweather_code&timezone=auto&forecast_days=7");
  // A negative coordinate keeps its sign, and the whole number −70 is written without decimals.
  // The first 33 characters end just after the coordinates, at "&curr".
  Record south = {{"name", "X"}, {"latitude", -33.5}, {"longitude", -70}};
  EXPECT_EQ(forecast_query(south).substr(0, 33), "latitude=-33.5&longitude=-70&curr");

  // Search texts are trimmed; fewer than two characters (not bytes) send nothing.
  EXPECT_FALSE(search_text("  Z  "));
  // É takes two bytes in UTF-8 but is one character, so a check on the byte length would wrongly
  // let it through.
  EXPECT_FALSE(search_text("É"));
  EXPECT_FALSE(search_text("   "));
  EXPECT_EQ(search_text(" Zinder "), "Zinder");
  // A space becomes "+", so a typed "+" has to become %2B to stay distinct from it; é is encoded
  // as its two UTF-8 bytes.
  EXPECT_EQ(search_query("Ville & co=1+é"), "name=Ville+%26+co%3D1%2B%C3%A9&count=8&language=fr&format=json");

  struct Base {
    const char* given;
    std::optional<std::string> usable;
  };
  // A usable base is http or https with a host, and loses its final slash so that a path can be
  // added after it. A query or a user name in it makes it unusable.
  for (const Base& b : {Base{"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
                        Base{"https://api.example.org", "https://api.example.org"}, Base{"ftp://x", std::nullopt},
                        Base{"file:///etc", std::nullopt}, Base{"http://", std::nullopt},
                        Base{"http://a?b=1", std::nullopt}, Base{"http://user@evil", std::nullopt}})
    EXPECT_EQ(usable_base(b.given), b.usable) << b.given;
}

TEST(WeatherAnswers, OnlyASuccessfulAnswerWithDailyDatesBecomesTheCache) {
  const Record town = default_town();
  const std::string body = fixture().dump();
  auto good = accept_forecast(ok(body), town, "2026-12-16T13:50:00.000Z");
  ASSERT_TRUE(good.ok);
  EXPECT_EQ(good.cache["ville"], town);
  // The answer is kept whole, not reduced to the fields that the screen shows.
  EXPECT_EQ(good.cache["meteo"], fixture());
  EXPECT_EQ(good.cache["date"], "2026-12-16T13:50:00.000Z");

  struct Case {
    HttpAnswer answer;
    std::string error;
  };
  Record no_dates = fixture();
  no_dates["daily"].erase("time");
  Record dates_not_list = fixture();
  dates_not_list["daily"]["time"] = "2026-12-16";
  // The status is judged before the body: the first case carries a complete forecast and is still
  // refused for its 500. A failed connection shows its own message when it has one and a general
  // one otherwise.
  for (const Case& c : {Case{HttpAnswer{500, body, false, ""}, "Service météo indisponible (HTTP 500)."},
                        Case{HttpAnswer{404, "", false, ""}, "Service météo indisponible (HTTP 404)."},
                        Case{ok(no_dates.dump()), "Réponse météo incomplète."},
                        Case{ok(dates_not_list.dump()), "Réponse météo incomplète."},
                        Case{ok("{\"current\":{}}"), "Réponse météo incomplète."},
                        Case{ok("<html>proxy</html>"), "Réponse météo incomplète."},
                        Case{ok("[1,2]"), "Réponse météo incomplète."},
                        Case{HttpAnswer{0, "", true, ""}, "Connexion météo impossible."},
                        Case{HttpAnswer{0, "", true, "Délai de réponse dépassé."}, "Délai de réponse dépassé."}}) {
    auto out = accept_forecast(c.answer, town, "now");
    EXPECT_FALSE(out.ok) << c.error;
    EXPECT_EQ(out.error, c.error);
  }
}

TEST(WeatherAnswers, SearchKeepsAtMostEightPlacedTownsWhole) {
  Record answer = {{"results", Record::array()}, {"generationtime_ms", 0.5}};
  // Neither this town without a position nor the next one, whose latitude is text, can be placed,
  // so both are skipped.
  answer["results"].push_back({{"id", 1}, {"name", "Sans position"}});
  answer["results"].push_back({{"id", 2}, {"name", "Texte"}, {"latitude", "13.8"}, {"longitude", 8.9}});
  for (int i = 0; i < 10; ++i)
    answer["results"].push_back({{"id", 100 + i},
                                 {"name", "Zinder"},
                                 {"latitude", 13.8 + i},
                                 {"longitude", 8.98},
                                 {"admin1", "Zinder"},
                                 {"country", "Niger"},
                                 {"population", 235605}});
  auto found = read_search_answer(ok(answer.dump()));
  // The limit applies after the filtering: twelve results less two unplaced leave ten, of which
  // eight are kept. Cutting to eight first would leave six.
  ASSERT_EQ(found.towns.size(), 8u);
  // Index 2 is the first placed town, and equality with it shows that fields such as the
  // population are kept.
  EXPECT_EQ(found.towns[0], answer["results"][2]);
  EXPECT_EQ(found.message, "");
  EXPECT_EQ(candidate_label(found.towns[0]), "Zinder · Zinder (Niger)");

  const std::string offline = "Recherche impossible hors connexion. Réessayez lorsque le réseau est disponible.";
  struct Case {
    HttpAnswer answer;
    std::string message;
  };
  // A readable answer whose results are missing, empty or not a list means that no town was found.
  // A bad status, a failed connection or a body that is not JSON gives the offline message
  // instead.
  for (const Case& c : {Case{ok("{\"generationtime_ms\":0.3}"), "Aucune ville trouvée."},
                        Case{ok("{\"results\":[]}"), "Aucune ville trouvée."},
                        Case{ok("{\"results\":{}}"), "Aucune ville trouvée."},
                        Case{HttpAnswer{503, "{}", false, ""}, offline}, Case{HttpAnswer{0, "", true, ""}, offline},
                        Case{ok("pas du json"), offline}}) {
    auto out = read_search_answer(c.answer);
    EXPECT_TRUE(out.towns.empty());
    EXPECT_EQ(out.message, c.message);
  }
}

// One daily list changed in the saved answer; everything else as served.
Record with_daily(const char* key, Record values) {
  Record a = fixture();
  a["daily"][key] = std::move(values);
  return a;
}

std::string with_value(std::string line, const std::string& from, const std::string& to) {
  // Changes the first occurrence only. The text to replace must be present: otherwise find returns
  // npos and replace throws std::out_of_range.
  return line.replace(line.find(from), from.size(), to);
}

TEST(WeatherWarnings, EachThresholdHoldsAtItsValue) {
  // The cases below rely on this: as the saved week raises no warning, any line that appears comes
  // from the one list they change.
  EXPECT_TRUE(weather_warnings(fixture()).empty());  // a December week in Niamey

  // The value in brackets is the week's extreme, written here at the threshold itself; cases with
  // another extreme swap it through with_value.
  const std::string heat = "Chaleur élevée prévue (jusqu'à 40 °C) : forte évaporation et coulure des fleurs (tomate, "
                           "poivron) : arroser tôt le matin et en fin de journée, pailler le sol, ombrer les pépinières "
                           "et récolter aux heures fraîches.";
  const std::string cold = "Nuits fraîches prévues (jusqu'à 10 °C) : croissance ralentie des légumes-fruits et des "
                           "cucurbitacées ; protéger les jeunes plants et retarder les semis sensibles au froid.";
  const std::string rain = "Fortes précipitations possibles (jusqu'à 30 mm/jour) : suspendre l'irrigation, dégager "
                           "les rigoles de drainage, surveiller les maladies fongiques (mildiou, alternariose) les "
                           "jours suivants.";
  const std::string wind = "Vent fort possible (jusqu'à 50 km/h) : tuteurer et attacher les plants hauts, sécuriser "
                           "serres, ombrières et filets anti-insectes, protéger les stocks d'intrants.";
  struct Case {
    const char* key;
    Record values;
    std::vector<std::string> expected;
  };
  // The heat, cold, rain and wind cases come in pairs, one at the limit and one just short of it:
  // 40 warns and 39.9 does not. Cold works the other way round, on the lowest night, so 10 warns
  // and 10.1 does not. In the case with nulls, 41.25 is shown as 41,3, and the text "45" is passed
  // over although it would be the highest. A list may also be shorter than the seven dates.
  const std::vector<Case> cases = {
      {"temperature_2m_max", {34, 40, 38, 36, 35, 33, 32}, {heat}},
      {"temperature_2m_max", {34, 39.9, 38, 36, 35, 33, 32}, {}},
      {"temperature_2m_max", {34, 40.04, 38, 36, 35, 33, 32}, {heat}},  // shown with one decimal at most
      {"temperature_2m_min", {18, 10, 12, 15, 16, 17, 18}, {cold}},
      {"temperature_2m_min", {18, 10.1, 12, 15, 16, 17, 18}, {}},
      {"precipitation_sum", {0, 0, 30, 2, 0, 0, 0}, {rain}},
      {"precipitation_sum", {0, 0, 29.9, 2, 0, 0, 0}, {}},
      {"wind_speed_10m_max", {20, 50, 22, 21, 19, 18, 17}, {wind}},
      {"wind_speed_10m_max", {20, 49.9, 22, 21, 19, 18, 17}, {}},
      // Nulls and texts are ignored; the remaining entries still count.
      {"temperature_2m_max", {nullptr, "45", 41.25, nullptr}, {with_value(heat, "40 °C", "41,3 °C")}},
      {"temperature_2m_max", {nullptr, "45", nullptr}, {}},
      {"temperature_2m_min", {nullptr, nullptr}, {}},
      {"wind_speed_10m_max", "50", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(weather_warnings(with_daily(c.key, c.values)), c.expected) << c.values.dump();

  // All four at once keep their order; with no daily dates there is nothing.
  Record all = fixture();
  all["daily"]["temperature_2m_max"] = {41};
  all["daily"]["temperature_2m_min"] = {4};
  // 55.55 is shown as 55,6, rounded to one decimal.
  all["daily"]["precipitation_sum"] = {55.55};
  all["daily"]["wind_speed_10m_max"] = {72};
  auto lines = weather_warnings(all);
  ASSERT_EQ(lines.size(), 4u);
  // The search with rfind at position 0 tests the start of the line only, so the advice after the
  // colon can change without breaking these checks.
  EXPECT_EQ(lines[0].rfind("Chaleur élevée prévue (jusqu'à 41 °C) :", 0), 0u);
  EXPECT_EQ(lines[1].rfind("Nuits fraîches prévues (jusqu'à 4 °C) :", 0), 0u);
  EXPECT_EQ(lines[2].rfind("Fortes précipitations possibles (jusqu'à 55,6 mm/jour) :", 0), 0u);
  EXPECT_EQ(lines[3].rfind("Vent fort possible (jusqu'à 72 km/h) :", 0), 0u);
  // The four lists still exceed their limits here, so it is the lack of dates alone, first an
  // empty list and then a missing one, that silences the warnings.
  all["daily"]["time"] = Record::array();
  EXPECT_TRUE(weather_warnings(all).empty());
  all["daily"].erase("time");
  EXPECT_TRUE(weather_warnings(all).empty());

  // The four limits in this text are the ones tested above, so a changed threshold must be changed
  // in both places.
  EXPECT_EQ(thresholds_footnote(),
            "Seuils indicatifs : chaleur ≥ 40 °C, froid ≤ 10 °C, pluie ≥ 30 mm/jour, vent ≥ 50 km/h. Ces alertes ne "
            "remplacent pas les bulletins officiels ni les conseils des services de l’agriculture et de la "
            "protection des végétaux.");
}

TEST(WeatherDisplay, RowsTilesAndLabelsShowMissingValuesAsDashes) {
  auto rows = forecast_rows(fixture());
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0].date, "16/12/2026");
  EXPECT_EQ(rows[0].conditions, "Ciel dégagé");
  EXPECT_EQ(rows[0].min, "18,9 °C");
  EXPECT_EQ(rows[0].max, "34,1 °C");
  EXPECT_EQ(rows[0].pluie, "0 mm");
  EXPECT_EQ(rows[0].probabilite, "0 %");
  EXPECT_EQ(rows[0].vent, "19,5 km/h");
  EXPECT_EQ(rows[2].conditions, "Partiellement nuageux");

  // Lists of unequal lengths, nulls and texts in place of numbers.
  Record odd = fixture();
  // Two entries for seven days: the null, the numeric text and the days past the end of the list
  // all show a dash.
  odd["daily"]["temperature_2m_max"] = {nullptr, "33.6"};
  // A text in place of the whole list is not read as a rain of 0, which would pass for a real
  // measurement.
  odd["daily"]["precipitation_sum"] = "0";
  odd["daily"]["weather_code"] = {61, nullptr};
  odd["daily"]["time"][3] = nullptr;
  odd["daily"].erase("wind_speed_10m_max");
  rows = forecast_rows(odd);
  // The number of rows follows the dates, including the null one, and not the shortest list.
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0].max, "—");
  EXPECT_EQ(rows[1].max, "—");
  EXPECT_EQ(rows[6].max, "—");
  EXPECT_EQ(rows[0].pluie, "—");
  EXPECT_EQ(rows[0].conditions, "Pluie ou bruine");
  EXPECT_EQ(rows[1].conditions, "Conditions variables");
  EXPECT_EQ(rows[3].date, "—");
  EXPECT_EQ(rows[5].vent, "—");
  // This list was left alone, so row 5 still shows its minimum beside the missing wind: a gap in
  // one column does not affect the others.
  EXPECT_EQ(rows[5].min, "19,1 °C");

  auto tiles = current_tiles(fixture());
  ASSERT_EQ(tiles.size(), 4u);
  EXPECT_EQ(tiles[0].label, "Température");
  EXPECT_EQ(tiles[0].value, "33,4 °C");
  EXPECT_EQ(tiles[1].value, "11 %");
  EXPECT_EQ(tiles[2].value, "0 mm");
  EXPECT_EQ(tiles[3].value, "14,3 km/h");
  // The observation keeps the date as served, year first, unlike the day/month/year of the
  // forecast rows.
  EXPECT_EQ(current_conditions(fixture()), "Ciel dégagé · Observation : 2026-12-16 à 14:45");
  // Numbers written as text count as missing, even the code "0", which as a number would mean a
  // clear sky. A daily part that is not an object gives no rows and no warnings.
  Record bare = {{"current", {{"temperature_2m", "33"}, {"weather_code", "0"}}}, {"daily", 3}};
  EXPECT_EQ(current_tiles(bare)[0].value, "—");
  EXPECT_EQ(current_conditions(bare), "Conditions variables");
  EXPECT_TRUE(forecast_rows(bare).empty());
  EXPECT_TRUE(weather_warnings(bare).empty());

  struct Code {
    Record code;
    const char* label;
  };
  // The codes sit on the edges of the ranges and in the gaps between them: 67 is still rain, 68
  // belongs to no range and 71 is snow. A code outside the ranges gets the general label rather
  // than that of its neighbour.
  for (const Code& c : {Code{0, "Ciel dégagé"}, Code{1, "Partiellement nuageux"}, Code{3, "Partiellement nuageux"},
                        Code{45, "Brouillard"}, Code{48, "Brouillard"}, Code{51, "Pluie ou bruine"},
                        Code{67, "Pluie ou bruine"}, Code{71, "Neige"}, Code{77, "Neige"}, Code{80, "Averses"},
                        Code{82, "Averses"}, Code{95, "Orage"}, Code{99, "Orage"}, Code{4, "Conditions variables"},
                        Code{68, "Conditions variables"}, Code{85, "Conditions variables"},
                        Code{nullptr, "Conditions variables"}, Code{"0", "Conditions variables"}})
    EXPECT_EQ(weather_label(&c.code), c.label) << c.code.dump();
  // The label is asked for through a pointer, so a code that is absent altogether can be passed as
  // a null pointer, with the same result as a JSON null.
  EXPECT_EQ(weather_label(nullptr), "Conditions variables");

  Record zinder = {{"id", 2437798}, {"name", "Zinder"}, {"latitude", 13.80716}, {"longitude", 8.9881},
                   {"admin1", "Zinder"}, {"country", "Niger"}};
  // The region is shown even when it has the same name as the town.
  EXPECT_EQ(town_label(zinder), "Zinder · Zinder, Niger");
  EXPECT_EQ(town_label(default_town()), "Niamey, Niger");
  EXPECT_EQ(candidate_label(default_town()), "Niamey (Niger)");
  // Coordinates are rounded to one decimal and a final zero is dropped: 13.80716 gives 13,8 and
  // 8.9881 gives 9, not 9,0.
  EXPECT_EQ(coordinates_line(zinder), "Coordonnées : 13,8°, 9°");
  EXPECT_EQ(coordinates_line(default_town()), "Coordonnées : 13,5°, 2,1°");
  // The flag tells whether a cache exists, and chooses between announcing the last saved data and
  // saying that there is none.
  EXPECT_EQ(failure_line("Service météo indisponible (HTTP 500).", true),
            "Connexion indisponible : Service météo indisponible (HTTP 500). Dernières données enregistrées "
            "affichées ci-dessous.");
  EXPECT_EQ(failure_line("Connexion météo impossible.", false),
            "Connexion indisponible : Connexion météo impossible. Aucune prévision en cache.");

  Record cache = {{"ville", default_town()}, {"meteo", fixture()}, {"date", "2026-12-16T13:50:07.000Z"}};
  // The stored time is in UTC and is shown one hour later, as the clock reads in Niger: 13:50:07
  // becomes 14:50:07.
  EXPECT_EQ(update_line(cache, false, default_town()), "Dernière mise à jour : 16/12/2026 14:50:07");
  EXPECT_EQ(update_line(cache, true, default_town()),
            "Dernière mise à jour : 16/12/2026 14:50:07 · DONNÉES EN CACHE");
  // The cache carries its own town, so forecasts saved for Niamey are not mistaken for those of
  // the town now chosen.
  EXPECT_EQ(update_line(cache, true, zinder),
            "Dernière mise à jour : 16/12/2026 14:50:07 · DONNÉES EN CACHE · Attention : données conservées pour "
            "Niamey, et non Zinder");
}

TEST(WeatherStore, UnreadableTownOrCacheCountsAsAbsent) {
  TempStore s;
  store::Collections data(*s.kv);
  // An empty store gives the default town, but no cache.
  EXPECT_EQ(read_town(data), default_town());
  EXPECT_FALSE(read_weather_cache(data));

  // A town needs a numeric latitude and longitude: a name alone, or a latitude given as text,
  // falls back on the default town.
  for (const char* bad : {"[]", "\"Zinder\"", "{\"name\":\"Sans position\"}",
                          "{\"name\":\"X\",\"latitude\":\"13\",\"longitude\":2}", "{pas du json"}) {
    ASSERT_TRUE(s.kv->set(keys::meteoVille, bad));
    EXPECT_EQ(read_town(data), default_town()) << bad;
  }
  // The cache needs its forecast to be an object; a town and a date without one, or a list in its
  // place, count as no cache.
  for (const char* bad : {"[]", "{\"ville\":{},\"date\":\"x\"}", "{\"meteo\":[1]}", "{pas du json"}) {
    ASSERT_TRUE(s.kv->set(keys::meteoCache, bad));
    EXPECT_FALSE(read_weather_cache(data)) << bad;
  }

  // The store never writes over an unreadable text (only a restore does).
  EXPECT_FALSE(write_town(data, default_town()));
  // This is the last text written by the loop over bad towns, so the order of that list matters to
  // this check.
  EXPECT_EQ(*s.kv->get(keys::meteoVille), "{pas du json");

  // A chosen town keeps every field the search gave, in its order.
  TempStore fresh;
  // Held by pointer so that it can be replaced after the store is reopened.
  auto held = std::make_unique<store::Collections>(*fresh.kv);
  Record zinder = {{"id", 2437798}, {"name", "Zinder"}, {"latitude", 13.80716}, {"longitude", 8.9881},
                   {"elevation", 459.0}, {"feature_code", "PPLA"}, {"admin1", "Zinder"}, {"country", "Niger"},
                   {"postcodes", Record::array()}};
  ASSERT_TRUE(write_town(*held, zinder));
  // Reads the text straight from the store, so the check does not depend on what the collections
  // hold in memory.
  EXPECT_EQ(Record::parse(*fresh.kv->get(keys::meteoVille)), zinder);
  EXPECT_EQ(read_town(*held), zinder);

  auto got = accept_forecast(ok(fixture().dump()), zinder, "2026-12-16T13:50:00.000Z");
  ASSERT_TRUE(write_weather_cache(*held, got.cache));
  fresh.reopen();
  // New collections on the reopened store hold nothing yet, so the cache compared below has to
  // come from what was saved.
  held = std::make_unique<store::Collections>(*fresh.kv);
  EXPECT_EQ(read_weather_cache(*held), got.cache);
}

}  // namespace
