/*
 * Paints a map into a fixed drawing space and turns mouse, wheel and key input into view changes
 * and clicks. MapCanvas scales its painter to that space and calls paint_map, which draws the
 * cached background layers, then contours, places and labels inside a clip, then the grid and the
 * plot markers over them. Input takes the opposite way: to_units brings widget pixels back to
 * drawing units before click_at or the wheel zoom uses them. Painting and input share one
 * MapScene, held by reference, so it must outlive the canvas. Handlers change its state and then
 * emit a signal; they request no repaint themselves.
 */
#include "ui/territory/map_canvas.h"

#include "core/model/field_view.h"

#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QStaticText>
#include <QWheelEvent>
#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
#include <cmath>

namespace jardinor::ui {
namespace {

// Turns degrees into drawing units, with the view's centre at (450, 215). A position lon_range
// east of the centre lands at x = 450 + 360 = 810, and one lat_range north of it at y = 215 - 165
// = 50. Latitude is subtracted because y grows downwards.
struct Projector {
  gis::View v;
  double kx, ky;
  explicit Projector(const gis::View& view) : v(view), kx(360 / view.lon_range), ky(165 / view.lat_range) {}
  QPointF operator()(const gis::Position& p) const {
    return {450 + (p.lon - v.centre_lon) * kx, 215 - (p.lat - v.centre_lat) * ky};
  }
};

// The projected run of a part, leaving out positions that land within one
// device pixel of the last one kept (`step` in drawing units): at a
// country-wide view most of a detailed outline falls on the same pixels.
// Returns false when the whole run lies outside `clip`.
bool thinned(const std::vector<gis::Position>& pos, const gis::Part& part, const Projector& proj, double step,
             const QRectF& clip, QPolygonF& out) {
  out.clear();
  out.reserve(static_cast<qsizetype>(part.end - part.begin));
  double min_x = 1e300, min_y = 1e300, max_x = -1e300, max_y = -1e300;
  QPointF last;
  // The first and last positions are kept whatever their distance, so a run keeps its ends and a
  // ring still closes where it did. The distance is the sum of both axes, measured from the last
  // kept point and not the previous one, so many tiny moves still add up to a kept point.
  for (std::uint32_t i = part.begin; i < part.end; ++i) {
    QPointF at = proj(pos[i]);
    if (i == part.begin || i + 1 == part.end || std::fabs(at.x() - last.x()) + std::fabs(at.y() - last.y()) >= step) {
      out.append(at);
      last = at;
      min_x = std::min(min_x, at.x());
      max_x = std::max(max_x, at.x());
      min_y = std::min(min_y, at.y());
      max_y = std::max(max_y, at.y());
    }
  }
  // Only bounding boxes are compared, so a run that passes around a corner of the clip may count
  // as visible. That costs a useless draw but never loses a visible one. An empty run gives false.
  return !out.isEmpty() && max_x >= clip.left() && min_x <= clip.right() && max_y >= clip.top() &&
         min_y <= clip.bottom();
}

// A background stroke of `width` drawing units as a pen of whole device
// pixels: without antialiasing a fractional width draws the same pixels, and
// a one-pixel cosmetic pen takes the plain line drawer instead of the outline
// of a wide pen, whose joins are computed point by point.
QPen outline(const QColor& colour, double width, double step) {
  // With a scale of 1.5, step is 0.667, so a width of 1.6 gives 2.4 and is rounded to 2 pixels.
  // The pen is cosmetic, so the painter's scale is not applied to it a second time.
  const double pixels = std::round(width / step);
  QPen pen(colour, pixels <= 1 ? 0.0 : pixels);
  pen.setCosmetic(true);
  return pen;
}

// The background layers are drawn without antialiasing: thousands of thin
// outlines cost several times more smoothed, for no visible gain at a pixel.
void draw_layer(QPainter& p, const gis::Layer& layer, const Projector& proj, const MapSwitches& sw, bool overlay,
                double step) {
  const auto& pos = layer.positions;
  // A stroke spills over its outline: culling allows for the widest one.
  const QRectF clip = QRectF(gis::kClipX, gis::kClipY, gis::kClipWidth, gis::kClipHeight).adjusted(-3, -3, 3, 3);
  // Layers of level 2 need both the regions and the departments switch; other levels need only
  // regions.
  bool polygons = sw.regions && (layer.level != 2 || sw.departments);
  if (polygons) {
    if (overlay) {
      QColor fill("#e6b96a");
      fill.setAlphaF(0.12);
      p.setBrush(fill);
      p.setPen(outline(QColor("#bc7726"), 2, step));
    } else {
      p.setBrush(QColor("#dce9da"));
      p.setPen(outline(QColor("#8aaa91"), 1, step));
    }
    // A shape is its first ring and the holes that follow it.
    std::vector<QPolygonF> rings;
    // The polygons are reused from one shape to the next, and `used` tells how many belong to the
    // current shape. Entries past it still hold points of an earlier shape and must not be drawn.
    std::size_t used = 0;
    bool shown = false;
    // Draws the shape collected so far and starts a new one. A lone ring is drawn directly;
    // several go into one path, so that the odd-even rule leaves the holes unfilled. If one ring
    // reaches the clip, the whole shape is drawn with its holes.
    auto flush = [&] {
      if (used == 1 && shown) {
        p.drawPolygon(rings[0], Qt::OddEvenFill);
      } else if (used > 1 && shown) {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        for (std::size_t i = 0; i < used; ++i) {
          path.addPolygon(rings[i]);
          path.closeSubpath();
        }
        p.drawPath(path);
      }
      used = 0;
      shown = false;
    };
    for (const auto& part : layer.parts) {
      if (part.kind != gis::PartKind::Ring) continue;
      if (part.starts_shape) flush();
      if (rings.size() <= used) rings.emplace_back();
      // thinned must stay on the left of the ||. On the right it would be skipped once `shown` is
      // true, and rings[used] would keep the points of an earlier shape.
      shown = thinned(pos, part, proj, step, clip, rings[used]) || shown;
      ++used;
    }
    // A shape is drawn when the next one starts, so the last one needs this call.
    flush();
  }
  if (sw.roads) {
    p.setBrush(Qt::NoBrush);
    p.setPen(outline(QColor("#9a8765"), 1.6, step));
    QPolygonF line;
    for (const auto& part : layer.parts) {
      if (part.kind != gis::PartKind::Line) continue;
      if (thinned(pos, part, proj, step, clip, line)) p.drawPolyline(line);
    }
  }
  if (sw.villages) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#516b75"));
    for (const auto& part : layer.parts) {
      if (part.kind != gis::PartKind::Point) continue;
      for (std::uint32_t i = part.begin; i < part.end; ++i) {
        QPointF at = proj(pos[i]);
        // The test is on the dot's centre, but the clip was widened by 3 and the radius is 2.4, so
        // a dot that overlaps the real edge is still drawn.
        if (clip.contains(at)) p.drawEllipse(at, 2.4, 2.4);
      }
    }
  }
}

// Writes the text four times in translucent white, one unit to each side, then once in its colour,
// so it stays readable over the map. `at` is on the baseline, and `centred` shifts the text left
// by half its width. The font must be set before the call.
void haloed_text(QPainter& p, const QPointF& at, const QString& text, const QColor& colour, bool centred) {
  QFontMetricsF fm(p.font());
  QPointF origin = at;
  if (centred) origin.rx() -= fm.horizontalAdvance(text) / 2;
  p.setPen(QColor(255, 255, 255, 220));
  for (auto [dx, dy] : {std::pair{-1.0, 0.0}, {1.0, 0.0}, {0.0, -1.0}, {0.0, 1.0}}) p.drawText(origin + QPointF(dx, dy), text);
  p.setPen(colour);
  p.drawText(origin, text);
}

// A plot marker (disc, white rim of 3) drawn once per colour, size and
// scale: stroking thousands of antialiased circles at every paint costs far
// more than copying a small image.
const QImage& marker_sprite(const QColor& colour, double r, double scale) {
  static std::map<std::tuple<QRgb, int, int>, QImage> cache;
  // The scale is rounded to hundredths, so nearly equal scales share one image. The radius is cut
  // to a whole number: callers must not rely on fractions of it to tell two sprites apart.
  auto key = std::make_tuple(colour.rgb(), static_cast<int>(r), static_cast<int>(std::lround(scale * 100)));
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  // The rim of 3 is centred on the circle and reaches 1.5 beyond r, which leaves half a unit for
  // the smoothed edge. For r = 10 and a scale of 1.5 the image is 2 * 12 * 1.5 = 36 pixels wide.
  double half = r + 2;
  int side = static_cast<int>(std::ceil(2 * half * scale));
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter q(&image);
  q.setRenderHint(QPainter::Antialiasing, true);
  // The scale is taken from the rounded side, so the drawing fills the image exactly. At 1.3 the
  // side goes from 31.2 up to 32 and the factor becomes 1.333.
  q.scale(side / (2 * half), side / (2 * half));
  q.setPen(QPen(Qt::white, 3));
  q.setBrush(colour);
  q.drawEllipse(QPointF(half, half), r, r);
  q.end();
  // The reference stays valid after later insertions, because a std::map does not move its entries
  // and none is removed here.
  return cache.emplace(key, std::move(image)).first->second;
}

QFont font_of(double size, bool bold) {
  QFont f;
  f.setPixelSize(static_cast<int>(size));
  f.setBold(bold);
  return f;
}

// The background as drawn for one view, size and set of layers: while
// nothing of it changes (a selection, a repaint after a dialog) it is copied
// instead of drawn again.
struct BackgroundKey {
  std::vector<std::uint64_t> layers;
  bool regions = false, departments = false, roads = false, villages = false;
  double lat = 0, lon = 0, lat_range = 0, lon_range = 0;
  double sx = 0, sy = 0;
  QSize size;
  qreal ratio = 1;
  // Numbers are compared exactly, so the smallest pan or zoom makes a new key and a new drawing.
  bool operator==(const BackgroundKey&) const = default;
};

}  // namespace

