/*
 * Runs a host command on a QtConcurrent worker, or directly in the caller when the flag below is
 * set; run_off_thread() follows the same flag.
 */
#include "ui/kit/host_call.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrent>

namespace jardinor::ui {
namespace {
bool g_synchronous = false;
}

void set_host_calls_synchronous(bool synchronous) { g_synchronous = synchronous; }
bool host_calls_synchronous() { return g_synchronous; }

void call_host_async(QObject* receiver, const std::string& command, const Record& args,
                     std::function<void(const host::CommandResult&)> done) {
  // Here `done` runs before this function returns, so callers must not count on it coming later.
  if (g_synchronous) {
    auto result = host::call_host(command, args);
    if (done) done(result);
    return;
  }
  auto* watcher = new QFutureWatcher<host::CommandResult>(receiver);
  QObject::connect(watcher, &QFutureWatcher<host::CommandResult>::finished, receiver, [watcher, done] {
    if (done) done(watcher->result());
    watcher->deleteLater();
  });
  // Command and arguments are copied, since the caller's references may be gone when the worker
  // starts.
  watcher->setFuture(QtConcurrent::run([command, args] { return host::call_host(command, args); }));
}

}  // namespace jardinor::ui
