/*
 * Turns GeoJSON into drawable map layers and into plot contours checked against the plot register.
 * For a layer, keep_feature takes one feature at a time, collects its valid positions, widens the
 * bounds and adds parts, places and labels; finish_labels must follow once the level is set. For a
 * contour, import_contour parses a whole file by itself and stops at the first rule it breaks.
 * Positions are handled longitude first, and the walks over coordinates stop at fixed limits of
 * depth and count, so oversized geometry is cut short.
 */
#include "core/gis/geojson.h"

#include "core/gis/geojson_detail.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>

#include "core/model/text.h"

namespace jardinor::gis {
namespace {

using Value = rapidjson::Value;
using detail::kReadFlags;
constexpr int kMaxWrittenDepth = 512;  // a kept feature deeper than this is not kept

bool valid_position(double lon, double lat) {
  return std::isfinite(lon) && std::isfinite(lat) && std::fabs(lon) <= 180 && std::fabs(lat) <= 90;
}

// Compares by stored length, so a JSON string with an embedded zero character does not match on
// its beginning alone.
bool is_text(const Value& v, const char* text) { return v.IsString() && std::string_view(v.GetString(), v.GetStringLength()) == text; }

// Returns null both when obj is not an object and when the key is absent, which lets callers chain
// lookups. A key holding a JSON null still gives a pointer. The pointer lives no longer than the
// parsed document.
const Value* member(const Value& obj, const char* name) {
  if (!obj.IsObject()) return nullptr;
  auto it = obj.FindMember(name);
  return it == obj.MemberEnd() ? nullptr : &it->value;
}

bool is_type(const Value& obj, const char* type) {
  const Value* t = member(obj, "type");
  return t && is_text(*t, type);
}

std::string text(const Value& v) { return std::string(v.GetString(), v.GetStringLength()); }

// Goes down through nested arrays until one starts with two numbers and takes that one as a
// position. This one rule covers the nesting of a Point as well as a MultiPolygon. Extra values
// such as an altitude are ignored, and a position out of range is dropped without an error.
void walk(const Value& v, int depth, std::vector<Position>& out) {
  if (depth > kMaxCoordinateDepth || !v.IsArray() || out.size() >= kMaxPositions) return;
  if (v.Size() >= 2 && v[0].IsNumber() && v[1].IsNumber()) {
    double lon = v[0].GetDouble(), lat = v[1].GetDouble();
    if (valid_position(lon, lat)) out.push_back({lon, lat});
    return;
  }
  for (const auto& e : v.GetArray()) {
    walk(e, depth + 1, out);
    if (out.size() >= kMaxPositions) return;
  }
}

// A GeometryCollection gives no positions: its shapes are nested geometries, not coordinates. The
// caller then drops the feature as empty.
std::vector<Position> positions_of(const Value& geometry) {
  std::vector<Position> out;
  if (!geometry.IsObject() || is_type(geometry, "GeometryCollection"))
    return out;
  if (const Value* c = member(geometry, "coordinates")) walk(*c, 1, out);
  return out;
}

// A null type is refused too. add_geometry and add_names rely on this test having passed, since
// they read the type as a string without checking it.
bool drawable_type(const Value* type) {
  if (!type || !type->IsString()) return false;
  std::string_view t(type->GetString(), type->GetStringLength());
  return t == "Point" || t == "MultiPoint" || t == "LineString" || t == "MultiLineString" || t == "Polygon" ||
         t == "MultiPolygon";
}

// Counts nested arrays and objects, with the outermost value at the depth the caller passes. It
// returns as soon as the limit is passed, so its own recursion is bounded as well.
bool deeper_than(const Value& v, int depth) {
  if (depth > kMaxWrittenDepth) return true;
  if (v.IsArray()) {
    for (const auto& e : v.GetArray())
      if ((e.IsArray() || e.IsObject()) && deeper_than(e, depth + 1)) return true;
  } else if (v.IsObject()) {
    for (const auto& m : v.GetObject())
      if ((m.value.IsArray() || m.value.IsObject()) && deeper_than(m.value, depth + 1)) return true;
  }
  return false;
}

// Positions of one array of positions (a line or a ring), valid ones only.
void add_run(Layer& layer, const Value& run, PartKind kind, bool starts_shape, std::size_t& budget) {
  if (!run.IsArray()) return;
  // A part is a half-open range of indexes into layer.positions. Three points added to a layer
  // that holds 10 make the part 10 to 13. Positions must therefore only be appended, or the
  // earlier parts would point at the wrong ones.
  auto begin = static_cast<std::uint32_t>(layer.positions.size());
  for (const auto& p : run.GetArray()) {
    // The budget is shared by the runs of one feature. A run that uses it up is kept, cut short,
    // and later runs add nothing.
    if (budget == 0) break;
    if (!p.IsArray() || p.Size() < 2 || !p[0].IsNumber() || !p[1].IsNumber()) continue;
    double lon = p[0].GetDouble(), lat = p[1].GetDouble();
    if (!valid_position(lon, lat)) continue;
    layer.positions.push_back({lon, lat});
    --budget;
  }
  auto end = static_cast<std::uint32_t>(layer.positions.size());
  // A run without a valid position leaves no part, so a part is never empty.
  if (end > begin) layer.parts.push_back(Part{begin, end, kind, starts_shape});
}

void add_polygon(Layer& layer, const Value& rings, std::size_t& budget) {
  if (!rings.IsArray()) return;
  // The first ring is the outline and starts a shape; the following ones are holes of that same
  // shape.
  bool first = true;
  for (const auto& ring : rings.GetArray()) {
    add_run(layer, ring, PartKind::Ring, first, budget);
    first = false;
  }
}

// Drawable pieces of a kept feature, by geometry type.
void add_geometry(Layer& layer, const Value& geometry) {
  const Value* c = member(geometry, "coordinates");
  if (!c || !c->IsArray()) return;
  std::string_view t(geometry["type"].GetString(), geometry["type"].GetStringLength());
  // Same limit as in walk, starting afresh for each feature, so that one feature cannot fill the
  // layer without end.
  std::size_t budget = kMaxPositions;
  if (t == "Point") {
    // a single position: drawn as a run of one point
    if (c->Size() >= 2 && (*c)[0].IsNumber() && (*c)[1].IsNumber()) {
      double lon = (*c)[0].GetDouble(), lat = (*c)[1].GetDouble();
      if (valid_position(lon, lat)) {
        auto at = static_cast<std::uint32_t>(layer.positions.size());
        layer.positions.push_back({lon, lat});
        layer.parts.push_back(Part{at, at + 1, PartKind::Point, true});
      }
    }
  } else if (t == "MultiPoint") {
    // The points of a MultiPoint share one part, whereas each line of a MultiLineString gets its
    // own.
    add_run(layer, *c, PartKind::Point, true, budget);
  } else if (t == "LineString") {
    add_run(layer, *c, PartKind::Line, true, budget);
  } else if (t == "MultiLineString") {
    for (const auto& line : c->GetArray()) add_run(layer, line, PartKind::Line, true, budget);
  } else if (t == "Polygon") {
    add_polygon(layer, *c, budget);
  } else if (t == "MultiPolygon") {
    for (const auto& poly : c->GetArray()) add_polygon(layer, poly, budget);
  }
}

// Points become places and need both a name and a place property; polygons become labels. Lines
// get neither, and a feature without usable properties is still drawn, just without a name.
void add_names(Layer& layer, const Value& feature, const Value& geometry, const std::vector<Position>& pos) {
  const Value* props = member(feature, "properties");
  if (!props || !props->IsObject()) return;
  const Value& type = geometry["type"];
  if (is_text(type, "Point")) {
    const Value* name = member(*props, "name");
    const Value* place = member(*props, "place");
    if (name && name->IsString() && place && place->IsString() && !pos.empty()) {
      std::string trimmed = model::trim(text(*name));
      if (!trimmed.empty()) layer.places.push_back(Place{trimmed, text(*place), pos.front().lat, pos.front().lon});
    }
  } else if (is_text(type, "Polygon") || is_text(type, "MultiPolygon")) {
    std::string label;
    const Value* name = member(*props, "name");
    if (name && name->IsString() && name->GetStringLength() > 0) label = text(*name);
    // shapeName is the fallback when name is absent, empty or not a string.
    if (label.empty()) {
      const Value* shape = member(*props, "shapeName");
      if (shape && shape->IsString() && shape->GetStringLength() > 0) label = text(*shape);
    }
    if (label.empty() || pos.empty()) return;
    // The label goes to the middle of the bounding box: latitudes 12 to 14 and longitudes 2 to 6
    // give 13, 4. For a curved shape this point may lie outside it. The level stays 0 until
    // finish_labels sets it.
    Bounds b;
    for (const auto& p : pos) b.add(p);
    layer.labels.push_back(AdminLabel{label, 0, (b.min_lat + b.max_lat) / 2, (b.min_lon + b.max_lon) / 2});
  }
}

}  // namespace

void Bounds::add(const Position& p) {
  // The first position replaces the four limits instead of being compared with them, so their
  // starting values do not count.
  if (empty) {
    min_lon = max_lon = p.lon;
    min_lat = max_lat = p.lat;
    empty = false;
    return;
  }
  min_lon = std::min(min_lon, p.lon);
  max_lon = std::max(max_lon, p.lon);
  min_lat = std::min(min_lat, p.lat);
  max_lat = std::max(max_lat, p.lat);
}

// Two opposite corners are enough to cover the other box. An empty box is skipped, because its
// limits do not describe a real position.
void Bounds::add(const Bounds& b) {
  if (b.empty) return;
  add(Position{b.min_lon, b.min_lat});
  add(Position{b.max_lon, b.max_lat});
}

namespace detail {

// The refusals come before the first change to the layer, so a refused feature leaves no trace in
// the count, bounds or parts. The writer may be null, when the feature is not to be written out.
void keep_feature(Layer& layer, const Value& f, FeatureWriter* writer) {
  if (!f.IsObject() || !is_type(f, "Feature")) return;
  const Value* geometry = member(f, "geometry");
  if (!geometry || !geometry->IsObject() || !drawable_type(member(*geometry, "type"))) return;
  std::vector<Position> pos = positions_of(*geometry);
  if (pos.empty()) return;
  // Checked just when there is a writer, because Accept recurses through the whole feature,
  // properties included, where the depth limit on coordinates does not apply.
  if (writer && deeper_than(f, 1)) return;
  ++layer.feature_count;
  for (const auto& p : pos) layer.bounds.add(p);
  add_geometry(layer, *geometry);
  add_names(layer, f, *geometry, pos);
  if (writer) f.Accept(*writer);
}

// Run this after the last feature and once the level is known. Below level 1 the labels are
// discarded; otherwise they take the layer's level in place of the provisional 0.
void finish_labels(Layer& layer) {
  if (layer.level < 1) layer.labels.clear();
  for (auto& label : layer.labels) label.level = layer.level;
}

std::string parse_error_text(rapidjson::ParseErrorCode code, std::size_t offset) {
  return std::string("JSON illisible : ") + rapidjson::GetParseError_En(code) + " (octet " + std::to_string(offset) +
         ")";
}

}  // namespace detail

// The first serial is 1, which leaves 0 free. The atomic counter gives concurrent callers
// different numbers.
std::uint64_t next_layer_serial() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

// Reads the level from a file name, ignoring letter case. ADM2 is tried before ADM1, so a name
// with both gives 2, and a name with no known mark gives 0.
int layer_level(std::string_view name) {
  std::string up(name);
  for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The tag must stand alone between separators: ner_adm2.json matches, adm25.json does not. The
  // search goes on after a rejected hit, so ADM21_ADM2 still matches at its second occurrence.
  auto marked = [&](std::string_view tag) {
    for (std::size_t at = up.find(tag); at != std::string::npos; at = up.find(tag, at + 1)) {
      bool before = at == 0 || up[at - 1] == '-' || up[at - 1] == '_' || up[at - 1] == ' ';
      std::size_t after_at = at + tag.size();
      bool after = after_at == up.size() || up[after_at] == '-' || up[after_at] == '_' || up[after_at] == '.' ||
                   up[after_at] == ' ';
      if (before && after) return true;
    }
    return false;
  };
  if (marked("ADM2")) return 2;
  if (marked("ADM1")) return 1;
  // "8", any one character, "REGIONS" (the eight regions of Niger)
  for (std::size_t at = up.find('8'); at != std::string::npos; at = up.find('8', at + 1))
    if (at + 9 <= up.size() && up.compare(at + 2, 7, "REGIONS") == 0) return 1;
  return 0;
}

std::vector<Position> geometry_positions(const Record& geometry) {
  std::vector<Position> out;
  if (!geometry.is_object()) return out;
  auto type = geometry.find("type");
  if (type != geometry.end() && type->is_string() && type->get<std::string>() == "GeometryCollection") return out;
  auto coords = geometry.find("coordinates");
  if (coords == geometry.end()) return out;
  // same walk as on the reader's tree, on the record form
  struct Walk {
    std::vector<Position>& out;
    void operator()(const Record& v, int depth) {
      // Keep these limits and the position rule the same as in walk, or one geometry would give
      // different positions in its two forms.
      if (depth > kMaxCoordinateDepth || !v.is_array() || out.size() >= kMaxPositions) return;
      if (v.size() >= 2 && v[0].is_number() && v[1].is_number()) {
        double lon = v[0].get<double>(), lat = v[1].get<double>();
        if (valid_position(lon, lat)) out.push_back({lon, lat});
        return;
      }
      for (const auto& e : v) {
        (*this)(e, depth + 1);
        if (out.size() >= kMaxPositions) return;
      }
    }
  } w{out};
  w(*coords, 1);
  return out;
}

// Projects the ring onto a plane around its mean latitude, then applies the shoelace formula and
// turns square metres into hectares. A square of 0.001 degrees at the equator has sides of about
// 111.3 m and an area of about 1.24 ha. Fewer than three points give 0.
double ring_area_ha(const std::vector<Position>& ring) {
  if (ring.size() < 3) return 0;
  constexpr double kPi = 3.14159265358979323846;
  constexpr double R = 6378137.0;
  double mean = 0;
  for (const auto& p : ring) mean += p.lat;
  double phi = mean / static_cast<double>(ring.size()) * kPi / 180;
  // A degree of longitude gets shorter away from the equator; without this factor east-west
  // distances would come out too long.
  double c = std::cos(phi);
  double sum = 0;
  // No edge is added from the last point back to the first, so the ring must repeat its first
  // point at the end.
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    double x1 = ring[i].lon * kPi / 180 * R * c, y1 = ring[i].lat * kPi / 180 * R;
    double x2 = ring[i + 1].lon * kPi / 180 * R * c, y2 = ring[i + 1].lat * kPi / 180 * R;
    sum += x1 * y2 - x2 * y1;
  }
  // The sum is negative for a clockwise ring; the absolute value makes the direction irrelevant.
  return std::fabs(sum) / 2 / 10000;
}

