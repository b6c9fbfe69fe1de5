// The map's view arithmetic, navigation, label thinning, locality search,
// the layer store and the contour collection.
#include <gtest/gtest.h>

#include <cmath>

#include "../temp_store.h"
#include "core/gis/contours.h"
#include "core/gis/layer_store.h"
#include "core/gis/map_view.h"
#include "core/store/held.h"
#include "core/store/keys.h"

#include <sqlite3.h>

namespace jardinor::gis {
namespace {

// Coordinates are given as text, so the tests can pass spaces, words or decimal commas. The code
// also serves as nom, and each plot has a surface of 100, which makes totals easy to check.
Record plot(const char* code, const char* lat, const char* lon, const char* type = "Planche") {
  return Record{{"id", std::string("id-") + code}, {"code", code}, {"nom", code}, {"type", type},
                {"latitude", lat},                 {"longitude", lon}, {"surface", 100}};
}

// A and B pass, B after trimming. The others fail on an empty latitude, values beyond 90 or 180
// degrees, a word, and decimal commas; the last record, with numeric coordinates and no code, is
// left out too. That makes 8 plots, 2 placed and 6 missing.
TEST(Plots, GeolocationRules) {
  Collection plots = {plot("A", "13.5", "2.1"),     plot("B", " 13.5 ", " 2.1 "), plot("C", "", "2"),
                      plot("D", "91", "2"),         plot("E", "13", "-181"),      plot("F", "treize", "2"),
                      plot("G", "13,5", "2,1"),     Record{{"id", "x"}, {"nom", "H"}, {"latitude", 13}, {"longitude", 2}}};
  auto geo = geolocated(plots);
  ASSERT_EQ(geo.size(), 2u);
  EXPECT_DOUBLE_EQ(geo[1].lat, 13.5);
  MapTiles t = map_tiles(plots);
  EXPECT_EQ(t.plots, 8u);
  EXPECT_EQ(t.geolocated, 2u);
  EXPECT_EQ(t.missing, 6u);
  // Adds up the placed plots alone, 2 × 100; the seven plots that have a surface would give 700.
  EXPECT_DOUBLE_EQ(t.surface, 200);
  EXPECT_EQ(map_plots({Record{{"id", "1"}}, Record{{"id", "1"}, {"nom", "x"}}, Record(3)}).size(), 1u);
}

TEST(View, CentreAndRangesByCase) {
  Bounds none;
  ViewState s;
  // This mode frames the plots; the default mode, used further down, frames the background bounds.
  s.mode = ViewMode::Parcelles;
  // No plot: centre (0, 0), 0.1 each way.
  View v = compute_view({}, none, s);
  EXPECT_DOUBLE_EQ(v.centre_lat, 0);
  EXPECT_DOUBLE_EQ(v.centre_lon, 0);
  EXPECT_DOUBLE_EQ(v.lat_range, 0.1);
  // One plot: 0.1 degree each side of it.
  Collection one = {plot("A", "13.5", "2.1")};
  auto geo = geolocated(one);
  v = compute_view(geo, none, s);
  EXPECT_DOUBLE_EQ(v.centre_lat, 13.5);
  EXPECT_DOUBLE_EQ(v.centre_lon, 2.1);
  EXPECT_DOUBLE_EQ(v.lat_range, 0.1);
  EXPECT_DOUBLE_EQ(v.lon_range, 0.1);
  Point2 left = project(v, 2.0, 13.5);
  // The point lies one full lon_range west of the centre. A range spans 360 units and the centre
  // is at x = 450, so 450 − 360 = 90.
  EXPECT_NEAR(left.x, 90, 1e-9);
  // Two plots: the largest distance to the mean × 2.5, at least 0.02.
  Collection two = {plot("A", "13.5", "2.1"), plot("B", "13.7", "2.102")};
  geo = geolocated(two);
  v = compute_view(geo, none, s);
  EXPECT_NEAR(v.lat_range, 0.25, 1e-12);
  EXPECT_NEAR(v.lon_range, 0.02, 1e-12);
  // Background view: bounds middle, unified scale, zoom divides, pan moves.
  Bounds niger;
  niger.add(Position{0, 11.7});
  niger.add(Position{16, 23.5});
  ViewState bg;
  bg.zoom = 2;
  bg.pan_lon = 1;
  v = compute_view(geo, niger, bg);
  EXPECT_TRUE(v.background);
  double half_lat = 5.9 * 1.12, half_lon = 8 * 1.12;
  // The larger scale is taken so that both extents fit: 6.608 / 165 ≈ 0.040 against 8.96 / 360 ≈
  // 0.025, so latitude decides. The longitude range then grows to about 7.2 after the division by
  // zoom 2, and the map is not distorted.
  double scale = std::max(half_lat / 165, half_lon / 360);
  EXPECT_NEAR(v.lat_range, scale * 165 / 2, 1e-9);
  EXPECT_NEAR(v.lon_range, scale * 360 / 2, 1e-9);
  EXPECT_NEAR(v.centre_lon, 9, 1e-12);
  EXPECT_NEAR(v.centre_lat, 17.6, 1e-12);
  // A contour focus wins over the rest; a locality focus over the background.
  bg.contour = contour_focus({{2, 13}, {2.01, 13}, {2.01, 13.002}, {2, 13}});
  bg.zoom = 1;
  bg.pan_lon = 0;
  v = compute_view(geo, niger, bg);
  EXPECT_FALSE(v.background);
  EXPECT_NEAR(v.lat_range, 0.018, 1e-12);
  EXPECT_NEAR(v.centre_lon, 2.005, 1e-12);
  // The contour has to be cleared first, since it would hide the locality. The locality's radius
  // of 0 still gives a usable range, 0.075.
  bg.contour.reset();
  bg.locality = Focus{14, 3, 0};
  v = compute_view(geo, niger, bg);
  EXPECT_DOUBLE_EQ(v.lat_range, 0.075);
  EXPECT_DOUBLE_EQ(v.centre_lon, 3);
  // A tiny contour still gets 0.001 × 1.8.
  EXPECT_NEAR(contour_focus({{2, 13}, {2, 13}})->radius, 0.0018, 1e-15);
}

TEST(Navigation, ZoomLimitsWheelAndDrag) {
  ViewState s;
  // Forty steps are more than enough to hit each limit, so the checks see the limit and not a step
  // count.
  for (int i = 0; i < 40; ++i) zoom_in(s);
  EXPECT_DOUBLE_EQ(s.zoom, 64);
  for (int i = 0; i < 40; ++i) zoom_out(s);
  EXPECT_DOUBLE_EQ(s.zoom, 0.75);
  reset_view(s);
  EXPECT_DOUBLE_EQ(s.zoom, 1);

  // The second argument selects the unit of the wheel movement: 1 counts lines of 16 pixels, 0
  // counts pixels. Results are held between −100 and 100, so −500 pixels becomes −100.
  EXPECT_DOUBLE_EQ(wheel_pixels(-3, 1), -48);
  EXPECT_DOUBLE_EQ(wheel_pixels(1, 2), 100);
  EXPECT_DOUBLE_EQ(wheel_pixels(-500, 0), -100);

  Collection two = {plot("A", "13.5", "2.1"), plot("B", "13.7", "2.3")};
  auto geo = geolocated(two);
  Bounds none;
  ViewState w;
  w.mode = ViewMode::Parcelles;
  View before = compute_view(geo, none, w);
  // Remembers the place under the pointer before zooming. After it, the same place must project to
  // the same spot, which means wheel_zoom has to adjust the pan along with the zoom.
  Position under = unproject(before, 700, 100);
  wheel_zoom(w, geo, none, 700, 100, -100);
  EXPECT_NEAR(w.zoom, std::exp(0.12), 1e-12);
  View after = compute_view(geo, none, w);
  Point2 still = project(after, under.lon, under.lat);
  EXPECT_NEAR(still.x, 700, 1e-9);
  EXPECT_NEAR(still.y, 100, 1e-9);

  // Dragging right by a quarter of a 1800-pixel-wide map moves the view west.
  ViewState d;
  View v = compute_view(geo, none, d);
  // 450 of 1800 pixels is a quarter of the 900-unit drawing, or 225 units, and 360 units make one
  // range. Pixels are scaled to units first, so the size of the map on screen does not change the
  // result.
  drag_pan(d, v, 450, 0, 1800, 860);
  EXPECT_NEAR(d.pan_lon, -225.0 / 360 * v.lon_range, 1e-12);
  // At 900 by 430 one pixel is one unit, so 165 down is exactly one lat_range, and the view moves
  // north.
  drag_pan(d, v, 0, 165, 900, 430);
  EXPECT_NEAR(d.pan_lat, v.lat_range, 1e-12);
}

TEST(MapLabels, DepartmentsOnlyFromZoomThreeAndThinning) {
  std::vector<AdminLabel> labels = {{"Tillabéri", 1, 14, 1}, {"Kollo", 2, 13.3, 2.3}, {"Say", 2, 13.25, 2.4},
                                    {"Dosso", 1, 13.05, 3.2}, {"Loin", 1, 40, 40}};
  // Pointers into the labels vector, which must not grow while they are in use. The order of the
  // list matters, as an earlier label wins over a later one too close to it.
  std::vector<const AdminLabel*> refs;
  for (const auto& l : labels) refs.push_back(&l);
  View v;
  v.centre_lat = 13.5;
  v.centre_lon = 2.5;
  v.lat_range = 1.5;
  v.lon_range = 3;
  // The first switch governs level 1 and the second level 2; the last value is the zoom. Loin, at
  // 40 and 40, lies outside the view and appears in none of the lists.
  auto names = [&](const LabelSwitches& sw) {
    std::vector<std::string> out;
    for (const auto* l : visible_labels(refs, v, sw)) out.push_back(l->name);
    return out;
  };
  EXPECT_EQ(names({true, true, true, 1}), (std::vector<std::string>{"Tillabéri", "Dosso"}));
  EXPECT_EQ(names({true, true, true, 2.99}), (std::vector<std::string>{"Tillabéri", "Dosso"}));
  // From zoom 3: Kollo kept, Say within 75 units across and 18 down of Kollo.
  EXPECT_EQ(names({true, true, true, 3}), (std::vector<std::string>{"Tillabéri", "Kollo", "Dosso"}));
  EXPECT_EQ(names({false, true, true, 3}), (std::vector<std::string>{"Kollo"}));
  EXPECT_EQ(names({true, false, true, 5}), (std::vector<std::string>{"Tillabéri", "Dosso"}));

  std::vector<Place> places;
  // A grid of 20 latitudes by 10 longitudes, starting with P0 at 13 and 1, dense enough for the
  // thinning and the cap of 90 to matter.
  for (int i = 0; i < 200; ++i) places.push_back(Place{"P" + std::to_string(i), "village", 13 + (i % 20) * 0.1, 1 + (i / 20) * 0.3});
  places.push_back(Place{"Kollo", "town", 13, 1});  // same spot as P0
  // Filled after the last push_back, since growing the vector could move the places and leave the
  // pointers dangling.
  std::vector<const Place*> prefs;
  for (const auto& p : places) prefs.push_back(&p);
  auto shown = visible_places(prefs, v);
  EXPECT_LE(shown.size(), 90u);
  // Compared by address. Being a town gives Kollo no priority: P0 comes earlier and already holds
  // the spot.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), &places.back()), 0);
  EXPECT_EQ(shown.front(), &places[0]);
}

TEST(Localities, SearchIgnoresCaseAndKeepsThirty) {
  std::vector<Place> places = {{"Tillabéri", "town", 14, 1}, {"TILLABÉRI Nord", "village", 14, 1}, {"Say", "town", 13, 2}};
  for (int i = 0; i < 40; ++i) places.push_back(Place{"Sayé " + std::to_string(i), "hamlet", 13, 2});
  std::vector<const Place*> refs;
  for (const auto& p : places) refs.push_back(&p);
  // The capital É has to match é, so ignoring case must cover more than ASCII letters.
  EXPECT_EQ(search_localities(refs, "tillabéri").size(), 2u);
  // Say and the forty Sayé entries make 41 matches, cut to 30.
  EXPECT_EQ(search_localities(refs, "say").size(), 30u);
  // A blank query finds nothing instead of matching every place.
  EXPECT_TRUE(search_localities(refs, "   ").empty());
  EXPECT_TRUE(search_localities(refs, "zinder").empty());
  EXPECT_EQ(format_coordinate(13.5), "13.500000");
  // Areas are rounded to four decimals, lose trailing zeros and use a comma; coordinates keep six
  // decimals and a point.
  EXPECT_EQ(format_area_ha(1.000049), "1");
  EXPECT_EQ(format_area_ha(0.12345), "0,1235");
}

TEST(LayerStore, PacksHistoricLayerAndFailures) {
  testing::TempDir dir;
  // Declared after the directory, so it is destroyed first and the directory outlives the store
  // that uses it.
  LayerStore layers(dir.path.string());
  // An empty list and a failed read are different answers: here the optional holds a value, and at
  // the end of the test it holds none.
  ASSERT_TRUE(layers.list());
  EXPECT_TRUE(layers.list()->empty());
  EXPECT_EQ(layers.read("principal").state, LayerReadState::Missing);

  std::string k1 = new_pack_key(1765000000000);
  EXPECT_EQ(k1.rfind("pack:", 0), 0u);
  EXPECT_EQ(k1.size(), std::string("pack:").size() + 8 + 1 + 6);
  EXPECT_TRUE(layers.write(k1, "routes.geojson", R"({"name":"routes.geojson","features":[]})"));
  EXPECT_TRUE(layers.write("pack:0:aaaaaa", "NER_ADM2.geojson", "{}"));
  // Writing is limited to pack keys, so neither the historic key nor an unknown one gets in this
  // way.
  EXPECT_FALSE(layers.write("principal", "x", "{}"));
  EXPECT_FALSE(layers.write("autre", "x", "{}"));

  // The historic layer is put there by an older installation; it is listed, read, never removed.
  {
    // A second connection inserts both rows directly, because write refuses these keys. The row
    // autre is there to show that list leaves out keys it does not know.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(layers.path().c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "INSERT INTO fonds VALUES ('principal','Niger.geojson','{}'), ('autre','x','{}')", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
  }
  auto listed = *layers.list();
  ASSERT_EQ(listed.size(), 3u);
  // Listed ahead of k1 although written after it, so the order does not follow insertion.
  EXPECT_EQ(listed[0].key, "pack:0:aaaaaa");
  EXPECT_EQ(listed[1].key, k1);
  EXPECT_EQ(listed[1].name, "routes.geojson");
  EXPECT_EQ(listed[2].key, "principal");
  EXPECT_FALSE(layers.remove("principal"));
  EXPECT_EQ(layers.read("principal").state, LayerReadState::Found);
  EXPECT_TRUE(layers.remove(k1));
  EXPECT_EQ(layers.read(k1).state, LayerReadState::Missing);

  // With failures switched on, read must report Failed and not Missing, so that a broken store is
  // not taken for an absent layer.
  layers.fail_all(true);
  EXPECT_FALSE(layers.list());
  EXPECT_EQ(layers.read("principal").state, LayerReadState::Failed);
  EXPECT_FALSE(layers.write("pack:1:bbbbbb", "x", "{}"));
}

}  // namespace
}  // namespace jardinor::gis

