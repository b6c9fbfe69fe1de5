#pragma once
// The Récoltes screen: harvest passes with their quality, the harvest form,
// and the irreversible entry of a harvest into stock.
#include <QVariantMap>
#include <QWidget>
#include <memory>
#include <unordered_map>

#include "core/production/harvests.h"

namespace jardinor::ui {

class AppContext;
class RecordTable;
class SearchBar;
class TileRow;

class HarvestsScreen : public QWidget {
  Q_OBJECT
 public:
  HarvestsScreen(AppContext& ctx, const QVariantMap& request, QWidget* parent = nullptr);
  void refresh();

 private:
  const Record* harvest_at(int row) const;
  const production::HarvestRow& row_for(const Record& table_row) const;
  void on_action(const QString& action, int row);
  void open_form(const Record* editing);
  void ask_stock_entry(const Record& harvest);

  AppContext& ctx_;
  TileRow* tiles_;
  SearchBar* search_;
  RecordTable* table_;
  std::unique_ptr<production::HarvestLookups> lookups_;
  mutable std::unordered_map<size_t, production::HarvestRow> rows_;  // formatted rows drawn so far
};

// Registers the Récoltes screen (module `production`).
void register_harvests_screen();

}  // namespace jardinor::ui
