#include "core/store/parts_layout.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <functional>
#include <unordered_set>

#include "core/model/parallel.h"
#include "core/store/json_codec.h"
#include "core/store/sql.h"
#include "core/store/text_sum.h"

namespace jardinor::store {
namespace {

// A parted list's kv row: this mark, the whole text's length, a colon and
// each part as id/records, in order. No JSON text or plain value starts
// with U+001F.
constexpr std::string_view kPartsMark = "\x1f" "parts:";
// Lists of fewer records are written whole; parts hold up to this many.
std::atomic<std::size_t> g_parted_from{256};
constexpr std::size_t kPartRecords = 256;

// Each part keeps its sum beside its text.
constexpr const char* kPartTable =
    "CREATE TABLE IF NOT EXISTS kv_part(id INTEGER PRIMARY KEY, key TEXT NOT NULL, value TEXT NOT NULL, sum INTEGER)";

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

void PartedLists::set_parted_from(std::size_t records) { g_parted_from = records; }
std::size_t PartedLists::parted_from() { return g_parted_from; }

int create_part_table(sqlite3* db) {
  for (const char* sql : {kPartTable, "CREATE INDEX IF NOT EXISTS kv_part_key ON kv_part(key)"}) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  return upgrade_part_table(db);
}

bool is_parted(std::string_view row) { return row.substr(0, kPartsMark.size()) == kPartsMark; }

int delete_parts(sqlite3* db, std::string_view key) {
  Stmt st(db, "DELETE FROM kv_part WHERE key=?1");
  if (!st) return sqlite3_errcode(db);
  bind_text(st.s, 1, key);
  return sqlite3_step(st.s);
}

// Each part is read by id and key, and checked against the sum written with
// it; the records of each part are counted when the text is parsed
// (parse_by_parts).
namespace {
// Each part of a parted list in its order, checked, given to `take` with the
// whole text's length (the part's text is valid during the call only).
int read_each_part(sqlite3* db, std::string_view key, std::string_view row, PartLayout* layout,
                   const std::function<void(std::string_view, std::uint64_t)>& take) {
  std::string_view rest = row.substr(kPartsMark.size());
  const std::size_t colon = rest.find(':');
  std::uint64_t total = 0;
  if (colon == std::string_view::npos || !read_number(rest.substr(0, colon), &total)) return kBadLayout;
  rest.remove_prefix(colon + 1);
  if (total < 2 || total > file_bytes(db)) return kBadLayout;
  Stmt st(db, "SELECT value, sum FROM kv_part WHERE id=?1 AND key=?2");
  if (!st) return sqlite3_errcode(db) != SQLITE_OK ? sqlite3_errcode(db) : SQLITE_ERROR;
  layout->clear();
  std::unordered_set<std::int64_t> seen;
  std::uint64_t bytes = 2;  // the brackets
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
    const auto part_bytes = static_cast<std::size_t>(sqlite3_column_bytes(st.s, 0));
    const std::string_view part(v ? v : "", part_bytes);
    // The writer never stores an empty part: joined, it would not be JSON.
    if (part_bytes == 0) return kBadLayout;
    // Parts written before sums were kept have none: their records are
    // still counted when parsed.
    if (sqlite3_column_type(st.s, 1) != SQLITE_NULL &&
        static_cast<std::uint64_t>(sqlite3_column_int64(st.s, 1)) != part_sum(id, key, count, part))
      return kBadLayout;
    // The parts so far, a comma, this part and the closing bracket.
    bytes += (layout->empty() ? 0 : 1) + part_bytes;
    if (bytes > total) return kBadLayout;
    take(part, total);
    layout->push_back(StoredPart{id, count, part_bytes});
  }
  return bytes == total ? SQLITE_OK : kBadLayout;
}
}  // namespace

int read_parts(sqlite3* db, std::string_view key, std::string_view row, std::vector<std::string>* texts,
               PartLayout* layout) {
  texts->clear();
  return read_each_part(db, key, row, layout, [&](std::string_view part, std::uint64_t) { texts->emplace_back(part); });
}

int read_parted(sqlite3* db, std::string_view key, std::string_view row, std::string* text, PartLayout* layout) {
  text->clear();
  text->push_back('[');
  const int rc = read_each_part(db, key, row, layout, [&](std::string_view part, std::uint64_t total) {
    if (text->size() == 1) text->reserve(static_cast<std::size_t>(total));
    if (text->size() > 1) text->push_back(',');
    text->append(part);
  });
  text->push_back(']');
  return rc;
}

// Each part's records are read on their own, parts spread over threads (a
// text is only read, never changed); the layout kept for the next save is
// the one counted.
namespace {
std::optional<Collection> parse_slices(const std::vector<std::string_view>& slices, const PartLayout& parts,
                                       bool* counts_agree, unsigned threads,
                                       const std::function<void(std::size_t)>& done_with) {
  std::vector<std::optional<Collection>> read(parts.size());
  // Threads pay off from a few parts each.
  const unsigned useful = static_cast<unsigned>(std::max<std::size_t>(1, parts.size() / 4));
  model::run_in_parallel(parts.size(), std::min(threads, useful), [&](std::size_t k) {
    read[k] = parse_json_items(slices[k]);
    done_with(k);
  });
  Collection all;
  std::size_t total = 0;
  for (const auto& r : read) total += r ? r->size() : 0;
  all.reserve(total);
  *counts_agree = true;
  bool whole = true;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (!read[k]) {
      whole = false;
      continue;
    }
    if (read[k]->size() != parts[k].count) *counts_agree = false;
    all.append(*read[k]);
  }
  if (!whole) return std::nullopt;
  return all;
}
}  // namespace

