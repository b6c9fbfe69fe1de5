// Reading GeoJSON layers and plot contours: every check in its order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/gis/geojson.h"

namespace jardinor::gis {
namespace {

// Puts `props` into the text unchecked, so it must already be valid JSON. Longitude is written
// before latitude, and `std::to_string` gives six decimals: 2.1 becomes 2.100000.
std::string point_feature(double lon, double lat, const std::string& props = "{}") {
  return R"({"type":"Feature","properties":)" + props + R"(,"geometry":{"type":"Point","coordinates":[)" +
         std::to_string(lon) + "," + std::to_string(lat) + "]}}";
}

// Inserts `features` as raw text between the brackets, so callers supply the commas. That also
// lets a test put in elements that are not features.
std::string collection(const std::string& features) {
  return R"({"type":"FeatureCollection","features":[)" + features + "]}";
}

// Joins copies with commas and leaves no trailing one, which JSON would refuse: "1" three times
// gives "1,1,1". The reserve counts one comma per copy, one byte more than is used. Zero copies
// give an empty string.
std::string repeated(const std::string& item, std::size_t n) {
  std::string out;
  out.reserve((item.size() + 1) * n);
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += ',';
    out += item;
  }
  return out;
}

// Declares the text's real length as the file size. A test that needs a false size calls
// `import_layer` itself.
LayerRead import(const std::string& text, const std::string& name = "fond.geojson") {
  return import_layer(name, text.size(), text);
}

// Each row must give exactly its own error, with neither a layer nor a stored text left behind.
TEST(LayerImport, RefusalsInTheirOrder) {
  const std::string gc = R"({"type":"Feature","geometry":{"type":"GeometryCollection","geometries":[]}})";
  // The brackets balance, so this is well-formed JSON whose only peculiarity is its depth. At the
  // top of the file it makes the whole file invalid; inside `coordinates` the file is still read
  // and only that feature is lost.
  std::string deep_array = std::string(10000, '[') + std::string(10000, ']');
  std::string deep_coordinates = collection(R"({"type":"Feature","geometry":{"type":"Point","coordinates":)" +
                                            deep_array + "}}");
  struct Case {
    const char* what;
    std::string text;
    // Zero means the text's own length. Only the first row declares another size, 13 MB for the
    // two bytes of "{}", so the declared size alone must cause the refusal.
    std::uint64_t size;
    std::string expected;
  };
  // Two rows frame the limit on the number of features: 30 001 are refused as a collection, while
  // 30 000 get past that check and fail only because none has a usable geometry.
  std::vector<Case> cases = {
      {"13 MB file", "{}", 13u * 1024 * 1024, kLayerTooLarge},
      {"an array", "[1,2]", 0, kInvalidGeoJson},
      {"nested 10 000 deep", deep_array, 0, kInvalidGeoJson},
      {"a geometry", R"({"type":"Point","coordinates":[2,13]})", 0, kNotFeatureCollection},
      {"features not a list", R"({"type":"FeatureCollection","features":{}})", 0, kNotFeatureCollection},
      {"30 001 features", collection(repeated(point_feature(2, 13), 30001)), 0, kNotFeatureCollection},
      {"30 000 geometry collections", collection(repeated(gc, 30000)), 0, kNoValidFeature},
      {"positions out of range", collection(point_feature(200, 13) + "," + point_feature(2, 95)), 0, kNoValidFeature},
      {"coordinates nested 10 000 deep", deep_coordinates, 0, kNoValidFeature},
      {"not features", collection(R"({"type":"Point","coordinates":[2,13]})"), 0, kNoValidFeature},
  };
  for (const auto& c : cases) {
    LayerRead r = import_layer("fond.geojson", c.size ? c.size : c.text.size(), c.text);
    EXPECT_EQ(r.error, c.expected) << c.what;
    EXPECT_FALSE(r.layer) << c.what;
    EXPECT_TRUE(r.stored_text.empty()) << c.what;
  }
  LayerRead broken = import("{\"type\":");
  EXPECT_FALSE(broken.layer);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the rest of the message free.
  EXPECT_EQ(broken.error.rfind("JSON illisible : ", 0), 0u) << broken.error;
}

// Five features go in and four are kept, only the geometry collection being dropped. The village
// with an empty name still counts as a feature but gives no place, and the line survives although
// its last position is out of range.
TEST(LayerImport, KeepsValidFeaturesAndDerivesPlacesAndLabels) {
  std::string polygon =
      R"({"type":"Feature","properties":{"shapeName":"Tillabéri"},"geometry":{"type":"Polygon","coordinates":[[[0,12],[4,12],[4,16],[0,16],[0,12]]]}})";
  std::string text = collection(point_feature(2.1, 13.5, R"({"name":"  Kollo ","place":"town"})") + "," +
                                point_feature(2.2, 13.6, R"({"name":"","place":"village"})") + "," +
                                R"({"type":"Feature","geometry":{"type":"GeometryCollection"}},)" + polygon + "," +
                                R"({"type":"Feature","geometry":{"type":"LineString","coordinates":[[1,13],[2,14],[500,3]]}})");
  LayerRead r = import(text, "NER_ADM1.geojson");
  ASSERT_TRUE(r.layer) << r.error;
  const Layer& l = *r.layer;
  EXPECT_EQ(l.feature_count, 4u);
  EXPECT_EQ(l.level, 1);
  ASSERT_EQ(l.places.size(), 1u);
  // The spaces around the name in the file are gone.
  EXPECT_EQ(l.places[0].name, "Kollo");
  EXPECT_EQ(l.places[0].kind, "town");
  ASSERT_EQ(l.labels.size(), 1u);
  EXPECT_EQ(l.labels[0].name, "Tillabéri");
  // The label sits in the middle of the square, (12 + 16) / 2 = 14 and (0 + 4) / 2 = 2. A plain
  // average of the five ring positions would count the closing corner twice and give 13.6 and 1.6.
  EXPECT_DOUBLE_EQ(l.labels[0].lat, 14);
  EXPECT_DOUBLE_EQ(l.labels[0].lon, 2);
  EXPECT_DOUBLE_EQ(l.bounds.min_lon, 0);
  EXPECT_DOUBLE_EQ(l.bounds.max_lat, 16);
  // The stored value keeps the features as read, and reads back the same.
  LayerRead back = read_stored_layer("pack:x:abcdef", r.stored_text);
  ASSERT_TRUE(back.layer);
  // The name comes back from the stored text, not from the key passed as first argument.
  EXPECT_EQ(back.layer->name, "NER_ADM1.geojson");
  EXPECT_EQ(back.layer->feature_count, 4u);
  EXPECT_EQ(back.layer->positions.size(), l.positions.size());
  EXPECT_NE(r.stored_text.find("\"shapeName\":\"Tillabéri\""), std::string::npos);
  EXPECT_EQ(r.stored_text.find("GeometryCollection"), std::string::npos);

  // A lone Feature, without a collection around it, is accepted as a layer of one.
  LayerRead one = import(point_feature(2, 13, R"({"name":"Say","place":"village"})"));
  ASSERT_TRUE(one.layer);
  EXPECT_EQ(one.layer->feature_count, 1u);
}

// Members of the top object may come in any order; the first of a repeated
// name counts; a single Feature keeps every member it has.
TEST(LayerImport, MemberOrderAndRepeatedNames) {
  const std::string point = point_feature(2, 13);
  struct Case {
    const char* what;
    std::string text;
    // Empty means the import must succeed; `features` is compared only in that case.
    std::string error;
    std::size_t features;
  };
  // In "first type counts" the object is taken as a single Feature, and having no geometry it
  // leaves nothing valid. The 30 001 elements are 29 000 numbers plus 1001 points: the limit
  // counts elements of every kind, although non-objects are otherwise just skipped.
  std::vector<Case> cases = {
      {"features before type", R"({"features":[)" + point + "," + point + R"(],"type":"FeatureCollection"})", "", 2},
      {"first features not a list", R"({"type":"FeatureCollection","features":3,"features":[)" + point + "]}",
       kNotFeatureCollection, 0},
      {"second features ignored", R"({"type":"FeatureCollection","features":[)" + point + R"(],"features":7})", "", 1},
      {"first type counts", R"({"type":"Feature","type":"FeatureCollection","features":[]})", kNoValidFeature, 0},
      {"collection type after an object type", R"({"type":{"a":1},"features":[)" + point + "]}",
       kNotFeatureCollection, 0},
      {"30 001 elements, not all objects",
       collection(repeated("1", 29000) + "," + repeated(point, 1001)), kNotFeatureCollection, 0},
      {"elements that are not objects", collection(R"(1,"x",null,[[2,13]],)" + point), "", 1},
  };
  for (const auto& c : cases) {
    LayerRead r = import(c.text);
    EXPECT_EQ(r.error, c.error) << c.what;
    if (c.error.empty()) {
      ASSERT_TRUE(r.layer) << c.what;
      EXPECT_EQ(r.layer->feature_count, c.features) << c.what;
    }
  }
  // A single Feature whose `features` array comes before its type: the array
  // is one of its members and is kept with it.
  LayerRead single = import(R"({"features":[1,{"a":[2]}],"geometry":{"type":"Point","coordinates":[2,13]},"type":"Feature"})");
  ASSERT_TRUE(single.layer) << single.error;
  EXPECT_EQ(single.layer->feature_count, 1u);
  EXPECT_NE(single.stored_text.find(R"("features":[1,{"a":[2]}])"), std::string::npos) << single.stored_text;
  // The same member with the type already known when the array is reached; it must be kept just as
  // well.
  LayerRead single_after = import(R"({"type":"Feature","features":[1],"geometry":{"type":"Point","coordinates":[2,13]}})");
  ASSERT_TRUE(single_after.layer) << single_after.error;
  EXPECT_NE(single_after.stored_text.find(R"("features":[1])"), std::string::npos) << single_after.stored_text;
}

// A stored value whose features come before its name still gets the
// administrative labels of its level.
TEST(StoredLayer, LabelsWhateverTheMemberOrder) {
  const std::string polygon =
      R"({"type":"Feature","properties":{"name":"Dosso"},"geometry":{"type":"Polygon","coordinates":[[[2,12],[4,12],[4,14],[2,12]]]}})";
  LayerRead r = read_stored_layer("pack:a:b", R"({"features":[)" + polygon + R"(],"name":"NER_ADM1.geojson"})");
  ASSERT_TRUE(r.layer);
  // The key "pack:a:b" carries no level, so the 1 can only come from the name inside the stored
  // text.
  EXPECT_EQ(r.layer->level, 1);
  ASSERT_EQ(r.layer->labels.size(), 1u);
  EXPECT_EQ(r.layer->labels[0].level, 1);
  EXPECT_EQ(r.layer->labels[0].name, "Dosso");
  // The same polygon under a name without a level: the feature stays, but its `name` property
  // makes no label.
  LayerRead plain = read_stored_layer("pack:a:b", R"({"name":"routes.geojson","features":[)" + polygon + "]}");
  ASSERT_TRUE(plain.layer);
  EXPECT_TRUE(plain.layer->labels.empty());
  EXPECT_EQ(plain.layer->feature_count, 1u);
  // A top-level array and a truncated object both give no layer.
  EXPECT_FALSE(read_stored_layer("pack:a:b", "[1]").layer);
  EXPECT_FALSE(read_stored_layer("pack:a:b", "{\"name\":").layer);
}

// Zero means no level. The marker ignores case but must stand apart from other letters and digits,
// so ADM2X, XADM2 and ADM12 give 0, while a space, hyphen, underscore, dot or the end of the name
// may border it. With both ADM1 and ADM2 present the result is 2.
TEST(LayerLevel, FromTheFileName) {
  struct Case {
    const char* name;
    int level;
  } cases[] = {{"NER_ADM2.geojson", 2}, {"regions-ADM1.json", 1}, {"ADM2X.geojson", 0}, {"ner adm2", 2},
               {"adm2-niger.json", 2}, {"XADM2.json", 0},        {"ADM12.json", 0},    {"niger_8_regions.json", 1},
               {"8 Régions", 0},        {"NER_ADM1_ADM2.json", 2}, {"routes.geojson", 0}};
  for (const auto& c : cases) EXPECT_EQ(layer_level(c.name), c.level) << c.name;
}

TEST(GeometryPositions, WalkRules) {
  auto count = [](const std::string& json) { return geometry_positions(Record::parse(json)).size(); };
  EXPECT_EQ(count(R"({"type":"Point","coordinates":[2,13]})"), 1u);
  // The closing position is counted like the others, hence 4 for a triangle.
  EXPECT_EQ(count(R"({"type":"MultiPolygon","coordinates":[[[[0,0],[1,0],[1,1],[0,0]]]]})"), 4u);
  // The type alone rules this out, as its coordinates would be a valid position. The unknown type
  // "X" below is walked all the same.
  EXPECT_EQ(count(R"({"type":"GeometryCollection","coordinates":[2,13]})"), 0u);
  EXPECT_EQ(count(R"({"type":"Point","coordinates":[181,13]})"), 0u);
  // depth 8 reached, depth 9 not
  EXPECT_EQ(count(R"({"type":"X","coordinates":[[[[[[[[2,13]]]]]]]]})"), 1u);
  EXPECT_EQ(count(R"({"type":"X","coordinates":[[[[[[[[[2,13]]]]]]]]]})"), 0u);
  Record big = {{"type", "LineString"}, {"coordinates", Record::array()}};
  for (int i = 0; i < 300005; ++i) big["coordinates"].push_back(Record::array({1.0, 2.0}));
  // Past the cap the walk stops and returns what it has, without failing or returning nothing.
  EXPECT_EQ(geometry_positions(big).size(), kMaxPositions);
}

// `ring` is the whole `coordinates` value, outer brackets included, so it can hold several rings
// or, with another `type`, a line. The default code is the one registered in the `plots` of the
// test below.
std::string contour_file(const std::string& ring, const std::string& props = R"({"code":"PAR-0001"})",
                         const std::string& type = "Polygon") {
  return collection(R"({"type":"Feature","properties":)" + props + R"(,"geometry":{"type":")" + type +
                    R"(","coordinates":)" + ring + "}}");
}

