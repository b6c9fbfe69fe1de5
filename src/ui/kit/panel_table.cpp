/*
 * Builds record tables for panels from three kinds of input: ready-made cells, cells computed by
 * row number, and records of a held collection. The first kind is turned into the second, and the
 * last two share the same set-up of columns and height. Cells come from one builder per row rather
 * than one per column, so the columns carry only their header.
 */
#include "ui/kit/panel_table.h"

#include <algorithm>
#include <memory>

namespace jardinor::ui {

RecordTable* panel_table(const QStringList& headers, std::vector<PanelRow> rows, std::vector<RowAction> actions,
                         const QString& empty) {
  // The cell builder is stored in the table and outlives this call, so it shares ownership of the
  // rows. A shared pointer also keeps the std::function cheap to copy.
  auto data = std::make_shared<std::vector<PanelRow>>(std::move(rows));
  std::vector<std::string> ids;
  ids.reserve(data->size());
  for (const auto& r : *data) ids.push_back(r.id);
  return lazy_panel_table(
      headers, std::move(ids), [data](size_t i) { return (*data)[i].cells; }, std::move(actions), empty);
}

size_t panel_row_index(const Record& row) {
  const Record* i = field_of(row, "i");
  // A row without an unsigned `i` falls back to index 0, which is only meaningful if there is a
  // first row.
  return i && i->is_number_unsigned() ? i->get<size_t>() : 0;
}

namespace {

RecordTable* new_panel_table(const QStringList& headers, std::vector<RowAction> actions, const QString& empty) {
  std::vector<Column> columns;
  for (const QString& h : headers) columns.push_back(Column{h, {}});
  auto* t = new RecordTable;
  t->set_columns(std::move(columns), std::move(actions));
  if (!empty.isEmpty()) t->set_empty_text(empty);
  return t;
}

// Panel tables are short: show every row without a scroll bar of their own.
void fit_panel_height(RecordTable* t) {
  // An empty table still gets the height of one row, for its empty text. Three rows give 44 + 3 *
  // 46 = 182 pixels; nine would give 458 and are held at 420.
  int rows_shown = std::max(1, t->row_count());
  t->setMinimumHeight(std::min(420, 44 + rows_shown * 46));
}

}  // namespace

RecordTable* pointing_panel_table(const QStringList& headers, store::SharedCollection source,
                                  std::vector<size_t> positions, std::function<std::vector<Cell>(const Record&)> cells,
                                  std::vector<RowAction> actions, const QString& empty) {
  auto* t = new_panel_table(headers, std::move(actions), empty);
  t->model()->set_row_cells(std::move(cells));
  t->set_view(std::move(source), std::move(positions));
  // Must follow set_view, because the height is computed from the row count.
  fit_panel_height(t);
  return t;
}

RecordTable* lazy_panel_table(const QStringList& headers, std::vector<std::string> ids,
                              std::function<std::vector<Cell>(size_t)> cells, std::vector<RowAction> actions,
                              const QString& empty) {
  auto* t = new_panel_table(headers, std::move(actions), empty);
  t->model()->set_row_cells([cells = std::move(cells)](const Record& r) { return cells(panel_row_index(r)); });
  Collection list;
  list.reserve(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    // Field by field: a braced list would copy every id twice.
    Record row = Record::object();
    // Stored from a size_t, so the JSON value is an unsigned number, which is the type
    // panel_row_index insists on.
    row["i"] = i;
    row["id"] = std::move(ids[i]);
    list.push_back(std::move(row));
  }
  t->set_rows(std::move(list));
  fit_panel_height(t);
  return t;
}

}  // namespace jardinor::ui
