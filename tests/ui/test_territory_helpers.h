/*
 * Finds dialogs in a running window, fills and submits them, and reads back what the user would
 * see. A test usually gets a dialog from open_dialog, passes it to type_in, choose and submit,
 * then checks form_error, toast_text or the store. Fields are found by the object name "field_"
 * plus their key. A failed QVERIFY in a helper records the failure and leaves only that helper, so
 * the calling test carries on.
 */
#pragma once
// Driving the register screens like a person: find the open dialog, type in
// its fields, click its buttons and the table's row actions.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "ui/kit/dialogs.h"
#include "ui/kit/record_table.h"
#include "ui/kit/toast.h"
#include "ui/shell/main_window.h"

namespace jardinor::testing {

// The visible dialog with this object name (closed ones wait for deletion).
template <class T = ui::Overlay>
T* open_dialog(ui::MainWindow& w, const QString& name) {
  for (T* d : w.findChildren<T*>(name))
    if (d->isVisible()) return d;
  return nullptr;
}

// An editable combo box is typed into through its inner line edit. Existing text is removed first,
// so the new text replaces it.
inline void type_in(QWidget* dialog, const QString& key, const QString& text) {
  auto* w = dialog->findChild<QWidget*>("field_" + key);
  QVERIFY2(w, qPrintable("champ absent : " + key));
  QLineEdit* edit = qobject_cast<QLineEdit*>(w);
  if (!edit)
    if (auto* combo = qobject_cast<QComboBox*>(w)) edit = combo->lineEdit();
  QVERIFY2(edit, qPrintable("champ non éditable : " + key));
  edit->selectAll();
  edit->del();
  edit->insert(text);  // typed text, accents included (key clicks take ASCII only)
}

// Matches on the start of the option, so "EXP-0001" can select an entry that goes on with the farm
// name. The first match wins.
inline void choose(QWidget* dialog, const QString& key, const QString& text) {
  auto* combo = dialog->findChild<QComboBox*>("field_" + key);
  QVERIFY2(combo, qPrintable("choix absent : " + key));
  int i = combo->findText(text, Qt::MatchStartsWith);
  QVERIFY2(i >= 0, qPrintable("option absente : " + text));
  combo->setCurrentIndex(i);
}

inline void submit(QWidget* dialog) {
  auto* b = dialog->findChild<QPushButton*>("formSubmit");
  QVERIFY(b);
  QTest::mouseClick(b, Qt::LeftButton);
  QApplication::processEvents();
}

// Empty when the label is missing or hidden, so text left in a hidden label does not count as an
// error.
inline QString form_error(QWidget* dialog) {
  auto* l = dialog->findChild<QLabel*>("formError");
  return l && l->isVisible() ? l->text() : QString();
}

// A null point means the row does not offer the action; the check stops the click from landing
// elsewhere.
inline void click_action(ui::RecordTable* table, int row, const QString& action) {
  QPoint p = table->action_point(row, action);
  QVERIFY2(!p.isNull(), qPrintable("action absente : " + action));
  QTest::mouseClick(table->view()->viewport(), Qt::LeftButton, {}, p);
  QApplication::processEvents();
}

// Takes the last visible ConfirmDialog whatever its object name, so callers need not know how a
// screen names it.
inline void confirm(ui::MainWindow& w) {
  auto* d = open_dialog<ui::ConfirmDialog>(w, "");
  for (auto* c : w.findChildren<ui::ConfirmDialog*>())
    if (c->isVisible()) d = c;
  QVERIFY(d);
  QTest::mouseClick(d->confirm_button(), Qt::LeftButton);
  QApplication::processEvents();
}

inline QString toast_text(ui::MainWindow& w) { return w.toast()->isVisible() ? w.toast()->text() : QString(); }

inline QStringList column_lines(ui::RecordTable* table, int column) {
  QStringList out;
  for (int r = 0; r < table->row_count(); ++r) out << table->model()->cell(r, column).line1;
  return out;
}

}  // namespace jardinor::testing
