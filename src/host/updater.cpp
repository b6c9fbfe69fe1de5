/*
 * Finds a newer release, downloads and installs it, and restarts the application. check_for_update
 * asks the configured addresses for a manifest; the Update it returns goes to
 * download_and_install, which fetches the file, verifies it and only then writes and runs it.
 * Restarting is a separate call for after a successful install. Fetching and installing block the
 * calling thread. The configuration override, installer runner and restarter are process-wide and
 * share one mutex.
 */
#include "host/updater.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdlib>
#include <mutex>

#include "core/shell/structure.h"
#include "host/minisign.h"
#include "host/update_build_settings.h"

#ifndef _WIN32
#include <unistd.h>
#endif


namespace jardinor::host {
namespace {

// The limits are 1 MiB and 512 MiB. fetch keeps the whole body in memory, so they bound what a
// server can make it hold.
constexpr qint64 kMaxManifestBytes = 1 << 20;
constexpr qint64 kMaxInstallerBytes = qint64(512) << 20;
// Qt counts this as time without any data moving, so a slow download that keeps progressing is not
// cut off.
constexpr int kTransferTimeoutMs = 30000;

std::vector<std::string> split_addresses(const std::string& text) {
  std::vector<std::string> out;
  for (const QString& part : QString::fromStdString(text).split(',', Qt::SkipEmptyParts)) {
    QString a = part.trimmed();
    if (!a.isEmpty()) out.push_back(a.toStdString());
  }
  return out;
}

// A filled error means an empty body: fetch clears whatever had arrived before the failure.
struct Fetched {
  QByteArray body;
  std::string error;
};

std::string network_error(QNetworkReply* reply, const QUrl& url) {
  switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    // An expired transfer timeout aborts the request and shows up as a cancellation, hence its
    // place among the servers that do not answer.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
      return "le serveur " + url.host().toStdString() + " ne répond pas";
    case QNetworkReply::SslHandshakeFailedError:
      return "la connexion sécurisée avec " + url.host().toStdString() + " a échoué";
    default:
      return "la connexion avec " + url.host().toStdString() + " a échoué";
  }
}

// One GET, blocking in its own event loop. With `events`, the body is
// reported as Started / Progress / Finished while it arrives.
Fetched fetch(const std::string& address, qint64 max_bytes, const DownloadEvents* events) {
  Fetched out;
  const QUrl url(QString::fromStdString(address));
  if (!url.isValid() || (url.scheme() != "https" && url.scheme() != "http")) {
    out.error = "l'adresse " + address + " n'est pas valable";
    return out;
  }
  QNetworkAccessManager network;
  QNetworkRequest request(url);
  request.setTransferTimeout(kTransferTimeoutMs);
  // The length announced must be the length received, for the percentage.
  request.setRawHeader("Accept-Encoding", "identity");
  request.setHeader(QNetworkRequest::UserAgentHeader,
                    QStringLiteral("ZEKORA-Jardinor/") + QString::fromUtf8(shell::kVersion));
  QNetworkReply* reply = network.get(request);
  bool started = false;
  auto status = [reply] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
  // Runs on each readyRead and once more after the loop, so a call with nothing left to read must
  // do no harm. Once an error is set, it ignores further data.
  auto take = [&] {
    const int s = status();
    if (s < 200 || s >= 300 || !out.error.empty()) return;  // redirects and error pages are not the file
    // Started waits for a success status, so an error page never starts the progress display.
    if (!started) {
      started = true;
      if (events) {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        std::optional<std::uint64_t> total;
        // A missing or zero length is passed on as unknown, which keeps DownloadProgress from
        // showing a percentage.
        if (length.isValid() && length.toLongLong() > 0) total = length.toULongLong();
        (*events)({DownloadEvent::Started, total, 0});
      }
    }
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty()) return;
    // Tested before appending, so the body never exceeds the limit. The error is set before
    // abort() so that the resulting cancellation does not replace it; abort() also emits finished,
    // which ends the loop.
    if (out.body.size() + chunk.size() > max_bytes) {
      out.error = "le fichier reçu de " + url.host().toStdString() + " est trop volumineux";
      reply->abort();
      return;
    }
    out.body += chunk;
    if (events) (*events)({DownloadEvent::Progress, std::nullopt, static_cast<std::uint64_t>(chunk.size())});
  };
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // If the reply has already finished, its signal will not come again and the loop would wait
  // forever.
  if (!reply->isFinished()) loop.exec();
  // Collects bytes that no readyRead delivered, and reports Started for a successful answer with
  // an empty body.
  if (out.error.empty() && reply->error() == QNetworkReply::NoError) take();
  const int s = status();
  if (out.error.empty()) {
    // The status goes first because Qt also sets a reply error for codes such as 404, and the code
    // says more. Zero means that no HTTP answer came.
    if (s != 0 && (s < 200 || s >= 300))
      out.error = "le serveur " + url.host().toStdString() + " a répondu par le code " + std::to_string(s);
    else if (reply->error() != QNetworkReply::NoError)
      out.error = network_error(reply, url);
  }
  // Finished is reported on success alone; after a failure the event sequence simply stops.
  if (out.error.empty() && events) {
    if (!started) (*events)({DownloadEvent::Started, std::uint64_t{0}, 0});
    (*events)({DownloadEvent::Finished, std::nullopt, 0});
  }
  reply->deleteLater();
  if (!out.error.empty()) out.body.clear();
  return out;
}

