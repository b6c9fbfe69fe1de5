#include "host/updater.h"

#include <sodium.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <atomic>

#include "core/shell/structure.h"
#include "host/install_helper/take_verified.h"
#include "host/minisign.h"
#include "host/network_policy.h"
#include "host/update_build_settings.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace jardinor::host {
namespace {

constexpr qint64 kMaxManifestBytes = 1 << 20;
constexpr int kTransferTimeoutMs = 30000;
// Qt keeps at most this much of a reply in memory before it stops reading
// the socket: the installer goes to disk as it arrives.
constexpr qint64 kReadBufferBytes = 256 * 1024;

// Exit codes of the privileged installer step (install_helper/).
constexpr int kHelperUsage = kTakeUsage;
constexpr int kHelperChanged = kTakeChanged;
constexpr int kHelperIo = kTakeIo;
// pkexec: the administrator's password was not given, or refused.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecRefused = 127;

std::vector<std::string> split_addresses(const std::string& text) {
  std::vector<std::string> out;
  for (const QString& part : QString::fromStdString(text).split(',', Qt::SkipEmptyParts)) {
    QString a = part.trimmed();
    if (!a.isEmpty()) out.push_back(a.toStdString());
  }
  return out;
}

std::string network_error(QNetworkReply* reply, const QUrl& url) {
  switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
      return "le serveur " + url.host().toStdString() + " ne répond pas";
    case QNetworkReply::SslHandshakeFailedError:
      return "la connexion sécurisée avec " + url.host().toStdString() + " a échoué";
    case QNetworkReply::InsecureRedirectError:
      return "le serveur " + url.host().toStdString() + " renvoie vers une adresse non sécurisée";
    default:
      return "la connexion avec " + url.host().toStdString() + " a échoué";
  }
}

// Receives the body piece by piece; false stops the transfer (the reason is
// then `sink_error`).
using ChunkSink = std::function<bool(const char* data, qint64 size)>;

struct FetchLimits {
  bool plain_http_allowed = false;
  qint64 max_bytes = 0;
  int deadline_ms = 0;
};

// One GET, blocking in its own event loop, handing the body to `sink` as it
// arrives. With `events`, the body is reported as Started / Progress /
// Finished. Returns the French reason of a failure, empty on success.
std::string fetch(const std::string& address, const FetchLimits& limits, const ChunkSink& sink,
                  const std::string& sink_error, const DownloadEvents* events, DownloadCancel* cancel) {
  const QUrl url(QString::fromStdString(address));
  if (!url.isValid() || (url.scheme() != "https" && url.scheme() != "http"))
    return "l'adresse " + address + " n'est pas valable";
  if (!address_allowed(address, limits.plain_http_allowed))
    return "l'adresse " + address + " n'est pas sécurisée (https attendu)";
  if (cancel && cancel->cancelled()) return kDownloadCancelled;

  QNetworkAccessManager network;
  QNetworkRequest request(url);
  request.setTransferTimeout(kTransferTimeoutMs);
  // A redirect may not leave https for http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  // The length announced must be the length received, for the percentage.
  request.setRawHeader("Accept-Encoding", "identity");
  request.setHeader(QNetworkRequest::UserAgentHeader,
                    QStringLiteral("ZEKORA-Jardinor/") + QString::fromUtf8(shell::kVersion));
  QNetworkReply* reply = network.get(request);
  reply->setReadBufferSize(kReadBufferBytes);

  std::string error;
  bool started = false;
  bool cancelled = false;
  qint64 received = 0;
  auto status = [reply] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
  auto stop = [&](std::string why) {
    if (error.empty()) error = std::move(why);
    reply->abort();
  };
  const std::string too_big = "le fichier reçu de " + url.host().toStdString() + " est trop volumineux";
  // Headers of the final answer: an announced length over the cap is refused
  // before any byte of the body is read.
  auto on_headers = [&] {
    const int s = status();
    if (started || !error.empty() || s < 200 || s >= 300) return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > limits.max_bytes) {
      stop(too_big);
      return;
    }
    started = true;
    if (events) {
      std::optional<std::uint64_t> total;
      if (length.isValid() && length.toLongLong() > 0) total = length.toULongLong();
      (*events)({DownloadEvent::Started, total, 0});
    }
  };
  auto take = [&] {
    if (!error.empty()) return;
    const int s = status();
    if (s < 200 || s >= 300) {  // redirects and error pages are not the file
      reply->skip(reply->bytesAvailable());
      return;
    }
    on_headers();
    char buffer[64 * 1024];
    while (error.empty()) {
      const qint64 n = reply->read(buffer, sizeof buffer);
      if (n <= 0) break;
      if (received + n > limits.max_bytes) {
        stop(too_big);
        return;
      }
      received += n;
      if (!sink(buffer, n)) {
        stop(sink_error);
        return;
      }
      if (events) (*events)({DownloadEvent::Progress, std::nullopt, static_cast<std::uint64_t>(n)});
    }
  };

  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, reply,
                   [&] { stop("le téléchargement n'a pas abouti dans le délai permis"); });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, on_headers);
  QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (cancel) {
    cancel->set_handler([reply, &cancelled] {
      // Runs on the asking thread: the reply is stopped on its own.
      QMetaObject::invokeMethod(
          reply,
          [reply, &cancelled] {
            cancelled = true;
            reply->abort();
          },
          Qt::QueuedConnection);
    });
  }
  if (!reply->isFinished()) {
    deadline.start(limits.deadline_ms);
    loop.exec();
  }
  deadline.stop();
  if (cancel) cancel->set_handler({});
  if (cancelled || (cancel && cancel->cancelled())) {
    error = kDownloadCancelled;
  } else {
    if (error.empty() && reply->error() == QNetworkReply::NoError) take();
    const int s = status();
    if (error.empty()) {
      if (s != 0 && (s < 200 || s >= 300))
        error = "le serveur " + url.host().toStdString() + " a répondu par le code " + std::to_string(s);
      else if (reply->error() != QNetworkReply::NoError)
        error = network_error(reply, url);
    }
  }
  if (error.empty() && events) {
    if (!started) (*events)({DownloadEvent::Started, std::uint64_t{0}, 0});
    (*events)({DownloadEvent::Finished, std::nullopt, 0});
  }
  delete reply;
  return error;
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

