#pragma once
// "Pépinière": sowings, emergence, transplanting into crop cycles, failures.
#include <QVariantMap>
#include <string>
#include <unordered_map>

#include "ui/kit/register_screen.h"

class QComboBox;

namespace jardinor::ui {

class Card;
class SowingForm;
class EmergenceDialog;
class TransplantDialog;

class NurseryScreen : public RegisterScreen {
  Q_OBJECT
 public:
  NurseryScreen(AppContext& ctx, const QVariantMap& request);
  RecordTable* due_table() const { return due_table_; }
  QComboBox* filter() const;
  SowingForm* open_form();
  EmergenceDialog* open_emergence(const QString& id);
  TransplantDialog* open_transplant(const QString& id);
  void ask_failure(const QString& id);
  void ask_delete(const QString& id);

 private:
  friend RegisterDescription nursery_description(NurseryScreen* self);
  const Record* sowing(const QString& id);
  // The refresh hook: codes the rows name, and the transplantings due.
  void look_up(const store::SharedCollection& sowings);

  std::string today_;
  std::unordered_map<std::string, std::string> cycle_codes_, lot_codes_;  // id → code
  // Both stay null until the constructor builds the panel; refresh() skips the panel while
  // due_table_ is null.
  Card* due_card_ = nullptr;
  RecordTable* due_table_ = nullptr;
};

}  // namespace jardinor::ui
