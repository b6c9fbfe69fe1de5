/*
 * Opens, checks, reads and writes one SQLite file of key and text rows, and turns failures into
 * French messages. A write runs between begin_write, which takes the lock and looks for other
 * writers, and commit, which publishes the stamps gathered by write_text and stamp_written. Those
 * stamps, compared with the rows on disk, tell whether another connection changed a key. A null
 * db_ means closed, and damaged_, once set, blocks writes until reopen succeeds. last_error_ keeps
 * the reason for the latest refusal.
 */
#include "core/store/connection.h"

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
#include <unordered_set>

#include "core/store/json_codec.h"
#include "core/store/keys.h"
#include "core/store/parts_layout.h"
#include "core/store/sql.h"
#include "core/store/text_sum.h"

namespace jardinor::store {

// begin_write refuses a save only for conflicts on keys accepted here. rfind with position 0 is a
// prefix test: it never searches further into the key.
bool holds_json(std::string_view key) {
  return key.rfind("zekora-mar-", 0) == 0 && key != keys::sauvegardeDerniere && key != keys::sauvegardeDerniereAuto &&
         key != keys::sauvegardeAutoActive;
}

namespace {

constexpr const char* kClosed = "Enregistrement refusé : les données sont en cours de restauration.";

// A file that exists and is not empty must start with SQLite's header; we
// check before letting SQLite touch it, so a wrong file is never changed.
bool looks_like_other_file(const std::string& path) {
  // A missing or unopenable file answers false, so that SQLite makes the attempt and cause_of can
  // find the precise reason.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char head[16] = {};
  size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  // An empty file is accepted because SQLite treats it as a new database.
  if (n == 0) return false;
  // The literal has 15 characters and its closing zero byte, which is also part of the header,
  // hence 16. A file of 1 to 15 bytes cannot hold the header and is rejected without comparing.
  return n < 16 || std::memcmp(head, "SQLite format 3", 16) != 0;
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }
// AT_EACCESS tests the effective user, the one that counts when a file is opened; plain access()
// tests the real user.
bool writable(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

// A bare file name has no parent, so "jardinor.sqlite3" gives ".", a folder the permission and
// space checks can use.
std::string folder_of(const std::string& path) {
  auto parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// SQLite keeps the primary code in the low byte of an extended one: SQLITE_IOERR_WRITE is 778, and
// 778 & 0xff is 10, SQLITE_IOERR. An I/O error counts as full only when the system errno says so.
bool is_full(int rc, int sys_errno) {
  if ((rc & 0xff) == SQLITE_FULL) return true;
  return (rc & 0xff) == SQLITE_IOERR && (sys_errno == ENOSPC || sys_errno == EFBIG || sys_errno == EDQUOT);
}

// No room to grow a file: the disk is (nearly) full, or a file-size limit
// applies. SQLite does not always keep the errno of its -shm and -wal files.
bool no_room(const std::string& folder) {
  struct statvfs v {};
  // The threshold is 1 MiB available to ordinary users: 200 free blocks of 4096 bytes make 819200,
  // below 1048576, so there is no room; 256 blocks reach it exactly and pass. A failed statvfs
  // falls through to the limit check.
  if (statvfs(folder.c_str(), &v) == 0 && static_cast<unsigned long long>(v.f_bavail) * v.f_frsize < (1ull << 20))
    return true;
  rlimit limit{};
  // A file-size limit under 64 MiB counts as no room, whatever the disk has free.
  return getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < (64ull << 20);
}

// Reads SQLite's result (extended code and the system errno behind it) as
// the cause a person can act on.
OpenFailure cause_of(int rc, int sys_errno, const std::string& path) {
  // The order of the tests decides the message: a full disk comes first because it can surface as
  // several SQLite codes, and permissions are examined only once damage and a foreign file are
  // ruled out.
  const int primary = rc & 0xff;
  if (is_full(rc, sys_errno)) return OpenFailure::DiskFull;
  if ((rc & 0xff) == SQLITE_IOERR && no_room(folder_of(path))) return OpenFailure::DiskFull;
  if (primary == SQLITE_NOTADB) return OpenFailure::NotADatabase;
  if (primary == SQLITE_CORRUPT) return OpenFailure::Damaged;
  // This is an extended code whose low byte is SQLITE_READONLY, so it is compared whole, before
  // the broader test below would catch it.
  if (rc == SQLITE_READONLY_DIRECTORY) return OpenFailure::ReadOnlyFolder;
  if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM ||
      sys_errno == EACCES || sys_errno == EROFS || sys_errno == EPERM) {
    // is_full accepts ENOSPC only with an I/O error; this covers the same errno behind a failed
    // open.
    if (sys_errno == ENOSPC) return OpenFailure::DiskFull;
    // The file itself can be written: what failed is creating a file beside
    // it (the -wal and -shm files, or the store itself).
    if (exists(path) && !writable(path)) return OpenFailure::ReadOnlyFile;
    if (!writable(folder_of(path))) return OpenFailure::ReadOnlyFolder;
    // Neither permission check explained the refusal, but SQLite still reports read-only. The
    // other codes of this group end as Other.
    if (primary == SQLITE_READONLY) return OpenFailure::ReadOnlyFile;
  }
  return OpenFailure::Other;
}

// Only Damaged and the last return use the detail; the other causes have a fixed explanation.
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

// The steps go from harmless to lasting: header, open, schema read, full check, and only then the
// settings and tables that write to the file. Each failure goes through `fail`, which fills
// whichever output pointers are not null.
std::unique_ptr<Connection> Connection::open(const std::string& path, std::string* error, OpenFailure* cause_out) {
  if (cause_out) *cause_out = OpenFailure::None;
  auto fail = [&](OpenFailure cause, const std::string& detail) -> std::unique_ptr<Connection> {
    if (cause_out) *cause_out = cause;
    if (error)
      *error = "Impossible d'ouvrir les données de ZEKORA Jardinor (" + path + ") : " + cause_text(cause, path, detail);
    return nullptr;
  };
  if (looks_like_other_file(path)) return fail(OpenFailure::NotADatabase, "");
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite normally hands back a handle even when opening fails, and the details live in it.
    // They are copied before sqlite3_close, which frees the handle and its message.
    int sys = db ? sqlite3_system_errno(db) : errno;
    int ext = db ? sqlite3_extended_errcode(db) : rc;
    std::string why = db ? sqlite3_errmsg(db) : "erreur inconnue";
    sqlite3_close(db);
    return fail(cause_of(ext, sys, path), why);
  }
  sqlite3_extended_result_codes(db, 1);
  // A lock held by another program is waited for up to 2000 ms before SQLITE_BUSY is returned.
  sqlite3_busy_timeout(db, 2000);
  // From here the Connection owns the handle, so every early return closes it through the
  // destructor.
  std::unique_ptr<Connection> store(new Connection(db, path));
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
    // sqlite3_open_v2 does not read the file yet; this query forces it, so a bad header or an
    // unusable schema shows up here.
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
    // quick_check answers with the single row "ok", or with one row per problem. The first is
    // enough to refuse the file and goes into the message.
    const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(check.s, 0));
    std::string verdict = first ? first : "";
    if (verdict != "ok") return fail(OpenFailure::Damaged, "contrôle SQLite : " + verdict);
  }
  // Collections are large texts: big pages (taken by new files only) and a
  // memory map make their rewrite several times faster.
  store->exec("PRAGMA page_size=65536");
  // 268435456 bytes is 256 MiB. The results of these two settings are ignored: they affect speed,
  // not whether the store can be used.
  store->exec("PRAGMA mmap_size=268435456");
  // The page size had to be set before this: SQLite cannot change it once the database is in WAL
  // mode.
  for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                          "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT NOT NULL)"}) {
    int step = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (step != SQLITE_OK) return failed_step(step);
  }
  if (const int step = create_part_table(db); step != SQLITE_OK) return failed_step(step);
  // Baseline for changed_elsewhere: a commit by another connection after this point makes the
  // number differ.
  store->data_version_seen_ = store->data_version();
  // journal_mode answers with the mode it got rather than failing.
  {
    Stmt mode(db, "PRAGMA journal_mode");
    if (mode && sqlite3_step(mode.s) == SQLITE_ROW) {
      const auto* m = reinterpret_cast<const char*>(sqlite3_column_text(mode.s, 0));
      if (!m || std::strcmp(m, "wal") != 0) {
        // A folder that cannot be written explains why WAL was not obtained; otherwise the cause
        // is Other, with a detail such as "journal delete".
        return fail(writable(folder_of(path)) ? OpenFailure::Other : OpenFailure::ReadOnlyFolder,
                    std::string("journal ") + (m ? m : "?"));
      }
    }
  }
  return store;
}

