#pragma once
// "Pépinière": sowings, emergence, transplanting into crop cycles, failures.
#include <QVariantMap>
#include <QWidget>
#include <string>
#include <unordered_map>

#include "core/model/record.h"

class QComboBox;

namespace jardinor::ui {

class AppContext;
class TileRow;
class RecordTable;
class Card;
class SowingForm;
class EmergenceDialog;
class TransplantDialog;

class NurseryScreen : public QWidget {
  Q_OBJECT
 public:
  NurseryScreen(AppContext& ctx, const QVariantMap& request);
  RecordTable* table() const { return table_; }
  RecordTable* due_table() const { return due_table_; }
  QComboBox* filter() const { return filter_; }
  SowingForm* open_form();
  EmergenceDialog* open_emergence(const QString& id);
  TransplantDialog* open_transplant(const QString& id);
  void ask_failure(const QString& id);
  void ask_delete(const QString& id);

 private:
  void recompute();
  void apply_filter();
  bool write(Collection next);
  void message(const std::string& text);

  AppContext& ctx_;
  std::string today_;
  Collection sowings_, seed_lots_;
  const Collection& plots_;  // the shell's copy, re-read at every change of module
  std::unordered_map<std::string, std::string> cycle_codes_, lot_codes_;
  TileRow* tiles_;
  Card* due_card_;
  RecordTable* due_table_;
  QComboBox* filter_;
  RecordTable* table_;
};

}  // namespace jardinor::ui