std::string to_hex(const unsigned char* bytes, std::size_t size) {
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, size);
  hex.pop_back();
  return hex;
}

InstallOutcome run_process(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForStarted())
    return {false, "le programme d'installation n'a pas pu être lancé (" + process.errorString().toStdString() + ")"};
  process.waitForFinished(-1);  // the installer may ask for the administrator's password
  if (process.exitStatus() != QProcess::NormalExit) return {false, "le programme d'installation s'est interrompu"};
  switch (process.exitCode()) {
    case 0: return {true, {}};
    case kHelperChanged:
      return {false, "le fichier de mise à jour a changé après sa vérification ; il n'a pas été installé"};
    case kPkexecDismissed:
    case kPkexecRefused: return {false, "l'autorisation de l'administrateur n'a pas été donnée"};
    case kHelperUsage:
    case kHelperIo: return {false, "l'outil d'installation des mises à jour n'a pas pu copier le fichier vérifié"};
    default:
      return {false, "le programme d'installation s'est arrêté avec le code " + std::to_string(process.exitCode())};
  }
}

#ifdef _WIN32
// The verified file stays open, shared for reading only, from its second
// check until the installer has ended: no other program can change, replace
// or delete it while Windows asks for the administrator's consent.
InstallOutcome windows_installer(const InstallRequest& request) {
  const QString qpath = QString::fromStdString(request.path);
  const std::wstring path = qpath.toStdWString();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {false, "le fichier téléchargé n'a pas pu être relu"};
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::vector<unsigned char> buffer(64 * 1024);
  DWORD n = 0;
  while (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) && n > 0)
    crypto_hash_sha256_update(&state, buffer.data(), n);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  if (to_hex(digest, sizeof digest) != request.sha256) {
    CloseHandle(file);
    return {false, "le fichier de mise à jour a changé après sa vérification ; il n'a pas été installé"};
  }
  InstallOutcome outcome;
  if (qpath.endsWith(QStringLiteral(".msi"), Qt::CaseInsensitive)) {
    // Passive: a progress window, no question asked.
    outcome = run_process(QStringLiteral("msiexec"),
                          {QStringLiteral("/i"), qpath, QStringLiteral("/passive"), QStringLiteral("/norestart")});
  } else {
    // The installer asks Windows for the administrator's rights itself (its
    // manifest): it must be started through the shell to get them. /PASSIVE:
    // its progress window only (packaging/windows/nsis_passive.cmake).
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = path.c_str();
    info.lpParameters = L"/PASSIVE";
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info) || !info.hProcess) {
      outcome = GetLastError() == ERROR_CANCELLED
                    ? InstallOutcome{false, "l'autorisation de l'administrateur n'a pas été donnée"}
                    : InstallOutcome{false, "le programme d'installation n'a pas pu être lancé"};
    } else {
      WaitForSingleObject(info.hProcess, INFINITE);
      DWORD code = 1;
      GetExitCodeProcess(info.hProcess, &code);
      CloseHandle(info.hProcess);
      outcome = code == 0 ? InstallOutcome{true, {}}
                          : InstallOutcome{false, "le programme d'installation s'est arrêté avec le code " +
                                                      std::to_string(code)};
    }
  }
  CloseHandle(file);
  return outcome;
}
#else
// The privileged step is a helper installed with the package, at a fixed
// path in a folder only the administrator can change; anything else (a build
// tree, a copy the user could rewrite) is never run with pkexec.
bool helper_protected(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
#endif

InstallOutcome system_installer(const InstallRequest& request) {
#ifdef _WIN32
  return windows_installer(request);
#else
  // The helper copies the file into a folder only the administrator can
  // write, checks its SHA-256 there and hands that copy to apt-get.
  const char* helper = JARDINOR_UPDATE_HELPER;
  if (!helper_protected(helper))
    return {false, "l'outil d'installation des mises à jour est absent ; réinstallez le logiciel depuis son paquet"};
  const QStringList arguments{QString::fromStdString(request.path), QString::fromStdString(request.sha256)};
  if (geteuid() == 0) return run_process(QString::fromUtf8(helper), arguments);
  return run_process(QStringLiteral("/usr/bin/pkexec"), QStringList{QString::fromUtf8(helper)} + arguments);
#endif
}

std::optional<UpdaterConfig>& config_override() {
  static std::optional<UpdaterConfig> c;
  return c;
}

// One installation at a time in this process.
std::atomic<bool> g_installing{false};
struct InstallTurn {
  bool taken = !g_installing.exchange(true);
  ~InstallTurn() {
    if (taken) g_installing = false;
  }
};

}  // namespace

