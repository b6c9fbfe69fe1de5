#include "core/store/held.h"

#include "core/store/json_codec.h"

namespace jardinor::store {
namespace {

std::map<std::string, std::vector<Collections::Reader>, std::less<>>& readers() {
  static std::map<std::string, std::vector<Collections::Reader>, std::less<>> r;
  return r;
}

// One shared empty list stands in for absent and unreadable keys, so get has a list to return in
// those cases too.
const SharedCollection& empty_list() {
  static const SharedCollection e = std::make_shared<const Collection>();
  return e;
}

}  // namespace

void Collections::register_reader(std::string key, Reader reader) { readers()[std::move(key)].push_back(std::move(reader)); }

const Collections::Entry& Collections::entry(std::string_view key) {
  auto it = held_.find(key);
  if (it != held_.end() && it->second.version == kv_.version(key)) return it->second;
  // Readers run before the version and the parse are taken: should one write to the key, the entry
  // then describes the text it left.
  if (auto r = readers().find(key); r != readers().end())
    for (const auto& reader : r->second) reader(kv_);
  Entry e;
  e.version = kv_.version(key);
  auto parsed = kv_.cached_parse(key);
  if (parsed->kind == KvStore::Parsed::Empty) {
    e.state = StoredState::Absent;
    e.list = empty_list();
  } else if (parsed->kind == KvStore::Parsed::NotJson || !parsed->is_list()) {
    e.state = StoredState::Unreadable;
    e.list = empty_list();
  } else {
    e.state = StoredState::Readable;
    // The parsed list itself: held here and in the store's parsed cache.
    e.list = parsed->list;
  }
  auto [slot, inserted] = held_.insert_or_assign(std::string(key), std::move(e));
  (void)inserted;
  return slot->second;
}

SharedCollection Collections::get(std::string_view key) { return entry(key).list; }

StoredState Collections::state(std::string_view key) { return entry(key).state; }

std::optional<Record> Collections::object(std::string_view key) {
  auto parsed = kv_.cached_parse(key);
  if (parsed->kind != KvStore::Parsed::Json || !parsed->value.is_object()) return std::nullopt;
  return parsed->value;
}

bool Collections::readable(const std::vector<Change>& changes) {
  // A single object's unreadable text is refused by the store's own guard.
  for (const auto& c : changes)
    if (!c.object && state(c.key) == StoredState::Unreadable) return false;
  return true;
}

bool Collections::commit(const std::vector<Change>& changes) { return readable(changes) && write(changes); }

bool Collections::commit(const std::vector<Change>& changes, const Journal& journal) {
  // Every list is read (and its own pending postings completed) before the
  // journal exists, so nothing replays this journal while it is written.
  if (!readable(changes) || !kv_.set(journal.key, dump_json(journal.object))) return false;
  std::vector<Change> with_removal = changes;
  with_removal.push_back(removal(journal.key));
  return write(with_removal);
}

bool Collections::write(const std::vector<Change>& changes) {
  // The store writes each list, in parts that keep the records this version
  // shares with the one stored.
  if (changes.empty()) return true;
  if (!store::commit(kv_, changes)) return false;
  for (const Change& c : changes) {
    if (c.object) {
      held_.erase(c.key);  // objects are read from the store's parsed cache
      continue;
    }
    Entry e;
    e.version = kv_.version(c.key);
    e.list = c.list ? c.list : empty_list();
    e.state = c.list ? StoredState::Readable : StoredState::Absent;
    held_.insert_or_assign(c.key, std::move(e));
  }
  return true;
}

bool commit(KvStore& kv, const std::vector<Change>& changes) {
  if (changes.empty()) return true;
  // The same writer as the held collections: one transaction, large lists in
  // parts, so a store written here reads like one the window saved.
  std::vector<KvStore::ListWrite> writes;
  writes.reserve(changes.size());
  for (const auto& c : changes) writes.push_back({c.key, c.list, c.object});
  return kv.commit_lists(writes);
}

}  // namespace jardinor::store
