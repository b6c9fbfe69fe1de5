#pragma once
// "Business Intelligence": record counts per register with the health of
// their stored text, key figures and operational indicators. Reads only.
#include <QWidget>

#include "core/decision/bi.h"

class QComboBox;
class QLabel;

namespace jardinor::ui {

class AppContext;
class BarChart;
class FigureTable;
class TileRow;

class BiScreen : public QWidget {
  Q_OBJECT
 public:
  BiScreen(AppContext& ctx, const QVariantMap& request, QWidget* parent = nullptr);
  void reload();  // "↻ Actualiser les indicateurs"

 private:
  void refresh_activity();
  AppContext& ctx_;
  decision::BiData data_;
  TileRow* tiles_;
  QComboBox* domain_;
  BarChart* activity_chart_;
  FigureTable* activity_table_;
  BarChart* indicator_chart_;
  FigureTable* indicators_;
  QLabel* yield_value_;
  QLabel* yield_caption_;
  FigureTable* sources_;
  QLabel* warning_;
};

}  // namespace jardinor::ui