void DownloadCancel::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  if (handler_) handler_();
}

bool DownloadCancel::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

void DownloadCancel::set_handler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

// Passing nullopt removes the override, and updater_config goes back to the environment and build
// settings.
void override_updater_config(std::optional<UpdaterConfig> config) {
  std::lock_guard lock(hooks_mutex());
  config_override() = std::move(config);
}

UpdaterConfig updater_config_for(bool test) {
  UpdaterConfig c;
  const auto given = run_time_override("JARDINOR_UPDATE_URLS", test);
  c.endpoints = split_addresses(given ? *given : JARDINOR_UPDATE_ENDPOINTS);
  c.public_key = JARDINOR_UPDATE_PUBLIC_KEY;
  c.current_version = shell::kVersion;
  c.plain_http_allowed = test;
#ifdef _WIN32
  c.target = "windows-x86_64";
#else
  c.target = "linux-x86_64";
#endif
  return c;
}

UpdaterConfig updater_config() {
  {
    std::lock_guard lock(hooks_mutex());
    if (config_override()) return *config_override();
  }
  return updater_config_for(test_build());
}

bool update_service_configured(const UpdaterConfig& config) {
  return !config.endpoints.empty() && public_key_readable(config.public_key);
}

CheckResult check_for_update(const UpdaterConfig& config) {
  CheckResult result;
  if (config.endpoints.empty()) {
    result.error = "aucune adresse de mise à jour n'est configurée";
    return result;
  }
  if (!public_key_readable(config.public_key)) {
    result.error = "aucune clé de vérification des mises à jour n'est configurée";
    return result;
  }
  const FetchLimits limits{config.plain_http_allowed, kMaxManifestBytes, config.manifest_deadline_ms};
  for (const std::string& address : config.endpoints) {
    QByteArray body;
    std::string error = fetch(
        address, limits,
        [&body](const char* data, qint64 size) {
          body.append(data, size);
          return true;
        },
        {}, nullptr, nullptr);
    if (!error.empty()) {
      result.error = error;
      continue;  // the next address may answer
    }
    ManifestReading reading = read_manifest(std::string_view(body.constData(), body.size()), config.current_version,
                                            config.target, config.plain_http_allowed);
    if (!reading.ok()) {
      result.error = reading.error;
      continue;
    }
    if (reading.update) {
      // The announced version must be the signed one, or nothing is offered.
      const Update& u = *reading.update;
      MinisignReading signature = read_minisign(u.signature, config.public_key);
      std::optional<std::string> refused;
      if (!signature.signature)
        refused = signature.error;
      else
        refused = check_signed_version(signature.signature->trusted_comment, u.version, config.current_version);
      if (refused) {
        result.error = "la version " + u.version + " annoncée est refusée : " + *refused;
        continue;
      }
    }
    return {std::move(reading.update), {}};
  }
  return result;
}

