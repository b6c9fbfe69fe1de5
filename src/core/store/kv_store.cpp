#include "core/store/kv_store.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <algorithm>
#include <bit>
#include <atomic>
#include <charconv>
#include <chrono>
#include <future>
#include <unordered_set>

#include "core/model/allocator.h"
#include "core/model/parallel.h"
#include "core/store/json_codec.h"
#include "core/store/keys.h"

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

// Removes every stored part of `key`: SQLITE_DONE, or the error met.
int delete_parts(sqlite3* db, std::string_view key) {
  Stmt st(db, "DELETE FROM kv_part WHERE key=?1");
  if (!st) return sqlite3_errcode(db);
  bind_text(st.s, 1, key);
  return sqlite3_step(st.s);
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

// A 64-bit sum of texts, eight bytes a step: it tells a changed, moved or
// swapped text from the one written (damage and other tools, not an
// attacker). Its value is stored, so it never changes.
class Sum {
 public:
  void add(std::string_view t) {
    std::size_t i = 0;
    for (; i + 8 <= t.size(); i += 8) mix(load8(t.data() + i));
    if (i < t.size()) mix(load(t.data() + i, t.size() - i));
    mix(t.size());
  }
  void add(std::uint64_t n) { mix(n); }
  std::uint64_t value() const {
    std::uint64_t h = h_;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
  }

 private:
  // Little-endian whatever the processor, so a file reads the same everywhere.
  static std::uint64_t load8(const char* p) {
    if constexpr (std::endian::native != std::endian::little) return load(p, 8);
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  static std::uint64_t load(const char* p, std::size_t n) {
    std::uint64_t w = 0;
    for (std::size_t k = 0; k < n; ++k) w |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[k])) << (8 * k);
    return w;
  }
  void mix(std::uint64_t w) {
    w *= 0x87c37b91114253d5ULL;
    w = (w << 31) | (w >> 33);
    h_ ^= w * 0x4cf5ad432745937fULL;
    h_ = ((h_ << 27) | (h_ >> 37)) * 5 + 0x52dce729;
  }
  std::uint64_t h_ = 0x9e3779b97f4a7c15ULL;
};

// What a kv row held, as remembered to notice another connection's writes
// (0 stands for an absent row).
std::uint64_t row_stamp(std::string_view row) {
  Sum s;
  s.add(row);
  const std::uint64_t v = s.value();
  return v ? v : 1;
}

// What a part's row holds beside its text: the sum of its id, its list's
// key, its record count and its text.
std::uint64_t part_sum(std::int64_t id, std::string_view key, std::size_t count, std::string_view text) {
  Sum s;
  s.add(static_cast<std::uint64_t>(id));
  s.add(key);
  s.add(static_cast<std::uint64_t>(count));
  s.add(text);
  return s.value();
}

// A parted list's kv row: this mark, the whole text's length, a colon and
// each part as id/records, in order. No JSON text or plain value starts
// with U+001F.
constexpr std::string_view kPartsMark = "\x1f" "parts:";
// Lists of fewer records are written whole; parts hold up to this many.
std::atomic<std::size_t> g_parted_from{256};
constexpr std::size_t kPartRecords = 256;

bool is_parted(std::string_view value) { return value.substr(0, kPartsMark.size()) == kPartsMark; }

template <class Number>
bool read_number(std::string_view text, Number* out) {
  return !text.empty() && std::from_chars(text.data(), text.data() + text.size(), *out).ptr == text.data() + text.size();
}

// Marks a layout that cannot be right (a part missing, repeated, of another
// list, changed since it was written, a total that disagrees): the list is
// unreadable, never a shorter one.
constexpr int kBadLayout = SQLITE_CORRUPT;

// The largest text the file can hold: an absurd total is damage, not an
// allocation.
std::uint64_t file_bytes(sqlite3* db) {
  std::uint64_t pages = 0, size = 0;
  for (auto [sql, out] : {std::pair{"PRAGMA page_count", &pages}, std::pair{"PRAGMA page_size", &size}}) {
    Stmt st(db, sql);
    if (st && sqlite3_step(st.s) == SQLITE_ROW) *out = static_cast<std::uint64_t>(sqlite3_column_int64(st.s, 0));
  }
  return pages * size;
}