// What a scene keeps between paints: the last background with the key it was drawn for, and the
// laid-out plot codes by their text. Only one background is held, so going back to an earlier view
// draws it again.
struct MapPaintCache {
  BackgroundKey key;
  QImage background;
  std::unordered_map<std::string, QStaticText> codes;
};

namespace {

void draw_background(QPainter& p, const MapScene& scene, const Projector& proj, double step) {
  if (scene.active) draw_layer(p, *scene.active, proj, scene.sw, false, step);
  for (const auto* o : scene.overlays) draw_layer(p, *o, proj, scene.sw, true, step);
}

bool has_background(const MapScene& scene) {
  auto any = [](const gis::Layer* l) { return l && !l->positions.empty(); };
  if (any(scene.active)) return true;
  return std::any_of(scene.overlays.begin(), scene.overlays.end(), any);
}

// Draws the layers inside the clip, from the cache when the same view was
// drawn last on a device of the same size.
void paint_background(QPainter& p, const MapScene& scene, const gis::View& v, const Projector& proj, double step) {
  if (!has_background(scene)) return;
  const QTransform t = p.worldTransform();
  QPaintDevice* device = p.device();
  // The cached picture is copied at the device's origin, in device pixels, which is right only for
  // a painter that scales without shifting or turning. On other devices or transforms the layers
  // are drawn directly, and antialiasing is then switched back on for what paint_map draws next.
  const bool cacheable = t.type() <= QTransform::TxScale && t.dx() == 0 && t.dy() == 0 && device &&
                         (device->devType() == QInternal::Widget || device->devType() == QInternal::Image);
  if (!cacheable) {
    p.setRenderHint(QPainter::Antialiasing, false);
    draw_background(p, scene, proj, step);
    p.setRenderHint(QPainter::Antialiasing, true);
    return;
  }
  BackgroundKey key;
  if (scene.active) key.layers.push_back(scene.active->serial);
  for (const auto* o : scene.overlays) key.layers.push_back(o->serial);
  key.regions = scene.sw.regions;
  key.departments = scene.sw.departments;
  key.roads = scene.sw.roads;
  key.villages = scene.sw.villages;
  key.lat = v.centre_lat;
  key.lon = v.centre_lon;
  key.lat_range = v.lat_range;
  key.lon_range = v.lon_range;
  key.sx = t.m11();
  key.sy = t.m22();
  key.size = QSize(device->width(), device->height());
  key.ratio = device->devicePixelRatioF();
  MapPaintCache& cache = *scene.cache;
  if (cache.background.isNull() || !(cache.key == key)) {
    // A widget of 900 by 430 with a ratio of 2 gets a picture of 1800 by 860 pixels. Once the
    // ratio is set on the image, the painter below works in the widget's coordinates and can take
    // its transform unchanged.
    QImage image((QSizeF(key.size) * key.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(key.ratio);
    image.fill(Qt::transparent);
    QPainter q(&image);
    q.setRenderHint(QPainter::Antialiasing, false);
    q.setTransform(t);
    // The clip is given in drawing units, so it must come after setTransform.
    q.setClipRect(QRectF(gis::kClipX, gis::kClipY, gis::kClipWidth, gis::kClipHeight));
    draw_background(q, scene, proj, step);
    q.end();
    cache.background = std::move(image);
    cache.key = std::move(key);
  }
  // The picture already contains the scale and the clip, so both are taken off for the copy and
  // put back by restore. Keeping the transform would scale the picture twice.
  p.save();
  p.resetTransform();
  p.setClipping(false);
  p.drawImage(QPointF(0, 0), cache.background);
  p.restore();
}

}  // namespace

gis::Bounds MapScene::background() const {
  gis::Bounds b;
  if (active) b.add(active->bounds);
  for (const auto* o : overlays) b.add(o->bounds);
  return b;
}

// Lists the active layer's places first, then those of the overlays in order. place_clicked sends
// an index into this list, so a change of order here changes what that index means. The pointers
// refer to the layers' own storage and last only as long as it does.
std::vector<const gis::Place*> MapScene::places() const {
  std::vector<const gis::Place*> out;
  auto add = [&](const gis::Layer* l) {
    for (const auto& p : l->places) out.push_back(&p);
  };
  if (active) add(active);
  for (const auto* o : overlays) add(o);
  return out;
}

std::vector<const gis::AdminLabel*> MapScene::labels() const {
  std::vector<const gis::AdminLabel*> out;
  auto add = [&](const gis::Layer* l) {
    for (const auto& a : l->labels) out.push_back(&a);
  };
  if (active) add(active);
  for (const auto* o : overlays) add(o);
  return out;
}

// Keeps a marker inside the drawing even when its plot is outside the view: a projected x of 950
// becomes 876. Painting and click_at both use this function, so a marker is clicked where it is
// seen.
gis::Point2 plot_marker(const gis::View& v, const gis::GeoPlot& p) {
  gis::Point2 xy = gis::project(v, p.lon, p.lat);
  return {std::clamp(xy.x, 24.0, 876.0), std::clamp(xy.y, 24.0, 406.0)};
}

void paint_map(QPainter& p, const MapScene& scene) {
  const gis::View v = scene.view();
  const Projector proj(v);
  // The cache must exist before paint_background and the plot codes, which use it without a test.
  if (!scene.cache) scene.cache = std::make_shared<MapPaintCache>();
  // The larger of the two axis scales gives the finer step, so thinning drops no detail on either
  // axis. The floor of 0.1 prevents a division by zero and limits the step to 10 units.
  const double scale = std::max(0.1, std::max(p.worldTransform().m11(), p.worldTransform().m22()));
  const double step = 1 / scale;  // one device pixel in drawing units
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor("#f4f8f3"));
  p.drawRoundedRect(QRectF(0, 0, gis::kDrawWidth, gis::kDrawHeight), 10, 10);

  // The matching restore ends the clip, so that the grid and the plot markers may be drawn outside
  // it.
  p.save();
  p.setClipRect(QRectF(gis::kClipX, gis::kClipY, gis::kClipWidth, gis::kClipHeight));
  paint_background(p, scene, v, proj, step);

  if (scene.sw.contours) {
    QColor fill("#efb04a");
    fill.setAlphaF(0.3);
    p.setFont(font_of(14, true));
    for (const auto& c : scene.contours) {
      auto ring = gis::ring_of(c);
      // An empty ring has no first point, and the code's label below is placed from it.
      if (ring.empty()) continue;
      QPolygonF poly;
      for (const auto& q : ring) poly << proj(q);
      p.setBrush(fill);
      p.setPen(QPen(QColor("#d46b11"), 3));
      p.drawPolygon(poly);
      p.setPen(QColor("#a74e0b"));
      p.drawText(poly.front() - QPointF(0, 10), QString::fromStdString(text_of(c, "code")) + " · contour");
    }
  }

  if (scene.sw.names && scene.sw.villages) {
    p.setFont(font_of(10, false));
    for (const auto* place : gis::visible_places(scene.places(), v)) {
      QPointF at = proj(gis::Position{place->lon, place->lat});
      p.setPen(Qt::NoPen);
      p.setBrush(QColor("#375b74"));
      p.drawEllipse(at, 3, 3);
      haloed_text(p, at + QPointF(5, -4), QString::fromStdString(place->name), QColor("#263c49"), false);
    }
  }

  if (scene.sw.regions) {
    gis::LabelSwitches ls{scene.sw.region_names, scene.sw.departments, scene.sw.department_names, scene.state.zoom};
    for (const auto* label : gis::visible_labels(scene.labels(), v, ls)) {
      bool region = label->level == 1;
      p.setFont(font_of(region ? 12 : 10, region));
      haloed_text(p, proj(gis::Position{label->lon, label->lat}), QString::fromStdString(label->name),
                  QColor(region ? "#753b0d" : "#163c55"), true);
    }
  }
  p.restore();

  p.setPen(QPen(QColor("#d1ded6"), 1));
  p.setBrush(Qt::NoBrush);
  // The grid is fixed in drawing units, with vertical lines from 50 to 850 and horizontal ones
  // from 35 to 395. It does not follow pan or zoom.
  for (int i = 0; i < 9; ++i) p.drawLine(QLineF(50 + 100 * i, 20, 50 + 100 * i, 410));
  for (int i = 0; i < 5; ++i) p.drawLine(QLineF(20, 35 + 90 * i, 880, 35 + 90 * i));
  p.setFont(font_of(11, true));
  p.setPen(QColor("#44604f"));
  p.drawText(QPointF(22, 27), "N ↑");
  p.drawText(QPointF(780, 408), "Longitude →");

  // This comes before the test of the plots switch, so the message shows even when plots are
  // switched off.
  if (scene.plots.empty()) {
    p.setFont(font_of(16, true));
    p.setPen(QColor("#33493c"));
    p.drawText(QRectF(0, 180, 900, 24), Qt::AlignCenter, "Aucune parcelle géolocalisée");
    p.setFont(font_of(12, false));
    p.drawText(QRectF(0, 208, 900, 20), Qt::AlignCenter, "Renseignez latitude et longitude dans le module Parcelles.");
    return;
  }
  if (!scene.sw.plots) return;
  // Markers are copied at whole device pixels (a plain copy, no resampling);
  // codes keep their layout from one paint to the next.
  const QTransform t = p.worldTransform();
  p.setFont(font_of(11, true));
  p.setPen(QColor("#1f3428"));
  const QColor selected_colour("#d87517"), tunnel_colour("#2c6fb0"), plot_colour("#087b4a");
  auto& codes = scene.cache->codes;
  const double ascent = QFontMetricsF(p.font()).ascent();
  for (const auto& plot : scene.plots) {
    // The test for an empty selection keeps a plot with an empty id from appearing selected.
    bool selected = !scene.selected_plot.empty() && text_view(*plot.plot, "id") == scene.selected_plot;
    gis::Point2 at = plot_marker(v, plot);
    const QColor& colour = selected ? selected_colour
                           : text_view(*plot.plot, "type") == "Serre / tunnel" ? tunnel_colour
                                                                              : plot_colour;
    double r = selected ? 13 : 10;
    const QImage& sprite = marker_sprite(colour, r, scale);
    double half = r + 2;
    // `half` must match the margin used in marker_sprite, or the disc would be off its point. With
    // a marker at (450, 215), r = 10 and a plain scale of 1.5, the corner (438, 203) maps to (657,
    // 304.5) and is drawn at (657, 305).
    QPointF device = t.map(QPointF(at.x - half, at.y - half));
    p.setWorldTransform(QTransform());
    p.drawImage(QPoint(static_cast<int>(std::lround(device.x())), static_cast<int>(std::lround(device.y()))), sprite);
    // The code beside the marker is placed in drawing units, so the transform must be back before
    // it is drawn.
    p.setWorldTransform(t);
    std::string code(text_view(*plot.plot, "code"));
    auto it = codes.find(code);
    if (it == codes.end()) {
      QStaticText text(QString::fromStdString(code));
      // Without this, Qt would guess the format, and a code that looks like markup would be
      // interpreted instead of shown as written.
      text.setTextFormat(Qt::PlainText);
      text.setPerformanceHint(QStaticText::AggressiveCaching);
      it = codes.emplace(std::move(code), std::move(text)).first;
    }
    // drawText places the baseline at the point, a static text its top.
    p.drawStaticText(QPointF(at.x + r + 4, at.y + 4 - ascent), it->second);
  }
}

namespace {
// The recentring sign "⌖" (a ring and its cross hairs) is in none of the
// fonts the application can count on: the button draws it itself.
QIcon position_indicator_icon() {
  // Drawn at twice the 18-pixel icon size set by the constructor, so it stays sharp on dense
  // screens.
  QPixmap pixmap(36, 36);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x1f, 0x2a, 0x22), 2.4, Qt::SolidLine, Qt::RoundCap));
  p.drawEllipse(QPointF(18, 18), 9, 9);
  p.drawLine(QPointF(18, 3), QPointF(18, 33));
  p.drawLine(QPointF(3, 18), QPointF(33, 18));
  return QIcon(pixmap);
}
}  // namespace

