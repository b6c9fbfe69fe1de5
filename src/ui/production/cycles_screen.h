#pragma once
// "Cultures": crop cycles with plants, stage, expected and harvested kg, the
// DAR end date, and their form, card, end dialog and deletion.
#include <QVariantMap>
#include <QWidget>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/record.h"
#include "core/production/cycle_state.h"

namespace jardinor::ui {

class AppContext;
class TileRow;
class SearchBar;
class RecordTable;
class CycleForm;
class CycleCard;
class CycleEndDialog;

class CyclesScreen : public QWidget {
  Q_OBJECT
 public:
  CyclesScreen(AppContext& ctx, const QVariantMap& request);
  RecordTable* table() const { return table_; }
  SearchBar* search() const { return search_; }
  const Collection& cycles() const { return cycles_; }
  CycleForm* open_form(const QString& editing_id);
  CycleCard* open_card(const QString& id);
  CycleEndDialog* open_end(const QString& id);
  void ask_delete(const QString& id);

 private:
  void recompute();
  void apply_filter();
  void save(CycleForm* form);
  void end(CycleEndDialog* dialog, const QString& id);
  bool write(Collection next);
  void message(const std::string& text);

  AppContext& ctx_;
  std::string today_;
  // The shell re-reads these at every change of module: the screen works on
  // its copies instead of copying them once more.
  Collection& cycles_;
  const Collection& plots_;
  const Collection& protection_;
  const Collection& observations_;
  Collection seed_lots_, fertilisations_, staff_;
  production::CycleFactsIndex facts_;
  std::unordered_map<std::string, std::string> dar_;
  std::unordered_map<std::string, const Record*> plot_by_id_, farm_by_id_;
  std::vector<std::string> haystacks_;
  TileRow* tiles_;
  SearchBar* search_;
  RecordTable* table_;
};

}  // namespace jardinor::ui
