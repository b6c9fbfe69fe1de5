#pragma once
// Small building blocks every screen assembles: header, tiles, status line,
// cards and the empty state.
#include <QFrame>
#include <QLabel>
#include <QString>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;
class QGridLayout;
class QLayout;
class QPushButton;

namespace jardinor::ui {

// Eyebrow (small upper-case overline), title, lead text and action buttons on the right.
class ScreenHeader : public QFrame {
  Q_OBJECT
 public:
  ScreenHeader(const QString& eyebrow, const QString& title, const QString& lead, QWidget* parent = nullptr);
  void add_action(QWidget* button);
  // Puts a button just before another one of the header (at the end when
  // `before` is not one of them).
  void insert_action(QWidget* button, QWidget* before);
  QLabel* title_label() const { return title_; }

 private:
  QLabel* title_;
  QHBoxLayout* actions_;
};

struct TileData {
  QString label, value, small, symbol;
};

// A row of tiles (label, value, small line), wrapping on narrow windows.
class TileRow : public QWidget {
  Q_OBJECT
 public:
  explicit TileRow(QWidget* parent = nullptr, int columns = 4);
  void set_tiles(const std::vector<TileData>& tiles);

 private:
  QGridLayout* grid_;
  int columns_;
};

// A message line inside a screen: green for success, red for failure.
class StatusLine : public QLabel {
  Q_OBJECT
 public:
  explicit StatusLine(QWidget* parent = nullptr);
  void show_success(const QString& text);
  void show_error(const QString& text);
  void clear_message();
};

// A white rounded card with an optional title and a vertical layout.
class Card : public QFrame {
  Q_OBJECT
 public:
  explicit Card(const QString& title = {}, QWidget* parent = nullptr);
  QVBoxLayout* body() const { return body_; }
  QHBoxLayout* title_bar() const { return title_bar_; }

 private:
  QVBoxLayout* body_;
  QHBoxLayout* title_bar_;
};

// The top of a register screen: its vertical layout, the header with the
// "add" button (object name `addButton`) and the tile row.
struct RegisterTop {
  QVBoxLayout* layout;
  ScreenHeader* header;
  QPushButton* add;
  TileRow* tiles;
};
RegisterTop make_register_top(QWidget* screen, const QString& eyebrow, const QString& title, const QString& lead,
                              const QString& add_label);

QLabel* make_label(const QString& text, const char* css_class = nullptr, QWidget* parent = nullptr);
// Empties a layout whose widgets are rebuilt: each is hidden at once (so no
// capture or text dump shows a stale one) and deleted once control returns
// to the event loop (one of them may be running the slot that rebuilds).
void clear_layout(QLayout* layout);
QPushButton* make_button(const QString& text, const char* css_class = nullptr, QWidget* parent = nullptr);

}  // namespace jardinor::ui
