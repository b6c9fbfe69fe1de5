#pragma once
// "Ressources humaines": the staff file and, below it, the attendance log.
#include <QVariantMap>
#include <memory>

#include "core/operations/staff.h"
#include "ui/kit/register_screen.h"

class QComboBox;
class QLineEdit;

namespace jardinor::ui {

class DateField;
class LogPanel;

class StaffScreen : public RegisterScreen {
  Q_OBJECT
 public:
  StaffScreen(AppContext& ctx, const QVariantMap& request);
  ~StaffScreen() override;

 private:
  void open_form(const OpenRequest& request);
  void save_attendance();
  void ask_delete_attendance(const Record& r);
  void update_parts();

  QLabel* heading_ = nullptr;
  std::unique_ptr<LogPanel> log_;
  QComboBox* person_ = nullptr;
  DateField* date_ = nullptr;
  QComboBox* presence_ = nullptr;
  QLineEdit* observation_ = nullptr;
  std::shared_ptr<operations::StaffNames> names_;
  store::SharedCollection choices_source_;  // the staff list the choice was built from
};

}  // namespace jardinor::ui
