/*
 * Supplies the pieces the care screens share: a warning box that folds a long list, a painted
 * growth curve, and small helpers for combo boxes and form fields. The box redraws from its stored
 * warning and its expanded flag whenever either changes. The curve is drawn from geometry worked
 * out beforehand, so painting only scales and styles it, and growth_curve_view chooses between
 * that chart and a plain message.
 */
#include "ui/production/care_widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QFontMetricsF>
#include <algorithm>

#include "ui/kit/convert.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/fields.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {

// Starts hidden and stays so until show_warning brings a warning with items. WA_StyledBackground
// is needed because a QWidget subclass does not paint its style sheet background by itself, and
// the name selector keeps that background off the label and button inside.
ListWarningBox::ListWarningBox(const char* label_name, QWidget* parent) : QWidget(parent) {
  setObjectName("listWarningBox");
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet("#listWarningBox { background:#fff3df; border-radius:8px; }");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(8, 8, 8, 8);
  v->setSpacing(4);
  label_ = make_label({}, "lead");
  label_->setObjectName(label_name);
  label_->setWordWrap(true);
  label_->setStyleSheet("color:#805310;");
  v->addWidget(label_);
  more_ = make_button({}, "ghost");
  more_->setObjectName(QString(label_name) + "More");
  v->addWidget(more_, 0, Qt::AlignLeft);
  connect(more_, &QPushButton::clicked, this, [this] {
    expanded_ = !expanded_;
    redraw();
  });
  setVisible(false);
}

// Leaves expanded_ as it is, so a box the user has opened stays open when a newer warning arrives.
void ListWarningBox::show_warning(model::ListWarning warning) {
  warning_ = std::move(warning);
  redraw();
}

void ListWarningBox::redraw() {
  const std::size_t n = warning_.items.size();
  const bool shortened = n > kNamed;
  // With 12 items n is not above kNamed, so the full text is asked for and the button is hidden;
  // with 13, a folded box asks for 12 and the button offers all 13.
  label_->setText(qs(warning_.text(expanded_ || !shortened ? n : kNamed)));
  more_->setText(expanded_ ? QStringLiteral("Réduire la liste")
                           : QStringLiteral("Afficher les %1 cultures").arg(static_cast<qulonglong>(n)));
  more_->setVisible(shortened);
  setVisible(n > 0);
}

GrowthCurveWidget::GrowthCurveWidget(production::CurveGeometry geometry, QWidget* parent)
    : QWidget(parent), g_(std::move(geometry)) {
  setObjectName("growthCurve");
  setAccessibleName(QStringLiteral("Courbe de croissance"));
  setMinimumHeight(static_cast<int>(g_.height));
  setMinimumWidth(320);
}

QSize GrowthCurveWidget::sizeHint() const { return {static_cast<int>(g_.width), static_cast<int>(g_.height)}; }

void GrowthCurveWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The geometry is on a 640 × H canvas; scale it to the widget's width.
  double sx = width() / g_.width, sy = height() / g_.height;
  p.scale(sx, sy);
  QRectF frame(0.5, 0.5, g_.width - 1, g_.height - 1);
  p.setPen(QPen(QColor("#dce7df"), 1));
  p.setBrush(QColor("#f5faf6"));
  p.drawRoundedRect(frame, 10, 10);
  p.setPen(QPen(QColor("#cfdcd3"), 1));
  p.drawLine(QPointF(g_.baseline_x1, g_.baseline_y), QPointF(g_.baseline_x2, g_.baseline_y));
  QPainterPath path;
  for (size_t i = 0; i < g_.dots.size(); ++i) {
    QPointF pt(g_.dots[i].x, g_.dots[i].y);
    if (i == 0) path.moveTo(pt);
    else path.lineTo(pt);
  }
  // The frame's brush is still set at this point, and drawPath would fill the shape under the
  // curve with it.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor("#0d6538"), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
  QFont value_font = font();
  value_font.setBold(true);
  value_font.setPixelSize(11);
  QFont date_font = font();
  date_font.setPixelSize(10);
  for (const auto& d : g_.dots) {
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(QColor("#f3a326"));
    p.drawEllipse(QPointF(d.x, d.y), 5, 5);
    p.setPen(QColor("#25372d"));
    p.setFont(value_font);
    QString v = qs(d.value_label);
    double vw = QFontMetricsF(value_font).horizontalAdvance(v);
    p.drawText(QPointF(d.x - vw / 2, d.y - 10), v);
    p.setFont(date_font);
    QString t = qs(d.date_label);
    double tw = QFontMetricsF(date_font).horizontalAdvance(t);
    p.drawText(QPointF(d.x - tw / 2, g_.date_y), t);
  }
}

// The widget comes back without a parent, so the caller has to place it in a layout or delete it.
QWidget* growth_curve_view(const production::CurveGeometry& geometry) {
  if (!geometry.drawable) {
    auto* l = make_label(qs(geometry.message), "lead");
    l->setObjectName("growthCurveMessage");
    l->setWordWrap(true);
    return l;
  }
  return new GrowthCurveWidget(geometry);
}

QColor hex(const std::string& colour) { return QColor(qs(colour)); }

QComboBox* choice_with_ids(const QString& first, const std::vector<std::pair<std::string, std::string>>& items,
                           const std::string& current) {
  std::vector<std::pair<QString, QString>> list;
  // A null first adds no leading entry, while a non-null one gets an empty id, so choosing it
  // reads as no choice.
  if (!first.isNull()) list.emplace_back(first, QString());
  for (const auto& [id, label] : items) list.emplace_back(qs(label), qs(id));
  return make_id_choice(list, qs(current));
}

void set_field_visible(FormDialog* form, const QString& key, bool visible) {
  // Hides the field's parent widget rather than the field, so the caption beside it goes too; an
  // unknown key does nothing.
  if (QWidget* f = form->field(key)) f->parentWidget()->setVisible(visible);
}

void set_field_label(FormDialog* form, const QString& key, const QString& label) {
  // Only direct children of the wrapper are searched, so a label nested inside the field itself is
  // not mistaken for the caption.
  if (QWidget* f = form->field(key))
    if (auto* l = f->parentWidget()->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) l->setText(label);
}

}  // namespace jardinor::ui
