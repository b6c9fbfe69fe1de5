#pragma once
// The five host commands: plain functions from named text arguments to an
// answer or a French error text. They never touch the record store and keep
// no state between calls. The interface calls them off its own thread
// (see ui/kit/host_call.h).
#include <functional>
#include <string>

#include "core/model/record.h"

namespace jardinor::host {

struct CommandResult {
  bool ok = false;
  Record answer;      // on success: object, text or null
  std::string error;  // on failure: the French text shown after the caller's prefix
  static CommandResult success(Record a) { return {true, std::move(a), {}}; }
  static CommandResult failure(std::string e) { return {false, nullptr, std::move(e)}; }
};

CommandResult save_backup(const Record& args);
CommandResult open_backup_folder(const Record& args);
CommandResult save_report_csv(const Record& args);
CommandResult save_report_pdf(const Record& args);
CommandResult open_commercial_document(const Record& args);

// The bridge: looks the command up by its exact name and refuses an unknown
// name, a missing argument or an argument that is not a text before running it.
CommandResult call_host(const std::string& command, const Record& args);

// Opening files and folders with other programs goes through one launcher so
// tests can record the calls instead of starting programs.
struct LaunchRequest {
  enum Kind { Folder, FileNoWait, FileWait, Browser } kind;
  std::string path;
};
struct LaunchResult {
  bool started = false;
  int exit_code = 0;
  std::string error;       // the system's description when not started
  bool timed_out = false;  // still running when the wait ended: no exit code to trust
};
using Launcher = std::function<LaunchResult(const LaunchRequest&)>;
void set_launcher(Launcher launcher);  // empty: back to the system's programs
LaunchResult launch(const LaunchRequest& request);

}  // namespace jardinor::host
