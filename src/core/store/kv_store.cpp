/*
 * Puts reads and writes of keyed texts together from the SQLite connection, the parsed cache and
 * the known part layouts, which must agree about each key. A parsing read looks in the cache
 * first, then reads the row, parses it and files the result with all three. Both grouped writes
 * keep one order: check the keys, drop cached entries, begin the transaction, write the rows, then
 * commit, or roll back at the first failure. Versions rise as keys are written, which tells
 * holders of copies to read again.
 */
#include "core/store/kv_store.h"

#include <algorithm>
#include <thread>

#include "core/store/json_codec.h"

namespace jardinor::store {

std::unique_ptr<KvStore> KvStore::open(const std::string& path, std::string* error, OpenFailure* cause) {
  auto sql = Connection::open(path, error, cause);
  if (!sql) return nullptr;
  // The constructor is private, so std::make_unique cannot reach it.
  return std::unique_ptr<KvStore>(new KvStore(std::move(sql)));
}

bool KvStore::reopen(std::string* error) {
  if (!sql_->reopen(error)) return false;
  cache_.clear();
  parts_.clear();
  // Whoever holds a copy reads again.
  cache_.touch_all();
  return true;
}

// Versions stay as they are, so holders keep their copies; only the next cached_parse() goes back
// to the file.
void KvStore::clear_cache() {
  cache_.clear();
  parts_.clear();
  sql_->forget_stamps();
}

std::optional<std::string> KvStore::get(std::string_view key) const {
  StoredText t = read(key);
  if (t.state != ReadState::Readable) return std::nullopt;
  return std::move(t.value);
}

std::shared_ptr<const KvStore::Parsed> KvStore::cached_parse(std::string_view key) const {
  std::string k(key);
  if (auto held = cache_.find(k)) return held;
  StoredText stored = read(key);
  // hardware_concurrency() may return 0 when the count is unknown; at least one thread is asked
  // for.
  auto parsed = ParsedCache::parse(stored, std::max(1u, std::thread::hardware_concurrency()));
  take(k, parsed);
  return parsed;
}

void KvStore::adopt(const ParsedTexts& parsed, const std::vector<std::uint64_t>& versions) {
  // versions[i] must belong to parsed[i]. parse_stored() returns keys in the order their rows were
  // read, absent ones last, not in the order they were asked for.
  for (size_t i = 0; i < parsed.size() && i < versions.size(); ++i) {
    const auto& [key, value] = parsed[i];
    // A key noted at version 3 and written since, now at 7, is skipped: the parse may hold the
    // older text.
    if (value && cache_.takes(key, versions[i])) take(key, value);
  }
}

void KvStore::take(const std::string& key, std::shared_ptr<const Parsed> parsed) const {
  // Damage found by parsing (counts that disagree) stops writes as damage
  // found by SQLite does.
  if (parsed->damaged) sql_->mark_damaged();
  sql_->stamp_read(key, parsed->stamp);
  // learn() ignores a key whose parts are already known, so an outdated layout has to be forgotten
  // before this point.
  parts_.learn(key, parsed->list, parsed->parts);
  // Last, because the pointer is moved away here and the steps above read through it.
  cache_.put(key, std::move(parsed));
}

bool KvStore::stored_text_unreadable(std::string_view key) const {
  if (!holds_json(key)) return false;
  if (auto held = cache_.find(std::string(key))) return held->kind == Parsed::NotJson;
  return sql_->unreadable_text(key);
}

bool KvStore::guard(std::string_view key) {
  if (!sql_->writes_allowed(false)) return false;
  if (!stored_text_unreadable(key)) return true;
  sql_->refuse_unreadable(key);
  return false;
}

bool KvStore::begin_write() {
  std::vector<std::string> changed;
  const bool begun = sql_->begin_write(&changed);
  // What another connection changed is read again, and its parts are no
  // longer known.
  for (const auto& key : changed) {
    cache_.forget(key);
    parts_.forget(key);
    cache_.touch(key);
  }
  return begun;
}

bool KvStore::write_text(std::string_view key, std::optional<std::string_view> value) {
  if (!sql_->start_write(key)) return false;
  // Counted as changed even if the write then fails or is rolled back: a
  // needless re-read is harmless, a missed one is not.
  cache_.touch(key);
  // With no layout known, a later write in parts deletes the key's part rows and writes every part
  // anew.
  parts_.forget(key);
  return sql_->write_text(key, value);
}

bool KvStore::write_in_parts(const std::string& key, const std::shared_ptr<const Collection>& list,
                             PartedLists::Parted* out) {
  if (!sql_->start_write(key)) return false;
  cache_.touch(key);
  std::string row;
  // The known layout is kept here because write() compares the list with it. If record 10 changes
  // in 600 records stored as 256, 256 and 88, one new part of 256 is written and the other two
  // stay.
  if (!sql_->stepped(parts_.write(sql_->db(), key, list, out, &row))) return false;
  sql_->stamp_written(key, row);
  return true;
}

bool KvStore::set(std::string_view key, std::string_view value) {
  return write_group({{std::string(key), std::string(value)}}, false);
}

bool KvStore::remove(std::string_view key) { return write_group({{std::string(key), std::nullopt}}, false); }

bool KvStore::write_group(const std::vector<std::pair<std::string, std::optional<std::string>>>& changes,
                          bool restoring) {
  sql_->clear_error();
  std::vector<std::string_view> names;
  names.reserve(changes.size());
  for (const auto& c : changes) names.push_back(c.first);
  if (!sql_->each_key_once(names)) return false;
  if (!restoring) {
    for (const auto& c : changes)
      if (!guard(c.first)) return false;
  } else if (!sql_->writes_allowed(true)) {
    return false;
  }
  // After the guards, which answer from these entries when they can; a group refused there leaves
  // the cache as it was.
  for (const auto& c : changes) cache_.forget(c.first);
  if (!begin_write()) return false;
  for (const auto& c : changes) {
    if (!write_text(c.first, c.second ? std::optional<std::string_view>(*c.second) : std::nullopt)) {
      sql_->rollback();
      return false;
    }
  }
  return sql_->commit();
}

bool KvStore::commit_lists(const std::vector<ListWrite>& writes) {
  sql_->clear_error();
  std::vector<std::string_view> names;
  names.reserve(writes.size());
  for (const auto& w : writes) names.push_back(w.key);
  // Layouts are updated only after the commit, so a second write of the same key would be compared
  // with parts the first had already replaced.
  if (!sql_->each_key_once(names)) return false;
  for (const auto& w : writes)
    if (!guard(w.key)) return false;
  for (const auto& w : writes) cache_.forget(w.key);
  if (!begin_write()) return false;
  std::vector<std::pair<std::string, PartedLists::Parted>> stored;
  for (const auto& w : writes) {
    bool ok = true;
    if (w.object) {
      ok = write_text(w.key, dump_json(*w.object));
    } else if (!w.list) {
      ok = write_text(w.key, std::nullopt);
    } else if (!PartedLists::in_parts(*w.list)) {
      ok = write_text(w.key, dump_json_list(*w.list));
    } else {
      PartedLists::Parted p;
      ok = write_in_parts(w.key, w.list, &p);
      if (ok) stored.emplace_back(w.key, std::move(p));
    }
    if (!ok) {
      sql_->rollback();
      return false;
    }
  }
  if (!sql_->commit()) {
    // Whatever SQLite kept, the next write of these keys starts afresh.
    for (const auto& w : writes) parts_.forget(w.key);
    return false;
  }
  // Kept only now: before the commit, these part ids could still be rolled back.
  for (auto& [key, p] : stored) parts_.keep(key, std::move(p));
  // This program's writer wrote these texts: the guard need not read them
  // back to know they are JSON.
  for (const auto& w : writes)
    if (w.list || w.object) sql_->vouch_json(w.key);
  return true;
}

// Raises the version once more, so a version noted between the write and this call is already out
// of date.
void KvStore::remember(std::string_view key, std::shared_ptr<const Collection> list) {
  sql_->vouch_json(key);
  cache_.remember(key, std::move(list));
}

}  // namespace jardinor::store
