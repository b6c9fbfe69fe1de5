/*
 * Builds the shared parts of the operations screens: table cells from plain texts, heading labels
 * on the table's card, long choice lists, and the end of a form action. Screens call these while
 * they are constructed and again on later refreshes. LogPanel lays out an entry form above a
 * history table and hands its widgets back through getters, so the owning screen connects the
 * button, sets the columns and supplies the rows.
 */
#include "ui/operations/ops_ui.h"

#include <QComboBox>
#include <QGridLayout>
#include <QStandardItemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/kit/convert.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/register_screen.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {

std::vector<Cell> cells_of(const std::vector<std::string>& texts, const std::vector<Tag>& tags,
                           const std::vector<bool>& bold) {
  std::vector<Cell> cells;
  cells.reserve(texts.size());
  // `tags` and `bold` may be shorter than `texts`; columns past their end become plain cells with
  // the default weight. With five texts and bold {true, true}, the last three cells keep whatever
  // text_cell set.
  for (size_t i = 0; i < texts.size(); ++i) {
    const bool is_tag = i < tags.size() && tags[i].background.isValid();
    Cell c = is_tag ? tag_cell(qs(texts[i]), tags[i]) : text_cell(qs(texts[i]));
    if (i < bold.size()) c.bold = bold[i];
    cells.push_back(std::move(c));
  }
  return cells;
}

RegisterHeading add_register_heading(RegisterScreen* screen, const QString& note) {
  RegisterHeading h;
  // The heading goes on the card that directly holds the table. If the table's parent is not a
  // Card, the three returned pointers stay null.
  auto* card = qobject_cast<Card*>(screen->table()->parentWidget());
  if (!card) return h;
  h.title = make_label({}, nullptr, card);
  h.title->setObjectName("registerHeading");
  h.title->setStyleSheet("font-weight:800; font-size:15px;");
  card->title_bar()->addWidget(h.title, 1);
  h.count = make_label({}, "lead", card);
  h.count->setObjectName("resultCount");
  card->title_bar()->addWidget(h.count);
  if (!note.isEmpty()) {
    h.note = make_label(note, "lead", card);
    h.note->setObjectName("registerNote");
    card->body()->insertWidget(1, h.note);
  }
  return h;
}

void fill_choice(QComboBox* box, const QString& placeholder,
                 const std::vector<std::pair<std::string, std::string>>& items) {
  // The chosen value is read before the model is replaced, because setModel drops the current
  // selection.
  const QString chosen = box->currentData().toString();
  auto* model = new QStandardItemModel(box);
  QList<QStandardItem*> column;
  column.reserve(static_cast<qsizetype>(items.size()) + 1);
  int current = 0;
  auto add = [&column](const QString& label, const QString& value) {
    auto* item = new QStandardItem(label);
    item->setData(value, Qt::UserRole);
    column.append(item);
  };
  add(placeholder, QString());
  for (const auto& [label, value] : items) {
    const QString v = qs(value);
    // The column size before the append is the row the entry is about to take. With the
    // placeholder in row 0 and two items, the second is reached at size 2 and becomes row 2. A
    // value that is no longer offered leaves row 0, the placeholder, current.
    if (!chosen.isEmpty() && v == chosen) current = static_cast<int>(column.size());
    add(qs(label), v);
  }
  model->appendColumn(column);
  // Sizing a choice from every entry would read them all on each refresh.
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box->setMinimumContentsLength(24);
  box->setModel(model);  // deletes the previous model the box owned
  box->setCurrentIndex(current);
}

bool finish(RegisterScreen* screen, const ActionResult& result, FormDialog* form) {
  if (!result.ok && form) form->set_error(QString::fromStdString(result.message));
  return screen->show_outcome(result, form);
}

// The panel is not a widget itself: both cards go into `into`, and the widget tree owns them. The
// pointers kept here are therefore never deleted by the panel.
LogPanel::LogPanel(QVBoxLayout* into, const QString& object_name, const QString& title, const QString& text,
                   const QString& button_label, const QString& history_object_name) {
  auto* card = new Card(title);
  card_ = card;
  card->setObjectName(object_name);
  if (!text.isEmpty()) {
    auto* lead = make_label(text, "lead", card);
    lead->setWordWrap(true);
    card->body()->addWidget(lead);
  }
  grid_ = new QGridLayout;
  grid_->setHorizontalSpacing(14);
  grid_->setVerticalSpacing(6);
  card->body()->addLayout(grid_);
  auto* buttons = new QHBoxLayout;
  status_ = new StatusLine(card_);
  status_->setObjectName(object_name + "Status");
  buttons->addWidget(status_, 1);
  button_ = make_button(button_label, "primary", card_);
  button_->setObjectName(object_name + "Submit");
  buttons->addWidget(button_);
  card->body()->addLayout(buttons);
  into->addWidget(card);

  auto* history = new Card;
  history_title_ = make_label({}, nullptr, history);
  history_title_->setObjectName(history_object_name + "Title");
  history_title_->setStyleSheet("font-weight:800; font-size:15px;");
  history->title_bar()->addWidget(history_title_, 1);
  history_ = new RecordTable;
  history_->setObjectName(history_object_name);
  history->body()->addWidget(history_);
  into->addWidget(history);
}

void LogPanel::add_field(const QString& key, const QString& label, QWidget* field, bool wide) {
  // Fields fill two columns from left to right. A wide field that arrives when the right column is
  // next starts a new row: narrow, wide, narrow land at (0,0), at row 1 across both columns, and
  // at (2,0), with (0,1) left empty.
  if (wide && col_ == 1) {
    ++row_;
    col_ = 0;
  }
  auto* box = new QWidget(card_);
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(3);
  auto* l = make_label(label, nullptr, box);
  l->setStyleSheet("font-weight:600; color:#43504a;");
  v->addWidget(l);
  field->setParent(box);
  field->setObjectName("field_" + key);
  v->addWidget(field);
  grid_->addWidget(box, row_, wide ? 0 : col_, 1, wide ? 2 : 1);
  if (wide || col_ == 1) {
    ++row_;
    col_ = 0;
  } else {
    col_ = 1;
  }
}

}  // namespace jardinor::ui
