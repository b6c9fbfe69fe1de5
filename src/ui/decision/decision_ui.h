#pragma once
// A section card the decision screens share: its title and explanation.
#include <QString>

class QWidget;

namespace jardinor::ui {

class Card;

Card* make_section(const QString& title, const QString& explanation, QWidget* parent);

}  // namespace jardinor::ui
