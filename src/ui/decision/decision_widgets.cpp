/*
 * Builds the coloured cards, clickable rows, headings and empty states that several screens
 * compose. Except for RowButton, the widgets are created without a parent, so the caller must
 * place them in a layout or delete them. A priority card takes its colours from priority_colours()
 * and hands back its inner layout, to which the caller appends titles and details. The object
 * names set on labels and frames let style rules and lookups reach one piece without touching the
 * others.
 */
#include "ui/decision/decision_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/kit/widgets.h"

namespace jardinor::ui {

// Matches the two French words exactly, including case; whatever else arrives, an empty text
// included, gets the green set.
PriorityColours priority_colours(const QString& p) {
  if (p == QStringLiteral("Urgent")) return {QColor("#fff0ee"), QColor("#e9a39b"), QColor("#9d2d24")};
  if (p == QStringLiteral("Attention")) return {QColor("#fff8e9"), QColor("#e7c27e"), QColor("#805310")};
  return {QColor("#eff7f2"), QColor("#a6d1b5"), QColor("#23653e")};
}

// `body` must not be null: it receives the card's own layout, which already holds the overline and
// lives as long as the card.
QFrame* make_priority_card(const QString& priorite, const QString& overline, QVBoxLayout** body) {
  const auto c = priority_colours(priorite);
  auto* card = new QFrame;
  card->setObjectName("priorityCard");
  card->setProperty("priorite", priorite);
  // QLabel derives from QFrame, so a plain QFrame rule would draw the border and rounded
  // background around each label too. The object name keeps it to the card.
  card->setStyleSheet(QStringLiteral("QFrame#priorityCard{background:%1; border:1px solid %2; border-radius:12px;}"
                                     "QFrame#priorityCard QLabel{background:transparent; border:none;}")
                          .arg(c.background.name(), c.border.name()));
  auto* v = new QVBoxLayout(card);
  v->setContentsMargins(14, 10, 14, 10);
  v->setSpacing(4);
  auto* over = make_label(overline);
  over->setObjectName("cardOverline");
  // Room above for the accents of capitals, as every small-capitals label has.
  over->setStyleSheet(
      QStringLiteral("color:%1; font-weight:800; font-size:11px; letter-spacing:1px; padding-top:2px;").arg(c.text.name()));
  v->addWidget(over);
  *body = v;
  return card;
}

RowButton::RowButton(const QString& symbol, const QString& title, const QString& line, const QString& badge,
                     const QColor& badge_background, const QColor& badge_text, QWidget* parent)
    : QPushButton(parent) {
  setCursor(Qt::PointingHandCursor);
  // The visible texts are child labels and the button's own text stays empty, so a screen reader
  // needs the title given here.
  setAccessibleName(title);
  setStyleSheet("RowButton{text-align:left; background:#f7faf8; border:1px solid #e2ebe5; border-radius:10px;}"
                "RowButton:hover{background:#eef6f0;}");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 8, 10, 8);
  row->setSpacing(10);
  auto* s = new QLabel(symbol, this);
  s->setObjectName("rowSymbol");
  s->setStyleSheet("font-size:18px;");
  row->addWidget(s, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  auto* t = make_label(title, nullptr, this);
  t->setObjectName("rowTitle");
  t->setStyleSheet("font-weight:700;");
  texts->addWidget(t);
  auto* l = make_label(line, nullptr, this);
  l->setObjectName("rowLine");
  l->setStyleSheet("color:#5f6b63; font-size:12px;");
  texts->addWidget(l);
  row->addLayout(texts, 1);
  if (!badge.isEmpty()) {
    auto* b = new QLabel(badge, this);
    b->setObjectName("rowBadge");
    // A colour left at its default is invalid, and each of the two falls back to its own neutral
    // grey or dark green.
    b->setStyleSheet(QStringLiteral("background:%1; color:%2; border-radius:9px; padding:2px 8px; font-weight:700;")
                         .arg(badge_background.isValid() ? badge_background.name() : QStringLiteral("#eceeec"),
                              badge_text.isValid() ? badge_text.name() : QStringLiteral("#25372d")));
    row->addWidget(b, 0, Qt::AlignVCenter);
  }
  // Labels cover most of the button, so they must let the mouse through for hover and clicks to
  // reach it. This runs after the last label is made, because findChildren() sees only those that
  // exist.
  for (auto* child : findChildren<QLabel*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  setMinimumHeight(sizeHint().height());
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The height comes from the layout, since QPushButton works out its own hint from its text and
  // icon, not from child widgets.
  setFixedHeight(row->sizeHint().height());
}

QWidget* make_section_heading(const QString& overline, const QString& title) {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 6, 0, 0);
  v->setSpacing(0);
  v->addWidget(make_label(overline, "overline"));
  auto* t = make_label(title);
  t->setObjectName("sectionTitle");
  t->setStyleSheet("font-weight:800; font-size:17px;");
  v->addWidget(t);
  return w;
}

QWidget* make_empty_state(const QString& symbol, const QString& title, const QString& text) {
  auto* w = new QWidget;
  w->setObjectName("emptyState");
  auto* v = new QVBoxLayout(w);
  v->setSpacing(4);
  auto* s = make_label(symbol);
  s->setStyleSheet("font-size:30px;");
  s->setAlignment(Qt::AlignHCenter);
  v->addWidget(s);
  auto* t = make_label(title);
  t->setObjectName("emptyTitle");
  t->setStyleSheet("font-weight:800;");
  t->setAlignment(Qt::AlignHCenter);
  v->addWidget(t);
  auto* l = make_label(text, "lead");
  l->setObjectName("emptyText");
  l->setAlignment(Qt::AlignHCenter);
  v->addWidget(l);
  return w;
}

}  // namespace jardinor::ui
