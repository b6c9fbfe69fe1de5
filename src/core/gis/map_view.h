#pragma once
// The map's view arithmetic: which plots are geolocated, where the view is
// centred and how wide it is, the projection into the 900 × 430 drawing,
// navigation (buttons, wheel, drag), label thinning and the locality search.
// Pure functions of (layers, contours, plots, view state).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/gis/geojson.h"
#include "core/model/record.h"

namespace jardinor::gis {

inline constexpr double kDrawWidth = 900, kDrawHeight = 430;
inline constexpr double kClipX = 12, kClipY = 12, kClipWidth = 876, kClipHeight = 406;
inline constexpr double kMinZoom = 0.75, kMaxZoom = 64, kZoomStep = 1.2;

// A plot with valid GPS text.
struct GeoPlot {
  const Record* plot = nullptr;
  double lat = 0, lon = 0;
};
// Plots are entries with a text `id` and `nom`.
Collection map_plots(const Collection& stored);
std::optional<Position> plot_position(const Record& plot);  // lat/lon texts, trimmed, within range
std::vector<GeoPlot> geolocated(const Collection& plots);

struct Focus {
  double lat = 0, lon = 0;
  double radius = 0;  // contour focus: half-range in degrees for both axes
};
// Contour focus: the middle of the ring's extents and
// max(0.001, latitude extent, longitude extent) × 1.8 degrees.
std::optional<Focus> contour_focus(const std::vector<Position>& ring);

enum class ViewMode { Fond, Parcelles };

struct ViewState {
  double zoom = 1;
  double pan_lon = 0, pan_lat = 0;  // degrees
  ViewMode mode = ViewMode::Fond;
  std::optional<Focus> contour;
  std::optional<Focus> locality;
};

struct View {
  double centre_lat = 0, centre_lon = 0;  // effective centre (pan included)
  double lat_range = 0.1, lon_range = 0.1;
  bool background = false;  // the background view applies
};

View compute_view(const std::vector<GeoPlot>& plots, const Bounds& background, const ViewState& state);

struct Point2 {
  double x = 0, y = 0;
};
Point2 project(const View& v, double lon, double lat);
Position unproject(const View& v, double x, double y);

double clamp_zoom(double zoom);
void zoom_in(ViewState& s);   // "+" and double click
void zoom_out(ViewState& s);  // "−"
void reset_view(ViewState& s);  // pan 0, zoom 1

// Wheel: the delta converted to pixels (delta_mode 0 pixels, 1 lines × 16,
// 2 pages × 160), clamped to ±100; zoom × e^(−0.0012 × delta), keeping the
// point under the pointer (`x`, `y` in drawing units) where it is.
double wheel_pixels(double delta, int delta_mode);
void wheel_zoom(ViewState& s, const std::vector<GeoPlot>& plots, const Bounds& background, double x, double y,
                double delta_pixels);
// Drag by (dx, dy) widget pixels over a widget of `width` × `height`.
void drag_pan(ViewState& s, const View& v, double dx, double dy, double width, double height);

// Named places within 1.12 × the ranges, thinned, at most 90.
std::vector<const Place*> visible_places(const std::vector<const Place*>& places, const View& v);

struct LabelSwitches {
  bool region_names = true;
  bool departments = true;
  bool department_names = true;
  double zoom = 1;
};
// Administrative labels within the ranges, thinned, at most 85.
std::vector<const AdminLabel*> visible_labels(const std::vector<const AdminLabel*>& labels, const View& v,
                                              const LabelSwitches& sw);

// Places whose name contains the query (lower-cased), at most 30; empty when
// the trimmed query is empty.
std::vector<const Place*> search_localities(const std::vector<const Place*>& places, std::string_view query);

// Texts.
std::string format_coordinate(double value);  // six decimals, "13.512345"
std::string format_area_ha(double ha);        // at most four decimals, French format
std::string plot_summary(const Record& plot);  // the selected plot's lines
std::string plot_location_line(const Record& plot);

struct MapTiles {
  std::size_t plots = 0, geolocated = 0, missing = 0;
  double surface = 0;
};
MapTiles map_tiles(const Collection& plots);

}  // namespace jardinor::gis