// The name uses local time: "jardinor.sqlite3" becomes
// "jardinor.sqlite3.endommage-20261216-080000". The main file moves first, and if that fails its
// companions stay where they are.
std::string Connection::set_aside(const std::string& path) {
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
    // SQLite finds these files by adding the suffix to the database name, so they must take the
    // new name too. A -wal left behind would sit beside the next store created at the old path.
    if (exists(path + suffix)) std::filesystem::rename(path + suffix, target + suffix, ec);
  }
  return target;
}

// After close() the handle is null, which sqlite3_close accepts as a no-op.
Connection::~Connection() { sqlite3_close(db_); }

// With a null handle, read answers Damaged, keys and snapshot are empty, and writes are refused.
void Connection::close() {
  sqlite3_close(db_);
  db_ = nullptr;
}

bool Connection::reopen(std::string* error) {
  // The new connection is opened first, so a failure leaves the current handle and everything
  // known about it in place.
  auto fresh = open(path_, error, nullptr);
  if (!fresh) return false;
  sqlite3_close(db_);
  db_ = fresh->db_;
  // The handle now belongs to this object; without this line the destructor of `fresh` would close
  // it.
  fresh->db_ = nullptr;
  stamps_.clear();
  known_readable_.clear();
  pending_stamps_.clear();
  damaged_ = false;
  last_error_.clear();
  // data_version numbers compare only within one connection, so the old baseline means nothing for
  // the new handle. refusal_ and the test hook's keys survive a reopen.
  data_version_seen_ = data_version();
  return true;
}