// Points that are not pairs of numbers are skipped one by one, and a missing ring gives an empty
// list, which ring_area_ha counts as 0.
std::vector<Position> ring_of(const Record& contour) {
  std::vector<Position> out;
  auto it = contour.find("ring");
  if (it == contour.end() || !it->is_array()) return out;
  for (const auto& p : *it)
    if (p.is_array() && p.size() >= 2 && p[0].is_number() && p[1].is_number())
      out.push_back({p[0].get<double>(), p[1].get<double>()});
  return out;
}

// Fills either the error, a message in French for the user, or the contour. The checks run from
// the outside in, each relying on the ones before it.
ContourImport import_contour(std::uint64_t file_size, std::string_view bytes, const Collection& plots) {
  ContourImport r;
  auto fail = [&](const char* message) {
    r.error = message;
    return r;
  };
  // Both sizes are tested, since the declared file size may exceed the bytes handed over. This
  // comes before parsing, so an oversized file costs nothing more.
  if (file_size > kMaxContourBytes || bytes.size() > kMaxContourBytes) return fail("Fichier trop volumineux.");
  rapidjson::Document doc;
  doc.Parse<kReadFlags>(bytes.data(), bytes.size());
  // A file that is not JSON at all is told in the same words as one that is
  // not an object: the parser's own text is English and technical.
  if (doc.HasParseError() || !doc.IsObject()) return fail(kInvalidGeoJson);
  const Value* features = member(doc, "features");
  if (!is_type(doc, "FeatureCollection") || !features ||
      !features->IsArray() || features->Size() != 1)
    return fail("Un seul polygone GeoJSON est attendu.");
  const Value& feature = (*features)[0];
  const Value* geometry = member(feature, "geometry");
  const Value* gtype = geometry ? member(*geometry, "type") : nullptr;
  if (!gtype || !is_text(*gtype, "Polygon")) return fail("Le fichier doit contenir un polygone.");
  const Value* coords = member(*geometry, "coordinates");
  // Exactly one ring is accepted, so a polygon with holes is refused.
  if (!coords || !coords->IsArray() || coords->Size() != 1) return fail("Polygone simple requis.");
  const Value& ring_value = (*coords)[0];
  // The closing point repeats the first, so 4 to 201 points mean 3 to 200 corners.
  if (!ring_value.IsArray() || ring_value.Size() < 4 || ring_value.Size() > 201) return fail("Coordonnées invalides.");
  std::vector<Position> ring;
  for (const auto& p : ring_value.GetArray()) {
    // One bad point refuses the whole file, unlike in a layer where it is skipped: dropping a
    // corner would silently change the plot's shape and area.
    if (!p.IsArray() || p.Size() < 2 || !p[0].IsNumber() || !p[1].IsNumber()) return fail("Coordonnées invalides.");
    double lon = p[0].GetDouble(), lat = p[1].GetDouble();
    if (!valid_position(lon, lat)) return fail("Coordonnées invalides.");
    ring.push_back({lon, lat});
  }
  // The comparison is exact, so the last point must parse to the same values as the first.
  if (ring.front().lon != ring.back().lon || ring.front().lat != ring.back().lat)
    return fail("Le polygone doit être fermé.");
  // Comes after the closing test because the area formula needs a closed ring. Written as a
  // negation, it would refuse a result that is not a number as well as zero.
  if (!(ring_area_ha(ring) > 0)) return fail("Superficie nulle.");
  const Value* props = member(feature, "properties");
  std::string code;
  const Value* code_value = props ? member(*props, "code") : nullptr;
  // parcelleCode is read when code is absent or not a string. A code that is an empty string does
  // not fall back to it and ends in the refusal below.
  if (!code_value || !code_value->IsString()) code_value = props ? member(*props, "parcelleCode") : nullptr;
  if (code_value && code_value->IsString()) code = model::trim(text(*code_value));
  const Record* plot = nullptr;
  if (!code.empty())
    for (const auto& p : plots)
      if (p.is_object() && text_of(p, "code") == code) {
        // Points into the caller's collection, which outlives this call. With duplicate codes the
        // first plot wins.
        plot = &p;
        break;
      }
  if (!plot)
    return fail(
        "La propriété « code » du polygone doit correspondre à une parcelle enregistrée (ex. PAR-0001).");
  std::string name;
  const Value* name_value = props ? member(*props, "name") : nullptr;
  if (name_value && name_value->IsString()) name = text(*name_value);
  // A file without a name takes the name of the matched plot.
  if (name.empty()) name = text_of(*plot, "nom");
  // Stored as pairs of longitude and latitude, closing point included, which is the form ring_of
  // reads back.
  Record ring_record = Record::array();
  for (const auto& p : ring) ring_record.push_back(Record::array({p.lon, p.lat}));
  r.contour = Record{{"code", code}, {"name", name}, {"ring", std::move(ring_record)}, {"source", kContourSource}};
  return r;
}

// Leaves out records without a code or without a ring array. The points inside the ring are not
// looked at here; ring_of skips the malformed ones.
Collection readable_contours(const Collection& stored) {
  return kept_where(stored, [](const Record& c) {
    const Record* ring = field_of(c, "ring");
    return has_text(c, "code") && ring && ring->is_array();
  });
}

}  // namespace jardinor::gis
