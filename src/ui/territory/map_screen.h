#pragma once
// "Carte SIG": the registered plots at their GPS points over background
// layers imported from local GeoJSON files, and plot contours. Nothing here
// changes the plot register.
#include <QVariantMap>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/gis/geojson.h"
#include "core/gis/layer_store.h"
#include "ui/territory/map_canvas.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace jardinor::ui {

class AppContext;
class TileRow;
class StatusLine;
class RecordTable;

class MapScreen : public QWidget {
  Q_OBJECT
 public:
  MapScreen(AppContext& ctx, const QVariantMap& request);
  ~MapScreen() override;

  MapCanvas* canvas() const { return canvas_; }
  MapScene& scene() { return scene_; }
  gis::LayerStore& layer_store() { return layers_; }
  // File imports (the chooser hands the name over; tests call them directly).
  void import_layer_file(const QString& path);
  void import_contour_file(const QString& path);
  void select_pack(const QString& key);
  void set_overlay(const QString& key, bool on);
  void remove_active_pack();  // asks first
  void select_plot(const QString& id);
  void choose_locality(int index);
  void focus_contour(const QString& code);
  void remove_contour(const QString& code);  // asks first

 private:
  // map_screen.cpp: layout and refresh
  QWidget* build_controls();
  QWidget* build_side_panels();
  void reread_plots();
  void refresh();         // everything below the tiles
  void refresh_view();    // the map and the view lines only
  void refresh_localities();
  void refresh_contours();
  void refresh_layers_panel();
  void refresh_selection();
  void show_whole_background();
  void show_plots();

  // map_layers.cpp: the layer store and the contour collection
  void load_layers_at_opening();
  bool refresh_pack_list();
  std::optional<gis::Layer> load_layer(const std::string& key, std::string* message);
  void layer_error(const QString& text);
  void finish_active_change();

  AppContext& ctx_;
  gis::LayerStore layers_;
  Collection plots_;
  MapScene scene_;
  std::unique_ptr<gis::Layer> active_;
  std::map<std::string, std::unique_ptr<gis::Layer>> overlays_;
  std::vector<gis::ListedLayer> packs_;
  std::string active_key_;
  std::string locality_name_;
  double locality_lat_ = 0, locality_lon_ = 0;
  bool locality_selected_ = false;
  bool importing_ = false;

  TileRow* tiles_;
  QLineEdit* locality_query_;
  QLabel* locality_count_;
  QWidget* locality_results_;
  QVBoxLayout* locality_results_layout_;
  QWidget* locality_box_;
  QLabel* locality_name_label_;
  QLabel* locality_gps_label_;
  QVBoxLayout* contour_lines_;
  StatusLine* contour_status_;
  QVBoxLayout* overlay_checks_;
  QLabel* layers_summary_;
  std::vector<QCheckBox*> switches_;
  QPushButton* whole_background_;
  QPushButton* whole_plots_;
  MapCanvas* canvas_;
  QPushButton* add_pack_;
  QComboBox* active_pack_;
  QLabel* active_pack_label_;
  QPushButton* remove_pack_;
  QLabel* pack_line_;
  StatusLine* layer_status_;
  QLabel* view_line_;
  QWidget* selection_box_;
  QLabel* selection_label_;
  RecordTable* table_;
};

}  // namespace jardinor::ui