// The whole text of a parted list from its kv row, and how it is parted.
// SQLITE_OK, the failed read's code, or kBadLayout. Each part is read by id
// and key, and checked against the sum written with it; the records of each
// part are counted when the text is parsed (parse_text).
int read_parts(sqlite3* db, std::string_view key, std::string_view row, std::string* text, PartLayout* layout) {
  std::string_view rest = row.substr(kPartsMark.size());
  const std::size_t colon = rest.find(':');
  std::uint64_t total = 0;
  if (colon == std::string_view::npos || !read_number(rest.substr(0, colon), &total)) return kBadLayout;
  rest.remove_prefix(colon + 1);
  if (total < 2 || total > file_bytes(db)) return kBadLayout;
  Stmt st(db, "SELECT value, sum FROM kv_part WHERE id=?1 AND key=?2");
  if (!st) return sqlite3_errcode(db) != SQLITE_OK ? sqlite3_errcode(db) : SQLITE_ERROR;
  text->clear();
  text->reserve(static_cast<std::size_t>(total));
  text->push_back('[');
  layout->clear();
  std::unordered_set<std::int64_t> seen;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view one = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const std::size_t slash = one.find('/');
    std::int64_t id = 0;
    std::size_t count = 0;
    if (slash == std::string_view::npos || !read_number(one.substr(0, slash), &id) ||
        !read_number(one.substr(slash + 1), &count) || !seen.insert(id).second)
      return kBadLayout;
    sqlite3_reset(st.s);
    sqlite3_bind_int64(st.s, 1, id);
    bind_text(st.s, 2, key);
    const int rc = sqlite3_step(st.s);
    if (rc == SQLITE_DONE) return kBadLayout;
    if (rc != SQLITE_ROW) return rc;
    const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
    const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(st.s, 0));
    const std::string_view part(v ? v : "", bytes);
    // The writer never stores an empty part: joined, it would not be JSON.
    if (bytes == 0) return kBadLayout;
    // Parts written before sums were kept have none: their records are
    // still counted when parsed.
    if (sqlite3_column_type(st.s, 1) != SQLITE_NULL &&
        static_cast<std::uint64_t>(sqlite3_column_int64(st.s, 1)) != part_sum(id, key, count, part))
      return kBadLayout;
    // The text so far, a comma, this part and the closing bracket.
    if (text->size() + (text->size() > 1) + bytes + 1 > total) return kBadLayout;
    if (text->size() > 1) text->push_back(',');
    text->append(part);
    layout->push_back(StoredPart{id, count, bytes});
  }
  text->push_back(']');
  return text->size() == total ? SQLITE_OK : kBadLayout;
}

