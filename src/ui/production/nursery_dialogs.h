#pragma once
// The nursery's dialogs: a new sowing, its emergence and its transplanting.
#include <optional>

#include "core/model/record.h"
#include "core/store/held.h"
#include "ui/kit/dialogs.h"

class QComboBox;
class QLineEdit;

namespace jardinor::ui {

class SowingForm : public FormDialog {
  Q_OBJECT
 public:
  SowingForm(QWidget* host, const Collection& farms, store::SharedCollection seed_lots, const std::string& today);
  std::optional<Record> values();  // nullopt (message shown) when a date cannot be read

 private:
  void fill_lots();
  store::SharedCollection seed_lots_;  // kept alive while the form is open
  Record form_;
  QComboBox* species_;
  QComboBox* variety_;
  QComboBox* lot_;
  QComboBox* farm_;
  QLineEdit* sown_;
  QLineEdit* planned_;
};

class EmergenceDialog : public FormDialog {
  Q_OBJECT
 public:
  EmergenceDialog(QWidget* host, const Record& sowing, const std::string& today);
  std::optional<std::string> date() const;
  double plants() const;  // NaN when not a number

 private:
  double seeds_;
};

class TransplantDialog : public FormDialog {
  Q_OBJECT
 public:
  TransplantDialog(QWidget* host, const Record& sowing, const Collection& plots, const Collection& cycles,
                   const std::string& today);
  std::optional<Record> values();  // nom, date, parcelleId, plants, surface, rendementObjectif
};

}  // namespace jardinor::ui
