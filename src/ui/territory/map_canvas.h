#pragma once
// The drawing of the offline map (900 × 430 units scaled to the widget) and
// its pointer navigation: wheel zoom about the pointer, drag to pan, double
// click to zoom in, click on a plot or a named place to select it.
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "core/gis/geojson.h"
#include "core/gis/map_view.h"

class QPainter;
class QPushButton;

namespace jardinor::ui {

struct MapSwitches {
  bool names = true, contours = true, regions = true, region_names = true, departments = true,
       department_names = true, roads = true, villages = true, plots = true;
};

struct MapPaintCache;

// Everything one paint needs; the screen owns the layers and contours.
struct MapScene {
  const gis::Layer* active = nullptr;
  std::vector<const gis::Layer*> overlays;
  Collection contours;  // readable contours
  std::vector<gis::GeoPlot> plots;
  std::string selected_plot;  // plot id
  MapSwitches sw;
  gis::ViewState state;

  gis::Bounds background() const;
  gis::View view() const { return gis::compute_view(plots, background(), state); }
  std::vector<const gis::Place*> places() const;       // of the shown layers
  std::vector<const gis::AdminLabel*> labels() const;  // of the shown layers

  // What the last paints drew and can draw again as they were: the
  // background layers for one view, the plot codes laid out once.
  mutable std::shared_ptr<MapPaintCache> cache;
};

// One paint of the scene into a 900 × 430 coordinate space.
void paint_map(QPainter& painter, const MapScene& scene);
// Plot markers as drawn (position clamped to the frame), for hit tests.
gis::Point2 plot_marker(const gis::View& v, const gis::GeoPlot& p);

class MapCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit MapCanvas(MapScene& scene, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {900, 430}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return w * 430 / 900; }
  // Map units of a widget point.
  QPointF to_units(const QPointF& p) const;

 signals:
  void view_changed();  // zoom or pan moved
  void plot_clicked(const QString& id);
  void place_clicked(int index);  // index into MapScene::places()

 protected:
  void paintEvent(QPaintEvent*) override;
  void wheelEvent(QWheelEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  bool click_at(const QPointF& units);
  MapScene& scene_;
  QPointF press_, last_;
  bool dragging_ = false, moved_ = false;
  QPushButton *plus_, *minus_, *centre_;
};

}  // namespace jardinor::ui