std::optional<Collection> parse_by_parts(const std::string& text, const PartLayout& parts, bool* counts_agree,
                                         unsigned threads) {
  std::vector<std::string_view> slices;
  slices.reserve(parts.size());
  std::size_t start = 1;
  for (const StoredPart& part : parts) {
    const std::size_t after = start + part.bytes;
    if (after >= text.size()) return std::nullopt;
    slices.push_back(std::string_view(text).substr(start, part.bytes));
    start = after + 1;
  }
  return parse_slices(slices, parts, counts_agree, threads, [](std::size_t) {});
}

std::optional<Collection> parse_parts(std::vector<std::string>& texts, const PartLayout& parts, bool* counts_agree,
                                      unsigned threads) {
  if (texts.size() != parts.size()) return std::nullopt;
  std::vector<std::string_view> slices(texts.begin(), texts.end());
  // Each part's text is let go as soon as its records are built.
  return parse_slices(slices, parts, counts_agree, threads, [&](std::size_t k) { std::string().swap(texts[k]); });
}

int PartedLists::write(sqlite3* db, const std::string& key, const std::shared_ptr<const Collection>& list,
                       Parted* out, std::string* row_out) const {
  const Collection& next = *list;
  // The parts stored now, found by their first record.
  auto known = known_.find(key);
  const Parted* old = known == known_.end() ? nullptr : &known->second;
  std::unordered_map<const Record*, std::size_t> by_first;
  std::vector<char> kept;
  if (old) {
    by_first.reserve(old->parts.size());
    for (std::size_t j = 0; j < old->parts.size(); ++j)
      if (old->parts[j].count) by_first.emplace(&(*old->list)[old->parts[j].first], j);
    kept.assign(old->parts.size(), 0);
  } else {
    // Not read or written through this connection: every part is written anew.
    if (const int rc = delete_parts(db, key); rc != SQLITE_DONE) return rc;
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
  std::int64_t next_id = first_free_part_id(db);
  Stmt insert(db, "INSERT INTO kv_part(id, key, value, sum) VALUES(?1, ?2, ?3, ?4)");
  if (!insert) return sqlite3_errcode(db);
  Parted written{list, {}};
  // Records [from, to) written as new parts of at most kPartRecords.
  auto write_new = [&](std::size_t from, std::size_t to) -> int {
    for (std::size_t a = from; a < to; a += kPartRecords) {
      const std::size_t b = std::min(to, a + kPartRecords);
      const std::string text = dump_json_records(next, a, b);
      const std::int64_t id = next_id++;
      sqlite3_reset(insert.s);
      sqlite3_bind_int64(insert.s, 1, id);
      bind_text(insert.s, 2, key);
      bind_text(insert.s, 3, text);
      sqlite3_bind_int64(insert.s, 4, static_cast<std::int64_t>(part_sum(id, key, b - a, text)));
      if (const int rc = sqlite3_step(insert.s); rc != SQLITE_DONE) return rc;
      written.parts.push_back(Part{id, a, b - a, text.size()});
    }
    return SQLITE_DONE;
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
    if (const int rc = write_new(pending, i); rc != SQLITE_DONE) return rc;
    kept[*j] = 1;
    written.parts.push_back(Part{p.id, i, p.count, p.bytes});
    i += p.count;
    pending = i;
  }
  if (const int rc = write_new(pending, next.size()); rc != SQLITE_DONE) return rc;
  if (old) {
    Stmt drop(db, "DELETE FROM kv_part WHERE id=?1 AND key=?2");
    if (!drop) return sqlite3_errcode(db);
    for (std::size_t j = 0; j < old->parts.size(); ++j) {
      if (kept[j]) continue;
      sqlite3_reset(drop.s);
      sqlite3_bind_int64(drop.s, 1, old->parts[j].id);
      bind_text(drop.s, 2, key);
      if (const int rc = sqlite3_step(drop.s); rc != SQLITE_DONE) return rc;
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
  Stmt list_row(db, "INSERT INTO kv(key,value) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value");
  if (!list_row) return sqlite3_errcode(db);
  bind_text(list_row.s, 1, key);
  bind_text(list_row.s, 2, row);
  if (const int rc = sqlite3_step(list_row.s); rc != SQLITE_DONE) return rc;
  *row_out = std::move(row);
  *out = std::move(written);
  return SQLITE_DONE;
}

void PartedLists::learn(const std::string& key, const std::shared_ptr<const Collection>& list,
                        const PartLayout& parts) {
  if (parts.empty() || !list || known_.count(key)) return;
  Parted p{list, {}};
  std::size_t first = 0;
  for (const auto& part : parts) {
    p.parts.push_back(Part{part.id, first, part.count, part.bytes});
    first += part.count;
  }
  known_[key] = std::move(p);
}

void PartedLists::forget(std::string_view key) {
  if (auto it = known_.find(std::string(key)); it != known_.end()) known_.erase(it);
}

}  // namespace jardinor::store
