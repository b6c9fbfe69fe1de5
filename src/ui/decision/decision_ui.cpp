/*
 * Builds a card that opens with a bold title and, when the explanation is not empty, a wrapped
 * lead line; callers add their content below through the card's body().
 */
#include "ui/decision/decision_ui.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/kit/widgets.h"

namespace jardinor::ui {

Card* make_section(const QString& title, const QString& explanation, QWidget* parent) {
  auto* card = new Card({}, parent);
  auto* t = make_label(title, nullptr, card);
  t->setStyleSheet("font-weight:800; font-size:16px;");
  card->body()->addWidget(t);
  if (!explanation.isEmpty()) {
    auto* e = make_label(explanation, "lead", card);
    e->setWordWrap(true);
    card->body()->addWidget(e);
  }
  return card;
}

}  // namespace jardinor::ui
