#pragma once
// The parts layout. A list of many records is stored as its kv row naming
// its parts in order ("\x1fparts:TOTAL:id/count,…", TOTAL the whole text's
// length) and kv_part rows of up to 256 records each, as the list's text
// writes them (comma separated, no brackets), each with a sum of its id, its
// list's key, its record count and its text.
//
// Reading puts the whole text back together with every check: a part listed
// twice, absent, of another list, whose sum disagrees, a length past the
// file's size or the stated total, and (when parsed) a record count that is
// not the row's, are damage. The list is then unreadable, never shorter.
//
// Writing keeps every part whose records the new list shares, in order, and
// writes only the others: adding a record to fifty thousand writes one small
// part and the row. Part ids grow past every stored id, so an id is never
// given twice.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/record.h"
#include "core/store/stored_text.h"

struct sqlite3;

namespace jardinor::store {

// Creates the kv_part table and its index, and gives the sum column to a
// table written before sums were kept. SQLITE_OK or the error met.
int create_part_table(sqlite3* db);

// The kv row of a list stored in parts (no JSON text or plain value starts
// with its mark).
bool is_parted(std::string_view row);
// The whole text of a parted list from its kv row, and how it is parted.
// SQLITE_OK, the failed read's code, or SQLITE_CORRUPT for a layout that
// cannot be right. Run it inside a read transaction (ReadMoment).
int read_parted(sqlite3* db, std::string_view key, std::string_view row, std::string* text, PartLayout* layout);
// The same, each part's text apart (nothing joined), for a reader that
// parses the parts as they come.
int read_parts(sqlite3* db, std::string_view key, std::string_view row, std::vector<std::string>* texts,
               PartLayout* layout);
// A text read by read_parted, parsed part by part, so each part's records
// are counted as read: *counts_agree is false when a part holds another
// number of records than its row said. nullopt when a part is not JSON.
std::optional<Collection> parse_by_parts(const std::string& text, const PartLayout& parts, bool* counts_agree,
                                         unsigned threads);
// The same over the parts' own texts (read_parts), each freed once parsed.
std::optional<Collection> parse_parts(std::vector<std::string>& texts, const PartLayout& parts, bool* counts_agree,
                                      unsigned threads);
// Removes every stored part of `key`: SQLITE_DONE, or the error met.
int delete_parts(sqlite3* db, std::string_view key);

// How this connection's parted lists are stored now, so that their next
// write keeps the parts it can.
class PartedLists {
 public:
  // Lists of fewer records are written whole (a setting for tests, which
  // give back the value they found).
  static void set_parted_from(std::size_t records);
  static std::size_t parted_from();
  static bool in_parts(const Collection& list) { return list.size() >= parted_from(); }

  // A list as stored in parts: the version stored and each part's records.
  struct Part {
    std::int64_t id;
    std::size_t first, count, bytes;
  };
  struct Parted {
    std::shared_ptr<const Collection> list;
    std::vector<Part> parts;
  };

  // Writes `list` under `key` in the transaction under way: the parts it
  // does not share with the layout known, the removal of the parts it no
  // longer holds, and the kv row (`*row`). `*out` is the layout written, to
  // keep() once the transaction commits. SQLITE_DONE or the error met.
  int write(sqlite3* db, const std::string& key, const std::shared_ptr<const Collection>& list, Parted* out,
            std::string* row) const;
  void keep(const std::string& key, Parted parted) { known_[key] = std::move(parted); }
  // A list just read: its layout, unless one is already known (it describes
  // what is stored, with the version the holders share).
  void learn(const std::string& key, const std::shared_ptr<const Collection>& list, const PartLayout& parts);
  void forget(std::string_view key);
  void clear() { known_.clear(); }

 private:
  std::unordered_map<std::string, Parted> known_;
};

}  // namespace jardinor::store
