/*
 * Keeps lists and objects of records as JSON text under the keys of a KvStore, and makes the
 * codes, ids and timestamps new records need. Reads go through the store's parsed copy of a key
 * and differ in what they filter out and in whether they report an unusable text. Writes replace
 * the whole text of a key, so changing one record means reading the list, altering it and writing
 * it all back. replay_journal does this for each part of an interrupted operation.
 */
#include "core/store/collections.h"

#include <sodium.h>

#include <cmath>
#include <cstdio>

#include "core/model/clock.h"
#include "core/store/json_codec.h"

namespace jardinor::store {
namespace {

bool is_plain_object(const Record& r) { return r.is_object(); }

}  // namespace

// Keeps, in order, the objects whose id is a string. Writing the result back would erase the other
// elements.
Collection identified(const Collection& all) {
  Collection out;
  out.reserve(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Record& e = all[i];
    if (!is_plain_object(e)) continue;
    auto it = e.find("id");
    if (it != e.end() && it->is_string()) out.append_from(all, i);
  }
  return out;
}

Collection read_collection(const KvStore& kv, std::string_view key) {
  auto parsed = kv.cached_parse(key);
  if (parsed->kind != KvStore::Parsed::Json || !parsed->is_list()) return {};
  return identified(*parsed->list);
}

// An empty key gives no lines and no error, while text that is not a JSON list sets erreur.
// Objects without an id are kept here, unlike in read_collection.
CollectionWithStatus read_collection_with_status(const KvStore& kv, std::string_view key) {
  CollectionWithStatus out;
  auto parsed = kv.cached_parse(key);
  if (parsed->kind == KvStore::Parsed::Empty) return out;
  if (parsed->kind == KvStore::Parsed::NotJson || !parsed->is_list()) {
    out.erreur = true;
    return out;
  }
  const Collection& all = *parsed->list;
  out.lignes.reserve(all.size());
  for (std::size_t i = 0; i < all.size(); ++i)
    if (is_plain_object(all[i])) out.lignes.append_from(all, i);
  return out;
}

Collection read_collection_plain(const KvStore& kv, std::string_view key) {
  auto parsed = kv.cached_parse(key);
  if (parsed->kind != KvStore::Parsed::Json || !parsed->is_list()) return {};
  return *parsed->list;
}

std::optional<Record> read_object(const KvStore& kv, std::string_view key) {
  auto parsed = kv.cached_parse(key);
  if (parsed->kind != KvStore::Parsed::Json || !parsed->value.is_object()) return std::nullopt;
  return parsed->value;
}

namespace {
std::string dump_list(const Collection& list) { return dump_json_list(list); }
}  // namespace

bool write_collection(KvStore& kv, std::string_view key, const Collection& list) {
  if (!kv.set(key, dump_list(list))) return false;
  // Comes after the successful set, so that a refused write never leaves a remembered list the
  // store does not hold.
  kv.remember(key, std::make_shared<const Collection>(list));
  return true;
}

bool write_object(KvStore& kv, std::string_view key, const Record& object) {
  return kv.set(key, dump_json(object));
}

// A null list is written as an empty one.
bool write_collections_together(KvStore& kv, const std::vector<std::pair<std::string, const Collection*>>& group) {
  std::vector<std::pair<std::string, std::optional<std::string>>> changes;
  changes.reserve(group.size());
  for (const auto& [key, list] : group) changes.emplace_back(key, dump_list(list ? *list : Collection{}));
  // One transaction: SQLite restores every key itself when any set fails or
  // the process stops half-way.
  return kv.apply_together(changes);
}

namespace {
// The code as text, numbers included, written as a script prints them (12
// and 12.0 both "12"): records imported or edited by hand may hold one.
std::string code_text(const Record& r) {
  auto it = r.find("code");
  if (it == r.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_float()) {
    const double d = it->get<double>();
    // Without this, 12.0 would be dumped as "12.0" and next_code would read its last digits as 0.
    // Below 1e21 the text has at most 21 digits and a sign, which fits the buffer.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e21) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.0f", d);
      return buf;
    }
  }
  return it->is_number() ? it->dump() : std::string();
}
}  // namespace

// Takes one more than the highest trailing number in the list, whatever prefix precedes it:
// "A-0007" and "B-12" with prefix "A" give "A-0013". Gaps are not reused, an empty list gives
// 0001, and numbers above 9999 simply grow wider.
std::string next_code(const Collection& list, std::string_view prefix) {
  unsigned long long highest = 0;
  for (const Record& r : list) {
    std::string code = code_text(r);
    size_t end = code.size(), start = end;
    while (start > 0 && code[start - 1] >= '0' && code[start - 1] <= '9') --start;
    if (start == end) continue;
    // Very long digit runs saturate rather than overflow.
    unsigned long long n = 0;
    for (size_t i = start; i < end; ++i) {
      // The bound leaves room for n * 10 + 9. Saturating one below the maximum keeps highest + 1
      // from wrapping to 0.
      if (n > (~0ULL - 9) / 10) { n = ~0ULL - 1; break; }
      n = n * 10 + static_cast<unsigned>(code[i] - '0');
    }
    if (n > highest) highest = n;
  }
  char digits[32];
  std::snprintf(digits, sizeof digits, "%04llu", highest + 1);
  return std::string(prefix) + "-" + digits;
}

std::string new_record_id() {
  static const bool ready = sodium_init() >= 0;
  (void)ready;
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  // Sets the version 4 and variant bits of a random UUID: the third group starts with 4, the
  // fourth with 8, 9, a or b.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

std::string now_timestamp() { return model::clock::iso_utc(model::clock::now()); }

ReplayOutcome replay_journal(KvStore& kv, std::string_view journal_key, const std::vector<JournalPart>& parts) {
  StoredText journal = kv.read(journal_key);
  if (journal.state == ReadState::Absent) return ReplayOutcome::NoJournal;
  // A journal that cannot be read is neither replayed nor dropped.
  if (journal.state == ReadState::Damaged) return ReplayOutcome::WriteFailed;
  for (const JournalPart& part : parts) {
    // The unfiltered read matters because the list is written back whole.
    Collection current = read_collection_plain(kv, part.collection_key);
    std::string identity = text_of(part.record, part.identity_field);
    // A part already present was written by an earlier run, so replaying twice adds no duplicate.
    if (find_by(current, part.identity_field, identity)) continue;
    current.insert(current.begin(), part.record);
    if (!write_collection(kv, part.collection_key, current)) return ReplayOutcome::WriteFailed;
  }
  // The journal goes last: a stop or failure before this leaves it in place for another replay.
  return kv.remove(journal_key) ? ReplayOutcome::Completed : ReplayOutcome::WriteFailed;
}

}  // namespace jardinor::store
