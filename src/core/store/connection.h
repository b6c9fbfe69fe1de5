#pragma once
// The store's SQLite connection and its write guard. It owns:
// - opening the file (the whole file checked before anything is written, a
//   French reason when it cannot be opened: read-only, disk full, not a
//   store, damaged), closing and reopening it, setting a damaged file aside;
// - reading kv rows whole (a parted row put together by the parts layout,
//   in one read transaction), the key list and the one-moment snapshot;
// - transactions (BEGIN IMMEDIATE, COMMIT, ROLLBACK) and whole-text writes;
// - every refusal of a write and its French message: writes refused (a
//   window opened read-only, a restore under way, the file closed), a
//   damaged file, an unreadable stored text, a key named twice, and another
//   connection's write to a key this one had read. Other writers are noticed
//   through PRAGMA data_version, then each read row's stamp.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/store/stored_text.h"

struct sqlite3;

namespace jardinor::store {

inline constexpr const char* kStoreFileName = "jardinor.sqlite3";

// Why a store could not be opened, from SQLite's own result codes.
enum class OpenFailure { None, ReadOnlyFile, ReadOnlyFolder, DiskFull, NotADatabase, Damaged, Other };

// Keys whose values are JSON texts (every "zekora-mar-" key except the three
// plain-text backup bookkeeping keys): the write guard protects these.
bool holds_json(std::string_view key);

class Connection {
 public:
  // A save refused because another connection changed what this one had read.
  static constexpr const char* kChangedElsewhere =
      "Enregistrement refusé : ces données ont été modifiées par un autre programme (une autre fenêtre, une "
      "importation ou une restauration) depuis leur lecture. Rechargez le module pour voir la version enregistrée, "
      "puis refaites la modification.";

  // nullptr and a French message when the file cannot be opened or is not a
  // store; a file that is not a database is never modified.
  static std::unique_ptr<Connection> open(const std::string& path, std::string* error, OpenFailure* cause);
  // Moves a damaged store file (and its -wal and -shm files) aside under
  // "<file>.endommage-AAAAMMJJ-HHMMSS". The new path, "" on failure.
  static std::string set_aside(const std::string& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  void close();
  // The same path opened again, as new: what this connection knew is gone.
  bool reopen(std::string* error);
  const std::string& path() const { return path_; }
  // For the parts layout's statements, in the transaction under way.
  sqlite3* db() const { return db_; }

  StoredText read(std::string_view key) const;
  std::vector<std::string> keys() const;
  std::vector<std::pair<std::string, std::string>> snapshot() const;
  // Reads the stored text of a JSON key (holds_json) unless it is known to
  // be JSON: true when it is present and not JSON, or cannot be read.
  bool unreadable_text(std::string_view key) const;
  // The text stored under `key` is JSON from this program's writer.
  void vouch_json(std::string_view key) { known_readable_.emplace(key); }

  void refuse_writes(std::string why) { refusal_ = std::move(why); }
  const std::string& write_refusal() const { return refusal_; }
  bool damaged() const { return damaged_; }
  void mark_damaged() const {
    if (db_) damaged_ = true;
  }
  const std::string& last_error() const { return last_error_; }
  void clear_error() { last_error_.clear(); }

  // The guard, each false with last_error() set. Writes refused, closed or
  // damaged (a restore says so in its own words, and may replace texts that
  // cannot be read: the user chose a backup to put in their place):
  bool writes_allowed(bool restoring);
  void refuse_unreadable(std::string_view key);
  bool each_key_once(const std::vector<std::string_view>& keys);

  // BEGIN IMMEDIATE, then the check for other writers: the keys another
  // connection changed since this one last read them go in `changed` (their
  // stamps are forgotten), and the write is refused (rolled back) when a
  // JSON key among them had been read here.
  bool begin_write(std::vector<std::string>* changed);
  // COMMIT; when it fails, the reason is kept and the transaction rolled back.
  bool commit();
  void rollback();

  // A key about to be written: false when the test hook fails it; its text
  // is no longer known to be JSON.
  bool start_write(std::string_view key);
  // The whole text (nullopt: the key removed), then any parts an earlier
  // parted text left.
  bool write_text(std::string_view key, std::optional<std::string_view> value);
  // The result of a step another class ran in this transaction: true for
  // SQLITE_DONE, otherwise the failure is noted.
  bool stepped(int rc);
  // The kv row another class wrote in this transaction, kept once it commits.
  void stamp_written(const std::string& key, std::string_view row);
  // What the kv row held when it was read.
  void stamp_read(const std::string& key, std::uint64_t stamp) const { stamps_[key] = stamp; }
  void forget_stamps() { stamps_.clear(); }

  // Test hook: every write of this key fails from now on.
  void fail_writes_of(std::string key) { failing_.insert(std::move(key)); }
  void clear_write_failures() { failing_.clear(); }

 private:
  Connection(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  bool exec(const char* sql);
  std::int64_t data_version() const;
  // The keys another connection changed since this one last read them.
  std::vector<std::string> changed_elsewhere();
  void note_result(int rc) const;
  void note_write_failure();

  sqlite3* db_;
  std::string path_;
  std::set<std::string, std::less<>> failing_;
  mutable bool damaged_ = false;
  std::string last_error_;
  std::string refusal_;
  // Keys whose current stored text is known to be JSON (checked once, or
  // vouched for by the writer): the guard need not read them again.
  mutable std::set<std::string, std::less<>> known_readable_;
  // What each kv row held when this connection last read or wrote it.
  mutable std::unordered_map<std::string, std::uint64_t> stamps_;
  // Stamps of the rows written by the transaction under way.
  std::vector<std::pair<std::string, std::uint64_t>> pending_stamps_;
  std::int64_t data_version_seen_ = 0;
};

}  // namespace jardinor::store
