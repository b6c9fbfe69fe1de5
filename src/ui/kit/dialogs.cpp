/*
 * Builds dialogs as child widgets stretched over a host, so nothing runs a nested event loop.
 * Overlay lays out the dimmed backdrop, the heading and an empty body; FormDialog and
 * ConfirmDialog fill that body with fields or a sentence, an error line and buttons. A caller
 * constructs a dialog, fills it, then calls open(). Results leave through signals: submitted() and
 * confirmed() for an accepted action, closed() when close_dialog() ends the dialog.
 */
#include "ui/kit/dialogs.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/kit/widgets.h"

namespace jardinor::ui {

// `host` must not be null: it owns the overlay, gives it its size and is watched for resizes. The
// dialog stays hidden until open(), so fields can be added without flicker.
Overlay::Overlay(QWidget* host, const QString& overline, const QString& title, int panel_width) : QWidget(host) {
  setObjectName("dialogOverlay");
  // close() then schedules the deletion, so a pointer to the dialog or to one of its fields must
  // not be kept past closing.
  setAttribute(Qt::WA_DeleteOnClose);
  panel_ = new QFrame(this);
  panel_->setObjectName("dialogPanel");
  panel_->setFixedWidth(panel_width);
  auto* outer = new QVBoxLayout(panel_);
  outer->setContentsMargins(22, 18, 22, 18);
  outer->setSpacing(12);
  auto* head = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* over = make_label(overline.toUpper(), "overline", panel_);
  over->setObjectName("dialogOverline");
  titles->addWidget(over);
  auto* t = make_label(title, nullptr, panel_);
  t->setObjectName("dialogTitle");
  titles->addWidget(t);
  head->addLayout(titles, 1);
  auto* close = new QToolButton(panel_);
  close->setObjectName("dialogClose");
  close->setText(QStringLiteral("×"));
  close->setAccessibleName(QStringLiteral("Fermer"));
  head->addWidget(close, 0, Qt::AlignTop);
  outer->addLayout(head);
  body_ = new QVBoxLayout;
  body_->setSpacing(10);
  outer->addLayout(body_);
  connect(close, &QToolButton::clicked, this, &Overlay::close_dialog);
  host->installEventFilter(this);
  hide();
}

void Overlay::open() {
  place();
  show();
  // The order matters: the dialog goes above its siblings first, then a visible notification goes
  // above the dialog.
  raise();
  // The notification floats above dialogs.
  if (auto* toast = parentWidget()->findChild<QWidget*>("toast", Qt::FindDirectChildrenOnly))
    if (toast->isVisible()) toast->raise();
  // Key presses go to the focused widget and climb to its parents, so focus here lets Escape reach
  // keyPressEvent().
  setFocus();
}

// closed() is emitted before close() schedules the deletion, so a directly connected slot can
// still read the dialog and its fields.
void Overlay::close_dialog() {
  hide();
  emit closed();
  close();
}

// The overlay is in no layout, so its geometry is set by hand at opening and again at each resize
// of the host.
void Overlay::place() {
  setGeometry(parentWidget()->rect());
  panel_->adjustSize();
  QSize s = panel_->sizeHint();
  // At least 20 px stay free above and below. In a window 600 high, a panel wanting 300 starts at
  // 150; one wanting 700 is cut to 560 and starts at 20.
  int h = std::min(s.height(), height() - 40);
  panel_->setGeometry((width() - panel_->width()) / 2, std::max(20, (height() - h) / 2), panel_->width(), h);
}

// Only observes the resize; the base result is returned so that the host still handles its own
// event.
bool Overlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

// A press that a label or the panel ignores climbs up to here too, hence the geometry test: only a
// press outside the panel may close.
void Overlay::mousePressEvent(QMouseEvent* event) {
  if (closes_on_backdrop_ && !panel_->geometry().contains(event->position().toPoint())) close_dialog();
}

void Overlay::set_overline(const QString& overline) {
  if (auto* l = panel_->findChild<QLabel*>("dialogOverline")) l->setText(overline.toUpper());
}

// Escape closes even when presses on the backdrop do not; it has the same effect as "Annuler".
void Overlay::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) close_dialog();
  else QWidget::keyPressEvent(event);
}

void Overlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(10, 30, 18, 120));
}

// The error line sits between the grid and the buttons and takes no room while hidden.
// "Enregistrer" goes through try_submit(), never straight to submitted().
FormDialog::FormDialog(QWidget* host, const QString& overline, const QString& title) : Overlay(host, overline, title) {
  grid_ = new QGridLayout;
  grid_->setHorizontalSpacing(14);
  grid_->setVerticalSpacing(6);
  grid_->setColumnStretch(0, 1);
  grid_->setColumnStretch(1, 1);
  body()->addLayout(grid_);
  error_ = make_label({}, "statusError", panel());
  error_->setObjectName("formError");
  error_->hide();
  body()->addWidget(error_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = make_button(QStringLiteral("Annuler"), nullptr, panel());
  cancel_->setObjectName("formCancel");
  submit_ = make_button(QStringLiteral("Enregistrer"), "primary", panel());
  submit_->setObjectName("formSubmit");
  submit_->setDefault(true);
  buttons->addWidget(cancel_);
  buttons->addWidget(submit_);
  body()->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &Overlay::close_dialog);
  connect(submit_, &QPushButton::clicked, this, &FormDialog::try_submit);
}

// Cells fill from left to right, with next_row_ and next_col_ naming the next free one. Two narrow
// fields take (0,0) and (0,1); a wide one then takes row 1, and the next field starts at (2,0).
// The dialog takes ownership of `field` and replaces its object name with "field_" and the key.
void FormDialog::add_field(const QString& key, const QString& label, QWidget* field, bool required, bool wide) {
  // A wide field cannot start in the right column: it moves to the next row and leaves that cell
  // empty.
  if (wide && next_col_ == 1) {
    ++next_row_;
    next_col_ = 0;
  }
  auto* box = new QWidget(panel());
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(3);
  auto* l = make_label(label + (required ? " *" : ""), nullptr, box);
  l->setStyleSheet("font-weight:600; color:#43504a;");
  v->addWidget(l);
  field->setParent(box);
  field->setObjectName("field_" + key);
  v->addWidget(field);
  auto* hint = make_label({}, "fieldError", box);
  hint->hide();
  v->addWidget(hint);
  grid_->addWidget(box, next_row_, wide ? 0 : next_col_, 1, wide ? 2 : 1);
  if (wide || next_col_ == 1) {
    ++next_row_;
    next_col_ = 0;
  } else {
    next_col_ = 1;
  }
  fields_[key] = field;
  // Only required fields are remembered with their hint; the hint of an optional field stays
  // hidden.
  if (required) required_.emplace_back(field, hint);
}

QLineEdit* FormDialog::add_text(const QString& key, const QString& label, const QString& value, bool required,
                                bool wide, const QString& placeholder) {
  auto* e = new QLineEdit(value);
  e->setPlaceholderText(placeholder);
  add_field(key, label, e, required, wide);
  return e;
}

QComboBox* FormDialog::add_choice(const QString& key, const QString& label, const QStringList& items,
                                  const QString& value, bool wide) {
  auto* c = new QComboBox;
  c->addItems(items);
  // With an empty value the combo box keeps its first item selected.
  if (!value.isEmpty()) {
    // A stored value outside the list is kept selectable rather than lost.
    if (c->findText(value) < 0) c->addItem(value);
    c->setCurrentText(value);
  }
  add_field(key, label, c, false, wide);
  return c;
}

QLabel* FormDialog::add_note(const QString& text) {
  // Same rule as for a wide field: a half-filled row is left as it is and the note starts below
  // it.
  if (next_col_ == 1) {
    ++next_row_;
    next_col_ = 0;
  }
  auto* l = make_label(text, "lead", panel());
  grid_->addWidget(l, next_row_++, 0, 1, 2);
  return l;
}

QWidget* FormDialog::field(const QString& key) const {
  auto it = fields_.find(key);
  return it == fields_.end() ? nullptr : it->second;
}

// An unknown key gives "", because each cast of a null pointer fails. A DateField is read as a
// QLineEdit, so its text comes back as typed, not as an ISO date.
QString FormDialog::text(const QString& key) const {
  QWidget* w = field(key);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  if (auto* t = qobject_cast<QTextEdit*>(w)) return t->toPlainText();
  if (auto* t = qobject_cast<QPlainTextEdit*>(w)) return t->toPlainText();
  return {};
}

