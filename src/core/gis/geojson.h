#pragma once
// Reading GeoJSON for the offline map: background layers (imported packs and
// the stored layers) and single-plot contours. Layer files are parsed once
// into a compact form for drawing (flat positions, named places, labels); the
// document tree is dropped as soon as the layer is read.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/record.h"

namespace jardinor::gis {

inline constexpr std::size_t kMaxLayerBytes = 12u * 1024u * 1024u;
inline constexpr std::size_t kMaxContourBytes = 100000;
inline constexpr std::size_t kMaxFeatures = 30000;
inline constexpr std::size_t kMaxPositions = 300000;
inline constexpr int kMaxCoordinateDepth = 8;

inline constexpr const char* kLayerTooLarge =
    "Fichier trop volumineux (12 Mo maximum). Utiliser un GeoJSON simplifié.";
inline constexpr const char* kInvalidGeoJson = "GeoJSON invalide.";
inline constexpr const char* kNotFeatureCollection =
    "Importer une FeatureCollection GeoJSON de 30 000 objets maximum.";
inline constexpr const char* kNoValidFeature = "Aucun objet géographique valide dans ce fichier.";
inline constexpr const char* kImportFailed = "Import impossible.";

struct Position {
  double lon = 0, lat = 0;
};

struct Bounds {
  double min_lon = 0, min_lat = 0, max_lon = 0, max_lat = 0;
  bool empty = true;
  void add(const Position& p);
  void add(const Bounds& b);
};

// 2 (departments), 1 (regions) or 0, from the imported file's name.
int layer_level(std::string_view name);

// A named place of a layer (a Point with a `name` and a `place`).
struct Place {
  std::string name;  // trimmed
  std::string kind;  // the `place` value
  double lat = 0, lon = 0;
};

// The name of a polygon of a region or department layer, at the centre of
// the bounding box of its coordinates.
struct AdminLabel {
  std::string name;
  int level = 1;
  double lat = 0, lon = 0;
};

// One drawable piece of a layer: a run of positions in Layer::positions.
enum class PartKind : std::uint8_t { Ring, Line, Point };
struct Part {
  std::uint32_t begin = 0, end = 0;
  PartKind kind = PartKind::Point;
  bool starts_shape = true;  // first ring of a polygon (later rings are its holes)
};

// A number no other layer read in this run has: drawings made from a layer
// are kept under it.
std::uint64_t next_layer_serial();

// A layer as the map draws it.
struct Layer {
  std::uint64_t serial = next_layer_serial();
  std::string key;   // "principal" or "pack:…"
  std::string name;  // the imported file's name
  int level = 0;
  std::size_t feature_count = 0;
  std::vector<Position> positions;
  std::vector<Part> parts;
  Bounds bounds;  // every valid position of every feature
  std::vector<Place> places;
  std::vector<AdminLabel> labels;
};

// Coordinates of a geometry: positions found walking `coordinates` at most
// eight arrays deep, valid ones only, at most 300 000. A GeometryCollection
// (or anything without coordinates) yields none. Works on the record form.
std::vector<Position> geometry_positions(const Record& geometry);

struct LayerRead {
  std::optional<Layer> layer;
  std::string error;        // French message when refused
  std::string stored_text;  // {"name":…,"features":[kept features]} on import
};

// Import of a background pack: the checks in their order, on the file's bytes
// (`file_size` is the size on disk, checked before anything is read).
LayerRead import_layer(std::string_view file_name, std::uint64_t file_size, std::string_view bytes);
// Reads a stored layer value ({name, features}); error "" and no layer when
// the text is not such a value.
LayerRead read_stored_layer(std::string_view key, std::string_view text);

// ----- plot contours -----

inline constexpr const char* kContourSource = "GeoJSON importé (KML Google Earth converti, relevé GPS…)";

// Area of a closed ring in hectares (indicative, local equirectangular).
double ring_area_ha(const std::vector<Position>& ring);
std::vector<Position> ring_of(const Record& contour);  // the stored `ring`, valid pairs only

struct ContourImport {
  std::optional<Record> contour;  // {code, name, ring, source}
  std::string error;
};
// Checks a contour file in order against the plot register.
ContourImport import_contour(std::uint64_t file_size, std::string_view bytes, const Collection& plots);

// Stored contours that are objects with a text `code` and an array `ring`.
Collection readable_contours(const Collection& stored);

}  // namespace jardinor::gis
