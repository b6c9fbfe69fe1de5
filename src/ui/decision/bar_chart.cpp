/*
 * Paints one row per bar: label, track with its filled part, then the value text. set_bars stores
 * the data and fixes the height from the row count; paintEvent measures the texts afresh each
 * time, so the columns follow the current width and font.
 */
#include "ui/decision/bar_chart.h"

#include <QPainter>
#include <algorithm>

namespace jardinor::ui {

namespace {
constexpr int kRow = 26;
}

BarChart::BarChart(QWidget* parent) : QWidget(parent) {
  setObjectName("barChart");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void BarChart::set_bars(std::vector<Bar> bars) {
  bars_ = std::move(bars);
  updateGeometry();
  setFixedHeight(sizeHint().height());
  update();
}

// Three bars need 3 * 26 + 8 = 86 pixels; an empty chart keeps one row of 26.
QSize BarChart::sizeHint() const { return {360, std::max<int>(kRow, static_cast<int>(bars_.size()) * kRow + 8)}; }
QSize BarChart::minimumSizeHint() const { return {220, sizeHint().height()}; }

void BarChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Starting at 1 avoids a division by zero when all values are 0; a lone 0.5 then fills half its
  // track.
  double largest = 1;
  for (const Bar& b : bars_) largest = std::max(largest, b.value);
  const QFontMetrics fm = p.fontMetrics();
  int label_w = 0, value_w = 0;
  for (const Bar& b : bars_) {
    label_w = std::max(label_w, fm.horizontalAdvance(b.label));
    value_w = std::max(value_w, fm.horizontalAdvance(b.value_text));
  }
  // Labels get at most a third of the width and are elided beyond it.
  label_w = std::min(label_w + 10, width() / 3);
  value_w += 10;
  const int bar_x = label_w;
  const int bar_w = std::max(10, width() - label_w - value_w);
  int y = 4;
  for (const Bar& b : bars_) {
    QRect label_rect(0, y, label_w - 8, kRow - 6);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(label_rect, Qt::AlignVCenter | Qt::AlignRight, fm.elidedText(b.label, Qt::ElideRight, label_w - 8));
    QRectF track(bar_x, y + 4, bar_w, kRow - 14);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe8, 0xf1, 0xea));
    p.drawRoundedRect(track, 4, 4);
    // A negative value becomes 0 and draws no fill; a tiny positive one still gets 3 pixels.
    double ratio = std::clamp(b.value / largest, 0.0, 1.0);
    if (ratio > 0) {
      p.setBrush(colour_);
      p.drawRoundedRect(QRectF(track.x(), track.y(), std::max(3.0, track.width() * ratio), track.height()), 4, 4);
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(bar_x + bar_w + 6, y, value_w, kRow - 6), Qt::AlignVCenter | Qt::AlignLeft, b.value_text);
    y += kRow;
  }
}

}  // namespace jardinor::ui
