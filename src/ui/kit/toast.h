#pragma once
// The notification floating in the bottom right corner, above everything.
#include <QLabel>
#include <QTimer>

namespace jardinor::ui {

class Toast : public QLabel {
  Q_OBJECT
 public:
  explicit Toast(QWidget* window);
  // "✓ {message}", hidden after 4.5 s when longer than 70 characters, else 2.6 s.
  void show_timed(const QString& message);
  // Same look without ✓ and without timer: stays until clicked or replaced.
  void show_sticky(const QString& message);
  void dismiss();
  static int duration_for(const QString& message);  // milliseconds

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  QTimer timer_;
  bool sticky_ = false;
};

}  // namespace jardinor::ui
