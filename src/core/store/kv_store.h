#pragma once
// The persistent key–value store: one SQLite file, one table
// kv(key TEXT PRIMARY KEY, value TEXT NOT NULL). Every value is a text. A
// large collection written by commit_lists is kept in parts (table kv_part,
// its kv row listing them); every read gives back the whole text, checked
// part by part: a layout that cannot be right reads as damage, never as a
// shorter list. Another connection's writes are noticed before each save.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/model/record.h"

struct sqlite3;

namespace jardinor::store {

inline constexpr const char* kStoreFileName = "jardinor.sqlite3";

// Why a store could not be opened, from SQLite's own result codes.
enum class OpenFailure { None, ReadOnlyFile, ReadOnlyFolder, DiskFull, NotADatabase, Damaged, Other };

// What a read of one key found.
enum class ReadState { Absent, Readable, Damaged };
// A large list is stored in parts: each part's id, records and bytes.
struct StoredPart {
  std::int64_t id;
  std::size_t count, bytes;
};
using PartLayout = std::vector<StoredPart>;
struct StoredText {
  ReadState state = ReadState::Absent;
  std::string value;  // the stored text when Readable
  PartLayout parts;   // how it is stored, when in parts
  std::uint64_t stamp = 0;  // what the kv row held (a sum of it; 0: absent)
};

// Keys whose values are JSON texts (every "zekora-mar-" key except the three
// plain-text backup bookkeeping keys): the write guard protects these.
bool holds_json(std::string_view key);

class KvStore {
 public:
  // Opens (creating when absent) the store file. Returns nullptr and a French
  // message when the file cannot be opened or is not a store; a file that is
  // not a database is never modified. The whole file is checked
  // (PRAGMA quick_check) before anything is written: a damaged store is
  // refused with OpenFailure::Damaged and left as it is.
  static std::unique_ptr<KvStore> open(const std::string& path, std::string* error);
  static std::unique_ptr<KvStore> open(const std::string& path, std::string* error, OpenFailure* cause);
  // Moves a damaged store file (and its -wal and -shm files) aside under
  // "<file>.endommage-AAAAMMJJ-HHMMSS", so a backup can be restored into a new
  // store while the damaged file is kept. Returns the new path, "" on failure.
  static std::string set_aside(const std::string& path);
  ~KvStore();
  KvStore(const KvStore&) = delete;
  // Closes the file (a restore is about to set it aside or replace it):
  // writes are refused and reads find nothing new until reopen().
  void close();
  // Opens the same path again, as new: nothing held is kept, every key's
  // version changes. False (with a French message) when it cannot be opened.
  bool reopen(std::string* error);
  // Every write is refused with `why` (a window opened read-only, a restore
  // under way); an empty text allows them again.
  void refuse_writes(std::string why) { refusal_ = std::move(why); }
  const std::string& write_refusal() const { return refusal_; }
  KvStore& operator=(const KvStore&) = delete;

  // nullopt for an absent key, and also when the key could not be read
  // (damaged file): check read() or damaged() where the difference matters.
  std::optional<std::string> get(std::string_view key) const;
  // Absent, readable, or damaged (SQLite reported corruption or an I/O error
  // while reading). A damaged read marks the whole store damaged.
  StoredText read(std::string_view key) const;
  // The store met corruption while reading or writing: every write is refused
  // from then on, so nothing is written into a damaged file.
  bool damaged() const { return damaged_; }

  // Writes refuse to replace or remove a JSON key whose current stored text is
  // not JSON (or cannot be read): a save must never turn an unreadable
  // collection into a short one. Only apply_restore() goes past this.
  bool set(std::string_view key, std::string_view value);
  bool remove(std::string_view key);
  // The current stored text of `key` is present and cannot be read as JSON
  // (or the read itself failed). Always false for keys that hold plain texts.
  bool stored_text_unreadable(std::string_view key) const;
  // The text just written under `key` is JSON from this program's writer:
  // the write guard need not read it back to know it.
  void vouch_json(std::string_view key) { known_readable_.emplace(key); }
  // French text for the last refused write ("" when none was refused).
  const std::string& last_error() const { return last_error_; }
  std::vector<std::string> keys() const;
  // Every key with its value, read by one statement, hence in one read
  // transaction: one moment of the store, never half of a grouped write
  // that another connection commits meanwhile (backups read this way).
  std::vector<std::pair<std::string, std::string>> snapshot() const;
  const std::string& path() const { return path_; }

  // Before every write: when another connection (a second program, a
  // restore, a command-line import) committed since this one last read,
  // every key it changed is forgotten here, and a save is refused while any
  // JSON key this connection had read was among them, so that an update is
  // never lost silently (last_error() asks to reload).
  static const char* const kChangedElsewhere;

  // Several sets and removes as one transaction: all or nothing, also across
  // a crash. Each entry is (key, value) or (key, nullopt) to remove.
  bool apply_together(const std::vector<std::pair<std::string, std::optional<std::string>>>& changes);
  // The restore's write: like apply_together, but it may replace stored texts
  // that cannot be read (the user chose a backup to put in their place).
  bool apply_restore(const std::vector<std::pair<std::string, std::optional<std::string>>>& changes);

