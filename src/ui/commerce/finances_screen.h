#pragma once
// The Finances screen: the treasury ledger, its totals, and the manual
// operations; operations written by other modules are locked here.
#include <QVariantMap>

#include "ui/kit/register_screen.h"

namespace jardinor::ui {

class FinancesScreen : public RegisterScreen {
  Q_OBJECT
 public:
  FinancesScreen(AppContext& ctx, const QVariantMap& request, QWidget* parent = nullptr);

  // The operation form, new (nullptr) or on a stored operation.
  void open_form(const Record* editing);
};

}  // namespace jardinor::ui
