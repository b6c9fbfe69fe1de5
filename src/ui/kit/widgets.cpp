/*
 * Builds the shared pieces that screens are assembled from. Labels, buttons, tiles and cards carry
 * a "class" property, some also an object name, so that a style sheet can select them.
 * make_register_top ties the pieces together: it installs the screen's layout, then adds a
 * ScreenHeader holding the add button and an empty TileRow that waits for set_tiles. Some widgets
 * are created without a parent and get one when their layout belongs to a widget.
 */
#include "ui/kit/widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/kit/theme.h"

namespace jardinor::ui {

QLabel* make_label(const QString& text, const char* css_class, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  if (css_class) l->setProperty("class", css_class);
  // Without this, QLabel guesses the format, and a text that looks like HTML would be rendered
  // instead of shown as typed.
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  return l;
}

void clear_layout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    // An item holds either a widget or a nested layout. The nested one is emptied first, because
    // deleting a layout does not delete the widgets it manages.
    if (QLayout* l = item->layout()) clear_layout(l);
    delete item;
  }
}

QPushButton* make_button(const QString& text, const char* css_class, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  if (css_class) b->setProperty("class", css_class);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

ScreenHeader::ScreenHeader(const QString& eyebrow, const QString& title, const QString& lead, QWidget* parent)
    : QFrame(parent) {
  setObjectName("screenHeader");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 8);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  if (!eyebrow.isEmpty()) texts->addWidget(make_label(eyebrow, "overline"));
  title_ = make_label(title, "screenTitle");
  title_->setObjectName("screenTitle");
  texts->addWidget(title_);
  if (!lead.isEmpty()) texts->addWidget(make_label(lead, "lead"));
  row->addLayout(texts, 1);
  actions_ = new QHBoxLayout;
  actions_->setSpacing(8);
  row->addLayout(actions_);
}

void ScreenHeader::add_action(QWidget* button) { actions_->addWidget(button, 0, Qt::AlignTop); }

void ScreenHeader::insert_action(QWidget* button, QWidget* before) {
  // indexOf gives -1 for a widget outside this layout, so a null and an unknown `before` both end
  // in add_action.
  const int at = before ? actions_->indexOf(before) : -1;
  if (at < 0) add_action(button);
  else actions_->insertWidget(at, button, 0, Qt::AlignTop);
}

TileRow::TileRow(QWidget* parent, int columns) : QWidget(parent), columns_(columns) {
  // Tiles keep their natural height; spare room goes to the tables below.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(10);
}

void TileRow::set_tiles(const std::vector<TileData>& tiles) {
  // Old tiles are deleted at once, labels included, so no pointer to a tile may be kept across
  // calls.
  while (auto* item = grid_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (size_t i = 0; i < tiles.size(); ++i) {
    auto* tile = new QFrame(this);
    tile->setProperty("class", "tile");
    auto* v = new QVBoxLayout(tile);
    v->setSpacing(2);
    QString label = tiles[i].symbol.isEmpty() ? tiles[i].label : tiles[i].symbol + "  " + tiles[i].label;
    auto* l = make_label(label, "tileLabel", tile);
    l->setObjectName("tileLabel");
    v->addWidget(l);
    auto* value = make_label(tiles[i].value, "tileValue", tile);
    value->setObjectName("tileValue");
    v->addWidget(value);
    if (!tiles[i].small.isEmpty()) {
      auto* s = make_label(tiles[i].small, "tileSmall", tile);
      s->setObjectName("tileSmall");
      v->addWidget(s);
    }
    v->addStretch();
    // Tiles fill the grid row by row: with 4 columns, index 5 lands in row 1, column 1. columns_
    // must be at least 1, since it divides.
    grid_->addWidget(tile, static_cast<int>(i) / columns_, static_cast<int>(i) % columns_);
  }
}

RegisterTop make_register_top(QWidget* screen, const QString& eyebrow, const QString& title, const QString& lead,
                              const QString& add_label) {
  RegisterTop top{};
  // The screen must not have a layout yet, as Qt refuses to install a second one.
  top.layout = new QVBoxLayout(screen);
  top.layout->setContentsMargins(0, 0, 0, 12);
  top.layout->setSpacing(12);
  top.header = new ScreenHeader(eyebrow, title, lead, screen);
  top.add = make_button(add_label, "primary");
  top.add->setObjectName("addButton");
  top.header->add_action(top.add);
  top.layout->addWidget(top.header);
  top.tiles = new TileRow(screen);
  top.layout->addWidget(top.tiles);
  return top;
}

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
  setObjectName("statusLine");
  setWordWrap(true);
  setTextFormat(Qt::PlainText);
  hide();
}

void StatusLine::show_success(const QString& text) {
  setProperty("class", "statusOk");
  // Changing a property does not restyle a widget already polished; unpolish and polish make the
  // style sheet rules for the new class apply.
  style()->unpolish(this);
  style()->polish(this);
  setText(text);
  show();
}

void StatusLine::show_error(const QString& text) {
  setProperty("class", "statusError");
  style()->unpolish(this);
  style()->polish(this);
  setText(text);
  show();
}

void StatusLine::clear_message() {
  clear();
  hide();
}

Card::Card(const QString& title, QWidget* parent) : QFrame(parent) {
  setProperty("class", "card");
  body_ = new QVBoxLayout(this);
  body_->setContentsMargins(16, 14, 16, 14);
  body_->setSpacing(10);
  // The bar is created even without a title, so title_bar() is valid for callers that add their
  // own widgets. A title takes the stretch and pushes those to the right.
  title_bar_ = new QHBoxLayout;
  if (!title.isEmpty()) {
    auto* t = make_label(title, nullptr, this);
    t->setStyleSheet("font-weight:800; font-size:15px;");
    title_bar_->addWidget(t, 1);
  }
  body_->addLayout(title_bar_);
}

}  // namespace jardinor::ui
