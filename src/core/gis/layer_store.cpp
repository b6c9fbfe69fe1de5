/*
 * Stores map layers as text rows in the SQLite table `fonds`, one row per key. Each operation
 * first tests the failure flag, then builds a connection and a statement on the stack and turns
 * SQLite result codes into its own answer. Reads keep an absent file, table or row apart from a
 * failure, while write and remove report plain success or failure. Only the path and the flag
 * outlive a call.
 */
#include "core/gis/layer_store.h"

#include <sqlite3.h>

#include <filesystem>
#include <random>

namespace jardinor::gis {
namespace {

// One connection for one operation, closed on every path.
struct Connection {
  sqlite3* db = nullptr;
  Connection(const std::string& path, bool write) {
    int flags = write ? (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
      // A failed open can still hand back a handle, which has to be closed. Nulling `db` then
      // tells callers of the failure and makes the destructor's close a no-op.
      sqlite3_close(db);
      db = nullptr;
      return;
    }
    // Waits up to two seconds for another connection's lock before a call gives up as busy.
    sqlite3_busy_timeout(db, 2000);
    if (write && sqlite3_exec(db,
                              "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                              "CREATE TABLE IF NOT EXISTS fonds(key TEXT PRIMARY KEY, name TEXT NOT NULL, "
                              "value TEXT NOT NULL)",
                              nullptr, nullptr, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      db = nullptr;
    }
  }
  // Callers declare their Statement after the Connection, so it is finalized first; sqlite3_close
  // refuses to close while a statement is still open.
  ~Connection() { sqlite3_close(db); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
};

struct Statement {
  sqlite3_stmt* st = nullptr;
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &st, nullptr); }
  ~Statement() { sqlite3_finalize(st); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  void bind(int i, std::string_view text) {
    // The length is passed because a string_view need not end in a zero byte; SQLITE_TRANSIENT
    // makes SQLite take its own copy.
    sqlite3_bind_text(st, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
};

std::string column_text(sqlite3_stmt* st, int i) {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
  // The byte count is asked for after the text, so it measures the UTF-8 form just fetched.
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, i))) : std::string();
}

// The return value tells whether the query ran; `exists` is set only when it did.
bool table_exists(sqlite3* db, bool& exists) {
  Statement st(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='fonds'");
  if (!st.st) return false;
  int rc = sqlite3_step(st.st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
  exists = rc == SQLITE_ROW;
  return true;
}

}  // namespace

LayerStore::LayerStore(std::string folder) : path_(file_in(folder)) {}

std::string LayerStore::file_in(const std::string& folder) {
  return (std::filesystem::path(folder) / (std::string(kLayerDatabase) + ".sqlite3")).string();
}

bool is_pack_key(std::string_view key) { return key.size() > 5 && key.substr(0, 5) == "pack:"; }

std::optional<std::vector<ListedLayer>> LayerStore::list() const {
  if (failing_) return std::nullopt;
  std::vector<ListedLayer> out;
  std::error_code ec;
  // A read-only open cannot create the file, so absence is settled here as an empty list, not a
  // failure.
  if (!std::filesystem::exists(path_, ec)) return ec ? std::nullopt : std::optional(out);
  Connection c(path_, false);
  if (!c.db) return std::nullopt;
  bool exists = false;
  if (!table_exists(c.db, exists)) return std::nullopt;
  if (!exists) return out;
  Statement st(c.db, "SELECT key, name FROM fonds WHERE key = 'principal' OR substr(key, 1, 5) = 'pack:' ORDER BY key");
  if (!st.st) return std::nullopt;
  int rc;
  while ((rc = sqlite3_step(st.st)) == SQLITE_ROW) out.push_back({column_text(st.st, 0), column_text(st.st, 1)});
  // Any other ending means the rows are incomplete, so the partial list is dropped.
  if (rc != SQLITE_DONE) return std::nullopt;
  return out;
}

StoredLayer LayerStore::read(std::string_view key) const {
  if (failing_) return {LayerReadState::Failed, {}};
  std::error_code ec;
  if (!std::filesystem::exists(path_, ec)) return {ec ? LayerReadState::Failed : LayerReadState::Missing, {}};
  Connection c(path_, false);
  if (!c.db) return {LayerReadState::Failed, {}};
  bool exists = false;
  if (!table_exists(c.db, exists)) return {LayerReadState::Failed, {}};
  if (!exists) return {LayerReadState::Missing, {}};
  Statement st(c.db, "SELECT value FROM fonds WHERE key = ?1");
  if (!st.st) return {LayerReadState::Failed, {}};
  st.bind(1, key);
  int rc = sqlite3_step(st.st);
  if (rc == SQLITE_ROW) return {LayerReadState::Found, column_text(st.st, 0)};
  return {rc == SQLITE_DONE ? LayerReadState::Missing : LayerReadState::Failed, {}};
}

bool LayerStore::write(std::string_view key, std::string_view name, std::string_view value) {
  if (failing_ || !is_pack_key(key)) return false;
  Connection c(path_, true);
  if (!c.db) return false;
  Statement st(c.db, "INSERT OR REPLACE INTO fonds(key, name, value) VALUES (?1, ?2, ?3)");
  if (!st.st) return false;
  st.bind(1, key);
  st.bind(2, name);
  st.bind(3, value);
  return sqlite3_step(st.st) == SQLITE_DONE;
}

bool LayerStore::remove(std::string_view key) {
  if (failing_ || !is_pack_key(key)) return false;
  Connection c(path_, true);
  if (!c.db) return false;
  Statement st(c.db, "DELETE FROM fonds WHERE key = ?1");
  if (!st.st) return false;
  st.bind(1, key);
  // Deleting a key that has no row also ends in SQLITE_DONE and returns true.
  return sqlite3_step(st.st) == SQLITE_DONE;
}

std::string new_pack_key(std::int64_t now_ms) {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string time;
  auto v = static_cast<std::uint64_t>(now_ms < 0 ? 0 : now_ms);
  // Digits come out lowest first and are put in front: 1296 gives 0, 0, then 1, so "100". The do
  // loop yields "0" for zero.
  do {
    time.insert(time.begin(), digits[v % 36]);
    v /= 36;
  } while (v > 0);
  std::random_device rd;
  std::uniform_int_distribution<int> pick(0, 35);
  std::string tail;
  // The random tail separates keys made within the same millisecond.
  for (int i = 0; i < 6; ++i) tail += digits[pick(rd)];
  return "pack:" + time + ":" + tail;
}

}  // namespace jardinor::gis
