#pragma once
// The crop-cycle form: its fields, their coupling (species, date, surface,
// plot), the profile note and the rotation warning.
#include <QString>

#include "core/model/record.h"
#include "core/store/held.h"
#include "ui/kit/dialogs.h"

class QComboBox;
class QLineEdit;
class QLabel;

namespace jardinor::ui {

// The held lists the form reads, kept alive while it is open.
struct CycleFormData {
  store::SharedCollection cycles, plots, farms, seed_lots, staff;
  std::string today;
};

class CycleForm : public FormDialog {
  Q_OBJECT
 public:
  // `stored` is null for a new cycle.
  CycleForm(QWidget* host, const CycleFormData& data, const Record* stored);
  // The form as a record (numbers and dates converted); nullopt and a message
  // shown when a date cannot be read.
  std::optional<Record> values();
  QString editing_id() const { return editing_id_; }

 private:
  void fill_seed_lots();
  void refresh_notes();
  QString current_plot() const;

  CycleFormData data_;
  QString editing_id_;
  Record form_;
  QComboBox* species_;
  QComboBox* variety_;
  QComboBox* mode_;
  QComboBox* farm_;
  QComboBox* plot_;
  QLineEdit* start_;
  QLineEdit* surface_;
  QLineEdit* plants_;
  QLineEdit* target_;
  QLineEdit* harvest_;
  QComboBox* seed_;
  QLineEdit* expected_;
  QLabel* profile_note_;
  QLabel* rotation_note_;
};

}  // namespace jardinor::ui