MapCanvas::MapCanvas(MapScene& scene, QWidget* parent) : QWidget(parent), scene_(scene) {
  setObjectName("mapCanvas");
  setMinimumSize(450, 215);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Needed for keyPressEvent: the canvas takes the keyboard focus by click or by tab.
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
  plus_ = new QPushButton("+", this);
  minus_ = new QPushButton("−", this);
  centre_ = new QPushButton(this);
  centre_->setIcon(position_indicator_icon());
  centre_->setIconSize(QSize(18, 18));
  centre_->setAccessibleName(QStringLiteral("⌖"));
  centre_->setToolTip(QStringLiteral("Recentrer et réinitialiser"));
  plus_->setObjectName("mapZoomIn");
  minus_->setObjectName("mapZoomOut");
  centre_->setObjectName("mapRecentre");
  for (auto* b : {plus_, minus_, centre_}) b->setFixedSize(34, 30);
  connect(plus_, &QPushButton::clicked, this, [this] {
    gis::zoom_in(scene_.state);
    emit view_changed();
  });
  connect(minus_, &QPushButton::clicked, this, [this] {
    gis::zoom_out(scene_.state);
    emit view_changed();
  });
  connect(centre_, &QPushButton::clicked, this, [this] {
    gis::reset_view(scene_.state);
    emit view_changed();
  });
}

