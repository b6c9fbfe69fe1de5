#pragma once
// A value derived from a held version of a list, kept while that version is
// among the last `Slots` asked for. Held versions never change, so the same
// version gives the same value: screens that open again on unchanged data
// reuse it instead of walking tens of thousands of records.
#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

namespace jardinor::model {

template <class Source, class Value, std::size_t Slots = 1>
class VersionMemo {
 public:
  // `compute(const Source&)` runs only when `source` (never null) is not one
  // of the versions kept. The memo does not keep a version alive: it is
  // recognised by its ownership, which a later list never shares, even at
  // the same address.
  template <class Compute>
  std::shared_ptr<const Value> get(const std::shared_ptr<const Source>& source, Compute&& compute) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < Slots; ++i) {
      Slot& s = slots_[i];
      if (s.value && !source.owner_before(s.seen) && !s.seen.owner_before(source)) {
        std::rotate(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(i),
                    slots_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return slots_[0].value;
      }
    }
    // The oldest slot gives way.
    std::rotate(slots_.begin(), slots_.end() - 1, slots_.end());
    slots_[0] = Slot{source, std::make_shared<const Value>(std::forward<Compute>(compute)(*source))};
    return slots_[0].value;
  }

 private:
  struct Slot {
    std::weak_ptr<const Source> seen;
    std::shared_ptr<const Value> value;
  };
  std::mutex mutex_;
  std::array<Slot, Slots> slots_;
};

}  // namespace jardinor::model
