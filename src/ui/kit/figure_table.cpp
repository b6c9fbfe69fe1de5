/*
 * Fills a read-only table with texts and fixes its height to its contents, so the surrounding
 * screen does the scrolling unless a maximum height is set. New rows or a new maximum lead to a
 * fresh height computation; set_headers() does not, so headers should be set before the rows.
 */
#include "ui/kit/figure_table.h"

#include <QHeaderView>
#include <algorithm>

namespace jardinor::ui {

namespace {

QTableWidgetItem* read_only_item(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled);
  return item;
}

}  // namespace

FigureTable::FigureTable(const QStringList& headers, QWidget* parent) : QTableWidget(parent) {
  set_headers(headers);
  verticalHeader()->hide();
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  setWordWrap(true);
}

void FigureTable::set_headers(const QStringList& headers) {
  setColumnCount(static_cast<int>(headers.size()));
  setHorizontalHeaderLabels(headers);
}

void FigureTable::set_max_height(int max_height) {
  max_height_ = max_height;
  setVerticalScrollBarPolicy(max_height > 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  fit_height();
}

void FigureTable::set_rows(const std::vector<QStringList>& rows, const QString& empty) {
  // A span left by an earlier "empty" message would otherwise stretch the first cell over the
  // whole first row of figures.
  clearSpans();
  const bool says_empty = rows.empty() && !empty.isEmpty();
  setRowCount(says_empty ? 1 : static_cast<int>(rows.size()));
  if (says_empty) {
    if (columnCount() > 1) setSpan(0, 0, 1, columnCount());
    setItem(0, 0, read_only_item(empty));
  }
  for (size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < std::min(static_cast<int>(rows[r].size()), columnCount()); ++c)
      setItem(static_cast<int>(r), c, read_only_item(rows[r][c]));
  fit_height();
}

void FigureTable::fit_height() {
  // Rows keep one height unless a cell holds a second line.
  bool two_lines = false;
  for (int r = 0; r < rowCount() && !two_lines; ++r)
    for (int c = 0; c < columnCount(); ++c)
      if (auto* cell = item(r, c); cell && cell->text().contains('\n')) {
        two_lines = true;
        break;
      }
  if (two_lines) resizeRowsToContents();
  else
    for (int r = 0; r < rowCount(); ++r) setRowHeight(r, verticalHeader()->defaultSectionSize());
  int h = horizontalHeader()->sizeHint().height() + 2 * frameWidth();
  for (int r = 0; r < rowCount(); ++r) h += rowHeight(r);
  h += 2;
  // A computed height of 124 with a maximum of 100 gives 100 and scrolling; with a maximum of 0 it
  // stays 124.
  setFixedHeight(max_height_ > 0 ? std::min(h, max_height_) : h);
}

}  // namespace jardinor::ui
