#pragma once
// Backups: the whole store copied into one dated JSON file with an integrity
// hash, the daily automatic backup, and the check and restore of such a file.
//
// The settings screen calls, off the interface thread:
//   auto r = store::make_backup(kv, store::BackupKind::Manuelle, host_save_backup);
//   auto c = store::check_backup_file_at(chosen_path);        // then, confirmed:
//   auto e = store::restore_backup(kv, *c.backup, host_save_backup);
// and the shell, once started: store::automatic_backup_at_start(kv, host_save_backup).
// host_save_backup wraps the host command save_backup (contenu, horodatage,
// motif) and returns its answer; the file itself is written by the host.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/clock.h"
#include "core/model/record.h"
#include "core/store/kv_store.h"

namespace jardinor::store {

class Collections;

enum class BackupKind { Manuelle, Auto, AvantRestauration };

// "manuelle", "auto", "avant-restauration".
const char* backup_motif(BackupKind kind);
// The name the host gives the file: sauvegarde-{h}.json,
// sauvegarde-auto-{h}.json or avant-restauration-{h}.json.
std::string backup_file_name(BackupKind kind, std::string_view horodatage);

// The three bookkeeping keys: never copied, removed or replaced by a restore.
bool is_backup_bookkeeping_key(std::string_view key);

// Records in a store: the elements of every stored JSON array (bookkeeping
// keys excluded); texts that are not arrays count 0.
long long backup_record_count(const KvStore& kv);

// A backup file ready to hand to the host.
struct BackupFile {
  std::string contenu;     // the whole file text
  std::string horodatage;  // YYYY-MM-DD-HHMMSS, or YYYY-MM-DD for "auto" (local time)
  std::string motif;       // backup_motif(kind)
  std::string cree_le;     // creeLe, ISO 8601 UTC with milliseconds
  long long enregistrements = 0;
  std::string controle;  // the integrity hash written in the file
};
BackupFile build_backup(const KvStore& kv, BackupKind kind, model::clock::TimePoint at);
BackupFile build_backup(const KvStore& kv, BackupKind kind);  // at model::clock::now()
// The same without the keys `left_out` names (a consolidation package
// leaves the structure's secret key behind).
using KeyFilter = std::function<bool(std::string_view key)>;
BackupFile build_backup(const KvStore& kv, BackupKind kind, model::clock::TimePoint at, const KeyFilter& left_out);

// What the host answers to save_backup.
struct BackupSaveAnswer {
  bool ok = false;
  std::string path;  // chemin
  std::string dossier;
  std::string error;  // the host's French text when !ok
};
using SaveBackupFn = std::function<BackupSaveAnswer(const std::string& contenu, const std::string& horodatage,
                                                    const std::string& motif)>;

struct BackupResult {
  bool ok = false;
  std::string chemin;
  std::string dossier;
  long long enregistrements = 0;
  std::string error;  // the host's text when !ok
};
// Builds the file, has `save` write it, then (after success only) records
// the bookkeeping keys. A failure leaves them as they were.
BackupResult make_backup(KvStore& kv, BackupKind kind, const SaveBackupFn& save);
// The same on a connection of its own to the store file at `path`, so that
// it can run off the interface thread while the window keeps its own.
BackupResult make_backup_at(const std::string& path, BackupKind kind, const SaveBackupFn& save);

// The daily automatic backup is due when it is switched on, none was made
// on `today` (YYYY-MM-DD) and the store holds at least one record.
bool automatic_backup_due(const KvStore& kv, std::string_view today);
// Makes it when due (today = model::today_iso()); true when made. Never
// fails: a refused save is swallowed and tried again at the next start.
// An empty `save` (no host) does nothing.
bool automatic_backup_at_start(KvStore& kv, const SaveBackupFn& save);
bool automatic_backup_at_start_at(const std::string& path, const SaveBackupFn& save);

bool automatic_backups_enabled(const KvStore& kv);              // absent key counts as on
bool set_automatic_backups_enabled(KvStore& kv, bool enabled);  // stores "oui" / "non"
std::optional<std::string> last_backup_instant(const KvStore& kv);

// What the settings screen shows of the backups, from the window's store.
struct BackupStatus {
  bool automatic = true;
  std::optional<std::string> last;  // instant of the last backup
  long long records = 0;            // what a backup would hold now
};
BackupStatus backup_status(Collections& data);
bool set_automatic_backups_enabled(Collections& data, bool enabled);

// A file that passed every check.
struct CheckedBackup {
  Record sauvegarde;              // the parsed file
  long long tables = 0;           // members of donnees
  long long enregistrements = 0;  // record count of donnees
};
struct BackupCheck {
  std::optional<CheckedBackup> backup;
  std::string error;  // the first failing check's French message
};
inline constexpr std::uint64_t kBackupMaxBytes = 60'000'000;
BackupCheck check_backup_file(std::string_view text);
// Reads the file (refusing an oversize one before reading it) and checks it.
BackupCheck check_backup_file_at(const std::string& path);

// Replaces every key of the store (bookkeeping keys aside) by the file's
// donnees, all or nothing, after a safety copy "avant-restauration" through
// `save` when the store holds anything. nullopt on success, else the message.
std::optional<std::string> restore_backup(KvStore& kv, const CheckedBackup& file, const SaveBackupFn& save);

// The same into the store file at `path`, on a connection of its own. A
// store found damaged, when opened or when every list is read, is moved
// aside first (KvStore::set_aside): it is then the copy of the state
// replaced, and the backup goes into a new store.
struct RestoreOutcome {
  std::optional<std::string> error;  // nullopt on success
  std::string set_aside;             // where the damaged file went, if it was
};
RestoreOutcome restore_backup_at(const std::string& path, const CheckedBackup& file, const SaveBackupFn& save);

// Reads every list of the store: true when any part of it is damaged.
bool found_damaged(KvStore& kv);

// The newest backup file (any kind) in `folder`, by modification time;
// nullopt when there is none.
std::optional<std::string> newest_backup_in(const std::string& folder);
// The start-up stop on a damaged store: names the file, the last backup
// found (or the folder searched) and both ways to restore it.
std::string damaged_store_message(const std::string& store_path, const std::string& backup_folder,
                                  const std::optional<std::string>& last_backup);

// Texts of the "Données et sauvegardes" section.
std::string format_backup_instant(std::string_view iso);  // 7 mars 2025 à 14:25 (local time)
std::string backup_done_message(long long enregistrements, const std::string& chemin);
std::string backup_failed_message(const std::string& error);
std::string restore_done_message();

}  // namespace jardinor::store
