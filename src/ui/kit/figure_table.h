#pragma once
// A small read-only table of texts: figures by module or region, a card's
// few dated lines. No editing, no selection; the columns share the width and
// the table is as tall as its rows, so the screen scrolls rather than the
// table. Registers and long lists use RecordTable.
#include <QStringList>
#include <QTableWidget>
#include <vector>

namespace jardinor::ui {

class FigureTable : public QTableWidget {
  Q_OBJECT
 public:
  explicit FigureTable(const QStringList& headers = {}, QWidget* parent = nullptr);
  void set_headers(const QStringList& headers);
  // Past this height the table scrolls within it (0, the default: never).
  void set_max_height(int max_height);
  // Replaces every row and fits the height. With no row, `empty` (when
  // given) stands across the first one. Cells can then be styled through
  // `item(row, column)`.
  void set_rows(const std::vector<QStringList>& rows, const QString& empty = {});

 private:
  void fit_height();
  int max_height_ = 0;
};

}  // namespace jardinor::ui
