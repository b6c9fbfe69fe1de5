#pragma once
// One table for every register: a model over rows of records and a list of
// column descriptions. Cells are drawn by a delegate (two lines, a badge,
// action chips), never with a widget per row, so thousands of rows stay fast.
#include <QAbstractTableModel>
#include <QColor>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>
#include <unordered_map>
#include <vector>

#include "core/model/record.h"
#include "core/store/held.h"

class QLabel;

namespace jardinor::ui {

struct Cell {
  QString line1, line2;
  QString badge;          // drawn as a rounded chip after line1
  QColor badge_colour;    // chip background; default neutral grey
  QColor line1_colour, line2_colour;
  bool bold = false;
  QString tooltip;        // shown over the cell; by default its lines, whole
  QColor badge_text_colour;  // chip text; default dark, or white on a dark chip
  QString bold_lead;         // drawn bold just before line1 (a code before its name); part of its text
};

// A status tag's colours, as the registers give them: background and text.
struct Tag {
  QColor background, text;
};

struct Column {
  QString header;
  std::function<Cell(const Record&)> cell;
  int width = 0;  // 0: stretch (long free texts, cut with "…" and read whole in the tooltip)
  // As wide as its header and its rows (codes, amounts, names, dates):
  // never cut; `width` is then the least width.
  bool fit = false;
};

struct RowAction {
  QString id, label;
  bool danger = false;
  std::function<bool(const Record&)> shown;    // empty: always shown
  std::function<bool(const Record&)> enabled;  // empty: always enabled; a disabled action is drawn greyed
  std::function<void(const Record&)> run;      // what a click does (the record is the clicked row's)
  QString tooltip;                             // shown over the chip
  int column = -1;  // a button inside this column's cell (when shown) instead of a chip in "Actions"
};

// Roles besides Qt's: the second line and the badge, for tests and text dumps.
enum CellRole {
  Line2Role = Qt::UserRole + 1,
  BadgeRole,
  BoldRole,
  Line2ColourRole,
  BadgeColourRole,
  Line1ColourRole,
  BadgeTextColourRole,
  BoldLeadRole
};

class RecordTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit RecordTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
  void set_columns(std::vector<Column> columns, std::vector<RowAction> actions);
  void set_rows(Collection rows);
  // Rows that point into a held collection: the shown positions, no copies.
  void set_view(store::SharedCollection source, std::vector<size_t> positions);
  // All the cells of a row at once, built once per shown row when first drawn
  // (a register's typed row value); replaces the columns' own cell functions.
  void set_row_cells(std::function<std::vector<Cell>(const Record&)> row_cells);
  const Record& record(int row) const {
    return source_ ? (*source_)[positions_[static_cast<size_t>(row)]] : rows_[static_cast<size_t>(row)];
  }
  // Position in the held collection of a pointing row.
  size_t position(int row) const { return positions_[static_cast<size_t>(row)]; }
  bool action_enabled(int row, const RowAction& action) const;
  const std::vector<RowAction>& actions() const { return actions_; }
  // The actions shown on a row in a column (-1: the "Actions" column).
  std::vector<const RowAction*> actions_for(int row, int column = -1) const;
  bool has_actions_column() const;
  // The column an index stands for in `actions_for`: -1 for the "Actions" column.
  int action_column(int column) const { return column >= static_cast<int>(columns_.size()) ? -1 : column; }
  Cell cell(int row, int column) const;
  // The header of the actions column: "Actions" unless the register names it otherwise.
  void set_actions_header(const QString& header);
  // Whether a column sizes to its content.
  bool fits(int column) const {
    return column >= 0 && column < static_cast<int>(columns_.size()) && columns_[static_cast<size_t>(column)].fit;
  }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Every text of the table, row by row: each line of each cell, badges included.
  QStringList all_lines() const;

 private:
  std::vector<Column> columns_;
  std::vector<RowAction> actions_;
  QString actions_header_ = QStringLiteral("Actions");
  Collection rows_;
  store::SharedCollection source_;
  std::vector<size_t> positions_;
  std::function<std::vector<Cell>(const Record&)> row_cells_;
  // The cells of the rows drawn so far: a register of fifty thousand rows
  // shows a few dozen, so nothing is set aside for the others.
  mutable std::unordered_map<size_t, std::vector<Cell>> cells_;
};

class RecordTableDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  // Where each action chip of a row is drawn inside the cell rectangle.
  static std::vector<std::pair<QString, QRect>> action_rects(const RecordTableModel& model, int row, const QRect& cell,
                                                             const QFont& font, int column = -1);
  // The width a cell needs to be drawn whole (its lines, its chip, its buttons).
  static int content_width(const RecordTableModel& model, int row, int column, const QFont& font);
 signals:
  void action_clicked(const QString& action, int row);
};

// The table with its empty-state message.
class RecordTable : public QStackedWidget {
  Q_OBJECT
 public:
  explicit RecordTable(QWidget* parent = nullptr);
  void set_columns(std::vector<Column> columns, std::vector<RowAction> actions = {});
  void set_actions_header(const QString& header) { model_->set_actions_header(header); }
  void set_rows(Collection rows);
  void set_view(store::SharedCollection source, std::vector<size_t> positions);
  void set_empty_text(const QString& text);
  // A richer empty state (a message with buttons) in place of the text.
  void set_empty_widget(QWidget* widget);
  RecordTableModel* model() const { return model_; }
  QTableView* view() const { return view_; }
  int row_count() const { return model_->rowCount(); }
  // Centre of an action chip, in view-port coordinates (for tests that click it).
  QPoint action_point(int row, const QString& action) const;
  // Runs an action as a click on it would (nothing when it is disabled or absent).
  void trigger(const QString& action, int row);

 signals:
  void action_triggered(const QString& action, int row);
  void row_double_clicked(int row);

 private:
  RecordTableModel* model_;
  QTableView* view_;
  QLabel* empty_;
  QWidget* empty_widget_ = nullptr;
  std::vector<int> width_hints_;
  int actions_width_ = 0;
  // Content widths of the columns that fit their content, measured once per
  // rows and font (-1: not measured yet).
  std::vector<int> content_widths_;
  QFont measured_font_;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fit_columns();
  int fitted_width(int column);
};

}  // namespace jardinor::ui
