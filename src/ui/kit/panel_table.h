#pragma once
// Tables of a screen's panels and histories: a RecordTable of ready-made
// cells, shown whole (no scroll bar of their own up to a few rows).
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "ui/kit/record_table.h"

namespace jardinor::ui {

// A row of ready-made cells. It carries the `id` of the record it shows,
// handed to the actions.
struct PanelRow {
  std::string id;
  std::vector<Cell> cells;
};
RecordTable* panel_table(const QStringList& headers, std::vector<PanelRow> rows, std::vector<RowAction> actions = {},
                         const QString& empty = {});
// The same table for long panels: `cells(i)` builds row i's cells when the
// row is first drawn. Rows carry `i` and `id`, handed to the actions.
RecordTable* lazy_panel_table(const QStringList& headers, std::vector<std::string> ids,
                              std::function<std::vector<Cell>(size_t)> cells, std::vector<RowAction> actions = {},
                              const QString& empty = {});
size_t panel_row_index(const Record& row);
// The same table over records of a held list (rows point at `positions`;
// actions receive the records themselves).
RecordTable* pointing_panel_table(const QStringList& headers, store::SharedCollection source,
                                  std::vector<size_t> positions, std::function<std::vector<Cell>(const Record&)> cells,
                                  std::vector<RowAction> actions = {}, const QString& empty = {});

}  // namespace jardinor::ui
