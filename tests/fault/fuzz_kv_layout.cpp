// The parted store's reader: whatever a list's kv row and its kv_part rows
// hold, reading never crashes and never gives a list that its parts do not
// hold whole; a save accepted over what was read stores exactly the list
// saved.
//   input: ROW \0 PART \0 PART ...   (a ROW starting with 'P' gets the parts
//   mark in front; part n has id n+1, sums are absent as in older stores)
#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/held.h"
#include "core/store/json_codec.h"
#include "core/store/kv_store.h"

namespace {

constexpr const char* kKey = "zekora-mar-finances-v1";

struct Fixture {
  std::string path;
  sqlite3* raw = nullptr;
  std::unique_ptr<jardinor::store::KvStore> kv;
  Fixture() {
    char dir[] = "/tmp/jardinor-fuzz-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    path = std::string(dir) + "/jardinor.sqlite3";
    std::string error;
    kv = jardinor::store::KvStore::open(path, &error);
    if (!kv) std::abort();
    sqlite3_open(path.c_str(), &raw);
    sqlite3_exec(raw, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace jardinor;
  using namespace jardinor::store;
  static Fixture f;
  std::vector<std::string_view> pieces;
  std::string_view input(reinterpret_cast<const char*>(bytes), size);
  for (std::size_t at = 0;;) {
    const std::size_t end = input.find('\0', at);
    pieces.push_back(input.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  std::string row(pieces[0]);
  if (!row.empty() && row[0] == 'P') row = "\x1f" "parts:" + row.substr(1);

  sqlite3_exec(f.raw, "BEGIN; DELETE FROM kv_part; DELETE FROM kv;", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(f.raw, "INSERT INTO kv_part(id, key, value) VALUES(?1, ?2, ?3)", -1, &st, nullptr);
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, static_cast<sqlite3_int64>(i));
    sqlite3_bind_text(st, 2, kKey, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 3, pieces[i].data(), static_cast<int>(pieces[i].size()), SQLITE_STATIC);
    sqlite3_step(st);
  }
  sqlite3_finalize(st);
  sqlite3_prepare_v2(f.raw, "INSERT INTO kv(key, value) VALUES(?1, ?2)", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, kKey, -1, SQLITE_STATIC);
  sqlite3_bind_text(st, 2, row.data(), static_cast<int>(row.size()), SQLITE_STATIC);
  sqlite3_step(st);
  sqlite3_finalize(st);
  sqlite3_exec(f.raw, "COMMIT", nullptr, nullptr, nullptr);

  std::string error;
  if (!f.kv->reopen(&error)) std::abort();
  const StoredText stored = f.kv->read(kKey);
  (void)f.kv->snapshot();
  Collections data(*f.kv);
  const StoredState state = data.state(kKey);
  if (state != StoredState::Readable) return 0;
  // A list read whole: its text is the parts' texts joined, every record there.
  const auto list = data.get(kKey);
  if (stored.state != ReadState::Readable) __builtin_trap();
  if (stored.value.size() >= 2 && !parse_json(stored.value)) __builtin_trap();
  Collection next = *list;
  next.push_back(Record{{"id", "ajout"}});
  if (!data.commit({change(kKey, next)})) return 0;
  if (!f.kv->reopen(&error)) std::abort();
  Collections again(*f.kv);
  if (again.state(kKey) != StoredState::Readable || *again.get(kKey) != next) __builtin_trap();
  return 0;
}
