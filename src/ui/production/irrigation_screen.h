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
  // Kept beside the held collections (it holds the lists its rows point into).
  std::shared_ptr<const production::IrrigationBoard> board_ = std::make_shared<const production::IrrigationBoard>();
  std::unordered_map<const Record*, size_t> by_plot_;
};

}  // namespace jardinor::ui
