#pragma once
// The interface's side of updates: finding an offer and installing it
// (backup first, then download, verification and installation by the host,
// then restart). Shared by the banner and the settings block.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "host/update_manifest.h"

namespace jardinor::ui {

class AppContext;

struct UpdateOffer {
  QString version;
  QString notes;  // empty when the manifest has none
  host::Update update;
};

struct FindOutcome {
  std::optional<UpdateOffer> offer;  // nothing: up to date (or no check made)
  QString error;                     // the updater's text when the check failed
};

// False when this build has no update address: no check is ever made.
bool update_service_present();

// Asks the host off the interface thread; `done` runs on the interface
// thread if `receiver` still exists.
void find_update(QObject* receiver, std::function<void(const FindOutcome&)> done);

// One installation. It lives with the window, not with the screen that
// started it, so leaving the settings screen does not cut it short.
class UpdateInstallJob : public QObject {
  Q_OBJECT
 public:
  UpdateInstallJob(AppContext& ctx, host::Update update);
  void start();

 signals:
  // The percentage shown; -1 while none is known.
  void progress(int percent);
  void failed(const QString& error);

 private:
  void download();
  void on_event(const host::DownloadEvent& event);

  AppContext& ctx_;
  host::Update update_;
  host::DownloadProgress counter_;
};

}  // namespace jardinor::ui