// A parted row is read in one read transaction: a save committed by another
// connection between the row and its parts would look like a missing part.
struct ReadMoment {
  sqlite3* db;
  bool own;
  explicit ReadMoment(sqlite3* d)
      : db(d), own(sqlite3_get_autocommit(d) && sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {}
  ~ReadMoment() {
    if (own) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
};

}  // namespace

void KvStore::set_parted_from(std::size_t records) { g_parted_from = records; }
std::size_t KvStore::parted_from() { return g_parted_from; }

bool holds_json(std::string_view key) {
  return key.rfind("zekora-mar-", 0) == 0 && key != keys::sauvegardeDerniere && key != keys::sauvegardeDerniereAuto &&
         key != keys::sauvegardeAutoActive;
}

namespace {

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }
bool writable(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

std::string folder_of(const std::string& path) {
  auto parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

bool is_full(int rc, int sys_errno) {
  if ((rc & 0xff) == SQLITE_FULL) return true;
  return (rc & 0xff) == SQLITE_IOERR && (sys_errno == ENOSPC || sys_errno == EFBIG || sys_errno == EDQUOT);
}

// No room to grow a file: the disk is (nearly) full, or a file-size limit
// applies. SQLite does not always keep the errno of its -shm and -wal files.
bool no_room(const std::string& folder) {
  struct statvfs v {};
  if (statvfs(folder.c_str(), &v) == 0 && static_cast<unsigned long long>(v.f_bavail) * v.f_frsize < (1ull << 20))
    return true;
  rlimit limit{};
  return getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < (64ull << 20);
}

// Reads SQLite's result (extended code and the system errno behind it) as
// the cause a person can act on.
OpenFailure cause_of(int rc, int sys_errno, const std::string& path) {
  const int primary = rc & 0xff;
  if (is_full(rc, sys_errno)) return OpenFailure::DiskFull;
  if ((rc & 0xff) == SQLITE_IOERR && no_room(folder_of(path))) return OpenFailure::DiskFull;
  if (primary == SQLITE_NOTADB) return OpenFailure::NotADatabase;
  if (primary == SQLITE_CORRUPT) return OpenFailure::Damaged;
  if (rc == SQLITE_READONLY_DIRECTORY) return OpenFailure::ReadOnlyFolder;
  if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM ||
      sys_errno == EACCES || sys_errno == EROFS || sys_errno == EPERM) {
    if (sys_errno == ENOSPC) return OpenFailure::DiskFull;
    // The file itself can be written: what failed is creating a file beside
    // it (the -wal and -shm files, or the store itself).
    if (exists(path) && !writable(path)) return OpenFailure::ReadOnlyFile;
    if (!writable(folder_of(path))) return OpenFailure::ReadOnlyFolder;
    if (primary == SQLITE_READONLY) return OpenFailure::ReadOnlyFile;
  }
  return OpenFailure::Other;
}

std::string cause_text(OpenFailure cause, const std::string& path, const std::string& detail) {
  switch (cause) {
    case OpenFailure::ReadOnlyFile:
      return "le fichier est en lecture seule : aucune modification ne pourrait y être enregistrée. Retirez la "
             "protection en écriture du fichier (Propriétés › Lecture seule), ou copiez le dossier sur un disque "
             "où l'on peut écrire.";
    case OpenFailure::ReadOnlyFolder:
      return "le dossier " + folder_of(path) +
             " est en lecture seule : le logiciel ne peut pas y créer ses fichiers de travail (" +
             std::filesystem::path(path).filename().string() +
             "-wal, -shm). Le fichier de données n'est pas en cause : donnez le droit d'écrire dans ce dossier.";
    case OpenFailure::DiskFull:
      return "le disque est plein : libérez de la place sur le disque puis relancez le logiciel. Le fichier de "
             "données n'a pas été modifié.";
    case OpenFailure::NotADatabase:
      return "ce fichier n'est pas une base de données ZEKORA Jardinor. Il n'a pas été modifié.";
    case OpenFailure::Damaged:
      return "le fichier de données est endommagé (" + detail + "). Il n'a pas été modifié.";
    case OpenFailure::Other:
    case OpenFailure::None: break;
  }
  return detail.empty() ? std::string("erreur inconnue.") : detail;
}

}  // namespace

namespace {

// Each part keeps its sum beside its text.
constexpr const char* kPartTable =
    "CREATE TABLE IF NOT EXISTS kv_part(id INTEGER PRIMARY KEY, key TEXT NOT NULL, value TEXT NOT NULL, sum INTEGER)";

// Stores whose parts predate sums get the column (their parts keep none).
int upgrade_part_table(sqlite3* db) {
  {
    Stmt st(db, "SELECT 1 FROM pragma_table_info('kv_part') WHERE name='sum'");
    if (!st) return sqlite3_errcode(db);
    const int rc = sqlite3_step(st.s);
    if (rc == SQLITE_ROW) return SQLITE_OK;
    if (rc != SQLITE_DONE) return rc;
  }
  return sqlite3_exec(db, "ALTER TABLE kv_part ADD COLUMN sum INTEGER", nullptr, nullptr, nullptr);
}

// Part ids grow with the clock (microseconds), past every id in the table:
// a removed part's id is not given again (a connection that still remembers
// it can only name that part), and new parts go at the end of the table, as
// SQLite's own ids would, so a save rewrites no more of its pages.
std::int64_t first_free_part_id(sqlite3* db) {
  std::int64_t highest = 0;
  Stmt st(db, "SELECT max(id) FROM kv_part");
  if (st && sqlite3_step(st.s) == SQLITE_ROW) highest = sqlite3_column_int64(st.s, 0);
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  return std::max<std::int64_t>(highest, now) + 1;
}

}  // namespace

std::unique_ptr<KvStore> KvStore::open(const std::string& path, std::string* error) {
  return open(path, error, nullptr);
}

std::unique_ptr<KvStore> KvStore::open(const std::string& path, std::string* error, OpenFailure* cause_out) {
  if (cause_out) *cause_out = OpenFailure::None;
  auto fail = [&](OpenFailure cause, const std::string& detail) -> std::unique_ptr<KvStore> {
    if (cause_out) *cause_out = cause;
    if (error)
      *error = "Impossible d'ouvrir les données de ZEKORA Jardinor (" + path + ") : " + cause_text(cause, path, detail);
    return nullptr;
  };
  if (looks_like_other_file(path)) return fail(OpenFailure::NotADatabase, "");
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    int sys = db ? sqlite3_system_errno(db) : errno;
    int ext = db ? sqlite3_extended_errcode(db) : rc;
    std::string why = db ? sqlite3_errmsg(db) : "erreur inconnue";
    sqlite3_close(db);
    return fail(cause_of(ext, sys, path), why);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 2000);
  std::unique_ptr<KvStore> store(new KvStore(db, path));
  auto failed_step = [&](int step_rc) {
    return fail(cause_of(sqlite3_extended_errcode(db) ? sqlite3_extended_errcode(db) : step_rc,
                         sqlite3_system_errno(db), path),
                sqlite3_errmsg(db));
  };
  // A store SQLite opened read-only (write-protected file) would fail its
  // first save: say so now.
  if (sqlite3_db_readonly(db, "main") == 1) return fail(OpenFailure::ReadOnlyFile, "");
  // The schema check reads before anything is written.
  {
    Stmt probe(db, "SELECT count(*) FROM sqlite_master");
    if (!probe) return failed_step(sqlite3_errcode(db));
    int step = sqlite3_step(probe.s);
    if (step != SQLITE_ROW) return failed_step(step);
  }
  // Every page of the file is read once: a damaged page anywhere stops the
  // start here, before a reader could take it for an absent collection.
  {
    Stmt check(db, "PRAGMA quick_check");
    if (!check) return failed_step(sqlite3_errcode(db));
    int step = sqlite3_step(check.s);
    if (step != SQLITE_ROW) return failed_step(step);
    const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(check.s, 0));
    std::string verdict = first ? first : "";
    if (verdict != "ok") return fail(OpenFailure::Damaged, "contrôle SQLite : " + verdict);
  }
  // Collections are large texts: big pages (taken by new files only) and a
  // memory map make their rewrite several times faster.
  store->exec("PRAGMA page_size=65536");
  store->exec("PRAGMA mmap_size=268435456");
  for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                          "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
                          kPartTable, "CREATE INDEX IF NOT EXISTS kv_part_key ON kv_part(key)"}) {
    int step = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (step != SQLITE_OK) return failed_step(step);
  }
  if (const int step = upgrade_part_table(db); step != SQLITE_OK) return failed_step(step);
  store->data_version_seen_ = store->data_version();
  // journal_mode answers with the mode it got rather than failing.
  {
    Stmt mode(db, "PRAGMA journal_mode");
    if (mode && sqlite3_step(mode.s) == SQLITE_ROW) {
      const auto* m = reinterpret_cast<const char*>(sqlite3_column_text(mode.s, 0));
      if (!m || std::strcmp(m, "wal") != 0) {
        return fail(writable(folder_of(path)) ? OpenFailure::Other : OpenFailure::ReadOnlyFolder,
                    std::string("journal ") + (m ? m : "?"));
      }
    }
  }
  return store;
}

