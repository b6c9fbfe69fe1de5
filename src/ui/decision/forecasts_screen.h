#pragma once
// "Prévisions": three-scenario tables over harvests, expected harvests,
// stocks and processing, with two sliders. Reads only.
#include <QWidget>

#include "core/decision/forecasts.h"

class QLabel;
class QSlider;
class QPushButton;

namespace jardinor::ui {

class AppContext;
class FigureTable;
class TileRow;

class ForecastsScreen : public QWidget {
  Q_OBJECT
 public:
  ForecastsScreen(AppContext& ctx, const QVariantMap& request, QWidget* parent = nullptr);
  void reload();  // "↻ Actualiser les données"
  void show_view(decision::ForecastView view);

 private:
  void refresh_table();
  AppContext& ctx_;
  decision::ForecastData data_;
  decision::Scenario scenario_;
  decision::ForecastView view_ = decision::ForecastView::Production;
  QLabel* warning_;
  TileRow* counters_;
  QSlider* drop_;
  QSlider* rise_;
  QLabel* drop_label_;
  QLabel* rise_label_;
  QPushButton* view_buttons_[4];
  QLabel* view_title_;
  QLabel* view_explanation_;
  FigureTable* table_;
  QLabel* empty_;
};

}  // namespace jardinor::ui
