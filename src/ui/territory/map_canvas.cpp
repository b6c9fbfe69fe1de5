#include "ui/territory/map_canvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QWheelEvent>
#include <algorithm>
#include <map>
#include <tuple>
#include <cmath>

namespace jardinor::ui {
namespace {

struct Projector {
  gis::View v;
  double kx, ky;
  explicit Projector(const gis::View& view) : v(view), kx(360 / view.lon_range), ky(165 / view.lat_range) {}
  QPointF operator()(const gis::Position& p) const {
    return {450 + (p.lon - v.centre_lon) * kx, 215 - (p.lat - v.centre_lat) * ky};
  }
};

// The projected run of a part, leaving out positions that fall within a
// quarter of a unit of the last one kept: at a country-wide view most of a
// detailed outline lands on the same pixels.
void thinned(const std::vector<gis::Position>& pos, const gis::Part& part, const Projector& proj, QPolygonF& out) {
  out.clear();
  QPointF last;
  for (std::uint32_t i = part.begin; i < part.end; ++i) {
    QPointF at = proj(pos[i]);
    if (i == part.begin || i + 1 == part.end || std::fabs(at.x() - last.x()) + std::fabs(at.y() - last.y()) >= 0.25) {
      out.append(at);
      last = at;
    }
  }
}

void draw_layer(QPainter& p, const gis::Layer& layer, const Projector& proj, const MapSwitches& sw, bool overlay) {
  const auto& pos = layer.positions;
  bool polygons = sw.regions && (layer.level != 2 || sw.departments);
  if (polygons) {
    if (overlay) {
      QColor fill("#e6b96a");
      fill.setAlphaF(0.12);
      p.setBrush(fill);
      p.setPen(QPen(QColor("#bc7726"), 2));
    } else {
      p.setBrush(QColor("#dce9da"));
      p.setPen(QPen(QColor("#8aaa91"), 1));
    }
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    QPolygonF ring;
    auto flush = [&] {
      if (!path.isEmpty()) p.drawPath(path);
      path = QPainterPath();
      path.setFillRule(Qt::OddEvenFill);
    };
    for (const auto& part : layer.parts) {
      if (part.kind != gis::PartKind::Ring) continue;
      if (part.starts_shape) flush();
      thinned(pos, part, proj, ring);
      path.addPolygon(ring);
      path.closeSubpath();
    }
    flush();
  }
  if (sw.roads) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor("#9a8765"), 1.6));
    QPolygonF line;
    for (const auto& part : layer.parts) {
      if (part.kind != gis::PartKind::Line) continue;
      thinned(pos, part, proj, line);
      p.drawPolyline(line);
    }
  }
  if (sw.villages) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#516b75"));
    for (const auto& part : layer.parts) {
      if (part.kind != gis::PartKind::Point) continue;
      for (std::uint32_t i = part.begin; i < part.end; ++i) p.drawEllipse(proj(pos[i]), 2.4, 2.4);
    }
  }
}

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
  auto key = std::make_tuple(colour.rgb(), static_cast<int>(r), static_cast<int>(std::lround(scale * 100)));
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  double half = r + 2;
  int side = static_cast<int>(std::ceil(2 * half * scale));
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter q(&image);
  q.setRenderHint(QPainter::Antialiasing, true);
  q.scale(side / (2 * half), side / (2 * half));
  q.setPen(QPen(Qt::white, 3));
  q.setBrush(colour);
  q.drawEllipse(QPointF(half, half), r, r);
  q.end();
  return cache.emplace(key, std::move(image)).first->second;
}

QFont font_of(double size, bool bold) {
  QFont f;
  f.setPixelSize(static_cast<int>(size));
  f.setBold(bold);
  return f;
}

}  // namespace

gis::Bounds MapScene::background() const {
  gis::Bounds b;
  if (active) b.add(active->bounds);
  for (const auto* o : overlays) b.add(o->bounds);
  return b;
}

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

gis::Point2 plot_marker(const gis::View& v, const gis::GeoPlot& p) {
  gis::Point2 xy = gis::project(v, p.lon, p.lat);
  return {std::clamp(xy.x, 24.0, 876.0), std::clamp(xy.y, 24.0, 406.0)};
}

