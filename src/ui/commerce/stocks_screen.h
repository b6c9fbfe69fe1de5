#pragma once
// The Stocks screen: stock lines with their balances and thresholds, manual
// movements, and the whole movement history.
#include <QVariantMap>
#include <QWidget>
#include <memory>

#include "core/commerce/stocks.h"

class QLabel;

namespace jardinor::ui {

class AppContext;
class RecordTable;
class SearchBar;
class TileRow;

class StocksScreen : public QWidget {
  Q_OBJECT
 public:
  StocksScreen(AppContext& ctx, const QVariantMap& request, QWidget* parent = nullptr);
  void refresh();  // tiles, tables and history from the shell's copies

 private:
  const Record* line_at(int row) const;
  void on_action(const QString& action, int row);

  AppContext& ctx_;
  TileRow* tiles_;
  SearchBar* search_;
  RecordTable* table_;
  RecordTable* history_;
  QLabel* history_title_;
  std::shared_ptr<commerce::MovementLookups> movement_lookups_;
};

}  // namespace jardinor::ui
