/*
 * Turns plot records, background bounds and the user's zoom and pan into a map view, and converts
 * between degrees and drawing units. compute_view rebuilds a View from the ViewState, and project
 * and unproject read it as a centre plus a half-range per axis. The navigation functions change
 * only the zoom and pan in the ViewState, so a new View must be computed after them before
 * anything is drawn. Place and label thinning projects through that same View, while the text and
 * tile functions read plot records directly.
 */
#include "core/gis/map_view.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/model/numbers.h"
#include "core/model/text.h"

namespace jardinor::gis {
namespace {

// A decimal text read whole (a point as separator, as GPS texts are written).
std::optional<double> gps_number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const char* begin = text.c_str();
  char* end = nullptr;
  // A private C locale is used because strtod follows the process locale, and under a French one
  // it would stop at the point in "13.5".
  locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  double v = strtod_l(begin, &end, c_locale);
  freelocale(c_locale);
  // The parse must end at the last byte, so "13.5N" and "13,5" are refused; the finite check drops
  // "nan" and "inf", which strtod accepts.
  if (end != begin + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): "Téra" takes five bytes but
// counts as four.
std::size_t utf8_length(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

Collection map_plots(const Collection& stored) {
  return kept_where(stored, [](const Record& p) { return p.is_object() && has_text(p, "id") && has_text(p, "nom"); });
}

std::optional<Position> plot_position(const Record& plot) {
  if (!has_text(plot, "latitude") || !has_text(plot, "longitude")) return std::nullopt;
  auto lat = gps_number(model::trim(text_of(plot, "latitude")));
  auto lon = gps_number(model::trim(text_of(plot, "longitude")));
  if (!lat || !lon || std::fabs(*lat) > 90 || std::fabs(*lon) > 180) return std::nullopt;
  // Position takes longitude first, the reverse of the order in which the fields are read above.
  return Position{*lon, *lat};
}

std::vector<GeoPlot> geolocated(const Collection& plots) {
  std::vector<GeoPlot> out;
  // GeoPlot keeps a pointer to the record, not a copy, so it is valid only while some collection
  // still holds that record.
  for (const auto& p : plots)
    if (auto pos = plot_position(p)) out.push_back(GeoPlot{&p, pos->lat, pos->lon});
  return out;
}

std::optional<Focus> contour_focus(const std::vector<Position>& ring) {
  if (ring.empty()) return std::nullopt;
  Bounds b;
  for (const auto& p : ring) b.add(p);
  double lat_extent = b.max_lat - b.min_lat, lon_extent = b.max_lon - b.min_lon;
  // The larger extent serves both axes: a ring spanning 0.01° by 0.02° gives 0.02 × 1.8 = 0.036,
  // and a single point falls back to 0.0018.
  return Focus{(b.min_lat + b.max_lat) / 2, (b.min_lon + b.max_lon) / 2,
               std::max({0.001, lat_extent, lon_extent}) * 1.8};
}

// Starts from the plots' mean position, then lets one override win: contour first, then locality,
// then the background bounds. Without plots or an override, the centre is 0, 0 with half-ranges of
// 0.1°.
View compute_view(const std::vector<GeoPlot>& plots, const Bounds& background, const ViewState& state) {
  double mean_lat = 0, mean_lon = 0, half_lat = 0.1, half_lon = 0.1;
  if (!plots.empty()) {
    for (const auto& p : plots) {
      mean_lat += p.lat;
      mean_lon += p.lon;
    }
    mean_lat /= static_cast<double>(plots.size());
    mean_lon /= static_cast<double>(plots.size());
    if (plots.size() >= 2) {
      double dlat = 0, dlon = 0;
      for (const auto& p : plots) {
        dlat = std::max(dlat, std::fabs(p.lat - mean_lat));
        dlon = std::max(dlon, std::fabs(p.lon - mean_lon));
      }
      // Spread is measured from the mean, and a single plot keeps 0.1°. Latitudes 13.0 and 13.2
      // deviate by 0.1, giving a half-range of 0.25°; the 0.02 floor keeps coinciding plots from
      // producing a zero range, by which project divides.
      half_lat = std::max(0.02, dlat * 2.5);
      half_lon = std::max(0.02, dlon * 2.5);
    }
  }
  View v;
  v.background = state.mode == ViewMode::Fond && !background.empty && !state.contour && !state.locality;
  double c_lat = mean_lat, c_lon = mean_lon;
  if (state.contour) {
    c_lat = state.contour->lat;
    c_lon = state.contour->lon;
    half_lat = half_lon = state.contour->radius;
  } else if (state.locality) {
    c_lat = state.locality->lat;
    c_lon = state.locality->lon;
    half_lat = half_lon = 0.075;
  } else if (v.background) {
    c_lat = (background.min_lat + background.max_lat) / 2;
    c_lon = (background.min_lon + background.max_lon) / 2;
    half_lat = std::max(0.1, (background.max_lat - background.min_lat) / 2 * 1.12);
    half_lon = std::max(0.1, (background.max_lon - background.min_lon) / 2 * 1.12);
  }
  if (v.background) {
    // Both axes get the same degrees per drawing unit by widening the tighter one: half-ranges of
    // 1 and 3 give s = 3 / 360, so latitude grows to 1.375 and longitude stays 3.
    double s = std::max(half_lat / 165, half_lon / 360);
    half_lat = s * 165;
    half_lon = s * 360;
  }
  v.lat_range = half_lat / state.zoom;
  v.lon_range = half_lon / state.zoom;
  v.centre_lat = c_lat + state.pan_lat;
  v.centre_lon = c_lon + state.pan_lon;
  return v;
}

// The centre lands on (450, 215) and one half-range spans 360 units across or 165 down. Latitude
// is subtracted because y grows downwards. unproject must stay the exact inverse, since wheel_zoom
// relies on it.
Point2 project(const View& v, double lon, double lat) {
  return Point2{450 + (lon - v.centre_lon) / v.lon_range * 360, 215 - (lat - v.centre_lat) / v.lat_range * 165};
}

Position unproject(const View& v, double x, double y) {
  return Position{v.centre_lon + (x - 450) / 360 * v.lon_range, v.centre_lat - (y - 215) / 165 * v.lat_range};
}

double clamp_zoom(double zoom) {
  // std::clamp would let NaN through, so non-finite values return to 1 first.
  if (!std::isfinite(zoom)) return 1;
  return std::clamp(zoom, kMinZoom, kMaxZoom);
}

void zoom_in(ViewState& s) { s.zoom = clamp_zoom(s.zoom * kZoomStep); }
void zoom_out(ViewState& s) { s.zoom = clamp_zoom(s.zoom / kZoomStep); }
void reset_view(ViewState& s) {
  s.zoom = 1;
  s.pan_lat = s.pan_lon = 0;
}

double wheel_pixels(double delta, int delta_mode) {
  // Three lines become 48 pixels; one page becomes 160 and is then cut to 100.
  double px = delta_mode == 1 ? delta * 16 : delta_mode == 2 ? delta * 160 : delta;
  return std::clamp(px, -100.0, 100.0);
}

// Finds the position under the pointer, changes the zoom, then adds the centre's displacement to
// the pan. At a zoom limit the ratio is 1, so the pan stays put apart from rounding.
void wheel_zoom(ViewState& s, const std::vector<GeoPlot>& plots, const Bounds& background, double x, double y,
                double delta_pixels) {
  View before = compute_view(plots, background, s);
  Position under = unproject(before, x, y);
  double next = clamp_zoom(s.zoom * std::exp(-0.0012 * delta_pixels));
  // The ranges shrink by old ÷ new zoom; the centre moves so that `under`
  // stays at (x, y).
  double ratio = s.zoom / next;
  double lon_range = before.lon_range * ratio, lat_range = before.lat_range * ratio;
  double centre_lon = under.lon - (x - 450) / 360 * lon_range;
  double centre_lat = under.lat + (y - 215) / 165 * lat_range;
  s.pan_lon += centre_lon - before.centre_lon;
  s.pan_lat += centre_lat - before.centre_lat;
  s.zoom = next;
}

// Widget pixels are first scaled to drawing units: 45 pixels on a 450-wide widget are 90 units, a
// quarter of the longitude half-range. The centre moves against the drag so the map follows the
// pointer.
void drag_pan(ViewState& s, const View& v, double dx, double dy, double width, double height) {
  if (width <= 0 || height <= 0) return;
  double ux = dx * kDrawWidth / width, uy = dy * kDrawHeight / height;
  s.pan_lon += -ux / 360 * v.lon_range;
  s.pan_lat += uy / 165 * v.lat_range;
}

// Earlier places win: a place is dropped when it is too close, both across and down, to one
// already kept, so the input order acts as priority.
std::vector<const Place*> visible_places(const std::vector<const Place*>& places, const View& v) {
  std::vector<const Place*> kept;
  std::vector<Point2> at;
  for (const Place* p : places) {
    if (kept.size() >= 90) break;
    if (std::fabs(p->lon - v.centre_lon) > 1.12 * v.lon_range || std::fabs(p->lat - v.centre_lat) > 1.12 * v.lat_range)
      continue;
    Point2 xy = project(v, p->lon, p->lat);
    // The spacing grows with the name, 5 units per character between 48 and 110: 12 characters ask
    // for 60.
    double gap = std::max(48.0, std::min(110.0, 5.0 * static_cast<double>(utf8_length(p->name))));
    bool crowded = std::any_of(at.begin(), at.end(), [&](const Point2& q) {
      return std::fabs(q.x - xy.x) < gap && std::fabs(q.y - xy.y) < 19;
    });
    if (crowded) continue;
    kept.push_back(p);
    at.push_back(xy);
  }
  return kept;
}

std::vector<const AdminLabel*> visible_labels(const std::vector<const AdminLabel*>& labels, const View& v,
                                              const LabelSwitches& sw) {
  std::vector<const AdminLabel*> kept;
  std::vector<Point2> at;
  // Level 2 labels need both department switches and a zoom of at least 3.
  bool departments = sw.departments && sw.department_names && sw.zoom >= 3;
  for (const AdminLabel* l : labels) {
    if (kept.size() >= 85) break;
    if (l->level == 1 && !sw.region_names) continue;
    if (l->level == 2 && !departments) continue;
    if (std::fabs(l->lon - v.centre_lon) > v.lon_range || std::fabs(l->lat - v.centre_lat) > v.lat_range) continue;
    Point2 xy = project(v, l->lon, l->lat);
    double gap = l->level == 2 ? 75 : 90;
    bool crowded = std::any_of(at.begin(), at.end(), [&](const Point2& q) {
      return std::fabs(q.x - xy.x) < gap && std::fabs(q.y - xy.y) < 18;
    });
    if (crowded) continue;
    kept.push_back(l);
    at.push_back(xy);
  }
  return kept;
}

std::vector<const Place*> search_localities(const std::vector<const Place*>& places, std::string_view query) {
  std::vector<const Place*> found;
  // This return matters because an empty needle is found in every string.
  if (model::trim(query).empty()) return found;
  std::string needle = model::french_lower(query);
  for (const Place* p : places) {
    if (found.size() >= 30) break;
    if (model::french_lower(p->name).find(needle) != std::string::npos) found.push_back(p);
  }
  return found;
}

std::string format_coordinate(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", value);
  std::string s = buf;
  // snprintf writes the process locale's decimal separator, so a comma is turned back into a
  // point.
  for (char& c : s)
    if (c == ',') c = '.';
  return s;
}

std::string format_area_ha(double ha) { return model::format_number(ha, 4); }

std::string plot_location_line(const Record& plot) {
  std::string out;
  for (const char* f : {"village", "commune", "region"}) {
    std::string v = text_of(plot, f);
    if (v.empty()) continue;
    if (!out.empty()) out += ", ";
    out += v;
  }
  return out.empty() ? "Localisation non précisée" : out;
}

std::string plot_summary(const Record& plot) {
  std::string s = text_of(plot, "code") + " · " + text_of(plot, "nom") + "\n";
  s += text_of(plot, "type") + " · " + model::format_number(number_of(plot, "surface")) + " m² · " +
       text_of(plot, "statut") + " · " + plot_location_line(plot);
  if (auto pos = plot_position(plot))
    s += "\nGPS : " + model::js_number(pos->lat) + ", " + model::js_number(pos->lon);
  return s;
}

MapTiles map_tiles(const Collection& plots) {
  MapTiles t;
  t.plots = plots.size();
  for (const auto& p : plots) {
    if (plot_position(p)) {
      ++t.geolocated;
      // Surface adds up geolocated plots only, so it is not the total of the whole collection.
      t.surface += number_of(p, "surface");
    }
  }
  t.missing = t.plots - t.geolocated;
  return t;
}

}  // namespace jardinor::gis