std::string KvStore::set_aside(const std::string& path) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::string target = path + ".endommage-" + stamp;
  std::error_code ec;
  std::filesystem::rename(path, target, ec);
  if (ec) return "";
  for (const char* suffix : {"-wal", "-shm"}) {
    if (exists(path + suffix)) std::filesystem::rename(path + suffix, target + suffix, ec);
  }
  return target;
}

KvStore::~KvStore() { sqlite3_close(db_); }

const char* const KvStore::kChangedElsewhere =
    "Enregistrement refusé : ces données ont été modifiées par un autre programme (une autre fenêtre, une "
    "importation ou une restauration) depuis leur lecture. Rechargez le module pour voir la version enregistrée, "
    "puis refaites la modification.";

namespace {
constexpr const char* kClosed = "Enregistrement refusé : les données sont en cours de restauration.";
}  // namespace

void KvStore::close() {
  sqlite3_close(db_);
  db_ = nullptr;
}

bool KvStore::reopen(std::string* error) {
  auto fresh = open(path_, error);
  if (!fresh) return false;
  sqlite3_close(db_);
  db_ = fresh->db_;
  fresh->db_ = nullptr;
  clear_cache();
  known_readable_.clear();
  pending_stamps_.clear();
  damaged_ = false;
  last_error_.clear();
  data_version_seen_ = data_version();
  // Whoever holds a copy reads again.
  for (auto& [key, version] : versions_) version = next_version_++;
  return true;
}

std::int64_t KvStore::data_version() const {
  if (!db_) return 0;
  Stmt st(db_, "PRAGMA data_version");
  return st && sqlite3_step(st.s) == SQLITE_ROW ? sqlite3_column_int64(st.s, 0) : 0;
}

bool KvStore::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

void KvStore::note_result(int rc) const {
  const int primary = rc & 0xff;
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) damaged_ = true;
}

StoredText KvStore::read(std::string_view key) const {
  StoredText out;
  if (!db_) {
    out.state = ReadState::Damaged;
    return out;
  }
  ReadMoment moment(db_);
  Stmt st(db_, "SELECT value FROM kv WHERE key=?1");
  if (!st) {
    note_result(sqlite3_errcode(db_));
    out.state = ReadState::Damaged;
    return out;
  }
  bind_text(st.s, 1, key);
  int rc = sqlite3_step(st.s);
  if (rc == SQLITE_DONE) return out;
  if (rc != SQLITE_ROW) {
    // Corruption, an I/O error: never taken for an absent key.
    note_result(rc);
    out.state = ReadState::Damaged;
    return out;
  }
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
  int n = sqlite3_column_bytes(st.s, 0);
  const std::string_view row(p ? p : "", static_cast<size_t>(n));
  out.stamp = row_stamp(row);
  if (is_parted(row)) {
    const std::string manifest(row);
    rc = read_parts(db_, key, manifest, &out.value, &out.parts);
    if (rc != SQLITE_OK) {
      note_result(rc);
      out.value.clear();
      out.state = ReadState::Damaged;
      return out;
    }
  } else {
    out.value.assign(row);
  }
  out.state = ReadState::Readable;
  return out;
}

std::optional<std::string> KvStore::get(std::string_view key) const {
  StoredText t = read(key);
  if (t.state != ReadState::Readable) return std::nullopt;
  return std::move(t.value);
}

bool KvStore::stored_text_unreadable(std::string_view key) const {
  if (!holds_json(key)) return false;
  if (auto it = cache_.find(std::string(key)); it != cache_.end()) return it->second->kind == Parsed::NotJson;
  if (known_readable_.count(key)) return false;
  StoredText t = read(key);
  if (t.state == ReadState::Damaged) return true;
  if (t.state == ReadState::Absent || t.value.empty() || is_json(t.value)) {
    known_readable_.emplace(key);
    return false;
  }
  return true;
}

bool KvStore::guard(std::string_view key) {
  if (!refusal_.empty() || !db_) {
    last_error_ = db_ ? refusal_ : kClosed;
    return false;
  }
  if (damaged_) {
    last_error_ = "Enregistrement refusé : le fichier de données est endommagé. Restaurez une sauvegarde.";
    return false;
  }
  if (stored_text_unreadable(key)) {
    last_error_ = "Enregistrement refusé : le contenu enregistré sous « " + std::string(key) +
                  " » est illisible et ne sera pas remplacé. Restaurez une sauvegarde pour le retrouver.";
    return false;
  }
  return true;
}

