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
class PendingWork;
class ServerQuestions;
class TileRow;

class BiScreen : public QWidget {
  Q_OBJECT
 public:
  BiScreen(AppContext& ctx, const QVariantMap& request, QWidget* parent = nullptr);
  void reload();  // "↻ Actualiser les indicateurs"

 private:
  void refresh_activity();
  // In national mode: the structures the server knows, for the source and
  // structure choices; the counts then come from the server.
  // Over the server the counts are read on a connection of their own, off
  // the interface thread; only the newest answer is shown.
  void ask_server();  // once the session has reached the server
  void ask_counts();
  void show_data();
  AppContext& ctx_;
  decision::BiData data_;
  QComboBox* source_ = nullptr;     // national mode only
  QComboBox* structure_ = nullptr;  // national mode only
  QLabel* scope_line_ = nullptr;    // national mode only
  QLabel* server_error_ = nullptr;  // national mode only
  QLabel* connecting_ = nullptr;    // national mode only
  ServerQuestions* questions_ = nullptr;
  PendingWork* pending_;
  int asked_ = 0;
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
