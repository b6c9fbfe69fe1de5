#pragma once
// Small pieces the decision screens share: a read-only table of texts and a
// section card with its title and explanation.
#include <QStringList>
#include <QTableWidget>

namespace jardinor::ui {

class Card;

// A read-only table sized to its rows (the screen scrolls, not the table).
QTableWidget* make_figure_table(const QStringList& headers, QWidget* parent);
void fit_table_height(QTableWidget* table);
QTableWidgetItem* table_item(const QString& text);

Card* make_section(const QString& title, const QString& explanation, QWidget* parent);

}  // namespace jardinor::ui
