#pragma once
// Gathers what the alert engine reads from the held collections (the
// sources share the held lists).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/decision/alerts.h"
#include "core/store/held.h"

namespace jardinor::decision {

// Every group's declared lists (see kGroupKeys in alert_sources.cpp).
AlertSources gather_alert_sources(store::Collections& data);
// One group's declared lists only: what its rules are given.
AlertSources gather_alert_sources(store::Collections& data, AlertGroup group);

// Versions of every stored key: equal versions and the same day
// give the same alerts, so a caller may keep its last list.
std::vector<std::uint64_t> alert_source_versions(const store::KvStore& kv);

// The current alerts kept between requests. Each rule group is computed
// again only when a collection it reads changed version or the day changed,
// so a save to the stock lines leaves the crop-cycle rules alone; the badge
// number is summed from the groups without building the sorted list.
class AlertCache {
 public:
  void refresh(store::Collections& data, std::string_view today);
  void clear();

  int priority_count() const;  // alerts other than "Information"
  // Every alert, sorted by priority (texts are written on the first request
  // after a change: a refresh only counts, keeping a few of each rank).
  const std::vector<Alert>& alerts();
  // The first `n` (at most five) alerts other than "Information", in the
  // sorted list's order, and the totals, without writing every alert.
  AlertSummary summary(std::size_t n = kKeptPerRank);

  // Groups computed by the last refresh.
  const std::vector<AlertGroup>& last_run() const { return last_run_; }

 private:
  static constexpr std::size_t kKeptPerRank = 5;
  struct Group {
    bool valid = false;
    std::vector<std::uint64_t> versions;
    std::vector<std::uint64_t> text_versions;
    bool texts_stale = false;  // counts hold, some "Information" texts changed
    AlertTally tally;
  };
  // Writes every text of the groups with stale or only counted alerts.
  void write_texts();
  store::Collections* data_ = nullptr;
  const store::KvStore* kv_ = nullptr;
  std::string today_;
  std::array<Group, kAlertGroupCount> groups_;
  std::vector<Alert> merged_;
  bool merged_valid_ = false;
  std::vector<AlertGroup> last_run_;
};

}  // namespace jardinor::decision
