#pragma once
// Work a screen has started and not yet finished (network requests…). A
// screen keeps one PendingWork as its child and brackets each request with
// begin()/end(); whoever must see the screen settled (the headless
// inspection, tests) waits with wait_until_settled.
#include <QObject>

class QWidget;

namespace jardinor::ui {

class PendingWork : public QObject {
  Q_OBJECT
 public:
  explicit PendingWork(QObject* parent) : QObject(parent) {}
  void begin() { ++count_; }
  void end();
  int count() const { return count_; }

 signals:
  void settled();  // the count came back to zero

 private:
  int count_ = 0;
};

// Runs the event loop until no PendingWork under `root` has work left (work
// started while waiting included), or `limit_ms` passed. False on the limit.
bool wait_until_settled(QWidget* root, int limit_ms = 60000);

}  // namespace jardinor::ui
