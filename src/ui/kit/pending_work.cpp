#include "ui/kit/pending_work.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace jardinor::ui {

void PendingWork::end() {
  if (count_ == 0) return;
  if (--count_ == 0) emit settled();
}

namespace {

PendingWork* first_busy(QWidget* root) {
  for (PendingWork* w : root->findChildren<PendingWork*>())
    if (w->count() > 0) return w;
  return nullptr;
}

}  // namespace

bool wait_until_settled(QWidget* root, int limit_ms) {
  if (!root) return true;
  QPointer<QWidget> guard(root);
  QElapsedTimer clock;
  clock.start();
  while (guard) {
    // Posted work (a reply already read, a request started by a finished
    // one) runs before deciding the screen is settled.
    QCoreApplication::processEvents();
    if (!guard) break;
    PendingWork* busy = first_busy(guard);
    if (!busy) {
      // What the last answer posted (widgets shown after a rebuild, a
      // request it started) is handled before deciding.
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
      if (!guard) break;
      busy = first_busy(guard);
      if (!busy) return true;
    }
    const qint64 left = limit_ms - clock.elapsed();
    if (left <= 0) return false;
    QEventLoop loop;
    QObject::connect(busy, &PendingWork::settled, &loop, &QEventLoop::quit);
    QObject::connect(busy, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(static_cast<int>(left), &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

}  // namespace jardinor::ui