void MapCanvas::resizeEvent(QResizeEvent*) {
  // The buttons are 34 wide, which leaves 10 pixels to the right edge. They are 30 high and 34
  // apart, so 4 pixels separate them.
  int x = width() - 44;
  plus_->move(x, 18);
  minus_->move(x, 52);
  centre_->move(x, 86);
}

// The inverse of the scaling in paintEvent, for each axis on its own. The minimum of 1 avoids a
// division by zero on an empty widget.
QPointF MapCanvas::to_units(const QPointF& p) const {
  return {p.x() * gis::kDrawWidth / std::max(1, width()), p.y() * gis::kDrawHeight / std::max(1, height())};
}

void MapCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.scale(width() / gis::kDrawWidth, height() / gis::kDrawHeight);
  paint_map(p, scene_);
}

void MapCanvas::wheelEvent(QWheelEvent* e) {
  // Qt gives eighths of a degree; a notch (120) is three lines of scrolling.
  double delta;
  // Pixel distances are preferred when the device reports them. The sign is reversed because Qt
  // counts a turn away from the user as positive: a notch of 120 becomes -3 lines.
  if (!e->pixelDelta().isNull()) delta = gis::wheel_pixels(-e->pixelDelta().y(), 0);
  else delta = gis::wheel_pixels(-e->angleDelta().y() / 40.0, 1);
  QPointF u = to_units(e->position());
  gis::wheel_zoom(scene_.state, scene_.plots, scene_.background(), u.x(), u.y(), delta);
  e->accept();
  emit view_changed();
}

