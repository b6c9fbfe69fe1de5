#pragma once
// The persistent key–value store: one SQLite file, one table
// kv(key TEXT PRIMARY KEY, value TEXT NOT NULL). Every value is a text.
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

class KvStore {
 public:
  // Opens (creating when absent) the store file. Returns nullptr and a French
  // message when the file cannot be opened or is not a store; a file that is
  // not a database is never modified.
  static std::unique_ptr<KvStore> open(const std::string& path, std::string* error);
  ~KvStore();
  KvStore(const KvStore&) = delete;
  KvStore& operator=(const KvStore&) = delete;

  std::optional<std::string> get(std::string_view key) const;
  bool set(std::string_view key, std::string_view value);
  bool remove(std::string_view key);
  std::vector<std::string> keys() const;
  // Every key with its value, read by one statement, hence in one read
  // transaction: one moment of the store, never half of a grouped write
  // that another connection commits meanwhile (backups read this way).
  std::vector<std::pair<std::string, std::string>> snapshot() const;
  const std::string& path() const { return path_; }

  // Several sets and removes as one transaction: all or nothing, also across
  // a crash. Each entry is (key, value) or (key, nullopt) to remove.
  bool apply_together(const std::vector<std::pair<std::string, std::optional<std::string>>>& changes);

  // Test hook: every write of this key fails from now on (empty: none).
  void fail_writes_of(std::string key) { failing_.insert(std::move(key)); }
  void clear_write_failures() { failing_.clear(); }

  // Parsed-value cache: screens re-read collections often, and a parse of a
  // large collection costs far more than a copy. Any write replaces the entry.
  struct Parsed {
    enum Kind { Empty, NotJson, Json } kind = Empty;  // Empty: absent key or empty text
    Record value;
  };
  std::shared_ptr<const Parsed> cached_parse(std::string_view key) const;
  // After a successful write of `value` (the parsed form of what was just
  // stored), keeps it so the next read does not parse the text again.
  void remember(std::string_view key, Record value);
  // Parses several keys at once on worker threads (start-up reads many
  // large collections); already cached keys are skipped.
  void preload(const std::vector<std::string>& keys) const;
  void clear_cache() { cache_.clear(); }
  // Changes with every write of the key through this connection: a holder of
  // a copy re-reads only what changed since it last read.
  std::uint64_t version(std::string_view key) const;

 private:
  KvStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  bool exec(const char* sql);
  bool write_one(std::string_view key, const std::optional<std::string>& value);
  void forget(std::string_view key) const;

  sqlite3* db_;
  std::string path_;
  std::set<std::string, std::less<>> failing_;
  mutable std::unordered_map<std::string, std::shared_ptr<const Parsed>> cache_;
  std::unordered_map<std::string, std::uint64_t> versions_;
  std::uint64_t next_version_ = 1;
};

}  // namespace jardinor::store