bool KvStore::write_one(std::string_view key, std::optional<std::string_view> value) {
  if (failing_.count(key)) return false;
  // Counted as changed even if the write then fails or is rolled back: a
  // needless re-read is harmless, a missed one is not.
  versions_[std::string(key)] = next_version_++;
  if (auto it = known_readable_.find(key); it != known_readable_.end()) known_readable_.erase(it);
  if (auto it = parted_.find(std::string(key)); it != parted_.end()) parted_.erase(it);
  Stmt st(db_, value ? "INSERT INTO kv(key,value) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value"
                     : "DELETE FROM kv WHERE key=?1");
  if (!st) {
    note_result(sqlite3_errcode(db_));
    return false;
  }
  bind_text(st.s, 1, key);
  if (value) bind_text(st.s, 2, *value);
  int rc = sqlite3_step(st.s);
  if (rc != SQLITE_DONE) {
    note_result(rc);
    note_write_failure();
    return false;
  }
  pending_stamps_.emplace_back(key, value ? row_stamp(*value) : 0);
  // Parts of an earlier parted text go after the row that listed them: an
  // interruption in between leaves only unlisted parts, never a list of
  // missing ones.
  rc = delete_parts(db_, key);
  if (rc == SQLITE_DONE) return true;
  note_result(rc);
  note_write_failure();
  return false;
}

void KvStore::note_write_failure() {
  const int ext = sqlite3_extended_errcode(db_);
  last_error_ = is_full(ext, sqlite3_system_errno(db_)) || ((ext & 0xff) == SQLITE_IOERR && no_room(folder_of(path_)))
                    ? "Enregistrement impossible : le disque est plein."
                    : std::string("Enregistrement impossible : ") + sqlite3_errmsg(db_);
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
  return write_group({{std::string(key), std::string(value)}}, false);
}

bool KvStore::remove(std::string_view key) { return write_group({{std::string(key), std::nullopt}}, false); }

namespace {
template <class Changes, class KeyOf>
const std::string* repeated_key(const Changes& changes, KeyOf key_of) {
  std::unordered_set<std::string_view> seen;
  for (const auto& c : changes)
    if (!seen.insert(key_of(c)).second) return &key_of(c);
  return nullptr;
}
std::string repeated_key_error(const std::string& key) {
  return "Enregistrement refusé : « " + key + " » figure deux fois dans le même enregistrement.";
}
}  // namespace

bool KvStore::begin_write() {
  pending_stamps_.clear();
  if (!db_ || !exec("BEGIN IMMEDIATE")) {
    if (db_ && (sqlite3_errcode(db_) & 0xff) == SQLITE_BUSY)
      last_error_ = "Enregistrement impossible : les données sont occupées par un autre programme. Réessayez dans "
                    "un instant.";
    else if (db_)
      note_write_failure();
    return false;
  }
  if (others_changed_nothing_read()) return true;
  exec("ROLLBACK");
  return false;
}

bool KvStore::others_changed_nothing_read() {
  const std::int64_t now = data_version();
  if (now == data_version_seen_) return true;
  known_readable_.clear();
  bool conflict = false;
  Stmt st(db_, "SELECT value FROM kv WHERE key=?1");
  for (auto it = stamps_.begin(); it != stamps_.end();) {
    sqlite3_reset(st.s);
    bind_text(st.s, 1, it->first);
    const int rc = st ? sqlite3_step(st.s) : SQLITE_ERROR;
    std::uint64_t current = 1;  // an error reads as a change
    if (rc == SQLITE_DONE) current = 0;
    if (rc == SQLITE_ROW) {
      const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
      current = row_stamp(std::string_view(v ? v : "", static_cast<std::size_t>(sqlite3_column_bytes(st.s, 0))));
    }
    if (current == it->second) {
      ++it;
      continue;
    }
    const std::string key = it->first;
    forget(key);
    parted_.erase(key);
    versions_[key] = next_version_++;
    conflict = conflict || holds_json(key);
    it = stamps_.erase(it);
  }
  data_version_seen_ = now;
  if (conflict) last_error_ = kChangedElsewhere;
  return !conflict;
}

void KvStore::commit_stamps() {
  for (auto& [key, stamp] : pending_stamps_) stamps_[std::move(key)] = stamp;
  pending_stamps_.clear();
}

bool KvStore::apply_together(const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
  return write_group(changes, false);
}

bool KvStore::apply_restore(const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
  return write_group(changes, true);
}

