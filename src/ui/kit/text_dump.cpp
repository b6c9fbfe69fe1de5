/*
 * Collects texts by walking the widget tree depth first from a root. Tables are read from their
 * models, which hold all rows, and other widgets give up their own text before their children are
 * visited. Texts are split into lines, trimmed, and dropped when blank.
 */
#include "ui/kit/text_dump.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTableView>
#include <QTextDocumentFragment>

#include "ui/kit/record_table.h"

namespace jardinor::ui {
namespace {

void add_text(QStringList& out, const QString& text, bool rich) {
  QString plain = rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
  for (const QString& line : plain.split('\n')) {
    QString t = line.trimmed();
    if (!t.isEmpty()) out << t;
  }
}

void walk(const QWidget* w, const QWidget* root, QStringList& out) {
  // Visibility is judged relative to the root, so a root that was never shown can still be dumped
  // while its hidden parts are left out.
  if (!w->isVisibleTo(root) && w != root) return;
  if (w->property("dumpSkip").toBool()) return;
  if (auto* table = qobject_cast<const QTableView*>(w)) {
    if (auto* model = qobject_cast<const RecordTableModel*>(table->model())) {
      out << model->all_lines();
    } else if (auto* m = table->model()) {
      for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c) add_text(out, m->index(r, c).data().toString(), false);
    }
    // Stops here so that the table's inner widgets, headers included, are not walked.
    return;
  }
  if (auto* label = qobject_cast<const QLabel*>(w)) {
    // AutoText labels are tested the way Qt decides how to draw them, so markup is stripped only
    // where it would be rendered.
    bool rich = label->textFormat() == Qt::RichText ||
                (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    add_text(out, label->text(), rich);
  } else if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
    add_text(out, button->text(), false);
  } else if (auto* combo = qobject_cast<const QComboBox*>(w)) {
    add_text(out, combo->currentText(), false);
    // Only the chosen item counts; the box's inner widgets are not walked.
    return;
  } else if (auto* edit = qobject_cast<const QLineEdit*>(w)) {
    add_text(out, edit->text().isEmpty() ? edit->placeholderText() : edit->text(), false);
    return;
  }
  // Children come in Qt's own order, normally that of creation. Child windows such as dialogs are
  // left out.
  for (const QObject* child : w->children())
    if (auto* cw = qobject_cast<const QWidget*>(child); cw && !cw->isWindow()) walk(cw, root, out);
}

}  // namespace

QStringList dump_texts(const QWidget* root) {
  QStringList out;
  if (root) walk(root, root, out);
  return out;
}

}  // namespace jardinor::ui
