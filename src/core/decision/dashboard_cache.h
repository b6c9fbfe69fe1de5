#pragma once
// The opening screen's figures kept between drawings. They are computed again
// only when a collection they read changed version or the day changed, so
// coming back to the dashboard after a click elsewhere costs nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decision/dashboard.h"
#include "core/store/held.h"

namespace jardinor::decision {

class DashboardCache {
 public:
  // The figures, with the alert panel taken from `alerts` (the alert cache
  // keeps its own versions).
  Dashboard get(store::Collections& data, const AlertSummary& alerts, std::string_view today);
  void clear();

 private:
  const store::KvStore* kv_ = nullptr;
  std::string today_;
  std::vector<std::uint64_t> versions_;
  std::optional<Dashboard> figures_;
};

}  // namespace jardinor::decision