bool KvStore::write_group(const std::vector<std::pair<std::string, std::optional<std::string>>>& changes,
                          bool restoring) {
  last_error_.clear();
  if (const std::string* twice = repeated_key(changes, [](const auto& c) -> const std::string& { return c.first; })) {
    last_error_ = repeated_key_error(*twice);
    return false;
  }
  if (!restoring) {
    for (const auto& c : changes)
      if (!guard(c.first)) return false;
  } else if (damaged_) {
    last_error_ = "Restauration refusée : le fichier de données est endommagé.";
    return false;
  } else if (!refusal_.empty() || !db_) {
    last_error_ = db_ ? refusal_ : kClosed;
    return false;
  }
  for (const auto& c : changes) forget(c.first);
  if (!begin_write()) return false;
  for (const auto& c : changes) {
    if (!write_one(c.first, c.second ? std::optional<std::string_view>(*c.second) : std::nullopt)) {
      exec("ROLLBACK");
      return false;
    }
  }
  if (!exec("COMMIT")) {
    note_result(sqlite3_extended_errcode(db_));
    note_write_failure();
    exec("ROLLBACK");
    return false;
  }
  commit_stamps();
  return true;
}

bool KvStore::commit_lists(const std::vector<ListWrite>& writes) {
  last_error_.clear();
  if (const std::string* twice = repeated_key(writes, [](const ListWrite& w) -> const std::string& { return w.key; })) {
    last_error_ = repeated_key_error(*twice);
    return false;
  }
  for (const auto& w : writes)
    if (!guard(w.key)) return false;
  for (const auto& w : writes) forget(w.key);
  if (!begin_write()) return false;
  std::vector<std::pair<std::string, Parted>> stored;
  for (const auto& w : writes) {
    bool ok = true;
    if (w.object) {
      ok = write_one(w.key, dump_json(*w.object));
    } else if (!w.list) {
      ok = write_one(w.key, std::nullopt);
    } else if (w.list->size() < g_parted_from) {
      ok = write_one(w.key, dump_json_list(*w.list));
    } else {
      Parted p;
      ok = write_parted(w.key, w.list, &p);
      if (ok) stored.emplace_back(w.key, std::move(p));
    }
    if (!ok) {
      exec("ROLLBACK");
      return false;
    }
  }
  if (!exec("COMMIT")) {
    note_result(sqlite3_extended_errcode(db_));
    note_write_failure();
    exec("ROLLBACK");
    // Whatever SQLite kept, the next write of these keys starts afresh.
    for (const auto& w : writes) parted_.erase(w.key);
    return false;
  }
  for (auto& [key, p] : stored) parted_[key] = std::move(p);
  commit_stamps();
  return true;
}

bool KvStore::write_parted(const std::string& key, const std::shared_ptr<const Collection>& list, Parted* out) {
  if (failing_.count(key)) return false;
  versions_[key] = next_version_++;
  if (auto it = known_readable_.find(key); it != known_readable_.end()) known_readable_.erase(it);
  auto failed = [&](int rc) {
    note_result(rc);
    note_write_failure();
    return false;
  };
  const Collection& next = *list;
  // The parts stored now, found by their first record.
  auto known = parted_.find(key);
  const Parted* old = known == parted_.end() ? nullptr : &known->second;
  std::unordered_map<const Record*, std::size_t> by_first;
  std::vector<char> kept;
  if (old) {
    by_first.reserve(old->parts.size());
    for (std::size_t j = 0; j < old->parts.size(); ++j)
      if (old->parts[j].count) by_first.emplace(&(*old->list)[old->parts[j].first], j);
    kept.assign(old->parts.size(), 0);
  } else {
    // Not read or written through this connection: every part is written anew.
    if (const int rc = delete_parts(db_, key); rc != SQLITE_DONE) return failed(rc);
  }
  // An old part is kept when the new list holds its very records, in order.
  auto stored_part_at = [&](std::size_t i) -> std::optional<std::size_t> {
    if (!old) return std::nullopt;
    auto it = by_first.find(&next[i]);
    if (it == by_first.end() || kept[it->second]) return std::nullopt;
    const Part& p = old->parts[it->second];
    if (i + p.count > next.size()) return std::nullopt;
    for (std::size_t t = 0; t < p.count; ++t)
      if (!next.shares(i + t, *old->list, p.first + t)) return std::nullopt;
    return it->second;
  };
  std::int64_t next_id = first_free_part_id(db_);
  Stmt insert(db_, "INSERT INTO kv_part(id, key, value, sum) VALUES(?1, ?2, ?3, ?4)");
  if (!insert) return failed(sqlite3_errcode(db_));
  Parted written{list, {}};
  // Records [from, to) written as new parts of at most kPartRecords.
  auto write_new = [&](std::size_t from, std::size_t to) -> bool {
    for (std::size_t a = from; a < to; a += kPartRecords) {
      const std::size_t b = std::min(to, a + kPartRecords);
      const std::string text = dump_json_records(next, a, b);
      const std::int64_t id = next_id++;
      sqlite3_reset(insert.s);
      sqlite3_bind_int64(insert.s, 1, id);
      bind_text(insert.s, 2, key);
      bind_text(insert.s, 3, text);
      sqlite3_bind_int64(insert.s, 4, static_cast<std::int64_t>(part_sum(id, key, b - a, text)));
      if (const int rc = sqlite3_step(insert.s); rc != SQLITE_DONE) return failed(rc);
      written.parts.push_back(Part{id, a, b - a, text.size()});
    }
    return true;
  };
  std::size_t pending = 0;  // first record not yet in a part
  std::size_t i = 0;
  while (i < next.size()) {
    const auto j = stored_part_at(i);
    if (!j) {
      ++i;
      continue;
    }
    const Part& p = old->parts[*j];
    // New records beside a small part join it, so parts do not crumble.
    if (i > pending && i - pending + p.count <= kPartRecords) {
      i += p.count;
      continue;
    }
    if (!write_new(pending, i)) return false;
    kept[*j] = 1;
    written.parts.push_back(Part{p.id, i, p.count, p.bytes});
    i += p.count;
    pending = i;
  }
  if (!write_new(pending, next.size())) return false;
  if (old) {
    Stmt drop(db_, "DELETE FROM kv_part WHERE id=?1 AND key=?2");
    if (!drop) return failed(sqlite3_errcode(db_));
    for (std::size_t j = 0; j < old->parts.size(); ++j) {
      if (kept[j]) continue;
      sqlite3_reset(drop.s);
      sqlite3_bind_int64(drop.s, 1, old->parts[j].id);
      bind_text(drop.s, 2, key);
      if (const int rc = sqlite3_step(drop.s); rc != SQLITE_DONE) return failed(rc);
    }
  }
  // The whole text's length: the parts, the commas between them, the brackets.
  std::size_t bytes = 2 + (written.parts.empty() ? 0 : written.parts.size() - 1);
  std::string row(kPartsMark);
  std::string ids;
  for (std::size_t k = 0; k < written.parts.size(); ++k) {
    const Part& p = written.parts[k];
    if (k) ids += ',';
    ids += std::to_string(p.id) + '/' + std::to_string(p.count);
    bytes += p.bytes;
  }
  row += std::to_string(bytes) + ':' + ids;
  Stmt list_row(db_, "INSERT INTO kv(key,value) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value");
  if (!list_row) return failed(sqlite3_errcode(db_));
  bind_text(list_row.s, 1, key);
  bind_text(list_row.s, 2, row);
  if (const int rc = sqlite3_step(list_row.s); rc != SQLITE_DONE) return failed(rc);
  pending_stamps_.emplace_back(key, row_stamp(row));
  *out = std::move(written);
  return true;
}

