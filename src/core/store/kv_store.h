#pragma once
// The persistent key–value store: one SQLite file, where every value is a
// text under its key. This class is what the rest of the program calls; the
// work is done by three classes, each owning one job:
// - Connection (connection.h): the SQLite connection, transactions, and the
//   write guard with its refusals and their French messages, other writers
//   included;
// - ParsedCache (parsed_cache.h): the parsed texts, the keys' versions and
//   the threaded start-up read;
// - PartedLists (parts_layout.h): large lists stored in parts, read with
//   every check and written by changed parts only.
// Here each read and each write is put together from them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/record.h"
#include "core/store/connection.h"
#include "core/store/parsed_cache.h"
#include "core/store/parts_layout.h"
#include "core/store/stored_text.h"

namespace jardinor::store {

class Collections;
struct Change;

class KvStore {
 public:
  using Parsed = store::Parsed;
  using ParsedTexts = store::ParsedTexts;

  // Opens (creating when absent) the store file. Returns nullptr and a French
  // message when the file cannot be opened or is not a store; a file that is
  // not a database is never modified. The whole file is checked
  // (PRAGMA quick_check) before anything is written: a damaged store is
  // refused with OpenFailure::Damaged and left as it is.
  static std::unique_ptr<KvStore> open(const std::string& path, std::string* error, OpenFailure* cause = nullptr);
  // Moves a damaged store file (and its -wal and -shm files) aside under
  // "<file>.endommage-AAAAMMJJ-HHMMSS", so a backup can be restored into a new
  // store while the damaged file is kept. Returns the new path, "" on failure.
  static std::string set_aside(const std::string& path) { return Connection::set_aside(path); }
  KvStore(const KvStore&) = delete;
  KvStore& operator=(const KvStore&) = delete;
  // Closes the file (a restore is about to set it aside or replace it):
  // writes are refused and reads find nothing new until reopen().
  void close() { sql_->close(); }
  // Opens the same path again, as new: nothing held is kept, every key's
  // version changes. False (with a French message) when it cannot be opened.
  bool reopen(std::string* error);
  const std::string& path() const { return sql_->path(); }

  // nullopt for an absent key, and also when the key could not be read
  // (damaged file): check read() or damaged() where the difference matters.
  std::optional<std::string> get(std::string_view key) const;
  // Absent, readable, or damaged (SQLite reported corruption or an I/O error
  // while reading, or a parted list's layout cannot be right). A damaged
  // read marks the whole store damaged.
  StoredText read(std::string_view key) const { return sql_->read(key); }
  std::vector<std::string> keys() const { return sql_->keys(); }
  // Every key with its value, in one read transaction: one moment of the
  // store, never half of a grouped write that another connection commits
  // meanwhile (backups read this way).
  std::vector<std::pair<std::string, std::string>> snapshot() const { return sql_->snapshot(); }

  // The parsed text of `key`, parsed once and shared until the key changes.
  std::shared_ptr<const Parsed> cached_parse(std::string_view key) const;
  // Changes with every write of the key through this connection: a holder of
  // a copy re-reads only what changed since it last read.
  std::uint64_t version(std::string_view key) const { return cache_.version(key); }
  // Forgets the parsed texts and the parts known: the next reading learns
  // them again.
  void clear_cache();
  // The start-up read, on a connection of its own (ParsedCache::parse_stored),
  // then taken for each key still at `version` (nothing written it through
  // this connection since) and not cached yet.
  static ParsedTexts parse_stored(const std::string& path, const std::vector<std::string>& keys, unsigned threads) {
    return ParsedCache::parse_stored(path, keys, threads);
  }
  void adopt(const ParsedTexts& parsed, const std::vector<std::uint64_t>& versions);

  // Writes refuse to replace or remove a JSON key whose current stored text is
  // not JSON (or cannot be read): a save must never turn an unreadable
  // collection into a short one. Only apply_restore() goes past this.
  bool set(std::string_view key, std::string_view value);
  bool remove(std::string_view key);
  // Several sets and removes as one transaction: all or nothing, also across
  // a crash. Each entry is (key, value) or (key, nullopt) to remove.
  bool apply_together(const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
    return write_group(changes, false);
  }
  // The restore's write: like apply_together, but it may replace stored texts
  // that cannot be read (the user chose a backup to put in their place).
  bool apply_restore(const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
    return write_group(changes, true);
  }
  // The current stored text of `key` is present and cannot be read as JSON
  // (or the read itself failed). Always false for keys that hold plain texts.
  bool stored_text_unreadable(std::string_view key) const;
  // French text for the last refused write ("" when none was refused).
  const std::string& last_error() const { return sql_->last_error(); }
  // When another connection (a second program, a restore, a command-line
  // import) committed since this one last read, every key it changed is
  // forgotten here, and a save is refused while any JSON key this connection
  // had read was among them: an update is never lost silently.
  static constexpr const char* kChangedElsewhere = Connection::kChangedElsewhere;
  // Every write is refused with `why` (a window opened read-only, a restore
  // under way); an empty text allows them again.
  void refuse_writes(std::string why) { sql_->refuse_writes(std::move(why)); }
  const std::string& write_refusal() const { return sql_->write_refusal(); }
  // The store met corruption while reading or writing: every write is refused
  // from then on, so nothing is written into a damaged file.
  bool damaged() const { return sql_->damaged(); }

  // Lists of fewer records are written whole (a setting for tests, which
  // give back the value they found).
  static void set_parted_from(std::size_t records) { PartedLists::set_parted_from(records); }
  static std::size_t parted_from() { return PartedLists::parted_from(); }
  // Test hook: every write of this key fails from now on (empty: none).
  void fail_writes_of(std::string key) { sql_->fail_writes_of(std::move(key)); }
  void clear_write_failures() { sql_->clear_write_failures(); }

 private:
  // The writes of the held collections (held.h) and of the collection
  // helpers (collections.h), which keep the store's parsed copies right.
  friend class Collections;
  friend bool commit(KvStore& kv, const std::vector<Change>& changes);
  friend bool write_collection(KvStore& kv, std::string_view key, const Collection& list);

  // Collections written as one transaction (a null list and object removes
  // the key; an object is written whole). A large list is stored in parts,
  // and a part whose records are the very ones stored (shared by the version
  // read or last written, in the same order) stays as it is.
  struct ListWrite {
    std::string key;
    std::shared_ptr<const Collection> list;
    std::shared_ptr<const Record> object;  // a single object instead of a list
  };
  bool commit_lists(const std::vector<ListWrite>& writes);
  // After a successful write of `list` as one text, keeps it so the next
  // read does not parse the text again.
  void remember(std::string_view key, std::shared_ptr<const Collection> list);

  explicit KvStore(std::unique_ptr<Connection> sql) : sql_(std::move(sql)) {}
  bool guard(std::string_view key);  // false (with last_error()) when the key must not be written
  bool write_group(const std::vector<std::pair<std::string, std::optional<std::string>>>& changes, bool restoring);
  bool begin_write();
  bool write_text(std::string_view key, std::optional<std::string_view> value);
  bool write_in_parts(const std::string& key, const std::shared_ptr<const Collection>& list,
                      PartedLists::Parted* out);
  // Puts a value just read into the cache, with its row's stamp and layout.
  void take(const std::string& key, std::shared_ptr<const Parsed> parsed) const;

  std::unique_ptr<Connection> sql_;
  mutable ParsedCache cache_;
  mutable PartedLists parts_;
};

}  // namespace jardinor::store
