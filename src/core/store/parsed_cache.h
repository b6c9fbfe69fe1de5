#pragma once
// The parsed texts of the store, by key, and each key's version. Screens
// re-read collections often, and parsing a large collection costs far more
// than sharing it: a read parses once, a write replaces or forgets the
// entry. A key's version changes with every write of it through this
// connection (and when another connection's write is noticed), so a holder
// of a copy re-reads only what changed.
//
// The start-up read (parse_stored) reads the texts on a read-only
// connection of its own and parses them on worker threads; the store adopts
// what is still current.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/model/record.h"
#include "core/store/stored_text.h"

namespace jardinor::store {

struct Parsed {
  enum Kind { Empty, NotJson, Json } kind = Empty;  // Empty: absent key or empty text
  Record value;  // the parsed text, unless it is a list
  // A list's elements, shared with every holder (value stays null then).
  std::shared_ptr<const Collection> list;
  bool is_list() const { return list != nullptr; }
  bool damaged = false;     // NotJson because the read itself failed (damaged file)
  PartLayout parts;         // the list's stored parts, when it is stored in parts
  std::uint64_t stamp = 0;  // the kv row it was read from (StoredText::stamp)
};
using ParsedTexts = std::vector<std::pair<std::string, std::shared_ptr<const Parsed>>>;

class ParsedCache {
 public:
  // The text as read (a parted text is parsed part by part and its counts
  // checked). The text is used as working space.
  // A list in parts is read on up to `threads` threads.
  static std::shared_ptr<Parsed> parse(StoredText& stored, unsigned threads);
  // Reads `keys` on a read-only connection of its own, in one read
  // transaction, and parses them on `threads` threads: the start-up fills
  // the cache without the store's connection (nor the interface thread)
  // waiting on it. Safe on any thread. Nothing when the read was cut short
  // (damage, I/O error: the store's own reader reports it); absent keys read
  // as empty.
  static ParsedTexts parse_stored(const std::string& path, const std::vector<std::string>& keys, unsigned threads);

  // The entry held for `key`, null when none.
  std::shared_ptr<const Parsed> find(const std::string& key) const;
  void put(const std::string& key, std::shared_ptr<const Parsed> parsed) { parsed_[key] = std::move(parsed); }
  // A list just written whole: the next read takes it as it is.
  void remember(std::string_view key, std::shared_ptr<const Collection> list);
  void forget(std::string_view key);
  // Every entry goes; versions stay.
  void clear() { parsed_.clear(); }
  // A parse begun at `version` may be taken: the key was not written since
  // and nothing is held for it.
  bool takes(const std::string& key, std::uint64_t version) const {
    return this->version(key) == version && !parsed_.count(key);
  }

  std::uint64_t version(std::string_view key) const;
  // The key changed (or may have): holders read it again.
  void touch(std::string_view key) { versions_[std::string(key)] = next_version_++; }
  void touch_all() {
    for (auto& [key, version] : versions_) version = next_version_++;
  }

 private:
  std::unordered_map<std::string, std::shared_ptr<const Parsed>> parsed_;
  std::unordered_map<std::string, std::uint64_t> versions_;
  std::uint64_t next_version_ = 1;
};

}  // namespace jardinor::store
