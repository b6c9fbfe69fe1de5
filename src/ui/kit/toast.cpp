/*
 * Shows one message at a time in a label placed over its parent window, either timed or sticky.
 * Both ways stop the running timer first, so an earlier message's timeout cannot hide a newer one.
 * An event filter on the window keeps the label in its corner on resize.
 */
#include "ui/kit/toast.h"

#include <QEvent>

namespace jardinor::ui {

Toast::Toast(QWidget* window) : QLabel(window) {
  setObjectName("toast");
  setAccessibleDescription(QStringLiteral("status"));
  setWordWrap(true);
  setTextFormat(Qt::PlainText);
  setMaximumWidth(440);
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5 % early
  connect(&timer_, &QTimer::timeout, this, &Toast::dismiss);
  window->installEventFilter(this);
  hide();
}

// The "✓ " prefix is not counted: 70 characters give 2600 ms, 71 give 4500.
int Toast::duration_for(const QString& message) { return message.size() > 70 ? 4500 : 2600; }

void Toast::show_timed(const QString& message) {
  timer_.stop();
  sticky_ = false;
  setText(QStringLiteral("✓ ") + message);
  place();
  show();
  raise();
  timer_.start(duration_for(message));
}

void Toast::show_sticky(const QString& message) {
  timer_.stop();
  sticky_ = true;
  setText(message);
  place();
  show();
  raise();
}

void Toast::dismiss() {
  timer_.stop();
  hide();
  clear();
}

void Toast::mousePressEvent(QMouseEvent*) {
  if (sticky_) dismiss();
}

bool Toast::eventFilter(QObject* watched, QEvent* event) {
  // A hidden toast can be skipped, since showing it calls place() anyway.
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
  return QLabel::eventFilter(watched, event);
}

void Toast::place() {
  // The size must be settled first, as the position depends on it: a 300-wide toast in a 1000-wide
  // window goes to x = 676.
  adjustSize();
  QWidget* w = parentWidget();
  move(w->width() - width() - 24, w->height() - height() - 24);
}

}  // namespace jardinor::ui