  // Collections written as one transaction (a null list and object removes
  // the key; an object is written whole). A
  // large list is stored in parts of a few hundred records, and a part
  // whose records are the very ones stored (shared by the version read or
  // last written, in the same order) stays as it is: adding one record to
  // fifty thousand writes a few records, not the whole text.
  struct ListWrite {
    std::string key;
    std::shared_ptr<const Collection> list;
    std::shared_ptr<const Record> object;  // a single object instead of a list
  };
  bool commit_lists(const std::vector<ListWrite>& writes);
  // Lists of fewer records are written whole (a setting for tests, which
  // give back the value they found).
  static void set_parted_from(std::size_t records);
  static std::size_t parted_from();

  // Test hook: every write of this key fails from now on (empty: none).
  void fail_writes_of(std::string key) { failing_.insert(std::move(key)); }
  void clear_write_failures() { failing_.clear(); }

  // Parsed-value cache: screens re-read collections often, and a parse of a
  // large collection costs far more than a copy. Any write replaces the entry.
  struct Parsed {
    enum Kind { Empty, NotJson, Json } kind = Empty;  // Empty: absent key or empty text
    Record value;  // the parsed text, unless it is a list
    // A list's elements, shared with every holder (value stays null then).
    std::shared_ptr<const Collection> list;
    bool is_list() const { return list != nullptr; }
    bool damaged = false;  // NotJson because the read itself failed (damaged file)
    PartLayout parts;      // the list's stored parts, when it is stored in parts
    std::uint64_t stamp = 0;  // the kv row it was read from (StoredText::stamp)
  };
  std::shared_ptr<const Parsed> cached_parse(std::string_view key) const;
  // After a successful write of `value` (the parsed form of what was just
  // stored), keeps it so the next read does not parse the text again.
  void remember(std::string_view key, std::shared_ptr<const Collection> list);
  // Parses several keys at once on worker threads (start-up reads many
  // large collections); already cached keys are skipped.
  void preload(const std::vector<std::string>& keys) const;
  // The parts known go too: the next reading learns them with its own list.
  void clear_cache() {
    cache_.clear();
    parted_.clear();
    stamps_.clear();
  }
  // Reads `keys` on a read-only connection of its own, in one read
  // transaction, and parses them on `threads` threads: the start-up fills the
  // cache without this connection (nor the interface thread) waiting on it.
  // Safe on any thread. Keys that could not be read are left out.
  using ParsedTexts = std::vector<std::pair<std::string, std::shared_ptr<const Parsed>>>;
  static ParsedTexts parse_stored(const std::string& path, const std::vector<std::string>& keys, unsigned threads);
  // Takes into the cache what parse_stored read, for each key still at
  // `version` (nothing written it through this connection since) and not
  // cached yet.
  void adopt(const ParsedTexts& parsed, const std::vector<std::uint64_t>& versions);
  // Changes with every write of the key through this connection: a holder of
  // a copy re-reads only what changed since it last read.
  std::uint64_t version(std::string_view key) const;

 private:
  KvStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  bool exec(const char* sql);
  bool begin_write();  // BEGIN IMMEDIATE, then the check for other writers
  bool others_changed_nothing_read();
  std::int64_t data_version() const;
  bool write_one(std::string_view key, std::optional<std::string_view> value);
  // Stamps of the rows written by the transaction under way, kept once it
  // commits.
  void commit_stamps();
  void forget(std::string_view key) const;
  bool guard(std::string_view key);  // false (with last_error_) when the key must not be written
  bool write_group(const std::vector<std::pair<std::string, std::optional<std::string>>>& changes, bool restoring);
  void note_result(int rc) const;
  void note_write_failure();
  // A list as stored in parts: the version stored and each part's records.
  struct Part {
    std::int64_t id;
    std::size_t first, count, bytes;
  };
  struct Parted {
    std::shared_ptr<const Collection> list;
    std::vector<Part> parts;
  };
  bool write_parted(const std::string& key, const std::shared_ptr<const Collection>& list, Parted* out);
  // Keeps how a list just read is stored, so its next write can keep parts.
  void learn_parts(const std::string& key, const Parsed& parsed) const;
  // Puts a value just read into the cache, with its row's stamp and layout.
  void take(const std::string& key, std::shared_ptr<const Parsed> parsed) const;

  sqlite3* db_;
  std::string path_;
  std::set<std::string, std::less<>> failing_;
  mutable std::unordered_map<std::string, std::shared_ptr<const Parsed>> cache_;
  std::unordered_map<std::string, std::uint64_t> versions_;
  std::uint64_t next_version_ = 1;
  mutable bool damaged_ = false;
  std::string last_error_;
  // Keys whose current stored text is known to be JSON (checked once, or
  // written by remember()): the guard need not read them again.
  mutable std::set<std::string, std::less<>> known_readable_;
  // Lists this connection stored in parts, as they are stored now.
  mutable std::unordered_map<std::string, Parted> parted_;
  // What each kv row held when this connection last read or wrote it.
  mutable std::unordered_map<std::string, std::uint64_t> stamps_;
  std::vector<std::pair<std::string, std::uint64_t>> pending_stamps_;
  std::int64_t data_version_seen_ = 0;
  std::string refusal_;
};

}  // namespace jardinor::store
