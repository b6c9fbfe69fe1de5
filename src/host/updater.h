#pragma once
// The update service: reads the release manifest from the configured
// addresses in order, downloads the installer to disk with its events, checks
// its signature with the configured public key and only then hands it to the
// installer runner. The calls block: run them off the interface thread.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/update_manifest.h"

namespace jardinor::host {

// Largest installer accepted; a longer announced length is refused before
// anything is downloaded.
inline constexpr std::uint64_t kMaxInstallerBytes = std::uint64_t(512) << 20;
// Time allowed for a whole manifest, and for a whole installer download (a
// server sending a byte now and then never keeps the update waiting longer).
inline constexpr int kManifestDeadlineMs = 60 * 1000;
inline constexpr int kInstallerDeadlineMs = 60 * 60 * 1000;

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // tried in this order
  std::string public_key;              // minisign public key (see verify_minisign)
  std::string current_version;
  std::string target;               // the manifest's platform entry for this build
  bool plain_http_allowed = false;  // test builds only: servers on 127.0.0.1
  std::uint64_t max_installer_bytes = kMaxInstallerBytes;
  int manifest_deadline_ms = kManifestDeadlineMs;
  int installer_deadline_ms = kInstallerDeadlineMs;
};

// The build's configuration as a build of the given kind sees it: a test
// build reads JARDINOR_UPDATE_URLS ("a,b") in place of the built-in addresses
// and accepts http://; a release build does neither.
UpdaterConfig updater_config_for(bool test_build);
// This build's configuration (or the one a test put in its place).
UpdaterConfig updater_config();
// Tests replace the whole configuration, their own key included; nothing:
// back to the build's.
void override_updater_config(std::optional<UpdaterConfig> config);

// False when this build has no address or no readable public key: then no
// manifest is fetched, and nothing is backed up or downloaded.
bool update_service_configured(const UpdaterConfig& config);

struct CheckResult {
  std::optional<Update> update;  // nothing: up to date
  std::string error;             // why no address gave a usable manifest
  bool ok() const { return error.empty(); }
};
CheckResult check_for_update(const UpdaterConfig& config);

// Installation of a verified file, through one runner so tests can record
// the call instead of installing anything.
struct InstallRequest {
  enum Kind { WindowsInstaller, DebianPackage } kind;
  std::string path;    // the verified file, in a folder of our own
  std::string sha256;  // of the verified bytes (lower-case hex): the privileged step checks it again
};
struct InstallOutcome {
  bool ok = false;
  std::string error;  // French text when !ok
};
using InstallerRunner = std::function<InstallOutcome(const InstallRequest&)>;
void set_installer_runner(InstallerRunner runner);  // empty: the system's installer

// Lets the interface stop a download from its own thread.
class DownloadCancel {
 public:
  void cancel();
  bool cancelled() const;
  // The download in progress registers how to stop itself (empty: none).
  void set_handler(std::function<void()> handler);

 private:
  mutable std::mutex mutex_;
  bool cancelled_ = false;
  std::function<void()> handler_;
};

inline constexpr const char* kDownloadCancelled = "le téléchargement a été annulé";

// Downloads `update` to disk, streaming the events, verifies the bytes and
// installs them. Returns the French reason of a failure (kDownloadCancelled
// after `cancel`); nothing is installed then. One installation at a time: a
// call made while another runs is refused at once.
using DownloadEvents = std::function<void(const DownloadEvent&)>;
std::optional<std::string> download_and_install(const UpdaterConfig& config, const Update& update,
                                                const DownloadEvents& events, DownloadCancel* cancel = nullptr);

// Ends this run and starts the (new) application again; injectable for tests.
// Returns the French reason when the new run could not be started.
using Restarter = std::function<std::optional<std::string>()>;
void set_restarter(Restarter restarter);  // empty: start this program again and quit
std::optional<std::string> restart_application();

}  // namespace jardinor::host