void MapCanvas::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  press_ = last_ = e->position();
  dragging_ = true;
  moved_ = false;
}

void MapCanvas::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  QPointF d = e->position() - last_;
  // Below 4 pixels the gesture is still a click. last_ is left alone, so nothing is lost: after
  // moves to 3 and then 5 pixels, the first pan covers all 5.
  if (!moved_ && (e->position() - press_).manhattanLength() < 4) return;
  moved_ = true;
  last_ = e->position();
  gis::drag_pan(scene_.state, scene_.view(), d.x(), d.y(), width(), height());
  emit view_changed();
}

void MapCanvas::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  if (!moved_) click_at(to_units(e->position()));
}

// The first press and release have already gone through click_at. dragging_ is not set here, so
// the second release clicks nothing more.
void MapCanvas::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  gis::zoom_in(scene_.state);
  emit view_changed();
}

void MapCanvas::keyPressEvent(QKeyEvent* e) {
  // Enter or Space selects the next plot in the register order.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && scene_.sw.plots &&
      !scene_.plots.empty()) {
    // Without a selection, or with one not in the list, the first plot is taken. After the last
    // plot it starts again: with three plots, index 2 gives (2 + 1) % 3 = 0.
    std::size_t next = 0;
    for (std::size_t i = 0; i < scene_.plots.size(); ++i)
      if (text_of(*scene_.plots[i].plot, "id") == scene_.selected_plot) next = (i + 1) % scene_.plots.size();
    emit plot_clicked(QString::fromStdString(text_of(*scene_.plots[next].plot, "id")));
    return;
  }
  QWidget::keyPressEvent(e);
}

