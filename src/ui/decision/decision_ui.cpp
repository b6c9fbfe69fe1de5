/*
 * Makes the read-only tables and titled cards, with table height handled in two steps:
 * make_figure_table switches off the vertical scroll bar, so the caller must run fit_table_height
 * after each refill or rows can be cut off.
 */
#include "ui/decision/decision_ui.h"

#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/kit/widgets.h"

namespace jardinor::ui {

QTableWidget* make_figure_table(const QStringList& headers, QWidget* parent) {
  auto* t = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  t->setHorizontalHeaderLabels(headers);
  t->verticalHeader()->hide();
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setSelectionMode(QAbstractItemView::NoSelection);
  t->setFocusPolicy(Qt::NoFocus);
  t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  t->setWordWrap(true);
  return t;
}

void fit_table_height(QTableWidget* table) {
  // Rows keep one height unless a cell holds a second line.
  bool two_lines = false;
  for (int r = 0; r < table->rowCount() && !two_lines; ++r)
    for (int c = 0; c < table->columnCount(); ++c)
      if (auto* item = table->item(r, c); item && item->text().contains('\n')) {
        two_lines = true;
        break;
      }
  if (two_lines) table->resizeRowsToContents();
  else
    for (int r = 0; r < table->rowCount(); ++r) table->setRowHeight(r, table->verticalHeader()->defaultSectionSize());
  // Header, frame on both sides and every row, plus 2 spare pixels: a header of 28, a frame of 1
  // and three rows of 30 give 28 + 2 + 90 + 2 = 122.
  int h = table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth();
  for (int r = 0; r < table->rowCount(); ++r) h += table->rowHeight(r);
  table->setFixedHeight(h + 2);
}

// ItemIsEnabled alone leaves out selecting and editing, whatever the table's own settings. The
// item has no owner until setItem hands it to a table.
QTableWidgetItem* table_item(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled);
  return item;
}

Card* make_section(const QString& title, const QString& explanation, QWidget* parent) {
  auto* card = new Card({}, parent);
  auto* t = make_label(title, nullptr, card);
  t->setStyleSheet("font-weight:800; font-size:16px;");
  card->body()->addWidget(t);
  if (!explanation.isEmpty()) {
    auto* e = make_label(explanation, "lead", card);
    e->setWordWrap(true);
    card->body()->addWidget(e);
  }
  return card;
}

}  // namespace jardinor::ui
