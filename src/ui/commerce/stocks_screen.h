#pragma once
// The Stocks screen: stock lines with their balances and thresholds, manual
// movements, and the whole movement history.
#include <QVariantMap>

#include "ui/kit/register_screen.h"

class QLabel;

namespace jardinor::ui {

class StocksScreen : public RegisterScreen {
  Q_OBJECT
 public:
  StocksScreen(AppContext& ctx, const QVariantMap& request, QWidget* parent = nullptr);

 private:
  void refresh_history();

  RecordTable* history_ = nullptr;
  QLabel* history_title_ = nullptr;
};

}  // namespace jardinor::ui
