#pragma once
// The interface's side of updates: finding an offer and installing it
// (backup first, then download, verification and installation by the host,
// then restart). Shared by the banner and the settings block.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "host/update_manifest.h"

namespace jardinor::host {
class DownloadCancel;
}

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

// False when this build has no update address or no update key: no check is
// ever made, and the settings block says so.
bool update_service_present();

// Asks the host off the interface thread; `done` runs on the interface
// thread if `receiver` still exists.
void find_update(QObject* receiver, std::function<void(const FindOutcome&)> done);

// One installation. It lives with the window, not with the screen that
// started it, so leaving the settings screen does not cut it short. There is
// at most one in a run: a second request joins the one under way.
class UpdateInstallJob : public QObject {
  Q_OBJECT
 public:
  // Starts installing `update`, or, while an installation runs (or has ended
  // in a restart), announces that one again: one backup, one download, one
  // installer, whoever asks.
  static void request(AppContext& ctx, host::Update update);
  static UpdateInstallJob* running();

  int percent() const { return percent_; }  // -1 while none is known
  // True until the download has ended: "Annuler" is offered meanwhile.
  bool cancellable() const { return percent_ < 100 && !ended_; }
  // Stops the download; the job then ends with `cancelled`.
  void cancel();

 signals:
  // The percentage shown; -1 while none is known.
  void progress(int percent);
  void failed(const QString& error);
  void cancelled();

 private:
  UpdateInstallJob(AppContext& ctx, host::Update update);
  void start();
  void download();
  void on_event(const host::DownloadEvent& event);
  void end();

  AppContext& ctx_;
  host::Update update_;
  host::DownloadProgress counter_;
  std::shared_ptr<host::DownloadCancel> cancel_;
  int percent_ = -1;
  bool ended_ = false;
};

// Tells every view that shows installations (the banner, the settings block)
// which one is under way, when it starts and whenever it is asked for again.
class UpdateInstalls : public QObject {
  Q_OBJECT
 signals:
  void announced(UpdateInstallJob* job);
};
UpdateInstalls& update_installs();

}  // namespace jardinor::ui