// Takes a point in drawing units and tells whether something was hit. Plots are tried before
// places, and at most one signal is emitted.
bool MapCanvas::click_at(const QPointF& u) {
  const gis::View v = scene_.view();
  if (scene_.sw.plots) {
    // the last drawn marker is on top
    for (auto it = scene_.plots.rbegin(); it != scene_.plots.rend(); ++it) {
      gis::Point2 at = plot_marker(v, *it);
      // 13 is the radius of a selected marker; the others, drawn at 10, get 3 units of tolerance.
      if (std::hypot(at.x - u.x(), at.y - u.y()) <= 13) {
        emit plot_clicked(QString::fromStdString(text_of(*it->plot, "id")));
        return true;
      }
    }
  }
  if (scene_.sw.names && scene_.sw.villages) {
    auto all = scene_.places();
    for (const auto* place : gis::visible_places(all, v)) {
      gis::Point2 at = gis::project(v, place->lon, place->lat);
      if (std::hypot(at.x - u.x(), at.y - u.y()) <= 8) {
        // The search compares pointers, so it relies on visible_places returning entries of `all`
        // itself, not copies.
        auto idx = std::find(all.begin(), all.end(), place) - all.begin();
        emit place_clicked(static_cast<int>(idx));
        return true;
      }
    }
  }
  return false;
}

}  // namespace jardinor::ui
