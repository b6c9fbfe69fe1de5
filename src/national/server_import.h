#pragma once
// Importing consolidation packages into the national server. Each package
// is checked whole (mark, version, signature, hash, backup check) before
// anything in it is read, then imported in one transaction, under a lock
// per structure (two imports of one structure: the second waits):
//   - the same package again changes nothing ("déjà importé");
//   - a structure's key is trusted at its first import; a package signed by
//     another key is refused until the structure is re-registered (rekey);
//   - an export older than (or as old as) the last one imported is refused;
//   - a newer one replaces every record of its structure.
// Every attempt is written to national.import_log with its outcome.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "national/pg.h"

namespace jardinor::national {

enum class ImportStatus { Imported, AlreadyImported, Refused, Failed };

struct ImportOutcome {
  ImportStatus status = ImportStatus::Failed;
  std::string structure_id, structure_nom;
  long long records = 0;
  std::string message;  // French: names the package and says what happened or why it was refused
  bool ok() const { return status == ImportStatus::Imported || status == ImportStatus::AlreadyImported; }
};

ImportOutcome import_package(Connection& c, const std::filesystem::path& file);

// Re-registers a structure: its next package's key is trusted (and kept).
struct RekeyOutcome {
  bool ok = false;
  std::string message;
};
RekeyOutcome rekey_structure(Connection& c, const std::string& structure_id);

// Test hook: called at each step of an import ("verrou", "lignes",
// "avant-validation"), on the importing thread.
void set_import_hook(std::function<void(std::string_view step)> hook);

}  // namespace jardinor::national
