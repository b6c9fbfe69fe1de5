#pragma once
// The release manifest, version comparison and the download percentage:
// the updater's rules, without any network. No Qt here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/record.h"

namespace jardinor::host {

// -1, 0 or 1 as `a` is older than, the same as or newer than `b`; nothing
// when either is not a version ("1.0.4", "v1.1", "2.0.0-beta.1").
std::optional<int> compare_versions(std::string_view a, std::string_view b);

// What a check found: a newer version and where to fetch it.
struct Update {
  std::string version;
  std::string current_version;
  std::string date;  // pub_date, empty when absent
  std::string body;  // notes, empty when absent
  std::string url;
  std::string signature;
  Record raw;  // the manifest as served
};

struct ManifestReading {
  std::optional<Update> update;  // nothing: no newer version
  std::string error;             // set when the manifest cannot be used
  bool ok() const { return error.empty(); }
};

// Reads a manifest text for the given platform target ("windows-x86_64",
// "linux-x86_64"). A manifest that is not a JSON object, lacks a readable
// version, or offers a newer version without an https address (http too when
// `plain_http_allowed`, test builds only) and a signature for this target is
// refused with its French reason.
ManifestReading read_manifest(std::string_view text, std::string_view current_version, std::string_view target,
                              bool plain_http_allowed);

// The manifest is not signed; the installer's signature is, with its trusted
// comment, which names the version ("version:1.1.0"). A release is offered
// and installed only when that signed version is the one the manifest
// announces and is newer than the running one. Returns the French reason
// when it is not.
std::optional<std::string> check_signed_version(std::string_view trusted_comment, std::string_view announced,
                                                std::string_view current_version);

// Download events, in order: Started (with the length when the server gives
// it), any number of Progress (the chunk received), Finished.
struct DownloadEvent {
  enum Kind { Started, Progress, Finished } kind;
  std::optional<std::uint64_t> content_length;  // Started only
  std::uint64_t chunk_length = 0;               // Progress only
};

// Turns download events into the percentage shown: none while the length is
// unknown, at most 99 until Finished, then 100.
class DownloadProgress {
 public:
  // The percentage to show after this event, or nothing when there is none.
  std::optional<int> on_event(const DownloadEvent& event);
  std::uint64_t received() const { return received_; }

 private:
  std::uint64_t total_ = 0;
  std::uint64_t received_ = 0;
};

}  // namespace jardinor::host