void FormDialog::set_error(const QString& message) {
  error_->setText(message);
  error_->setVisible(!message.isEmpty());
}

void FormDialog::set_submit_enabled(bool enabled) { submit_->setEnabled(enabled); }
void FormDialog::set_submit_text(const QString& text) { submit_->setText(text); }

void FormDialog::try_submit() {
  if (checks_in_core_) {
    emit submitted();
    return;
  }
  bool ok = true;
  // The loop does not stop at the first empty field: each one shows its hint at once, and hints of
  // fields filled since the last try disappear. Spaces count as content. A required widget of a
  // type not tested here reads as empty and blocks the submission.
  for (auto& [w, hint] : required_) {
    QString value;
    if (auto* e = qobject_cast<QLineEdit*>(w)) value = e->text();
    else if (auto* c = qobject_cast<QComboBox*>(w)) value = c->currentText();
    else if (auto* t = qobject_cast<QTextEdit*>(w)) value = t->toPlainText();
    else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) value = t->toPlainText();
    bool empty = value.isEmpty();
    hint->setText(empty ? QStringLiteral("Veuillez renseigner ce champ.") : QString());
    hint->setVisible(empty);
    // `ok` is still true only at the first empty field, so that one gets the focus.
    if (empty && ok) w->setFocus();
    ok = ok && !empty;
  }
  if (ok) emit submitted();
}

ConfirmDialog::ConfirmDialog(QWidget* host, const QString& question, const QString& sentence,
                             const QString& confirm_text)
    : Overlay(host, QStringLiteral("CONFIRMATION"), question, 480) {
  auto* s = make_label(sentence, "lead", panel());
  s->setObjectName("confirmSentence");
  body()->addWidget(s);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = make_button(QStringLiteral("Annuler"), nullptr, panel());
  cancel->setObjectName("confirmCancel");
  confirm_ = make_button(confirm_text, "danger", panel());
  confirm_->setObjectName("confirmButton");
  buttons->addWidget(cancel);
  buttons->addWidget(confirm_);
  error_ = make_label({}, "statusError", panel());
  error_->setObjectName("confirmError");
  error_->setWordWrap(true);
  error_->hide();
  body()->addWidget(error_);
  body()->addLayout(buttons);
  set_closes_on_backdrop(false);
  connect(cancel, &QPushButton::clicked, this, &Overlay::close_dialog);
  // The slots of confirmed() run while the dialog is still open. The flag is read at the click,
  // after them, so ask_action() can change it once the dialog is built.
  connect(confirm_, &QPushButton::clicked, this, [this] {
    emit confirmed();
    if (closes_on_confirm_) close_dialog();
  });
}

void ConfirmDialog::set_error(const QString& message) {
  error_->setText(message);
  error_->setVisible(!message.isEmpty());
}

// `act` runs at each press of the confirm button, so after a failure the person can try again in
// the same dialog. An empty `act` counts as a success and closes it.
ConfirmDialog* ConfirmDialog::ask_action(QWidget* host, const QString& question, const QString& sentence,
                                         std::function<std::optional<QString>()> act, const QString& confirm_text) {
  auto* d = new ConfirmDialog(host, question, sentence, confirm_text);
  // Without this the click handler would close the dialog right after `act`, and its failure
  // message would never be seen.
  d->closes_on_confirm_ = false;
  connect(d, &ConfirmDialog::confirmed, d, [d, f = std::move(act)] {
    std::optional<QString> failure = f ? f() : std::nullopt;
    if (failure) d->set_error(*failure);
    else d->close_dialog();
  });
  d->open();
  return d;
}

// Unlike ask_action(), the dialog closes after `on_confirm` whatever came of it, so a failure has
// to be reported elsewhere.
ConfirmDialog* ConfirmDialog::ask(QWidget* host, const QString& question, const QString& sentence,
                                  std::function<void()> on_confirm) {
  auto* d = new ConfirmDialog(host, question, sentence);
  connect(d, &ConfirmDialog::confirmed, d, [f = std::move(on_confirm)] { if (f) f(); });
  d->open();
  return d;
}

}  // namespace jardinor::ui
