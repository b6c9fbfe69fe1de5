#pragma once
// A value derived from one list, kept while the list asked for is the very
// list it was read from (the same records, shared, in the same order). A
// save replaces the list but shares every record it leaves alone, so a list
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

// Of several lists at once, the value is kept while each is the very list
// it was read from.
template <class Value, std::size_t N = 1>
class ListMemo {
 public:
  using Lists = std::array<Collection, N>;
  // `compute(lists)` runs when one of `lists` is not the list last asked
  // for in its place. The value may view into the records: the memo holds
  // them while it keeps it, and a caller holds the returned pointer for as
  // long as it reads it.
  template <class Compute>
  std::shared_ptr<const Value> get(const std::array<const Collection*, N>& lists, Compute&& compute) {
    // Readers on other threads wait for the one computing rather than
    // computing the same value twice.
    std::lock_guard<std::mutex> lock(mutex_);
    bool same = held_ != nullptr;
    for (std::size_t i = 0; same && i < N; ++i) same = same_records(*lists[i], held_->lists[i]);
    if (!same) {
      auto fresh = std::make_shared<Held>();
      for (std::size_t i = 0; i < N; ++i) fresh->lists[i] = *lists[i];
      fresh->value = std::forward<Compute>(compute)(std::as_const(fresh->lists));
      held_ = std::move(fresh);
    }
    return std::shared_ptr<const Value>(held_, &held_->value);
  }
  // One list: `compute(list)`.
  template <class Compute>
    requires(N == 1)
  std::shared_ptr<const Value> get(const Collection& list, Compute&& compute) {
    return get(std::array<const Collection*, 1>{&list}, [&](const Lists& held) { return compute(held[0]); });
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
