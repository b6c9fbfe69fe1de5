#pragma once
// A value derived from held versions of lists, kept while those versions
// are among the last `Slots` asked for. Held versions never change, so the
// same versions (and the same `extra`, the day say) give the same value:
// screens that open again on unchanged data reuse it instead of walking tens
// of thousands of records.
#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jardinor::model {

template <class Value, std::size_t Slots = 1>
class VersionMemo {
 public:
  // `compute()` runs only when `versions` (none null) and `extra` are not
  // those of a kept value. The memo does not keep a version alive: it is
  // recognised by its ownership, which a later list never shares, even at
  // the same address.
  template <class Compute>
  std::shared_ptr<const Value> get(std::initializer_list<std::shared_ptr<const void>> versions, std::string_view extra,
                                   Compute&& compute) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < Slots; ++i) {
      if (!matches(slots_[i], versions, extra)) continue;
      std::rotate(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(i),
                  slots_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return slots_[0].value;
    }
    // The oldest slot gives way.
    std::rotate(slots_.begin(), slots_.end() - 1, slots_.end());
    Slot& s = slots_[0];
    s.seen.assign(versions.begin(), versions.end());
    s.extra = std::string(extra);
    s.value = std::make_shared<const Value>(std::forward<Compute>(compute)());
    return s.value;
  }

 private:
  struct Slot {
    std::vector<std::weak_ptr<const void>> seen;
    std::string extra;
    std::shared_ptr<const Value> value;
  };
  static bool matches(const Slot& s, std::initializer_list<std::shared_ptr<const void>> versions,
                      std::string_view extra) {
    if (!s.value || s.extra != extra || s.seen.size() != versions.size()) return false;
    auto seen = s.seen.begin();
    for (const auto& v : versions) {
      if (v.owner_before(*seen) || seen->owner_before(v)) return false;
      ++seen;
    }
    return true;
  }
  std::mutex mutex_;
  std::array<Slot, Slots> slots_;
};

}  // namespace jardinor::model