std::int64_t Connection::data_version() const {
  if (!db_) return 0;
  Stmt st(db_, "PRAGMA data_version");
  return st && sqlite3_step(st.s) == SQLITE_ROW ? sqlite3_column_int64(st.s, 0) : 0;
}

bool Connection::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Only corruption codes set the flag: a busy database or a full disk leaves later writes possible.
// It is const because reads report here too.
void Connection::note_result(int rc) const {
  const int primary = rc & 0xff;
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) damaged_ = true;
}

// Must run before another SQLite call on this handle, which would replace the error code and
// message it reads.
void Connection::note_write_failure() {
  const int ext = sqlite3_extended_errcode(db_);
  last_error_ = is_full(ext, sqlite3_system_errno(db_)) || ((ext & 0xff) == SQLITE_IOERR && no_room(folder_of(path_)))
                    ? "Enregistrement impossible : le disque est plein."
                    : std::string("Enregistrement impossible : ") + sqlite3_errmsg(db_);
}

StoredText Connection::read(std::string_view key) const {
  StoredText out;
  if (!db_) {
    out.state = ReadState::Damaged;
    return out;
  }
  // The row and its parts come from separate statements; this keeps another writer's commit from
  // falling between them.
  ReadMoment moment(db_);
  Stmt st(db_, "SELECT value FROM kv WHERE key=?1");
  if (!st) {
    note_result(sqlite3_errcode(db_));
    out.state = ReadState::Damaged;
    return out;
  }
  bind_text(st.s, 1, key);
  int rc = sqlite3_step(st.s);
  // No row is the normal answer for an absent key, so the result keeps its initial state.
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
  // The stamp covers the kv row as stored, which for a parted text is the manifest and not the
  // assembled value. changed_elsewhere computes it the same way.
  out.stamp = row_stamp(row);
  if (is_parted(row)) {
    const std::string manifest(row);
    rc = read_parted(db_, key, manifest, &out.value, &out.parts);
    if (rc != SQLITE_OK) {
      note_result(rc);
      // Text assembled before the failure is dropped, so a caller never receives a partial value.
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

std::vector<std::string> Connection::keys() const {
  std::vector<std::string> out;
  if (!db_) return out;
  Stmt st(db_, "SELECT key FROM kv ORDER BY key");
  while (st && sqlite3_step(st.s) == SQLITE_ROW) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
    out.emplace_back(p ? p : "");
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> Connection::snapshot() const {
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
      // The row of a parted text holds only its manifest; it is swapped for the whole text, so the
      // caller sees plain keys and values.
      if (is_parted(value)) {
        std::string whole;
        PartLayout layout;
        if (const int rc = read_parted(db_, key, value, &whole, &layout); rc != SQLITE_OK) {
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

// Absent and empty texts count as readable, since there is nothing to lose by writing over them. A
// good answer is remembered until start_write or another connection's commit drops it; a bad one
// is checked again each time.
bool Connection::unreadable_text(std::string_view key) const {
  if (known_readable_.count(key)) return false;
  StoredText t = read(key);
  if (t.state == ReadState::Damaged) return true;
  if (t.state == ReadState::Absent || t.value.empty() || is_json(t.value)) {
    known_readable_.emplace(key);
    return false;
  }
  return true;
}

// A restore is exempt from neither damage nor refusal_; the first test only gives it its own
// wording. When the file is closed, kClosed takes precedence over refusal_.
bool Connection::writes_allowed(bool restoring) {
  if (restoring && damaged_) {
    last_error_ = "Restauration refusée : le fichier de données est endommagé.";
    return false;
  }
  if (!refusal_.empty() || !db_) {
    last_error_ = db_ ? refusal_ : kClosed;
    return false;
  }
  if (damaged_) {
    last_error_ = "Enregistrement refusé : le fichier de données est endommagé. Restaurez une sauvegarde.";
    return false;
  }
  return true;
}

void Connection::refuse_unreadable(std::string_view key) {
  last_error_ = "Enregistrement refusé : le contenu enregistré sous « " + std::string(key) +
                " » est illisible et ne sera pas remplacé. Restaurez une sauvegarde pour le retrouver.";
}

// For "a", "b", "a" the third insert reports a duplicate and the save is refused. Otherwise
// write_text would let the later text silently replace the earlier one.
bool Connection::each_key_once(const std::vector<std::string_view>& keys) {
  std::unordered_set<std::string_view> seen;
  for (const auto key : keys) {
    if (seen.insert(key).second) continue;
    last_error_ = "Enregistrement refusé : « " + std::string(key) + " » figure deux fois dans le même enregistrement.";
    return false;
  }
  return true;
}

bool Connection::begin_write(std::vector<std::string>* changed) {
  // A transaction that was rolled back leaves its stamps here; they must not be published by the
  // next commit.
  pending_stamps_.clear();
  // IMMEDIATE takes the write lock now, so no other connection can commit between the check below
  // and COMMIT.
  if (!db_ || !exec("BEGIN IMMEDIATE")) {
    if (db_ && (sqlite3_errcode(db_) & 0xff) == SQLITE_BUSY)
      last_error_ = "Enregistrement impossible : les données sont occupées par un autre programme. Réessayez dans "
                    "un instant.";
    else if (db_)
      note_write_failure();
    return false;
  }
  *changed = changed_elsewhere();
  bool conflict = false;
  // Changed keys that do not hold JSON stay listed in `changed` but do not block the save.
  for (const auto& key : *changed) conflict = conflict || holds_json(key);
  if (!conflict) return true;
  last_error_ = kChangedElsewhere;
  exec("ROLLBACK");
  return false;
}

// Compares each remembered stamp with the row now on disk. Called by begin_write under the write
// lock, so the rows cannot change during the comparison.
std::vector<std::string> Connection::changed_elsewhere() {
  std::vector<std::string> changed;
  const std::int64_t now = data_version();
  // Only commits by other connections move this number, so the usual save skips the row by row
  // comparison.
  if (now == data_version_seen_) return changed;
  // Another writer may have replaced any text, so no key is assumed to be JSON any more.
  known_readable_.clear();
  Stmt st(db_, "SELECT value FROM kv WHERE key=?1");
  for (auto it = stamps_.begin(); it != stamps_.end();) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    sqlite3_reset(st.s);
    bind_text(st.s, 1, it->first);
    const int rc = st ? sqlite3_step(st.s) : SQLITE_ERROR;
    std::uint64_t current = 1;  // an error reads as a change
    // 0 stands for no row, the stamp write_text records for a removal. A key removed here and
    // still absent compares 0 with 0 and is unchanged; if another program has added it, the stamps
    // differ.
    if (rc == SQLITE_DONE) current = 0;
    if (rc == SQLITE_ROW) {
      const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
      current = row_stamp(std::string_view(v ? v : "", static_cast<std::size_t>(sqlite3_column_bytes(st.s, 0))));
    }
    if (current == it->second) {
      ++it;
      continue;
    }
    changed.push_back(it->first);
    // Forgetting the stamp means the key is reported once; it is tracked again after the next read
    // or write that records one.
    it = stamps_.erase(it);
  }
  data_version_seen_ = now;
  return changed;
}

bool Connection::commit() {
  if (!exec("COMMIT")) {
    // The error codes are read before ROLLBACK, whose own result would replace them.
    note_result(sqlite3_extended_errcode(db_));
    note_write_failure();
    exec("ROLLBACK");
    return false;
  }
  // Stamps become known only once the rows are really on disk. If a key was stamped twice, the
  // later entry wins, as its row did.
  for (auto& [key, stamp] : pending_stamps_) stamps_[std::move(key)] = stamp;
  pending_stamps_.clear();
  return true;
}

// The pending stamps stay until begin_write clears them; only commit publishes them.
void Connection::rollback() { exec("ROLLBACK"); }

// The test hook answers before anything changes, so a simulated failure keeps what is known of the
// key.
bool Connection::start_write(std::string_view key) {
  if (failing_.count(key)) return false;
  if (auto it = known_readable_.find(key); it != known_readable_.end()) known_readable_.erase(it);
  return true;
}

// Must run inside the transaction opened by begin_write. nullopt deletes the row, and deleting an
// absent key also succeeds.
bool Connection::write_text(std::string_view key, std::optional<std::string_view> value) {
  Stmt st(db_, value ? "INSERT INTO kv(key,value) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value"
                     : "DELETE FROM kv WHERE key=?1");
  if (!st) {
    note_result(sqlite3_errcode(db_));
    return false;
  }
  bind_text(st.s, 1, key);
  if (value) bind_text(st.s, 2, *value);
  if (!stepped(sqlite3_step(st.s))) return false;
  // Recorded as pending, with 0 for a removal, so changed_elsewhere does not mistake this write
  // for someone else's.
  pending_stamps_.emplace_back(key, value ? row_stamp(*value) : 0);
  // Parts of an earlier parted text go after the row that listed them: an
  // interruption in between leaves only unlisted parts, never a list of
  // missing ones.
  return stepped(delete_parts(db_, key));
}

// SQLITE_DONE is the only success: even SQLITE_ROW is treated as a failure. Call it right after
// the step, while the handle still holds that step's error.
bool Connection::stepped(int rc) {
  if (rc == SQLITE_DONE) return true;
  note_result(rc);
  note_write_failure();
  return false;
}

// `row` must be the exact text put in kv, the manifest for a parted value; a stamp of the whole
// text would look like another program's change.
void Connection::stamp_written(const std::string& key, std::string_view row) {
  pending_stamps_.emplace_back(key, row_stamp(row));
}

}  // namespace jardinor::store
