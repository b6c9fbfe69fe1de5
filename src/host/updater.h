#pragma once
// The update service: reads the release manifest from the configured
// addresses in order, downloads the installer with its events, checks its
// signature with the configured public key and only then hands it to the
// installer runner. The calls block: run them off the interface thread.
#include <functional>
#include <string>
#include <vector>

#include "host/update_manifest.h"

namespace jardinor::host {

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // tried in this order
  std::string public_key;              // minisign public key (see verify_minisign)
  std::string current_version;
  std::string target;  // the manifest's platform entry for this build
};

// The build's configuration; JARDINOR_UPDATE_URLS ("a,b") replaces the
// addresses. No address at all means this build has no update service.
UpdaterConfig updater_config();
// Tests replace the whole configuration, their own key included; nothing:
// back to the build's.
void override_updater_config(std::optional<UpdaterConfig> config);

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
  std::string path;  // the verified file, in a folder of our own
};
struct InstallOutcome {
  bool ok = false;
  std::string error;  // French text when !ok
};
using InstallerRunner = std::function<InstallOutcome(const InstallRequest&)>;
void set_installer_runner(InstallerRunner runner);  // empty: the system's installer

// Downloads `update`, streaming the events, verifies the bytes and installs
// them. Returns the French reason of a failure; nothing is installed then.
using DownloadEvents = std::function<void(const DownloadEvent&)>;
std::optional<std::string> download_and_install(const UpdaterConfig& config, const Update& update,
                                                const DownloadEvents& events);

// Ends this run and starts the (new) application again; injectable for tests.
// Returns the French reason when the new run could not be started.
using Restarter = std::function<std::optional<std::string>()>;
void set_restarter(Restarter restarter);  // empty: start this program again and quit
std::optional<std::string> restart_application();

}  // namespace jardinor::host