std::vector<std::string> KvStore::keys() const {
  std::vector<std::string> out;
  if (!db_) return out;
  Stmt st(db_, "SELECT key FROM kv ORDER BY key");
  while (st && sqlite3_step(st.s) == SQLITE_ROW) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
    out.emplace_back(p ? p : "");
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> KvStore::snapshot() const {
  std::vector<std::pair<std::string, std::string>> out;
  if (!db_) return out;
  // Parts are read by statements of their own: one read transaction keeps
  // every text of the same moment.
  {
    ReadMoment moment(db_);
    Stmt st(db_, "SELECT key, value FROM kv ORDER BY key");
    while (st && sqlite3_step(st.s) == SQLITE_ROW) {
      const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
      const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 1));
      const int n = sqlite3_column_bytes(st.s, 1);
      std::string key(k ? k : ""), value(v ? v : "", static_cast<size_t>(n));
      if (is_parted(value)) {
        std::string whole;
        PartLayout layout;
        if (const int rc = read_parts(db_, key, value, &whole, &layout); rc != SQLITE_OK) {
          note_result(rc);
          break;
        }
        value = std::move(whole);
      }
      out.emplace_back(std::move(key), std::move(value));
    }
  }
  return out;
}

void KvStore::remember(std::string_view key, std::shared_ptr<const Collection> list) {
  versions_[std::string(key)] = next_version_++;
  known_readable_.emplace(key);
  auto parsed = std::make_shared<Parsed>();
  parsed->kind = Parsed::Json;
  parsed->list = std::move(list);
  cache_[std::string(key)] = std::move(parsed);
}

namespace {
// A parted text is parsed part by part (each between brackets put in place
// of its separators, then given back): every part's records are counted as
// they are read, and the layout kept for the next save is the one counted.
std::optional<Record> parse_by_parts(std::string& text, const PartLayout& parts, bool* counts_agree) {
  Record all = Record::array();
  auto& items = *all.get_ptr<Record::array_t*>();
  std::size_t start = 1;
  *counts_agree = true;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const StoredPart& part = parts[k];
    const std::size_t before = start - 1, after = start + part.bytes;
    if (after >= text.size()) return std::nullopt;
    const char open = text[before], close = text[after];
    text[before] = '[';
    text[after] = ']';
    auto one = parse_json(std::string_view(text).substr(before, part.bytes + 2));
    text[before] = open;
    text[after] = close;
    if (!one || !one->is_array()) return std::nullopt;
    auto& records = *one->get_ptr<Record::array_t*>();
    if (records.size() != part.count) *counts_agree = false;
    if (items.empty()) items.reserve(parts.size() * records.size());
    for (auto& r : records) items.push_back(std::move(r));
    start = after + 1;
  }
  return all;
}

