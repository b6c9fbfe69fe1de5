#pragma once
// Consolidation packages: what a structure sends to its national office.
// One file, four parts:
//   ZEKORA-CONSOLIDATION            the format's mark
//   {header}                        compact JSON, one line
//   signature                       Ed25519 over the mark line and the header line, base64
//   {backup}                        the backup file of the store, its integrity hash inside
// The header names the structure (id, record), the export instant, the
// application and format versions, the public key, and the SHA-256 of the
// backup text: the signature thus covers the whole file. The backup is taken
// from one read of the store (the backup snapshot) and leaves the secret key
// out. A package is checked whole (mark, version, signature, hash, backup
// check) before anything in it is read.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/clock.h"
#include "core/model/record.h"
#include "core/store/backup.h"
#include "core/store/kv_store.h"

namespace jardinor::consolidation {

inline constexpr const char* kMark = "ZEKORA-CONSOLIDATION";
inline constexpr int kFormatVersion = 1;
inline constexpr const char* kExtension = ".zekora";
// The backup's own limit, and room for the header.
inline constexpr std::uint64_t kPackageMaxBytes = store::kBackupMaxBytes + 1'000'000;

struct PackageHeader {
  std::string structure_id;
  Record structure = Record::object();
  std::string exporte_le;           // ISO 8601 UTC with milliseconds
  std::string version_application;  // "1.0.4"
  long long version_format = 0;
  std::string public_key;  // 32 raw bytes
  std::string empreinte;   // SHA-256 (hex) of the backup text
  std::string controle;    // the backup's integrity hash
  long long enregistrements = 0;
};

// Progress of a long step: a fraction from 0 to 1.
using Progress = std::function<void(double)>;

struct BuiltPackage {
  std::string text;
  PackageHeader header;
  std::string file_name;  // consolidation-{structure}-{date}.zekora
  std::string error;      // French text when nothing was built
  bool ok() const { return error.empty(); }
};
// Builds the package of the store (making the structure's identity first if
// the store has none).
BuiltPackage build_package(store::KvStore& kv, model::clock::TimePoint at, const Progress& progress = {});

// consolidation-{name in plain letters}-{YYYY-MM-DD}.zekora: only letters,
// digits and hyphens from the structure's name reach the file name.
std::string package_file_name(std::string_view structure_name, std::string_view local_date);

struct ExportOutcome {
  std::string path;   // the file written
  PackageHeader header;
  std::string error;  // French text on failure
  bool ok() const { return error.empty(); }
};
// Builds the package and writes it: into `target` when it names a file (a
// name with an extension, not an existing folder), else into the folder
// `target` names (created if needed) under the package's name.
// The file appears whole or not at all (written beside, then renamed).
ExportOutcome export_package(store::KvStore& kv, const std::filesystem::path& target, const Progress& progress = {});
// Documents/ZEKORA Consolidation (beside Documents when it is missing).
std::filesystem::path default_package_folder(const std::filesystem::path& profile);

// A package that passed every check.
struct VerifiedPackage {
  PackageHeader header;
  std::string file_hash;  // SHA-256 of the whole file
  store::CheckedBackup backup;
};
struct PackageCheck {
  std::optional<VerifiedPackage> package;
  std::string error;  // why it was refused
};
PackageCheck verify_package(std::string_view text);
PackageCheck verify_package_at(const std::filesystem::path& path);

// The export's message: "Paquet de consolidation enregistré : {n} enregistrement(s) dans « {chemin} »."
std::string export_done_message(const ExportOutcome& outcome);

}  // namespace jardinor::consolidation