// The accessors for the shared hooks do no locking themselves: hold this mutex while using the
// references they return. Being local statics, they are built on first use, whatever the start-up
// order.
std::mutex& hooks_mutex() {
  static std::mutex m;
  return m;
}
InstallerRunner& runner_hook() {
  static InstallerRunner r;
  return r;
}
Restarter& restarter_hook() {
  static Restarter r;
  return r;
}

InstallOutcome run_process(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForStarted())
    return {false, "le programme d'installation n'a pas pu être lancé (" + process.errorString().toStdString() + ")"};
  process.waitForFinished(-1);  // the installer may ask for the administrator's password
  // Tested before the exit code, which means nothing after a crash.
  if (process.exitStatus() != QProcess::NormalExit) return {false, "le programme d'installation s'est interrompu"};
  if (process.exitCode() != 0)
    return {false, "le programme d'installation s'est arrêté avec le code " + std::to_string(process.exitCode())};
  return {true, {}};
}

InstallOutcome system_installer(const InstallRequest& request) {
  const QString path = QString::fromStdString(request.path);
  if (request.kind == InstallRequest::WindowsInstaller) {
    // Passive: a progress window, no question asked.
    if (path.endsWith(QStringLiteral(".msi"), Qt::CaseInsensitive))
      return run_process(QStringLiteral("msiexec"), {QStringLiteral("/i"), path, QStringLiteral("/passive"),
                                                     QStringLiteral("/norestart")});
    return run_process(path, {QStringLiteral("/S")});
  }
  // The system's package installer, with the administrator's consent.
  QStringList apt{QStringLiteral("apt-get"), QStringLiteral("install"), QStringLiteral("-y"),
                  QStringLiteral("--allow-downgrades"), path};
#ifndef _WIN32
  // Already root, so no consent prompt is needed. The list is passed by reference and has lost its
  // first word by the time the function runs: the program is apt-get and the arguments start at
  // "install".
  if (geteuid() == 0) return run_process(apt.takeFirst(), apt);
#endif
  // Here the list stays whole, because pkexec expects the program to run as its first argument.
  return run_process(QStringLiteral("pkexec"), apt);
}

std::optional<UpdaterConfig>& config_override() {
  static std::optional<UpdaterConfig> c;
  return c;
}

}  // namespace

// Passing nullopt removes the override, and updater_config goes back to the environment and build
// settings.
void override_updater_config(std::optional<UpdaterConfig> config) {
  std::lock_guard lock(hooks_mutex());
  config_override() = std::move(config);
}

UpdaterConfig updater_config() {
  {
    std::lock_guard lock(hooks_mutex());
    // Returns a copy made under the lock, so a later override does not change a configuration
    // already handed out.
    if (config_override()) return *config_override();
  }
  UpdaterConfig c;
  const char* env = std::getenv("JARDINOR_UPDATE_URLS");
  // A non-empty variable replaces the built-in addresses entirely; it does not add to them. The
  // public key below has no such override.
  c.endpoints = split_addresses(env && *env ? env : JARDINOR_UPDATE_ENDPOINTS);
  c.public_key = JARDINOR_UPDATE_PUBLIC_KEY;
  c.current_version = shell::kVersion;
#ifdef _WIN32
  c.target = "windows-x86_64";
#else
  c.target = "linux-x86_64";
#endif
  return c;
}

