#pragma once
// A value derived from lists, kept while each list asked for is the very
// list it was read from (the same records, shared, in the same order). A
// save replaces a list but shares every record it leaves alone, so a list
// nobody saved to is recognised in one pointer comparison per record, and
// its derived value (an index of twenty thousand cycles, say) is not built
// again for every rule and screen that reads it.
#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

#include "core/model/collection.h"

namespace jardinor::model {

// Every record of `a` is the very record of `b` at the same place.
inline bool same_records(const Collection& a, const Collection& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!a.shares(i, b, i)) return false;
  return true;
}

// A list to read, and the pointer that owns it when the caller has one: the
// memo then keeps that list alive instead of a copy of it (a pointer per
// record, for lists of tens of thousands).
struct ListRef {
 public:
  const Collection* list;
  std::shared_ptr<const Collection> owner;  // null, or owning *list
  ListRef(const Collection& l, std::shared_ptr<const Collection> o = nullptr) : list(&l), owner(std::move(o)) {}
  // A held list is its own owner (an absent one reads as empty).
  ListRef(const SharedList& held) : list(held ? held.get() : &empty()), owner(held) {}

 private:
  static const Collection& empty() {
    static const Collection none;
    return none;
  }
};

template <class Value, std::size_t N = 1>
class ListMemo {
 public:
  using Lists = std::array<std::shared_ptr<const Collection>, N>;
  // `compute(lists)` (the lists as held, in the order given) runs when one
  // of `lists` is not the list last asked for in its place. The value may
  // view into the records: the memo holds them while it keeps it, and a
  // caller holds the returned pointer for as long as it reads it.
  template <class Compute>
  std::shared_ptr<const Value> get(const std::array<ListRef, N>& lists, Compute&& compute) {
    // Readers on other threads wait for the one computing rather than
    // computing the same value twice.
    std::lock_guard<std::mutex> lock(mutex_);
    bool same = held_ != nullptr;
    for (std::size_t i = 0; same && i < N; ++i) same = same_records(*lists[i].list, *held_->lists[i]);
    if (!same) {
      auto fresh = std::make_shared<Held>();
      for (std::size_t i = 0; i < N; ++i)
        fresh->lists[i] = lists[i].owner.get() == lists[i].list ? lists[i].owner
                                                                : std::make_shared<const Collection>(*lists[i].list);
      fresh->value = std::forward<Compute>(compute)(std::as_const(fresh->lists));
      held_ = std::move(fresh);
    }
    return std::shared_ptr<const Value>(held_, &held_->value);
  }
  // One list: `compute(list)`.
  template <class Compute>
    requires(N == 1)
  std::shared_ptr<const Value> get(ListRef list, Compute&& compute) {
    return get(std::array<ListRef, 1>{std::move(list)}, [&](const Lists& held) { return compute(*held[0]); });
  }

 private:
  // The records travel with the value, so a reader keeps them alive.
  struct Held {
    Lists lists;
    Value value;
  };
  std::mutex mutex_;
  std::shared_ptr<const Held> held_;
};

}  // namespace jardinor::model
