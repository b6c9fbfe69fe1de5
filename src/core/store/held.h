#pragma once
// The collections held for the whole run, keyed by store key, and the one
// way to change them: `commit`. A held collection is immutable and shared:
// the screens, the shell and the tables point at the same list, and a change
// builds the next version (sharing nothing mutable) that replaces it only
// after the store accepted the write.
#include <cstdint>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/model/record.h"
#include "core/store/json_codec.h"
#include "core/store/kv_store.h"

namespace jardinor::store {

using SharedCollection = SharedList;

// What the store holds under a key: nothing, a readable list, or a text that
// cannot be read as a list (kept untouched: nothing may write over it).
enum class StoredState { Absent, Readable, Unreadable };

// One key's next content: a list, or a single object (the structure, the
// tax settings, the weather cache…). Neither removes the key.
struct Change {
  std::string key;
  SharedCollection list;
  std::shared_ptr<const Record> object;
};
inline Change change(std::string key, Collection list) {
  return Change{std::move(key), std::make_shared<const Collection>(std::move(list)), nullptr};
}
inline Change removal(std::string key) { return Change{std::move(key), nullptr, nullptr}; }
inline Change change_object(std::string key, Record object) {
  return Change{std::move(key), nullptr, std::make_shared<const Record>(std::move(object))};
}

// The whole intended change of a posting whose records must exist together
// even across an interruption (a harvest into stock, a payment): stored under
// its key before the lists, removed with them.
struct Journal {
  std::string key;
  Record object;
};

class Collections {
 public:
  explicit Collections(KvStore& kv) : kv_(kv) {}
  Collections(const Collections&) = delete;
  Collections& operator=(const Collections&) = delete;

  // Every element stored under `key`, as stored (records that fail a
  // register's read check are kept, so a save never drops them). Empty when
  // the key is absent or its text unreadable; `state` tells which.
  SharedCollection get(std::string_view key);
  StoredState state(std::string_view key);
  // A stored single object: nullopt when absent, unreadable or not an object.
  std::optional<Record> object(std::string_view key);

  // Writes every change (one SQLite transaction when several keys change),
  // then replaces the held copies. Refused, with nothing written, when any
  // key's stored text is unreadable or the store refuses the write.
  bool commit(const std::vector<Change>& changes);
  // The same under a journal: the journal is stored first (its own
  // transaction), then every list and the journal's removal go in one
  // transaction. When that second write fails the journal stays, so the next
  // start completes exactly this posting and no other begins meanwhile.
  bool commit(const std::vector<Change>& changes, const Journal& journal);

  // Forgets every held copy (after a restore, or a write made elsewhere).
  void forget_all() {
    held_.clear();
    derived_.clear();
  }

  // A value derived from held lists (an index, a board, a screen's sums),
  // kept beside them and computed again only when the store's version of
  // one of its keys changes, or `extra` (the day, say) does. `keys` is the
  // value's declaration, one constant per kind of value: `compute` receives
  // the held lists of those keys, in their order, and reads nothing else.
  // The value may view into the lists: the returned pointer holds them, so
  // it stays readable after the value is computed again. A value that is
  // cheaper to update than to build (a scan of every record, where a save
  // shares the records it left alone) takes `compute(lists, before)`, with
  // the value last kept and its lists (null the first time). Interface
  // thread only (rules running in parallel read values gathered before).
  template <class Value, std::size_t N>
  struct Kept {
    std::array<SharedCollection, N> lists;
    Value value;
  };
  template <class Value, std::size_t N, class Compute>
  std::shared_ptr<const Value> derived(const std::array<const char*, N>& keys, std::string_view extra,
                                       Compute&& compute) {
    std::array<SharedCollection, N> lists;
    std::vector<std::uint64_t> versions(N);
    for (std::size_t i = 0; i < N; ++i) {
      lists[i] = get(keys[i]);
      versions[i] = kv_.version(keys[i]);
    }
    using Held = Kept<Value, N>;
    Derived& slot = derived_[&keys];
    if (!slot.value || slot.versions != versions || slot.extra != extra) {
      auto held = std::make_shared<Held>();
      held->lists = std::move(lists);
      if constexpr (std::is_invocable_v<Compute&, const std::array<SharedCollection, N>&, const Held*>)
        held->value = compute(std::as_const(held->lists), static_cast<const Held*>(slot.value.get()));
      else
        held->value = compute(std::as_const(held->lists));
      slot.value = std::move(held);
      slot.versions = std::move(versions);
      slot.extra = std::string(extra);
    }
    auto held = std::static_pointer_cast<const Held>(slot.value);
    return std::shared_ptr<const Value>(held, &held->value);
  }
  // French text for the last refused commit ("" when none was refused).
  const std::string& last_error() const { return kv_.last_error(); }
  // The store file, for work on a second connection (backups, update check).
  const std::string& path() const { return kv_.path(); }

  KvStore& kv() { return kv_; }

  // Completes an interrupted posting (a journal) before `key` is read; runs
  // before every read of the key that follows a change of the store.
  using Reader = std::function<void(KvStore&)>;
  static void register_reader(std::string key, Reader reader);

 private:
  struct Entry {
    SharedCollection list;
    StoredState state = StoredState::Absent;
    std::uint64_t version = 0;
  };
  const Entry& entry(std::string_view key);
  bool readable(const std::vector<Change>& changes);  // no key's stored text is unreadable
  bool write(const std::vector<Change>& changes);

  struct Derived {
    std::vector<std::uint64_t> versions;
    std::string extra;
    std::shared_ptr<const void> value;  // a Kept
  };
  KvStore& kv_;
  std::map<std::string, Entry, std::less<>> held_;
  std::map<const void*, Derived> derived_;  // by declaration
};

// The same write without held copies (tools, recovery steps).
bool commit(KvStore& kv, const std::vector<Change>& changes);

}  // namespace jardinor::store