CheckResult check_for_update(const UpdaterConfig& config) {
  CheckResult result;
  if (config.endpoints.empty()) {
    result.error = "aucune adresse de mise à jour n'est configurée";
    return result;
  }
  for (const std::string& address : config.endpoints) {
    Fetched f = fetch(address, kMaxManifestBytes, nullptr);
    if (!f.error.empty()) {
      // Each failure overwrites the one before, so if no address works the caller sees the last
      // one's reason.
      result.error = f.error;
      continue;  // the next address may answer
    }
    ManifestReading reading = read_manifest(std::string_view(f.body.constData(), f.body.size()),
                                            config.current_version, config.target);
    if (!reading.ok()) {
      result.error = reading.error;
      continue;
    }
    // A usable manifest settles the matter even when it offers nothing newer: later addresses are
    // not asked, and errors from earlier ones are dropped.
    return {std::move(reading.update), {}};
  }
  return result;
}

void set_installer_runner(InstallerRunner runner) {
  std::lock_guard lock(hooks_mutex());
  runner_hook() = std::move(runner);
}

std::optional<std::string> download_and_install(const UpdaterConfig& config, const Update& update,
                                                const DownloadEvents& events) {
  Fetched f = fetch(update.url, kMaxInstallerBytes, &events);
  if (!f.error.empty()) return "le téléchargement a échoué : " + f.error;
  // Nothing downloaded is written or run before its signature holds.
  if (auto refused = verify_minisign(std::string_view(f.body.constData(), f.body.size()), update.signature,
                                     config.public_key))
    return "fichier refusé : " + *refused;

  // The folder and the file in it are deleted when this function returns, so a runner must not
  // return while the installer still needs them. run_process waits for that reason.
  QTemporaryDir folder;
  if (!folder.isValid()) return std::string("le dossier temporaire n'a pas pu être créé");
  InstallRequest request;
#ifdef _WIN32
  request.kind = InstallRequest::WindowsInstaller;
  // path() leaves out the query, so an address ending in "a.msi?x=1" still counts as an MSI. Only
  // the type comes from the address; the file name is fixed.
  const bool msi = QUrl(QString::fromStdString(update.url)).path().endsWith(QStringLiteral(".msi"), Qt::CaseInsensitive);
  const QString name = msi ? QStringLiteral("jardinor-mise-a-jour.msi") : QStringLiteral("jardinor-mise-a-jour.exe");
#else
  request.kind = InstallRequest::DebianPackage;
  const QString name = QStringLiteral("jardinor-mise-a-jour.deb");
#endif
  const QString path = folder.filePath(name);
  QFile file(path);
  // The signature was checked on the bytes in memory, so a short or failed write must stop here
  // before a partial file is run.
  if (!file.open(QIODevice::WriteOnly) || file.write(f.body) != f.body.size() || !file.flush())
    return std::string("le fichier téléchargé n'a pas pu être enregistré");
  // Closed before the installer starts, since Windows can refuse to run a file that is still open
  // for writing.
  file.close();
  request.path = path.toStdString();

  // Copied under the lock but called outside it: an install can last minutes, and a runner that
  // set a hook itself would otherwise deadlock.
  InstallerRunner runner;
  {
    std::lock_guard lock(hooks_mutex());
    runner = runner_hook();
  }
  InstallOutcome outcome = runner ? runner(request) : system_installer(request);
  // A runner may fail without giving a reason; the caller still gets a text to show.
  if (!outcome.ok) return outcome.error.empty() ? std::string("le programme d'installation a échoué") : outcome.error;
  return std::nullopt;
}

void set_restarter(Restarter restarter) {
  std::lock_guard lock(hooks_mutex());
  restarter_hook() = std::move(restarter);
}

std::optional<std::string> restart_application() {
  Restarter restarter;
  {
    std::lock_guard lock(hooks_mutex());
    restarter = restarter_hook();
  }
  if (restarter) return restarter();
  // mid(1) drops the program's own name, which startDetached supplies again. If the start fails,
  // the running application stays open.
  if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1)))
    return std::string("le logiciel n'a pas pu redémarrer ; relancez-le vous-même");
  // Queued, so the quit happens once control is back in the event loop and the caller receives its
  // answer first.
  QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
  return std::nullopt;
}

}  // namespace jardinor::host