// Gives a list holding one ring of five positions. The last repeats the first through the same
// formatting, so the two are identical and the ring counts as closed.
std::string square_ring(double lon, double lat, double side_deg_lon, double side_deg_lat) {
  auto p = [](double x, double y) { return "[" + std::to_string(x) + "," + std::to_string(y) + "]"; };
  return "[[" + p(lon, lat) + "," + p(lon + side_deg_lon, lat) + "," + p(lon + side_deg_lon, lat + side_deg_lat) +
         "," + p(lon, lat + side_deg_lat) + "," + p(lon, lat) + "]]";
}

// Each row is meant to pass the checks before the one it names, so a change in their order shows
// up as a different message.
TEST(ContourImport, ChecksInOrder) {
  Collection plots = {Record{{"id", "p1"}, {"code", "PAR-0001"}, {"nom", "Planche A"}}};
  std::string ok_ring = square_ring(2.1, 13.5, 0.001, 0.001);
  std::string long_ring = "[[";
  // Adding 100 keeps three digits after the point: i = 7 gives [2.107,13.107]. Each turn leaves a
  // trailing comma, which the closing position added after the loop needs.
  for (int i = 0; i < 201; ++i) long_ring += "[2." + std::to_string(100 + i % 50) + ",13." + std::to_string(100 + i) + "],";
  long_ring += "[2.100,13.100]]]";  // 202 positions, closed
  std::string open_ring = "[[[2,13],[2.1,13],[2.1,13.1],[2,13.1]]]";
  std::string holed = "[[[2,13],[2.1,13],[2.1,13.1],[2,13]],[[2.01,13.01],[2.02,13.01],[2.02,13.02],[2.01,13.01]]]";
  // Closed and with enough positions, but every latitude is 13, so it encloses no area.
  std::string flat = "[[[2,13],[2.1,13],[2.2,13],[2,13]]]";
  struct Case {
    const char* what;
    std::string text;
    std::uint64_t size;
    std::string expected;
  };
  // Unlike the layer import, a bare Feature is refused here, and unreadable JSON gets the same
  // message as an array. "3 positions" is closed yet too short, and the quoted "2.1" is not
  // converted to a number.
  std::vector<Case> cases = {
      {"too large", contour_file(ok_ring), 100001, "Fichier trop volumineux."},
      {"not an object", "[]", 0, "GeoJSON invalide."},
      {"not JSON", "{\"type\": FeatureCollection", 0, "GeoJSON invalide."},
      {"empty file", "", 0, "GeoJSON invalide."},
      {"two features", collection(point_feature(2, 13) + "," + point_feature(2, 13)), 0,
       "Un seul polygone GeoJSON est attendu."},
      {"a bare feature", point_feature(2, 13), 0, "Un seul polygone GeoJSON est attendu."},
      {"a line", contour_file("[[2,13],[3,14]]", R"({"code":"PAR-0001"})", "LineString"), 0,
       "Le fichier doit contenir un polygone."},
      {"a hole", contour_file(holed), 0, "Polygone simple requis."},
      {"202 positions", contour_file(long_ring), 0, "Coordonnées invalides."},
      {"3 positions", contour_file("[[[2,13],[2.1,13],[2,13]]]"), 0, "Coordonnées invalides."},
      {"latitude 91", contour_file("[[[2,13],[2.1,91],[2.1,13.1],[2,13]]]"), 0, "Coordonnées invalides."},
      {"text position", contour_file(R"([[[2,13],["2.1",13],[2.1,13.1],[2,13]]])"), 0, "Coordonnées invalides."},
      {"open ring", contour_file(open_ring), 0, "Le polygone doit être fermé."},
      {"flat ring", contour_file(flat), 0, "Superficie nulle."},
      {"unknown code", contour_file(ok_ring, R"({"code":"PAR-0009"})"), 0,
       "La propriété « code » du polygone doit correspondre à une parcelle enregistrée (ex. PAR-0001)."},
      {"no code", contour_file(ok_ring, "{}"), 0,
       "La propriété « code » du polygone doit correspondre à une parcelle enregistrée (ex. PAR-0001)."},
  };
  for (const auto& c : cases) {
    ContourImport r = import_contour(c.size ? c.size : c.text.size(), c.text, plots);
    EXPECT_EQ(r.error, c.expected) << c.what;
    EXPECT_FALSE(r.contour) << c.what;
  }

  // `parcelleCode` is accepted in place of `code`, and the spaces around its value are removed
  // before the plot is looked up.
  std::string with_alias = contour_file(ok_ring, R"({"parcelleCode":" PAR-0001 "})");
  ContourImport ok = import_contour(with_alias.size(), with_alias, plots);
  ASSERT_TRUE(ok.contour) << ok.error;
  EXPECT_EQ((*ok.contour)["code"], "PAR-0001");
  // The file gives no name, so the plot's `nom` is used.
  EXPECT_EQ((*ok.contour)["name"], "Planche A");
  EXPECT_EQ((*ok.contour)["ring"].size(), 5u);
  EXPECT_EQ((*ok.contour)["source"], kContourSource);

  std::string named = contour_file(ok_ring, R"({"code":"PAR-0001","name":"Jardin nord"})");
  // A name in the file wins over the plot's "Planche A".
  EXPECT_EQ((*import_contour(named.size(), named, plots).contour)["name"], "Jardin nord");
}