std::shared_ptr<KvStore::Parsed> parse_text(StoredText& stored) {
  auto parsed = std::make_shared<KvStore::Parsed>();
  parsed->stamp = stored.stamp;
  if (stored.state == ReadState::Damaged) {
    parsed->kind = KvStore::Parsed::NotJson;
    parsed->damaged = true;
    return parsed;
  }
  std::string* text = &stored.value;
  if (stored.state == ReadState::Readable && !text->empty()) {
    bool counts_agree = true;
    auto v = stored.parts.empty() ? parse_json(*text) : parse_by_parts(*text, stored.parts, &counts_agree);
    if (!counts_agree) {
      // The row's counts are not the parts' records: damage, not a layout
      // to save by.
      parsed->kind = KvStore::Parsed::NotJson;
      parsed->damaged = true;
    } else if (v) {
      parsed->kind = KvStore::Parsed::Json;
      if (v->is_array()) {
        // Each element moves into its own shared record.
        auto list = std::make_shared<Collection>();
        auto& items = *v->get_ptr<Record::array_t*>();
        list->reserve(items.size());
        for (auto& e : items) list->push_back(std::move(e));
        parsed->parts = stored.parts;
        parsed->list = std::move(list);
      } else {
        parsed->value = std::move(*v);
      }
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
    auto text = std::make_shared<StoredText>(read(k));
    jobs.emplace_back(k, std::async(std::launch::async, [text] { return parse_text(*text); }));
  }
  for (auto& [k, job] : jobs) take(k, job.get());
}

KvStore::ParsedTexts KvStore::parse_stored(const std::string& path, const std::vector<std::string>& keys,
                                           unsigned threads) {
  ParsedTexts out;
  std::vector<StoredText> texts;
  {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      return out;
    }
    sqlite3_busy_timeout(db, 2000);
    sqlite3_exec(db, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
    std::set<std::string, std::less<>> wanted(keys.begin(), keys.end());
    // One read transaction: one moment of the store, parts included. Values
    // of keys not wanted are never fetched.
    bool complete = false;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    {
      Stmt st(db, "SELECT key, value FROM kv");
      int rc = SQLITE_ERROR;
      while (st && (rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
        if (!k || !wanted.count(std::string_view(k))) continue;
        const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 1));
        const int n = sqlite3_column_bytes(st.s, 1);
        StoredText stored{ReadState::Readable, std::string(v ? v : "", static_cast<size_t>(n)), {}, 0};
        stored.stamp = row_stamp(stored.value);
        if (is_parted(stored.value)) {
          std::string whole;
          if (read_parts(db, k, stored.value, &whole, &stored.parts) != SQLITE_OK) break;
          stored.value = std::move(whole);
        }
        out.emplace_back(k, nullptr);
        texts.push_back(std::move(stored));
        wanted.erase(wanted.find(std::string_view(k)));
      }
      complete = st && rc == SQLITE_DONE;
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // A read cut short (damage, I/O error) is left to the store's own reader,
    // which reports it; absent keys read as empty.
    if (!complete) return {};
    for (const auto& k : wanted) {
      out.emplace_back(k, nullptr);
      texts.emplace_back();
    }
  }
  // The largest texts first, shared between the threads.
  std::vector<size_t> order(texts.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return texts[a].value.size() > texts[b].value.size(); });
  model::run_in_parallel(order.size(), threads, [&](size_t i) {
    const size_t at = order[i];
    out[at].second = parse_text(texts[at]);
    std::string().swap(texts[at].value);
  });
  // The texts and the parser's working memory are gone; what they leave
  // free is mostly whole pages.
  model::release_free_memory();
  return out;
}

void KvStore::adopt(const ParsedTexts& parsed, const std::vector<std::uint64_t>& versions) {
  for (size_t i = 0; i < parsed.size() && i < versions.size(); ++i) {
    const auto& [key, value] = parsed[i];
    if (!value || version(key) != versions[i] || cache_.count(key)) continue;
    take(key, value);
  }
}

std::shared_ptr<const KvStore::Parsed> KvStore::cached_parse(std::string_view key) const {
  std::string k(key);
  if (auto it = cache_.find(k); it != cache_.end()) return it->second;
  StoredText stored = read(key);
  auto parsed = parse_text(stored);
  take(k, parsed);
  return parsed;
}

void KvStore::take(const std::string& key, std::shared_ptr<const Parsed> parsed) const {
  // Damage found by parsing (counts that disagree) stops writes as damage
  // found by SQLite does.
  if (parsed->damaged && db_) damaged_ = true;
  stamps_[key] = parsed->stamp;
  learn_parts(key, *parsed);
  cache_[key] = std::move(parsed);
}

void KvStore::learn_parts(const std::string& key, const Parsed& parsed) const {
  // An entry already there describes what is stored, with the version the
  // holders share; a second parse of the same text would only hide it.
  if (parsed.parts.empty() || !parsed.list || parted_.count(key)) return;
  Parted p{parsed.list, {}};
  std::size_t first = 0;
  for (const auto& part : parsed.parts) {
    p.parts.push_back(Part{part.id, first, part.count, part.bytes});
    first += part.count;
  }
  parted_[key] = std::move(p);
}

}  // namespace jardinor::store
