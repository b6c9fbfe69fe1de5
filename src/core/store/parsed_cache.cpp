#include "core/store/parsed_cache.h"

#include <sqlite3.h>

#include <algorithm>
#include <set>

#include "core/model/allocator.h"
#include "core/model/parallel.h"
#include "core/store/json_codec.h"
#include "core/store/parts_layout.h"
#include "core/store/sql.h"
#include "core/store/text_sum.h"

namespace jardinor::store {

namespace {
// A parted list's reading: damage when the row's counts are not the parts'
// records (not a layout to save by), unreadable when a part is not JSON.
void fill_from_parts(Parsed& parsed, const PartLayout& parts, std::optional<Collection> list, bool counts_agree) {
  if (!counts_agree) {
    parsed.kind = Parsed::NotJson;
    parsed.damaged = true;
  } else if (!list) {
    parsed.kind = Parsed::NotJson;
  } else {
    parsed.kind = Parsed::Json;
    parsed.parts = parts;
    parsed.list = std::make_shared<Collection>(std::move(*list));
  }
}

std::shared_ptr<Parsed> from_parts(const StoredText& stored, std::vector<std::string>& texts, unsigned threads) {
  auto parsed = std::make_shared<Parsed>();
  parsed->stamp = stored.stamp;
  bool counts_agree = true;
  auto list = parse_parts(texts, stored.parts, &counts_agree, threads);
  fill_from_parts(*parsed, stored.parts, std::move(list), counts_agree);
  return parsed;
}
}  // namespace

std::shared_ptr<Parsed> ParsedCache::parse(StoredText& stored, unsigned threads) {
  auto parsed = std::make_shared<Parsed>();
  parsed->stamp = stored.stamp;
  if (stored.state == ReadState::Damaged) {
    parsed->kind = Parsed::NotJson;
    parsed->damaged = true;
    return parsed;
  }
  std::string* text = &stored.value;
  if (stored.state == ReadState::Readable && !text->empty()) {
    if (!stored.parts.empty()) {
      bool counts_agree = true;
      auto list = parse_by_parts(*text, stored.parts, &counts_agree, threads);
      fill_from_parts(*parsed, stored.parts, std::move(list), counts_agree);
    } else if (auto v = parse_json(*text)) {
      parsed->kind = Parsed::Json;
      if (v->is_array()) {
        // Each element moves into its own shared record.
        auto list = std::make_shared<Collection>();
        list->reserve(v->size());
        for (Record& e : *v) list->push_back(std::move(e));
        parsed->list = std::move(list);
      } else {
        parsed->value = std::move(*v);
      }
    } else {
      parsed->kind = Parsed::NotJson;
    }
  }
  return parsed;
}

ParsedTexts ParsedCache::parse_stored(const std::string& path, const std::vector<std::string>& keys,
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
    // Read through the page cache, not a mapping: the pages of a whole store
    // mapped while its records are built would count twice in the memory used.
    sqlite3_exec(db, "PRAGMA mmap_size=0", nullptr, nullptr, nullptr);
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
          // A list in parts is parsed as soon as read, each part's text let
          // go once parsed: the store's texts are never all held at once.
          std::vector<std::string> parts;
          if (read_parts(db, k, stored.value, &parts, &stored.parts) != SQLITE_OK) break;
          out.emplace_back(k, from_parts(stored, parts, threads));
          texts.emplace_back();
          wanted.erase(wanted.find(std::string_view(k)));
          continue;
        }
        out.emplace_back(k, nullptr);
        texts.push_back(std::move(stored));
        wanted.erase(wanted.find(std::string_view(k)));
      }
      complete = st && rc == SQLITE_DONE;
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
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
    if (out[at].second) return;  // a list in parts, parsed as it was read
    out[at].second = parse(texts[at], threads);
    std::string().swap(texts[at].value);
  });
  // The texts and the parser's working memory are gone; what they leave
  // free is mostly whole pages.
  model::release_free_memory();
  return out;
}

std::shared_ptr<const Parsed> ParsedCache::find(const std::string& key) const {
  auto it = parsed_.find(key);
  return it == parsed_.end() ? nullptr : it->second;
}

void ParsedCache::remember(std::string_view key, std::shared_ptr<const Collection> list) {
  touch(key);
  auto parsed = std::make_shared<Parsed>();
  parsed->kind = Parsed::Json;
  parsed->list = std::move(list);
  parsed_[std::string(key)] = std::move(parsed);
}

void ParsedCache::forget(std::string_view key) {
  if (auto it = parsed_.find(std::string(key)); it != parsed_.end()) parsed_.erase(it);
}

std::uint64_t ParsedCache::version(std::string_view key) const {
  auto it = versions_.find(std::string(key));
  return it == versions_.end() ? 0 : it->second;
}

}  // namespace jardinor::store