TEST(ContourArea, HundredMetreSquareNearThirteenAndAHalfDegrees) {
  constexpr double kPi = 3.14159265358979323846;
  const double R = 6378137.0, lat = 13.5;
  // One degree of latitude is R * pi / 180, about 111 319 m, so 100 m is about 0.000898 degrees.
  double dlat = 100 / (R * kPi / 180);
  // A degree of longitude shrinks with the cosine of the latitude, taken at mid-height of the
  // square: about 0.000898 / 0.9724 = 0.000924 degrees.
  double dlon = 100 / (R * kPi / 180 * std::cos((lat + dlat / 2) * kPi / 180));
  std::vector<Position> ring = {{2, lat}, {2 + dlon, lat}, {2 + dlon, lat + dlat}, {2, lat + dlat}, {2, lat}};
  // 100 m by 100 m is 10 000 m², or one hectare; the tolerance allows 1 %.
  EXPECT_NEAR(ring_area_ha(ring), 1.0, 0.01);
  // orientation does not matter
  std::vector<Position> reversed(ring.rbegin(), ring.rend());
  EXPECT_NEAR(ring_area_ha(reversed), ring_area_ha(ring), 1e-12);
}

TEST(Contours, UnreadableEntriesAreIgnored) {
  Collection stored = {Record{{"code", "PAR-0001"}, {"ring", Record::array()}}, Record("texte"),
                       Record{{"code", 3}, {"ring", Record::array()}}, Record{{"code", "PAR-0002"}}};
  // An entry needs a text `code` and an array `ring`. The first is kept even though its ring is
  // empty; the bare string, the numeric code and the entry without a ring are dropped.
  Collection kept = readable_contours(stored);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["code"], "PAR-0001");
}

}  // namespace
}  // namespace jardinor::gis
