#pragma once
// Importing growers, farms and plots from a spreadsheet file: columns
// matched to the form's fields, every row through the form's save checks in
// their order, likely duplicates set aside, then one manual backup and one
// write of all the accepted records. The screens, the command line and the
// tests call the same functions.
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/record.h"
#include "core/store/backup.h"
#include "core/store/held.h"
#include "core/territory/import/csv_reader.h"

namespace jardinor::territory::import {

enum class Target { Maraichers, Exploitations, Parcelles };

// "maraichers", "exploitations", "parcelles" (the command line's names).
std::optional<Target> target_from_name(std::string_view name);
std::string target_name(Target target);
std::string target_title(Target target);  // "Maraîchers", "Exploitations", "Parcelles & planches"

struct ImportField {
  std::string key;    // stored field, or the link column ("maraicher", "exploitation")
  std::string label;  // the form's label
  bool required = false;
};
// The fields a file may fill, in the form's order.
const std::vector<ImportField>& import_fields(Target target);
std::string field_label(Target target, std::string_view key);

// One field key per column of the file; empty: the column is not imported.
using ColumnMapping = std::vector<std::string>;
// Columns matched by their header (case, accents and punctuation ignored,
// usual variants such as "Tel" or "Localité"); a field goes to its first column.
ColumnMapping guess_mapping(Target target, const std::vector<std::string>& headers);
// A required field without a column, or a field chosen for two columns.
std::optional<std::string> mapping_refusal(Target target, const ColumnMapping& mapping);

enum class RowStatus { Accepted, Refused, Duplicate };

struct RowResult {
  std::size_t line = 0;   // line of the file
  RowStatus status = RowStatus::Accepted;
  std::string message;    // refusal or duplicate reason
  std::string label;      // "Aïssa Maïga", "Jardin de Kollo"…
  bool kept = false;      // a duplicate the user keeps: created like an accepted row
  std::string code;       // the code given at creation
  Record form;            // the form values the record is built from
  bool creates() const { return status == RowStatus::Accepted || (status == RowStatus::Duplicate && kept); }
};

struct ImportOptions {
  bool keep_all_duplicates = false;
  std::set<std::size_t> kept_lines;  // duplicates kept one by one (file lines)
  // A grower or farm a row names that is neither stored nor created by an
  // earlier row is created from the row's columns (when the file has them).
  bool create_missing = true;
};

// The file carries the grower's own columns (first and last name), so a
// farm or plot row can create the grower it names.
bool mapping_can_create_growers(Target target, const ColumnMapping& mapping);
// A plot file names its farms and, through a grower column, who they belong to.
bool mapping_can_create_farms(Target target, const ColumnMapping& mapping);

// A grower or farm created because rows of the file name it.
struct NewParent {
  std::size_t line = 0;  // first line naming it
  std::string id, code, label;
  Record form;
};

struct ImportPlan {
  std::string error;  // the file or its mapping cannot be imported at all
  Target target = Target::Maraichers;
  std::vector<RowResult> rows;
  std::vector<NewParent> new_growers, new_farms;  // created along with the rows
  std::size_t to_create = 0, refused = 0, duplicates_skipped = 0;
  bool ok() const { return error.empty(); }
};

using Progress = std::function<void(std::size_t done, std::size_t total)>;

// What an import reads from the store, taken where the store lives; the
// planning below then needs no store and may run on any thread.
struct ImportSnapshot {
  Target target = Target::Maraichers;
  Record structure;
  store::SharedCollection growers, farms, plots, cycles;
  std::string now;  // createdAt of the new records
};
ImportSnapshot take_snapshot(store::Collections& data, Target target);
// Nothing the snapshot holds has changed in the store since.
bool snapshot_current(store::Collections& data, const ImportSnapshot& snapshot);

// Every row checked against the snapshot (and what earlier rows of the same
// file create); nothing is written.
ImportPlan plan_import(const ImportSnapshot& snapshot, const CsvTable& table, const ColumnMapping& mapping,
                       const ImportOptions& options = {}, const Progress& progress = {});
ImportPlan preview_import(store::Collections& data, Target target, const CsvTable& table,
                          const ColumnMapping& mapping, const ImportOptions& options = {},
                          const Progress& progress = {});

// The plan and the collections it writes, built off the store.
struct PreparedImport {
  ImportPlan plan;
  std::vector<store::Change> changes;
};
PreparedImport prepare_import(const ImportSnapshot& snapshot, const CsvTable& table, const ColumnMapping& mapping,
                              const ImportOptions& options, const Progress& progress = {});

struct ImportOutcome {
  bool written = false;  // the records are stored
  std::string message;   // the French summary or the reason nothing was written
  std::string backup_path;
  ImportPlan plan;
};
// Checks again, makes a manual backup through `save` (none when nothing is
// to be created), then writes every accepted record in one transaction with
// its code, id and createdAt. Any failure writes nothing.
ImportOutcome run_import(store::Collections& data, Target target, const CsvTable& table, const ColumnMapping& mapping,
                         const ImportOptions& options, const store::SaveBackupFn& save, const Progress& progress = {});
// The same in two steps: `prepare_import` anywhere, then this where the store
// lives. Refused when the store changed since the snapshot.
ImportOutcome finish_import(store::Collections& data, const ImportSnapshot& snapshot, PreparedImport prepared,
                            const store::SaveBackupFn& save);
inline constexpr const char* kStoreChangedDuringImport =
    "Les registres ont changé pendant la préparation de l’import : relancez l’import. Rien n’a été importé.";

// "Maraîchers : 1 970 créé(s), 0 doublon(s) ignoré(s), 30 refusé(s) sur 2 000 ligne(s).", followed,
// when the file also creates growers or farms, by
// "3 maraîcher(s), 4 exploitation(s) et 6 parcelle(s) seront créés."
std::string creation_counts(const ImportPlan& plan, bool written);
std::string plan_summary(const ImportPlan& plan, bool written);
// The summary, then one line per row not created with its reason.
std::string report_text(const ImportPlan& plan, bool written);
// The report as a spreadsheet file: one record per row of the file.
std::string report_csv(const ImportPlan& plan, bool written);
inline constexpr const char* kReportFileName = "import-jardinor.csv";

// File → report, as the administrator's command line runs it.
struct CommandOutcome {
  int exit_code = 0;
  std::string output;
};
CommandOutcome import_command(store::Collections& data, const std::string& path, Target target, bool dry_run,
                              const store::SaveBackupFn& save);

}  // namespace jardinor::territory::import
