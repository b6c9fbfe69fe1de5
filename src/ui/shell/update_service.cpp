/*
 * Runs the host's update calls off the interface thread and brings their results back as Qt types
 * or signals. find_update() makes one check; UpdateInstallJob chains backup, download() and
 * restart, each stage started by the end of the one before. Worker and callback share a result
 * through a shared_ptr, filled by the worker before the callback reads it.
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

bool update_service_present() { return !host::updater_config().endpoints.empty(); }

void find_update(QObject* receiver, std::function<void(const FindOutcome&)> done) {
  if (!update_service_present()) {
    // With no address the empty outcome is delivered at once, before find_update() returns.
    if (done) done({});
    return;
  }
  auto result = std::make_shared<host::CheckResult>();
  run_off_thread(
      receiver, [result] { *result = host::check_for_update(host::updater_config()); },
      [result, done] {
        FindOutcome out;
        // Three outcomes: an error text, an offer, or neither, which the settings block shows as
        // up to date.
        if (!result->ok()) {
          out.error = QString::fromStdString(result->error);
        } else if (result->update) {
          out.offer = UpdateOffer{QString::fromStdString(result->update->version),
                                  QString::fromStdString(result->update->body), *result->update};
        }
        if (done) done(out);
      });
}

UpdateInstallJob::UpdateInstallJob(AppContext& ctx, host::Update update)
    : QObject(ctx.dialog_host()), ctx_(ctx), update_(std::move(update)) {}

void UpdateInstallJob::start() {
  emit progress(-1);
  // A backup first, on its own connection to the store; its failure does not
  // stop the update.
  const std::string path = ctx_.kv().path();
  run_off_thread(
      this,
      [path] {
        std::string error;
        if (auto kv = store::KvStore::open(path, &error))
          store::make_backup(*kv, store::BackupKind::Manuelle, host::backup_saver());
      },
      [this] { download(); });
}

void UpdateInstallJob::on_event(const host::DownloadEvent& event) {
  // An event for which the counter gives no percentage emits nothing, so the text shown stays as
  // it was.
  if (auto percent = counter_.on_event(event)) emit progress(*percent);
}

void UpdateInstallJob::download() {
  auto error = std::make_shared<std::optional<std::string>>();
  const bool synchronous = host_calls_synchronous();
  // Events arrive on the download's thread; the percentage is counted here.
  host::DownloadEvents events = [this, synchronous](const host::DownloadEvent& e) {
    if (synchronous) {
      on_event(e);
    } else {
      // Posted to the job's own thread, which keeps `counter_` and the progress signal off the
      // download's thread.
      QMetaObject::invokeMethod(this, [this, e] { on_event(e); }, Qt::QueuedConnection);
    }
  };
  run_off_thread(
      this,
      [error, update = update_, events] {
        *error = host::download_and_install(host::updater_config(), update, events);
      },
      [this, error] {
        // The restart is tried only after an installation without error; if it fails, its text
        // takes the same path to `failed`.
        if (!*error) *error = host::restart_application();
        if (*error) {
          emit failed(QString::fromStdString(**error));
          deleteLater();
        }
      });
}

}  // namespace jardinor::ui
