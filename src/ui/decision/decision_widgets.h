#pragma once
// Pieces shared by the alerts, adviser and dashboard screens: priority
// colours, coloured cards and rows that open a module.
#include <QColor>
#include <QPushButton>
#include <QString>

class QFrame;
class QLabel;
class QVBoxLayout;

namespace jardinor::ui {

struct PriorityColours {
  QColor background, border, text;
};
PriorityColours priority_colours(const QString& priorite);

// A card coloured by priority: an overline "URGENT · PROTECTION", a title and
// detail lines added by the caller to `body`.
QFrame* make_priority_card(const QString& priorite, const QString& overline, QVBoxLayout** body);

// A flat button showing a symbol, a title, a second line and an optional
// badge; the whole row is clickable.
class RowButton : public QPushButton {
  Q_OBJECT
 public:
  RowButton(const QString& symbol, const QString& title, const QString& line, const QString& badge = {},
            const QColor& badge_background = {}, const QColor& badge_text = {}, QWidget* parent = nullptr);
};

// A section heading: small overline and title.
QWidget* make_section_heading(const QString& overline, const QString& title);

// An empty state: symbol, title, text.
QWidget* make_empty_state(const QString& symbol, const QString& title, const QString& text);

}  // namespace jardinor::ui
