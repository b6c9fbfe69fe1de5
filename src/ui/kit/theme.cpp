#include "ui/kit/theme.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QPainterPath>

// Resources of a static library must be registered by hand.
static void init_assets() { Q_INIT_RESOURCE(assets); }

namespace jardinor::ui::theme {

QPixmap logo(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath tile;
  tile.addRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
  p.fillPath(tile, green);
  // A leaf over a furrow: the mark of the product.
  QPainterPath leaf;
  const double s = size;
  leaf.moveTo(s * 0.25, s * 0.70);
  leaf.cubicTo(s * 0.25, s * 0.35, s * 0.55, s * 0.22, s * 0.78, s * 0.22);
  leaf.cubicTo(s * 0.78, s * 0.50, s * 0.60, s * 0.72, s * 0.25, s * 0.70);
  p.fillPath(leaf, QColor(0xb9, 0xe4, 0x9a));
  p.setPen(QPen(QColor(0xf4, 0xd0, 0x3f), s * 0.06, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(s * 0.20, s * 0.80), QPointF(s * 0.80, s * 0.80));
  return pm;
}

void apply_style() {
  init_assets();
  QFile f(":/jardinor/style.qss");
  if (f.open(QIODevice::ReadOnly)) qApp->setStyleSheet(QString::fromUtf8(f.readAll()));
}

}  // namespace jardinor::ui::theme