namespace jardinor::gis {
namespace {

TEST(ContourCollection, SecondImportForTheSameCodeReplacesTheFirst) {
  testing::TempStore ts;
  store::Collections data(*ts.kv);
  // Makes a closed triangle of four positions. The starting longitude tells two contours with the
  // same code apart.
  auto contour = [](const char* code, double lon) {
    Record ring = Record::array();
    for (auto [x, y] : {std::pair{lon, 13.0}, {lon + 0.001, 13.0}, {lon + 0.001, 13.001}, {lon, 13.0}})
      ring.push_back(Record::array({x, y}));
    return Record{{"code", code}, {"name", code}, {"ring", ring}, {"source", kContourSource}};
  };
  ASSERT_TRUE(save_contour(data, contour("PAR-0001", 2.0)).ok);
  ASSERT_TRUE(save_contour(data, contour("PAR-0002", 2.5)).ok);
  ASSERT_TRUE(save_contour(data, contour("PAR-0001", 3.0)).ok);
  // A new instance over the same store reads what was actually written, not what the first one may
  // hold in memory.
  store::Collections fresh(*ts.kv);
  auto stored = fresh.get(keys::contoursSig);
  ASSERT_EQ(stored->size(), 2u);
  // The replaced contour goes to the end of the list, so PAR-0002 moves up to first place;
  // longitude 3.0 below confirms that the later import was kept.
  EXPECT_EQ((*stored)[0]["code"], "PAR-0002");
  EXPECT_EQ((*stored)[1]["code"], "PAR-0001");
  EXPECT_DOUBLE_EQ((*stored)[1]["ring"][0][0].get<double>(), 3.0);
  EXPECT_NE(contour_line((*stored)[1]).find(" · PAR-0001 · superficie calculée du polygone : "), std::string::npos);

  // When the write fails, the deletion must be reported as failed and the collection must still
  // show both contours, so memory and store stay in agreement. The failure is lifted before the
  // second attempt.
  ts.kv->fail_writes_of(keys::contoursSig);
  EXPECT_FALSE(delete_contour(data, "PAR-0001").ok);
  EXPECT_EQ(data.get(keys::contoursSig)->size(), 2u);
  ts.kv->clear_write_failures();
  ASSERT_TRUE(delete_contour(data, "PAR-0001").ok);
  EXPECT_EQ(data.get(keys::contoursSig)->size(), 1u);
}

}  // namespace
}  // namespace jardinor::gis
