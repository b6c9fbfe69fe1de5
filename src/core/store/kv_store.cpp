#include "core/store/kv_store.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <future>

#include "core/store/json_codec.h"

namespace jardinor::store {
namespace {

struct Stmt {
  sqlite3_stmt* s = nullptr;
  Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
  ~Stmt() { sqlite3_finalize(s); }
  explicit operator bool() const { return s != nullptr; }
};

// The text outlives the statement's single step: no copy is needed.
void bind_text(sqlite3_stmt* s, int i, std::string_view t) {
  sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
}

// A file that exists and is not empty must start with SQLite's header; we
// check before letting SQLite touch it, so a wrong file is never changed.
bool looks_like_other_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char head[16] = {};
  size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (n == 0) return false;
  return n < 16 || std::memcmp(head, "SQLite format 3", 16) != 0;
}

}  // namespace

std::unique_ptr<KvStore> KvStore::open(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<KvStore> {
    if (error) *error = "Impossible d'ouvrir les données de ZEKORA Jardinor (" + path + ") : " + why;
    return nullptr;
  };
  if (looks_like_other_file(path)) return fail("ce fichier n'est pas une base de données.");
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : "erreur inconnue";
    sqlite3_close(db);
    return fail(why);
  }
  sqlite3_busy_timeout(db, 2000);
  std::unique_ptr<KvStore> store(new KvStore(db, path));
  // The schema check reads before anything is written.
  {
    Stmt probe(db, "SELECT count(*) FROM sqlite_master");
    if (!probe || sqlite3_step(probe.s) != SQLITE_ROW) return fail("ce fichier n'est pas une base de données lisible.");
  }
  // Collections are large texts: big pages (taken by new files only) and a
  // memory map make their rewrite several times faster.
  store->exec("PRAGMA page_size=65536");
  store->exec("PRAGMA mmap_size=268435456");
  if (!store->exec("PRAGMA journal_mode=WAL") || !store->exec("PRAGMA synchronous=FULL") ||
      !store->exec("CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT NOT NULL)")) {
    return fail(sqlite3_errmsg(db));
  }
  return store;
}

KvStore::~KvStore() { sqlite3_close(db_); }

bool KvStore::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

std::optional<std::string> KvStore::get(std::string_view key) const {
  Stmt st(db_, "SELECT value FROM kv WHERE key=?1");
  if (!st) return std::nullopt;
  bind_text(st.s, 1, key);
  if (sqlite3_step(st.s) != SQLITE_ROW) return std::nullopt;
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
  int n = sqlite3_column_bytes(st.s, 0);
  return std::string(p ? p : "", static_cast<size_t>(n));
}

bool KvStore::write_one(std::string_view key, const std::optional<std::string>& value) {
  if (failing_.count(key)) return false;
  // Counted as changed even if the write then fails or is rolled back: a
  // needless re-read is harmless, a missed one is not.
  versions_[std::string(key)] = next_version_++;
  if (value) {
    Stmt st(db_, "INSERT INTO kv(key,value) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value");
    if (!st) return false;
    bind_text(st.s, 1, key);
    bind_text(st.s, 2, *value);
    return sqlite3_step(st.s) == SQLITE_DONE;
  }
  Stmt st(db_, "DELETE FROM kv WHERE key=?1");
  if (!st) return false;
  bind_text(st.s, 1, key);
  return sqlite3_step(st.s) == SQLITE_DONE;
}

void KvStore::forget(std::string_view key) const {
  auto it = cache_.find(std::string(key));
  if (it != cache_.end()) cache_.erase(it);
}

std::uint64_t KvStore::version(std::string_view key) const {
  auto it = versions_.find(std::string(key));
  return it == versions_.end() ? 0 : it->second;
}

bool KvStore::set(std::string_view key, std::string_view value) {
  forget(key);
  return write_one(key, std::string(value));
}

bool KvStore::remove(std::string_view key) {
  forget(key);
  return write_one(key, std::nullopt);
}

bool KvStore::apply_together(const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
  for (const auto& c : changes) forget(c.first);
  if (!exec("BEGIN IMMEDIATE")) return false;
  for (const auto& c : changes) {
    if (!write_one(c.first, c.second)) {
      exec("ROLLBACK");
      return false;
    }
  }
  if (!exec("COMMIT")) {
    exec("ROLLBACK");
    return false;
  }
  return true;
}

std::vector<std::string> KvStore::keys() const {
  std::vector<std::string> out;
  Stmt st(db_, "SELECT key FROM kv ORDER BY key");
  while (st && sqlite3_step(st.s) == SQLITE_ROW) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
    out.emplace_back(p ? p : "");
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> KvStore::snapshot() const {
  std::vector<std::pair<std::string, std::string>> out;
  Stmt st(db_, "SELECT key, value FROM kv ORDER BY key");
  while (st && sqlite3_step(st.s) == SQLITE_ROW) {
    const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
    const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 1));
    const int n = sqlite3_column_bytes(st.s, 1);
    out.emplace_back(k ? k : "", std::string(v ? v : "", static_cast<size_t>(n)));
  }
  return out;
}

void KvStore::remember(std::string_view key, Record value) {
  versions_[std::string(key)] = next_version_++;
  auto parsed = std::make_shared<Parsed>();
  parsed->kind = Parsed::Json;
  parsed->value = std::move(value);
  cache_[std::string(key)] = std::move(parsed);
}

namespace {
std::shared_ptr<KvStore::Parsed> parse_text(const std::optional<std::string>& text) {
  auto parsed = std::make_shared<KvStore::Parsed>();
  if (text && !text->empty()) {
    if (auto v = parse_json(*text)) {
      parsed->kind = KvStore::Parsed::Json;
      parsed->value = std::move(*v);
    } else {
      parsed->kind = KvStore::Parsed::NotJson;
    }
  }
  return parsed;
}
}  // namespace

void KvStore::preload(const std::vector<std::string>& keys) const {
  std::vector<std::pair<std::string, std::future<std::shared_ptr<Parsed>>>> jobs;
  for (const auto& k : keys) {
    if (cache_.count(k)) continue;
    // SQLite is read here, on this thread; only the parsing runs elsewhere.
    auto text = std::make_shared<std::optional<std::string>>(get(k));
    jobs.emplace_back(k, std::async(std::launch::async, [text] { return parse_text(*text); }));
  }
  for (auto& [k, job] : jobs) cache_[k] = job.get();
}

std::shared_ptr<const KvStore::Parsed> KvStore::cached_parse(std::string_view key) const {
  std::string k(key);
  if (auto it = cache_.find(k); it != cache_.end()) return it->second;
  auto parsed = parse_text(get(key));
  cache_.emplace(std::move(k), parsed);
  return parsed;
}

}  // namespace jardinor::store
