#pragma once
// A plain horizontal bar chart drawn with QPainter: one labelled bar per
// figure, lengths relative to the largest. The tables beside it carry the
// same figures for reading and for the text dump.
#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

namespace jardinor::ui {

struct Bar {
  QString label;
  double value = 0;
  QString value_text;
};

class BarChart : public QWidget {
  Q_OBJECT
 public:
  explicit BarChart(QWidget* parent = nullptr);
  void set_bars(std::vector<Bar> bars);
  const std::vector<Bar>& bars() const { return bars_; }
  void set_colour(const QColor& c) { colour_ = c; update(); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::vector<Bar> bars_;
  QColor colour_{0x17, 0x6b, 0x3a};
};

}  // namespace jardinor::ui
