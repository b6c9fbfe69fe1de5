#pragma once
// Small SQLite helpers shared by the store's classes: a prepared statement
// that finalizes itself, binding a text without a copy, and the read
// transaction that keeps several statements at one moment of the file.
#include <sqlite3.h>

#include <string_view>

namespace jardinor::store {

struct Stmt {
  sqlite3_stmt* s = nullptr;
  Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
  ~Stmt() { sqlite3_finalize(s); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  explicit operator bool() const { return s != nullptr; }
};

// The text outlives the statement's single step: no copy is needed.
inline void bind_text(sqlite3_stmt* s, int i, std::string_view t) {
  sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
}

// A parted row is read in one read transaction: a save committed by another
// connection between the row and its parts would look like a missing part.
// Inside a transaction already under way, nothing is begun.
struct ReadMoment {
  sqlite3* db;
  bool own;
  explicit ReadMoment(sqlite3* d)
      : db(d), own(sqlite3_get_autocommit(d) && sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {}
  ~ReadMoment() {
    if (own) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  ReadMoment(const ReadMoment&) = delete;
  ReadMoment& operator=(const ReadMoment&) = delete;
};

}  // namespace jardinor::store
