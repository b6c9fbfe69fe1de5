#pragma once
// "Alertes": every current alert, counted, filtered by priority and domain,
// each opening its module.
#include <QWidget>
#include <vector>

#include "core/decision/alerts.h"

class QComboBox;
class QVBoxLayout;

namespace jardinor::ui {

class AppContext;
class TileRow;

class AlertsScreen : public QWidget {
  Q_OBJECT
 public:
  explicit AlertsScreen(AppContext& ctx, QWidget* parent = nullptr);

 private:
  void recompute(bool fresh);
  void show_cards();

  AppContext& ctx_;
  std::vector<decision::Alert> alerts_;
  TileRow* tiles_;
  QComboBox* priority_;
  QComboBox* domain_;
  QWidget* cards_ = nullptr;
  QVBoxLayout* cards_area_;
};

}  // namespace jardinor::ui
