/*
 * Runs update checks and installations away from the interface thread and brings their results
 * back to it. A check turns the host's answer into a FindOutcome. An installation is one job that
 * goes through backup, download and restart, each step begun when the previous one has ended.
 * running_job() holds the job under way for whoever asks, and update_installs() announces it to
 * the views.
 */
#include "ui/shell/update_service.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "core/store/backup.h"
#include "host/bridges.h"
#include "host/updater.h"
#include "ui/kit/app_context.h"
#include "ui/kit/exports.h"
#include "ui/kit/host_call.h"

namespace jardinor::ui {
namespace {

// The job is a child of the window's dialog host; a QPointer empties itself if the job is
// destroyed with it.
QPointer<UpdateInstallJob>& running_job() {
  static QPointer<UpdateInstallJob> job;
  return job;
}

}  // namespace

bool update_service_present() { return host::update_service_configured(host::updater_config()); }

void find_update(QObject* receiver, std::function<void(const FindOutcome&)> done) {
  if (!update_service_present()) {
    if (done) done({});
    return;
  }
  // Filled by the worker, then read by the callback; sharing keeps it alive for both.
  auto result = std::make_shared<host::CheckResult>();
  run_off_thread(
      receiver, [result] { *result = host::check_for_update(host::updater_config()); },
      [result, done] {
        FindOutcome out;
        if (!result->ok()) {
          out.error = QString::fromStdString(result->error);
        } else if (result->update) {
          out.offer = UpdateOffer{QString::fromStdString(result->update->version),
                                  QString::fromStdString(result->update->body), *result->update};
        }
        if (done) done(out);
      });
}

UpdateInstalls& update_installs() {
  static UpdateInstalls installs;
  return installs;
}

UpdateInstallJob::UpdateInstallJob(AppContext& ctx, host::Update update)
    : QObject(ctx.dialog_host()),
      ctx_(ctx),
      update_(std::move(update)),
      cancel_(std::make_shared<host::DownloadCancel>()) {}

UpdateInstallJob* UpdateInstallJob::running() { return running_job(); }

void UpdateInstallJob::request(AppContext& ctx, host::Update update) {
  if (UpdateInstallJob* job = running_job()) {
    emit update_installs().announced(job);
    return;
  }
  // The slot is filled and the views told before start(), so they are connected in time for its
  // first progress signal.
  auto* job = new UpdateInstallJob(ctx, std::move(update));
  running_job() = job;
  emit update_installs().announced(job);
  job->start();
}

void UpdateInstallJob::cancel() {
  // The job ends later, in the last callback of download(), once download_and_install() has
  // returned.
  if (cancellable()) cancel_->cancel();
}

void UpdateInstallJob::start() {
  emit progress(-1);
  // A backup first, on its own connection to the store; its failure does not
  // stop the update.
  const std::string path = ctx_.collections().path();
  // The worker gets a copy of the path and leaves ctx_ alone.
  run_off_thread(
      this, [path] { store::make_backup_at(path, store::BackupKind::Manuelle, host::backup_saver()); },
      [this] { download(); });
}

void UpdateInstallJob::on_event(const host::DownloadEvent& event) {
  // Events still queued when the job ended can arrive before deleteLater() takes effect.
  if (ended_) return;
  if (auto percent = counter_.on_event(event)) {
    percent_ = *percent;
    emit progress(percent_);
  }
}

// Ends this job before telling anyone: whoever asks next starts a new one.
void UpdateInstallJob::end() {
  ended_ = true;
  if (running_job() == this) running_job() = nullptr;
  deleteLater();
}

void UpdateInstallJob::download() {
  auto error = std::make_shared<std::optional<std::string>>();
  const bool synchronous = host_calls_synchronous();
  // Events arrive on the download's thread; the percentage is counted here.
  QPointer<UpdateInstallJob> self(this);
  host::DownloadEvents events = [self, synchronous](const host::DownloadEvent& e) {
    // Synchronous host calls deliver events on this thread already; queued ones would wait for the
    // event loop and show no progress during the download.
    if (synchronous) {
      if (self) self->on_event(e);
    } else {
      if (UpdateInstallJob* job = self.data())
        QMetaObject::invokeMethod(job, [self, e] { if (self) self->on_event(e); }, Qt::QueuedConnection);
    }
  };
  // The worker owns copies of the update and of the shared cancel flag, so both outlast a job
  // destroyed with its window.
  run_off_thread(
      this,
      [error, update = update_, events, cancel = cancel_] {
        *error = host::download_and_install(host::updater_config(), update, events, cancel.get());
      },
      [this, error] {
        // An error after a cancel request counts as the cancellation, not as a failure. If the
        // download succeeded despite a late request, there is no error and the restart goes ahead.
        if (*error && cancel_->cancelled()) {
          end();
          emit cancelled();
          return;
        }
        if (!*error) *error = host::restart_application();
        // After a successful restart call end() is not run: the slot stays taken, so a late
        // request joins this job instead of installing twice.
        if (*error) {
          end();
          emit failed(QString::fromStdString(**error));
        }
      });
}

}  // namespace jardinor::ui
