#pragma once
// "Suivi des cultures": the running cycles with their latest observation,
// the observation form and each cycle's history with its vigour curve.
#include <QVariantMap>
#include <string>
#include <unordered_map>

#include "core/production/observations.h"
#include "ui/kit/register_screen.h"


namespace jardinor::ui {

class ListWarningBox;

class ObservationsScreen : public RegisterScreen {
  Q_OBJECT
 public:
  ObservationsScreen(AppContext& ctx, const QVariantMap& request);
  void open_form(const std::string& cycle_id = {});
  void open_history(const std::string& cycle_id);

 private:
  static RegisterDescription describe(ObservationsScreen* self);
  void compute();
  const production::ObservedCycle* row_of(const Record& cycle) const;

  std::string today_;
  std::shared_ptr<const production::ObservationBoard> board_ = std::make_shared<const production::ObservationBoard>();
  std::unordered_map<const Record*, size_t> by_cycle_;
  // Both kept beside the held collections (they hold the lists they point into).
  std::shared_ptr<const production::IdIndex> plot_index_ = std::make_shared<const production::IdIndex>();
  ListWarningBox* warning_ = nullptr;
};

}  // namespace jardinor::ui
