#pragma once
// Gathers what the alert engine reads from the held collections. The lists
// stay alive as long as the returned value.
#include <vector>

#include "core/decision/alerts.h"
#include "core/store/held.h"

namespace jardinor::decision {

struct HeldAlertSources {
  std::vector<store::SharedCollection> held;  // keeps the pointed lists alive
  AlertSources sources;
};

HeldAlertSources gather_alert_sources(store::Collections& data);

// Versions of every stored key: equal versions and the same day
// give the same alerts, so a caller may keep its last list.
std::vector<std::uint64_t> alert_source_versions(const store::KvStore& kv);

}  // namespace jardinor::decision