void set_installer_runner(InstallerRunner runner) {
  std::lock_guard lock(hooks_mutex());
  runner_hook() = std::move(runner);
}

std::optional<std::string> download_and_install(const UpdaterConfig& config, const Update& update,
                                                const DownloadEvents& events, DownloadCancel* cancel) {
  InstallTurn turn;
  if (!turn.taken) return std::string("une installation de mise à jour est déjà en cours");

  // Everything the signature says is checked before a byte is downloaded:
  // a build without a key, another key, or a signed version that is not the
  // announced one never costs a download.
  MinisignReading reading = read_minisign(update.signature, config.public_key);
  if (!reading.signature) return "fichier refusé : " + reading.error;
  const MinisignSignature& signature = *reading.signature;
  if (!signature.prehashed)
    return std::string("fichier refusé : la signature publiée n'est pas faite sur l'empreinte du fichier "
                       "(signature minisign de l'ancien format)");
  if (auto wrong = check_signed_version(signature.trusted_comment, update.version, config.current_version))
    return "fichier refusé : " + *wrong;

  QTemporaryDir folder;  // only this user can enter it
  if (!folder.isValid()) return std::string("le dossier temporaire n'a pas pu être créé");
  InstallRequest request;
#ifdef _WIN32
  request.kind = InstallRequest::WindowsInstaller;
  const bool msi = QUrl(QString::fromStdString(update.url)).path().endsWith(QStringLiteral(".msi"), Qt::CaseInsensitive);
  const QString name = msi ? QStringLiteral("jardinor-mise-a-jour.msi") : QStringLiteral("jardinor-mise-a-jour.exe");
#else
  request.kind = InstallRequest::DebianPackage;
  const QString name = QStringLiteral("jardinor-mise-a-jour.deb");
#endif
  const QString path = folder.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return std::string("le fichier téléchargé n'a pas pu être enregistré");

  // The bytes go to disk as they arrive; both digests are taken from the
  // same bytes: the signature's and the one the privileged step checks.
  MinisignPrehash prehash;
  crypto_hash_sha256_state sha256;
  crypto_hash_sha256_init(&sha256);
  const FetchLimits limits{config.plain_http_allowed, static_cast<qint64>(config.max_installer_bytes),
                           config.installer_deadline_ms};
  std::string error = fetch(
      update.url, limits,
      [&](const char* data, qint64 size) {
        prehash.update(data, static_cast<std::size_t>(size));
        crypto_hash_sha256_update(&sha256, reinterpret_cast<const unsigned char*>(data),
                                  static_cast<unsigned long long>(size));
        return file.write(data, size) == size;
      },
      "le fichier téléchargé n'a pas pu être enregistré", &events, cancel);
  if (error == kDownloadCancelled) return error;
  if (!error.empty()) return "le téléchargement a échoué : " + error;
  if (!file.flush()) return std::string("le fichier téléchargé n'a pas pu être enregistré");
  file.close();
  if (file.error() != QFileDevice::NoError) return std::string("le fichier téléchargé n'a pas pu être enregistré");

  // Nothing downloaded is run before its signature holds.
  if (auto refused = verify_prehashed(signature, prehash.digest())) return "fichier refusé : " + *refused;
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&sha256, digest);
  request.path = path.toStdString();
  request.sha256 = to_hex(digest, sizeof digest);

  InstallerRunner runner;
  {
    std::lock_guard lock(hooks_mutex());
    runner = runner_hook();
  }
  InstallOutcome outcome = runner ? runner(request) : system_installer(request);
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
