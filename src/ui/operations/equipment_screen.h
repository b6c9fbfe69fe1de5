#pragma once
// "Équipements": the equipment inventory and, below it, the maintenance log.
#include <QVariantMap>
#include <memory>

#include "core/operations/equipment.h"
#include "ui/kit/register_screen.h"

class QComboBox;
class QPlainTextEdit;

namespace jardinor::ui {

class DateField;
class LogPanel;

class EquipmentScreen : public RegisterScreen {
  Q_OBJECT
 public:
  EquipmentScreen(AppContext& ctx, const QVariantMap& request);
  ~EquipmentScreen() override;

 private:
  void open_form(const OpenRequest& request);
  void save_maintenance();
  void update_parts();

  QLabel* heading_ = nullptr;
  QLabel* count_ = nullptr;
  std::unique_ptr<LogPanel> log_;
  QComboBox* equipment_choice_ = nullptr;
  DateField* date_ = nullptr;
  QComboBox* status_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  std::shared_ptr<operations::EquipmentNames> names_;
  store::SharedCollection choices_source_;  // the equipment list the choice was built from
};

}  // namespace jardinor::ui
