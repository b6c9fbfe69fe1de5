/*
 * Lays out a text box, named choice boxes and a reset button in one row, and merges their edits
 * into a single changed() signal. The signal carries no values: listeners read them back through
 * text() and filter(). The reset button stays last in the row, which the insert positions rely on.
 */
#include "ui/kit/search_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace jardinor::ui {

SearchBar::SearchBar(const QString& placeholder, QWidget* parent) : QWidget(parent) {
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 0, 0, 0);
  search_ = new QLineEdit(this);
  search_->setObjectName("searchBox");
  search_->setPlaceholderText(placeholder);
  search_->setClearButtonEnabled(true);
  row_->addWidget(search_, 1);
  reset_ = new QPushButton(QStringLiteral("Réinitialiser"), this);
  reset_->setObjectName("resetFilters");
  row_->addWidget(reset_);
  connect(search_, &QLineEdit::textChanged, this, &SearchBar::changed);
  connect(reset_, &QPushButton::clicked, this, &SearchBar::reset);
}

QComboBox* SearchBar::add_filter(const QString& name, const QStringList& items, const QString& first,
                                 const QString& reset_to) {
  auto* box = new QComboBox(this);
  box->setObjectName("filter_" + name);
  box->addItems(items);
  // An empty `first` falls back to the first item, and an empty `reset_to` to that result: items
  // "A", "B" with neither given start on "A" and reset to "A".
  QString initial = first.isEmpty() && !items.isEmpty() ? items.first() : first;
  box->setCurrentText(initial);
  // Inserts just before the reset button. With the text box and the button present the count is 2,
  // so the first filter goes to 1 and the next to 2.
  row_->insertWidget(row_->count() - 1, box);
  filters_[name] = {box, reset_to.isEmpty() ? initial : reset_to};
  connect(box, &QComboBox::currentTextChanged, this, &SearchBar::changed);
  return box;
}

// The hidden widgets stay in the row, so text() still works and the insert positions still hold.
void SearchBar::set_filters_only() {
  search_->hide();
  reset_->hide();
  row_->setStretchFactor(search_, 0);
}

void SearchBar::add_note(QWidget* note) { row_->insertWidget(row_->count() - 1, note, 1); }

QString SearchBar::text() const { return search_->text(); }

QString SearchBar::filter(const QString& name) const {
  auto it = filters_.find(name);
  return it == filters_.end() ? QString() : it->second.first->currentText();
}

// An unknown name is ignored. A value that alters the selection emits changed(), as a user's
// choice would.
void SearchBar::set_filter(const QString& name, const QString& value) {
  if (auto it = filters_.find(name); it != filters_.end()) it->second.first->setCurrentText(value);
}

QComboBox* SearchBar::filter_box(const QString& name) const {
  auto it = filters_.find(name);
  return it == filters_.end() ? nullptr : it->second.first;
}

// Signals of the inner boxes are blocked so that listeners hear one changed() at the end, not one
// per box with half the filters still on their old values.
void SearchBar::reset() {
  {
    QSignalBlocker block(search_);
    search_->clear();
    for (auto& [name, entry] : filters_) {
      QSignalBlocker b(entry.first);
      entry.first->setCurrentText(entry.second);
    }
  }
  emit changed();
}

}  // namespace jardinor::ui