void paint_map(QPainter& p, const MapScene& scene) {
  const gis::View v = scene.view();
  const Projector proj(v);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor("#f4f8f3"));
  p.drawRoundedRect(QRectF(0, 0, gis::kDrawWidth, gis::kDrawHeight), 10, 10);

  p.save();
  p.setClipRect(QRectF(gis::kClipX, gis::kClipY, gis::kClipWidth, gis::kClipHeight));
  if (scene.active) draw_layer(p, *scene.active, proj, scene.sw, false);
  for (const auto* o : scene.overlays) draw_layer(p, *o, proj, scene.sw, true);

  if (scene.sw.contours) {
    QColor fill("#efb04a");
    fill.setAlphaF(0.3);
    p.setFont(font_of(14, true));
    for (const auto& c : scene.contours) {
      auto ring = gis::ring_of(c);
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
  for (int i = 0; i < 9; ++i) p.drawLine(QLineF(50 + 100 * i, 20, 50 + 100 * i, 410));
  for (int i = 0; i < 5; ++i) p.drawLine(QLineF(20, 35 + 90 * i, 880, 35 + 90 * i));
  p.setFont(font_of(11, true));
  p.setPen(QColor("#44604f"));
  p.drawText(QPointF(22, 27), "N ↑");
  p.drawText(QPointF(780, 408), "Longitude →");

  if (scene.plots.empty()) {
    p.setFont(font_of(16, true));
    p.setPen(QColor("#33493c"));
    p.drawText(QRectF(0, 180, 900, 24), Qt::AlignCenter, "Aucune parcelle géolocalisée");
    p.setFont(font_of(12, false));
    p.drawText(QRectF(0, 208, 900, 20), Qt::AlignCenter, "Renseignez latitude et longitude dans le module Parcelles.");
    return;
  }
  if (!scene.sw.plots) return;
  const double scale = std::max(0.1, p.worldTransform().m11());
  p.setFont(font_of(11, true));
  for (const auto& plot : scene.plots) {
    bool selected = text_of(*plot.plot, "id") == scene.selected_plot;
    gis::Point2 at = plot_marker(v, plot);
    QColor colour = selected ? QColor("#d87517")
                    : text_of(*plot.plot, "type") == "Serre / tunnel" ? QColor("#2c6fb0")
                                                                       : QColor("#087b4a");
    double r = selected ? 13 : 10;
    const QImage& sprite = marker_sprite(colour, r, scale);
    double half = r + 2;
    p.drawImage(QRectF(at.x - half, at.y - half, 2 * half, 2 * half), sprite);
    p.setPen(QColor("#1f3428"));
    p.drawText(QPointF(at.x + r + 4, at.y + 4), QString::fromStdString(text_of(*plot.plot, "code")));
  }
}

MapCanvas::MapCanvas(MapScene& scene, QWidget* parent) : QWidget(parent), scene_(scene) {
  setObjectName("mapCanvas");
  setMinimumSize(450, 215);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
  plus_ = new QPushButton("+", this);
  minus_ = new QPushButton("−", this);
  centre_ = new QPushButton("⌖", this);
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
  int x = width() - 44;
  plus_->move(x, 18);
  minus_->move(x, 52);
  centre_->move(x, 86);
}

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

void MapCanvas::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  gis::zoom_in(scene_.state);
  emit view_changed();
}

void MapCanvas::keyPressEvent(QKeyEvent* e) {
  // Enter or Space selects the next plot in the register order.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && scene_.sw.plots &&
      !scene_.plots.empty()) {
    std::size_t next = 0;
    for (std::size_t i = 0; i < scene_.plots.size(); ++i)
      if (text_of(*scene_.plots[i].plot, "id") == scene_.selected_plot) next = (i + 1) % scene_.plots.size();
    emit plot_clicked(QString::fromStdString(text_of(*scene_.plots[next].plot, "id")));
    return;
  }
  QWidget::keyPressEvent(e);
}

bool MapCanvas::click_at(const QPointF& u) {
  const gis::View v = scene_.view();
  if (scene_.sw.plots) {
    // the last drawn marker is on top
    for (auto it = scene_.plots.rbegin(); it != scene_.plots.rend(); ++it) {
      gis::Point2 at = plot_marker(v, *it);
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
        auto idx = std::find(all.begin(), all.end(), place) - all.begin();
        emit place_clicked(static_cast<int>(idx));
        return true;
      }
    }
  }
  return false;
}

}  // namespace jardinor::ui
