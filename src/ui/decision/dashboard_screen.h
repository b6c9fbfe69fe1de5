#pragma once
// "Tableau de bord", the opening screen: indicators, species in place, the
// economy, the year comparison, priority alerts and recent activity.
#include <QWidget>

namespace jardinor::ui {

class AppContext;

class DashboardScreen : public QWidget {
  Q_OBJECT
 public:
  explicit DashboardScreen(AppContext& ctx, QWidget* parent = nullptr);
};

}  // namespace jardinor::ui
