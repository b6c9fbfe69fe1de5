#pragma once
// "Irrigation": per active plot, the water given over 7 days against the
// need of its cultivated surface, the watering form and each plot's history.
#include <QVariantMap>
#include <string>
#include <unordered_map>

#include "core/production/irrigation.h"
#include "ui/kit/register_screen.h"

namespace jardinor::ui {

class IrrigationScreen : public RegisterScreen {
  Q_OBJECT
 public:
  IrrigationScreen(AppContext& ctx, const QVariantMap& request);
  void open_form(const std::string& plot_id = {});
  void open_history(const std::string& plot_id);

 private:
  static RegisterDescription describe(IrrigationScreen* self);
  const production::PlotIrrigation* row_of(const Record& plot) const;

  std::string today_;
  production::IrrigationBoard board_;
  std::unordered_map<const Record*, size_t> by_plot_;
};

}  // namespace jardinor::ui
