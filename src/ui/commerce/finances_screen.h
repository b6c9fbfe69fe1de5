#pragma once
// The Finances screen: the treasury ledger, its totals, and the manual
// operations; operations written by other modules are locked here.
#include <QVariantMap>
#include <QWidget>

#include "core/model/record.h"

namespace jardinor::ui {

class AppContext;
class RecordTable;
class SearchBar;
class TileRow;

class FinancesScreen : public QWidget {
  Q_OBJECT
 public:
  FinancesScreen(AppContext& ctx, const QVariantMap& request, QWidget* parent = nullptr);
  void refresh();

 private:
  const Record* operation_at(int row) const;
  void open_form(const Record* editing);
  void on_action(const QString& action, int row);

  AppContext& ctx_;
  Collection receipts_;  // which operations the receipts protect
  TileRow* tiles_;
  SearchBar* search_;
  RecordTable* table_;
};

}  // namespace jardinor::ui
