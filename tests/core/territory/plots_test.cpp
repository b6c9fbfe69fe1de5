/*
 * Checks the plot rules with gtest: availability, free surface, water over seven days, form
 * validation, record building, search, summary tiles and deletion. Small builders make plot and
 * cycle records, and each test changes just the fields it is about. Most tests pass records and a
 * fixed date straight to the functions and compare the exact French text or number returned. The
 * last two tests go through a temporary store instead, where writes, refusals and failed writes
 * have to happen in a set order for the expected counts to hold.
 */
#include "core/territory/plots.h"

#include <gtest/gtest.h>

#include "../temp_store.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"

using namespace jardinor;
using namespace jardinor::territory;
using jardinor::testing::TempStore;

namespace {

// The day is handed to the functions as text, so expected results such as "prête le 16/03/2025" do
// not depend on the clock. The end dates in the tables below are chosen by their distance from
// this day; changing it means recalculating them.
constexpr const char* kToday = "2025-03-15";

// The defaults give an active 200 m² drip-irrigated plot with seven rest days and no coordinates.
// Many expected values rest on them, for example 120 m² free once an 80 m² cycle runs.
Record plot(std::string id = "p1", double surface = 200, double rest = 7, std::string statut = "Actif") {
  return Record{{"id", id},
                {"code", "PAR-0001"},
                {"nom", "Planche A"},
                {"type", "Planche"},
                {"surface", surface},
                {"nbPlanches", 4},
                {"irrigation", "Goutte-à-goutte"},
                {"reposMinJours", rest},
                {"statut", statut},
                {"latitude", ""},
                {"longitude", ""}};
}

// By default the cycle is running on p1 with no end date. Its id is "id-" plus the code, a form
// that the exclusion check in the free surface test relies on.
Record cycle(std::string code, double surface, std::string statut = "En cours", std::string end = "",
             std::string plot_id = "p1") {
  return Record{{"id", "id-" + code}, {"code", code},     {"parcelleId", plot_id},
                {"surface", surface}, {"statut", statut}, {"dateFin", end}};
}

TEST(PlotAvailability, Cases) {
  struct Case {
    const char* name;
    Record plot;
    Collection cycles;
    const char* libelle;
    bool disponible;
    std::string detail;
    // Comes from free_surface, a separate call from the availability one. The two can differ: the
    // inactive plot is not available, yet still has 200 − 80 = 120 m² free.
    double free;
  };
  // A running cycle outweighs rest, and "Inactif" outweighs both. Without a running cycle, the
  // latest end date plus the rest days decides: ended 2025-03-09 with 7 days is ready on the 16th,
  // so the 15th is still rest, while an end on the 8th is exactly 7 days old and free. A finished
  // cycle with no end date counts as never cultivated. Free surface stops at 0: 100 − 150 gives 0,
  // not −50.
  const Case cases[] = {
      {"full", plot(), {cycle("CUL-0001", 80), cycle("CUL-0002", 120)}, "En culture", false, "CUL-0001, CUL-0002", 0},
      {"partly", plot(), {cycle("CUL-0001", 80)}, "En culture", true, "CUL-0001 · 120 m² libres", 120},
      {"overfull", plot("p1", 100), {cycle("CUL-0001", 150)}, "En culture", false, "CUL-0001", 0},
      {"never", plot(), {}, "Disponible", true, "Jamais cultivée", 200},
      {"noEndDate", plot(), {cycle("CUL-0001", 80, "Terminée", "")}, "Disponible", true, "Jamais cultivée", 200},
      {"resting6of7",
       plot(),
       {cycle("CUL-0001", 80, "Terminée", "2025-03-09")},
       "En repos",
       false,
       "prête le 16/03/2025",
       200},
      {"rested7of7",
       plot(),
       {cycle("CUL-0001", 80, "Perdue", "2025-03-08")},
       "Disponible",
       true,
       "libre depuis 7 j",
       200},
      {"restZeroEndedToday",
       plot("p1", 200, 0),
       {cycle("CUL-0001", 80, "Terminée", kToday)},
       "Disponible",
       true,
       "libre depuis 0 j",
       200},
      {"latestEndCounts",
       plot(),
       {cycle("CUL-0001", 80, "Terminée", "2025-03-12"), cycle("CUL-0002", 80, "Terminée", "2025-01-02")},
       "En repos",
       false,
       "prête le 19/03/2025",
       200},
      {"runningBeatsRest",
       plot(),
       {cycle("CUL-0001", 50, "Terminée", "2025-03-14"), cycle("CUL-0002", 50)},
       "En culture",
       true,
       "CUL-0002 · 150 m² libres",
       150},
      {"inactive",
       plot("p1", 200, 7, "Inactif"),
       {cycle("CUL-0001", 80)},
       "Hors service",
       false,
       "Parcelle inactive",
       120},
      {"otherPlotIgnored",
       plot(),
       {cycle("CUL-0009", 80, "En cours", "", "p2")},
       "Disponible",
       true,
       "Jamais cultivée",
       200},
      {"textRest",
       [] {
         // The builder takes the rest days as a number only, so the text is put in afterwards.
         // Unreadable rest counts as 0 days, which frees the plot on the very day its cycle ended.
         Record p = plot();
         p["reposMinJours"] = "abc";
         return p;
       }(),
       {cycle("CUL-0001", 80, "Terminée", kToday)},
       "Disponible",
       true,
       "libre depuis 0 j",
       200},
  };
  // The case name is added to each check because the loop shares the same lines, and a failure
  // would otherwise not tell which row broke.
  for (const auto& c : cases) {
    PlotAvailability a = plot_availability(c.plot, c.cycles, kToday);
    EXPECT_EQ(a.libelle, c.libelle) << c.name;
    EXPECT_EQ(a.disponible, c.disponible) << c.name;
    EXPECT_EQ(a.detail, c.detail) << c.name;
    EXPECT_DOUBLE_EQ(free_surface(c.plot, c.cycles), c.free) << c.name;
  }
}

TEST(PlotAvailability, RestingPlotBecomesAvailableOnTheSeventhDay) {
  // The end day plus 7 is the first free day: 1 + 7 = 8 March. The 7th is still refused and the
  // 8th is accepted, which pins the boundary from both sides.
  Collection cycles = {cycle("CUL-0001", 80, "Terminée", "2025-03-01")};
  EXPECT_EQ(plot_availability(plot(), cycles, "2025-03-07").detail, "prête le 08/03/2025");
  EXPECT_EQ(plot_availability(plot(), cycles, "2025-03-08").libelle, "Disponible");
  EXPECT_EQ(plot_availability(plot(), cycles, "2025-03-08").detail, "libre depuis 7 j");
}

TEST(FreeSurface, ExcludedCycleDoesNotCountAgainstItself) {
  // Just the running cycle takes up surface: 100 − 60 = 40, while the finished 30 m² is ignored.
  // Excluding the running cycle by id gives back the full 100, so a cycle being edited is not
  // counted against its own plot.
  Collection cycles = {cycle("CUL-0001", 60), cycle("CUL-0002", 30, "Terminée", "2025-01-01")};
  EXPECT_DOUBLE_EQ(free_surface(plot("p1", 100), cycles), 40);
  EXPECT_DOUBLE_EQ(free_surface(plot("p1", 100), cycles, "id-CUL-0001"), 100);
  Record text_surface = plot();
  // A surface that is not a number is read as 0, so nothing is free.
  text_surface["surface"] = "oops";
  EXPECT_DOUBLE_EQ(free_surface(text_surface, cycles), 0);
  // The index keeps finished cycles as well, hence 2 for p1, and an unknown plot yields an empty
  // list. The label can therefore be worked out from the indexed cycles alone.
  auto index = index_cycles_by_plot(cycles);
  EXPECT_EQ(index.of("p1").size(), 2u);
  EXPECT_TRUE(index.of("nope").empty());
  EXPECT_EQ(plot_option_label(plot("p1", 100), index.of("p1"), kToday),
            "PAR-0001 · Planche A · En culture · 40 m² libres");
}

TEST(SevenDayWater, StartsSixDaysBeforeToday) {
  // The window holds seven days with today included, so it starts at 15 − 6 = 9 March, and the
  // start day itself counts.
  std::string start = seven_day_start(kToday);
  EXPECT_EQ(start, "2025-03-09");
  Collection irrigation = {
      Record{{"parcelleId", "p1"}, {"date", "2025-03-09"}, {"volume", 500}},   // today − 6: counts
      Record{{"parcelleId", "p1"}, {"date", "2025-03-08"}, {"volume", 1000}},  // today − 7: does not
      Record{{"parcelleId", "p1"}, {"date", kToday}, {"volume", "250"}},       // text volume read
      Record{{"parcelleId", "p1"}, {"date", kToday}, {"volume", "beaucoup"}},  // non-number as 0
      Record{{"parcelleId", "p2"}, {"date", kToday}, {"volume", 9999}},
  };
  // 500 from the first day plus 250 read from text makes 750. The grouped version must give the
  // same total for p1 and keep p2 apart.
  EXPECT_DOUBLE_EQ(seven_day_water("p1", irrigation, start), 750);
  auto all = seven_day_water_by_plot(irrigation, start);
  EXPECT_DOUBLE_EQ(all["p1"], 750);
  EXPECT_DOUBLE_EQ(all["p2"], 9999);
}

TEST(PlotWater, NeedLineAndWarning) {
  Record p = plot();
  // The arguments after the plot are the cultivated surface and the litres given. The warning
  // starts strictly below 60 % of the need: 0.6 × 2800 = 1680, so 1500 warns and exactly 1680 does
  // not.
  PlotWater w = plot_water(p, 80, 1500);  // need 80 × 5 × 7 = 2800 l
  EXPECT_DOUBLE_EQ(w.need, 2800);
  EXPECT_TRUE(w.show_need);
  EXPECT_TRUE(w.warn);  // 1500 < 1680
  EXPECT_EQ(w.given_text(), "1,5 m³");
  EXPECT_EQ(w.need_text(), "besoin ≈ 2,8 m³");
  EXPECT_FALSE(plot_water(p, 80, 1680).warn);
  // Zero litres shows a dash rather than "0", and with no cultivated surface there is no need to
  // show.
  EXPECT_EQ(plot_water(p, 0, 0).given_text(), "—");
  EXPECT_FALSE(plot_water(p, 0, 0).show_need);
  // A rain-fed plot has neither a need line nor a warning, even with 80 m² cultivated and no water
  // given.
  p["irrigation"] = "Pluvial";
  EXPECT_FALSE(plot_water(p, 80, 0).show_need);
  EXPECT_FALSE(plot_water(p, 80, 0).warn);
}

// Starts from the blank form and fills in a name and a surface so that it passes the checks. The
// changes are applied last, so they can override those two values as well.
Record form_with(std::initializer_list<std::pair<const char*, Record>> changes) {
  Record f = new_plot_form();
  f["nom"] = "Planche B";
  f["surface"] = 100;
  for (const auto& [k, v] : changes) f[k] = v;
  return f;
}

TEST(PlotSave, ChecksInOrder) {
  Collection farms = {Record{{"id", "f1"}, {"nom", "Jardin"}}};
  Collection plots = {plot("p1", 200)};
  // Both cycles run on p1, so 80 + 70 = 150 m² is the smallest surface an edit of p1 may have: 149
  // is refused and 150 accepted.
  Collection cycles = {cycle("CUL-0001", 80), cycle("CUL-0002", 70)};
  const std::string gps = "Coordonnées GPS invalides : latitude -90 à 90, longitude -180 à 180.";
  struct Case {
    const char* name;
    Record form;
    // Id of the plot being edited, or empty for a new one. The cultivated surface matters only for
    // an edit, which is why a new plot of 10 m² passes.
    const char* editing;
    // No value means the form is accepted; otherwise it holds the exact refusal message.
    std::optional<std::string> want;
  };
  // When several fields are wrong, the earlier check gives the message: an empty name wins over −1
  // beds. Beds must be whole and not negative, though an emptied field passes, while rest days may
  // be fractional. Coordinates go together: both empty or both valid, with surrounding spaces
  // allowed, a decimal comma refused, and the limits −90 and 180 themselves accepted.
  const Case cases[] = {
      {"ok", form_with({}), "", std::nullopt},
      {"blankName", form_with({{"nom", "   "}}), "", "Nom et surface cultivable positive obligatoires."},
      {"zeroSurface", form_with({{"surface", 0}}), "", "Nom et surface cultivable positive obligatoires."},
      {"textSurface", form_with({{"surface", "12,5"}}), "", "Nom et surface cultivable positive obligatoires."},
      {"nameBeforeBeds", form_with({{"nom", ""}, {"nbPlanches", -1}}), "",
       "Nom et surface cultivable positive obligatoires."},
      {"fractionBeds", form_with({{"nbPlanches", 1.5}}), "", "Nombre de planches invalide."},
      {"negativeBeds", form_with({{"nbPlanches", -1}}), "", "Nombre de planches invalide."},
      {"emptiedBeds", form_with({{"nbPlanches", ""}}), "", std::nullopt},
      {"negativeRest", form_with({{"reposMinJours", -0.5}}), "", "La durée de repos doit être un nombre positif."},
      {"fractionRest", form_with({{"reposMinJours", 2.5}}), "", std::nullopt},
      {"unknownFarm", form_with({{"exploitationId", "zz"}}), "", "Exploitation inconnue."},
      {"knownFarm", form_with({{"exploitationId", "f1"}}), "", std::nullopt},
      {"bothEmpty", form_with({{"latitude", ""}, {"longitude", ""}}), "", std::nullopt},
      {"bothValid", form_with({{"latitude", " 13.5 "}, {"longitude", "2.1"}}), "", std::nullopt},
      {"limits", form_with({{"latitude", "-90"}, {"longitude", "180"}}), "", std::nullopt},
      {"latOnly", form_with({{"latitude", "13.5"}}), "", gps},
      {"comma", form_with({{"latitude", "13,5"}, {"longitude", "2.1"}}), "", gps},
      {"latTooBig", form_with({{"latitude", "90.01"}, {"longitude", "2"}}), "", gps},
      {"lonTooBig", form_with({{"latitude", "13"}, {"longitude", "-180.5"}}), "", gps},
      {"notNumber", form_with({{"latitude", "nord"}, {"longitude", "2"}}), "", gps},
      {"editGone", form_with({}), "p9", "Parcelle introuvable : modification refusée."},
      {"inactiveWhileRunning", form_with({{"surface", 200}, {"statut", "Inactif"}}), "p1",
       "Parcelle en culture : terminez d’abord ses cultures (module Cultures)."},
      {"surfaceBelowRunning", form_with({{"surface", 149}}), "p1",
       "Surface inférieure à la surface déjà cultivée (150 m²)."},
      {"surfaceEqualRunning", form_with({{"surface", 150}}), "p1", std::nullopt},
      {"newIgnoresCultivated", form_with({{"surface", 10}}), "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(check_plot_save(c.form, plots, farms, cycles, c.editing), c.want) << c.name;

  // Setting inactive is accepted once no cycle runs there.
  Collection ended = {cycle("CUL-0001", 80, "Terminée", "2025-01-01")};
  EXPECT_EQ(check_plot_save(form_with({{"statut", "Inactif"}}), plots, farms, ended, "p1"), std::nullopt);
}

TEST(PlotSave, BuildTrimsAndKeepsIdentity) {
  Collection plots = {plot("p1"), plot("p2")};
  // The next code follows PAR-0007 and gives PAR-0008, although there are only two plots. "X-2"
  // does not fit the pattern and does not disturb the numbering.
  plots[0]["code"] = "PAR-0007";
  plots[1]["code"] = "X-2";
  Record form = form_with({{"nom", "  Serre 1 "}, {"latitude", " 13.51 "}, {"longitude", " 2.11"}, {"nbPlanches", ""}});
  Record created = build_new_plot(form, plots, "new-id", "2025-03-15T08:00:00.000Z");
  EXPECT_EQ(created["id"], "new-id");
  EXPECT_EQ(created["code"], "PAR-0008");
  EXPECT_EQ(created["createdAt"], created["updatedAt"]);
  EXPECT_EQ(created["nom"], "Serre 1");
  EXPECT_EQ(created["latitude"], "13.51");
  EXPECT_EQ(created["longitude"], "2.11");
  // The emptied bed count that validation lets through is stored as the number 0, not as empty
  // text.
  EXPECT_EQ(created["nbPlanches"], 0.0);
  EXPECT_EQ(created.begin().key(), "id");

  Record stored = plot("p1");
  stored["createdAt"] = "2025-01-01T00:00:00.000Z";
  stored["updatedAt"] = "2025-01-01T00:00:00.000Z";
  // An edit keeps the id, code and creation time of the stored record and takes only the new
  // update time, while the form supplies the trimmed name.
  Record edited = build_edited_plot(stored, form, "2025-03-15T09:00:00.000Z");
  EXPECT_EQ(edited["id"], "p1");
  EXPECT_EQ(edited["code"], "PAR-0001");
  EXPECT_EQ(edited["createdAt"], "2025-01-01T00:00:00.000Z");
  EXPECT_EQ(edited["updatedAt"], "2025-03-15T09:00:00.000Z");
  EXPECT_EQ(edited["nom"], "Serre 1");
  EXPECT_EQ(next_plot_code({}), "PAR-0001");
}

TEST(PlotSearch, LowerCasedButNotTrimmedWithTheFarmName) {
  Collection farms = {Record{{"id", "f1"}, {"nom", "Jardin de Kollo"}}};
  Collection plots = {plot("p1"), plot("p2")};
  plots[0]["exploitationId"] = "f1";
  plots[1]["nom"] = "Serre Équipée";
  plots[1]["code"] = "PAR-0002";
  // The match comes through the farm name: plot 0 points to f1, "Jardin de Kollo". Results are
  // positions in the plot list, not ids.
  EXPECT_EQ(filter_plots(plots, farms, "KOLLO"), (std::vector<std::size_t>{0}));
  // Lower-casing has to handle accented capitals too, since É must match é here.
  EXPECT_EQ(filter_plots(plots, farms, "ÉQUIPÉE"), (std::vector<std::size_t>{1}));
  EXPECT_EQ(filter_plots(plots, farms, ""), (std::vector<std::size_t>{0, 1}));
  // Not trimmed: a leading space must match a field boundary.
  EXPECT_EQ(filter_plots(plots, farms, " équipée"), (std::vector<std::size_t>{1}));
  // Finds nothing although the code is PAR-0002, because the query keeps its leading space and no
  // space stands right before the code in the searched text. The query above succeeds thanks to
  // the space inside "Serre Équipée".
  EXPECT_EQ(filter_plots(plots, farms, " par-0002"), (std::vector<std::size_t>{}));
}

TEST(PlotTilesAndCells, Values) {
  Collection plots = {plot("p1", 200), plot("p2", 300, 7, "Inactif"), plot("p3", 100)};
  plots[2]["irrigation"] = "Pluvial";
  Collection cycles = {cycle("CUL-0001", 80), cycle("CUL-0002", 50, "En cours", "", "p3")};
  // The inactive p2 counts in the total but not in the active surface or the drip count: 200 + 100
  // = 300 m², and only p1 is both active and drip-irrigated. Occupied is 80 + 50 = 130, and 130 /
  // 300 rounds to 43 %. In hectares, 300 / 10,000 = 0.03.
  PlotTiles t = plot_tiles(plots, cycles, kToday);
  EXPECT_EQ(t.total, 3u);
  EXPECT_EQ(t.en_culture, 2u);
  EXPECT_DOUBLE_EQ(t.surface_active, 300);
  EXPECT_DOUBLE_EQ(t.surface_occupee, 130);
  EXPECT_EQ(t.goutte_a_goutte, 1u);
  EXPECT_EQ(t.occupation_line(), "43 % de la surface");
  EXPECT_EQ(t.hectares_line(), "0,03 ha · parcelles actives");
  // With no active surface there is nothing to divide by, so a text replaces the percentage.
  EXPECT_EQ(PlotTiles{}.occupation_line(), "aucune parcelle");

  EXPECT_EQ(plot_type_line(plots[0]), "Planche · 4 planche(s) · Goutte-à-goutte");
  Record no_beds = plots[2];
  // With zero beds the whole bed segment disappears from the line instead of showing "0
  // planche(s)".
  no_beds["nbPlanches"] = 0;
  EXPECT_EQ(plot_type_line(no_beds), "Planche · Pluvial");
  EXPECT_EQ(plot_location(Record{{"commune", "Say"}, {"region", "Tillabéri"}}), "Say, Tillabéri");
  EXPECT_EQ(plot_coordinates(Record{{"latitude", "13.5"}, {"longitude", "2.1"}}), "13.5, 2.1");
  EXPECT_EQ(plot_coordinates(Record{{"latitude", "13.5"}}), "");
  // A name that is not text, here the number 5, keeps the record out of the displayed plots.
  EXPECT_EQ(plots_shown({plot("a"), Record{{"id", "b"}, {"nom", 5}}}).size(), 1u);
}

TEST(PlotDeletion, OldFinishedCycleAndIrrigationBlock) {
  TempStore s;
  store::Collections data(*s.kv);
  EXPECT_EQ(plot_deletion_refusal(plot_links(data, "p1")), std::nullopt);
  // Written directly to the store after data was created, so the later plot_links call must pick
  // up the new records. The cycle is finished, yet it still blocks deletion.
  ASSERT_TRUE(store::write_collection(*s.kv, keys::cultures,
                                      {Record{{"id", "c1"}, {"parcelleId", "p1"}, {"statut", "Terminée"}}}));
  ASSERT_TRUE(
      store::write_collection(*s.kv, keys::irrigation,
                              {Record{{"id", "a1"}, {"parcelleId", "p1"}}, Record{{"id", "a2"}, {"parcelleId", "p1"}},
                               Record{{"id", "a3"}, {"parcelleId", "p2"}}}));
  // Only records of p1 count: two of the three waterings, as a3 belongs to p2. The deletion itself
  // must return the same refusal text.
  EXPECT_EQ(plot_deletion_refusal(plot_links(data, "p1")),
            "Suppression refusée : 1 culture(s) et 2 arrosage(s) liés.");
  EXPECT_EQ(delete_plot(data, "p1").message, "Suppression refusée : 1 culture(s) et 2 arrosage(s) liés.");
}

// Saving through the held collections: a refusal keeps the form, a failed
// write closes it with its message, and a nameless stored entry goes at the
// first save.
TEST(PlotActions, SaveRefusalFailureAndNamelessEntries) {
  TempStore s;
  // This entry has no name. It is stored before the first save so that the test can follow it
  // through a failed write and then a successful one.
  ASSERT_TRUE(store::write_collection(*s.kv, keys::parcelles, {Record{{"id", "x"}, {"surface", 10}}}));
  store::Collections data(*s.kv);
  Record form = new_plot_form();
  form["nom"] = "Planche A";
  form["surface"] = 0;
  ActionResult refusal = save_plot(data, form, "");
  EXPECT_FALSE(refusal.ok);
  EXPECT_FALSE(refusal.close_form);
  form["surface"] = 120;
  // The form is valid by now, so the save gets past the checks and fails at the write.
  s.kv->fail_writes_of(keys::parcelles);
  ActionResult failure = save_plot(data, form, "");
  EXPECT_EQ(failure.message, "Erreur : impossible de sauvegarder. Les modifications n’ont pas été appliquées.");
  EXPECT_TRUE(failure.close_form);
  // After the failed write the held collection is back to its one original entry, without the new
  // plot.
  EXPECT_EQ(data.get(keys::parcelles)->size(), 1u);
  s.kv->clear_write_failures();
  EXPECT_EQ(save_plot(data, form, "").message, "Enregistrement effectué.");
  // Reads the store itself rather than the held copy. One record remains because the successful
  // save added the new plot and dropped the nameless entry.
  Collection stored = store::read_collection_plain(*s.kv, keys::parcelles);
  // Stops the test here on a mismatch, since the next lines index the first element.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(text_of(stored[0], "nom"), "Planche A");
  EXPECT_EQ(delete_plot(data, text_of(stored[0], "id")).message, "Parcelle supprimée.");
}

}  // namespace
