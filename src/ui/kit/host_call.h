#pragma once
// Runs a host command off the interface thread and hands its answer back on
// the interface thread, to `receiver` (nothing happens if it is gone).
#include <QObject>
#include <functional>
#include <string>

#include "host/commands.h"

namespace jardinor::ui {

void call_host_async(QObject* receiver, const std::string& command, const Record& args,
                     std::function<void(const host::CommandResult&)> done);

// Tests may run commands synchronously to keep their flow simple.
void set_host_calls_synchronous(bool synchronous);
bool host_calls_synchronous();

}  // namespace jardinor::ui
