/*
 * Builds the navigation column: brand, active structure, a scrolling list with a button for each
 * entry of module_table(), and the version. A click is passed on as module_clicked with the
 * module's id and does not move the highlight. That waits for set_current, so the marked entry
 * follows the module really opened. buttons_, filled once in the constructor, is how later calls
 * find a button from its id.
 */
#include "ui/shell/side_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "core/shell/structure.h"
#include "ui/kit/modules.h"
#include "ui/kit/theme.h"

namespace jardinor::ui {

ModuleButton::ModuleButton(const QString& id, const QString& symbol, const QString& label, const QString& description,
                           QWidget* parent)
    : QPushButton(parent), id_(id) {
  setObjectName("module_" + id);
  setProperty("class", "moduleButton");
  setCursor(Qt::PointingHandCursor);
  // The button's own text stays empty, as child labels draw its face, so assistive tools need the
  // name given here.
  setAccessibleName(label);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 6, 8, 6);
  row->setSpacing(8);
  auto* sym = new QLabel(symbol, this);
  sym->setFixedWidth(24);
  sym->setAlignment(Qt::AlignCenter);
  sym->setStyleSheet("font-size:16px;");
  row->addWidget(sym);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  auto* l = new QLabel(label, this);
  l->setStyleSheet("font-weight:700;");
  auto* d = new QLabel(description, this);
  d->setStyleSheet("font-size:10px; color:#a8d5b5;");
  d->setWordWrap(true);
  texts->addWidget(l);
  texts->addWidget(d);
  row->addLayout(texts, 1);
  badge_ = new QLabel(this);
  badge_->setObjectName("alertBadge");
  badge_->setStyleSheet("background:#b42318; color:white; border-radius:9px; padding:1px 7px; font-weight:700;");
  badge_->hide();
  row->addWidget(badge_);
  // The labels cover the face of the button; this sends mouse events over them to the button
  // itself. It must come after the badge is created, so that the badge is included.
  for (auto* child : findChildren<QLabel*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  // QPushButton works out its size hint from its own text and icon, not from the layout inside it,
  // so the height is set by hand.
  setMinimumHeight(50);
}

// A count of 3 shows "3"; 0 or a negative count hides the badge.
void ModuleButton::set_badge(int count) {
  badge_->setVisible(count > 0);
  badge_->setText(QString::number(count));
  badge_->setAccessibleName(QStringLiteral("%1 alerte(s) à suivre").arg(count));
}

// A style sheet rule that tests a dynamic property is not evaluated again when the property
// changes. Unpolishing and polishing forces it.
void ModuleButton::set_current(bool current) {
  setProperty("current", current);
  style()->unpolish(this);
  style()->polish(this);
}

SideBar::SideBar(QWidget* parent) : QWidget(parent) {
  setObjectName("sideBar");
  // A QWidget subclass does not paint a style sheet background unless this attribute is set.
  setAttribute(Qt::WA_StyledBackground);
  setFixedWidth(262);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(14, 16, 10, 10);
  outer->setSpacing(10);

  auto* brand = new QHBoxLayout;
  auto* logo = new QLabel(this);
  logo->setPixmap(theme::logo(40));
  logo->setAccessibleName(QStringLiteral("Logo ZEKORA"));
  logo->setToolTip(QStringLiteral("Logo ZEKORA"));
  brand->addWidget(logo);
  auto* names = new QVBoxLayout;
  names->setSpacing(0);
  auto* n1 = new QLabel(QStringLiteral("ZEKORA"), this);
  n1->setObjectName("brandName");
  auto* n2 = new QLabel(QStringLiteral("JARDINOR"), this);
  n2->setObjectName("brandSub");
  names->addWidget(n1);
  names->addWidget(n2);
  brand->addLayout(names, 1);
  outer->addLayout(brand);

  auto* box = new QFrame(this);
  box->setObjectName("structureBox");
  auto* bv = new QVBoxLayout(box);
  bv->setContentsMargins(10, 8, 10, 8);
  auto* caption = new QLabel(QStringLiteral("Structure active"), box);
  caption->setObjectName("structureCaption");
  structure_name_ = new QLabel(box);
  structure_name_->setObjectName("structureName");
  structure_name_->setWordWrap(true);
  structure_name_->setTextFormat(Qt::PlainText);
  bv->addWidget(caption);
  bv->addWidget(structure_name_);
  outer->addWidget(box);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The selector also reaches the viewport and the list inside it, which could otherwise paint
  // their own background over that of the bar.
  scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
  auto* list = new QWidget;
  list->setObjectName("moduleList");
  list->setAccessibleName(QStringLiteral("Modules ZEKORA Jardinor"));
  auto* lv = new QVBoxLayout(list);
  lv->setContentsMargins(0, 0, 4, 0);
  lv->setSpacing(2);
  for (const auto& m : module_table()) {
    auto* b = new ModuleButton(m.id, m.symbol, m.label, m.description, list);
    buttons_[m.id] = b;
    lv->addWidget(b);
    // The id is copied into the lambda, which runs long after the loop variable is gone.
    connect(b, &QPushButton::clicked, this, [this, id = m.id] { emit module_clicked(id); });
  }
  lv->addStretch();
  scroll->setWidget(list);
  // The list takes the spare height, which keeps the version label at the bottom; when space is
  // short, the list scrolls.
  outer->addWidget(scroll, 1);

  auto* version = new QLabel(QStringLiteral("v") + QString::fromUtf8(shell::kVersion), this);
  version->setObjectName("versionLabel");
  outer->addWidget(version);
}

void SideBar::set_structure_name(const QString& name) { structure_name_->setText(name); }

// Visits each button, so that the previous one loses its mark. An id without a button leaves none
// marked.
void SideBar::set_current(const QString& module_id) {
  for (auto& [id, b] : buttons_) b->set_current(id == module_id);
}

// Without a module of this id, the count is dropped.
void SideBar::set_alert_count(int count) {
  if (auto* b = button(QStringLiteral("alertes"))) b->set_badge(count);
}

ModuleButton* SideBar::button(const QString& module_id) const {
  auto it = buttons_.find(module_id);
  return it == buttons_.end() ? nullptr : it->second;
}

}  // namespace jardinor::ui
