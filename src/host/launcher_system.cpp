// Starting the system's programs to open a folder, a file or a page. Paths
// are passed as single arguments, never through a shell string.
#include <QProcess>
#include <QString>
#include <QStringList>

#include "host/commands.h"

namespace jardinor::host {

LaunchResult system_launch(const LaunchRequest& request) {
  const QString path = QString::fromStdString(request.path);
  QString program;
  QStringList arguments;
#ifdef _WIN32
  switch (request.kind) {
    case LaunchRequest::Folder: program = "explorer.exe"; arguments = {path}; break;
    case LaunchRequest::FileNoWait:
    case LaunchRequest::FileWait:
      program = "rundll32.exe";
      arguments = {"url.dll,FileProtocolHandler", path};
      break;
    case LaunchRequest::Browser: program = "cmd"; arguments = {"/C", "start", "", path}; break;
  }
#elif defined(__APPLE__)
  program = "open";
  arguments = {path};
#else
  program = "xdg-open";
  arguments = {path};
#endif
  LaunchResult result;
  const bool wait = request.kind == LaunchRequest::FileWait || request.kind == LaunchRequest::Browser;
  if (!wait) {
    result.started = QProcess::startDetached(program, arguments);
    if (!result.started) result.error = "programme introuvable (" + program.toStdString() + ")";
    return result;
  }
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForStarted(10000)) {
    result.error = process.errorString().toStdString();
    return result;
  }
  result.started = true;
  if (!process.waitForFinished(60000)) {
    // exitCode() would read 0 for a program that never ended.
    result.timed_out = true;
    result.exit_code = -1;
    return result;
  }
  result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return result;
}

}  // namespace jardinor::host
