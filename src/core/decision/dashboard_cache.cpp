#include "core/decision/dashboard_cache.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>

#include "core/store/keys.h"

namespace jardinor::decision {
namespace {

// Each list the dashboard reads (its declaration as a derived value of that
// key) and whether its records need a text identifier.
struct Read {
  std::array<const char*, 1> key;
  bool need_id;
};
constexpr Read kRead[] = {{{keys::maraichers}, true}, {{keys::exploitations}, true}, {{keys::parcelles}, true},
                          {{keys::cultures}, true},   {{keys::protection}, true},    {{keys::observations}, true},
                          {{keys::production}, false}, {{keys::stocks}, false},      {{keys::finances}, true}};

// The registers' records as their screens list them: objects, with a text
// identifier where the register requires one. The held list itself when
// every element passes (the usual case), so nothing is copied.
// Kept beside the held lists: after a save only the saved list is walked.
store::SharedCollection records(store::Collections& data, const Read& read) {
  auto kept = data.derived<store::SharedCollection>(read.key, {}, [&](const auto& lists) -> store::SharedCollection {
    const Collection& list = *lists[0];
    auto keep = [need_id = read.need_id](const Record& r) { return r.is_object() && (!need_id || has_text(r, "id")); };
    if (std::all_of(list.begin(), list.end(), keep)) return nullptr;  // the list itself
    return std::make_shared<const Collection>(kept_where(list, keep));
  });
  return *kept ? *kept : data.get(read.key[0]);
}

Dashboard compute(store::Collections& data, std::string_view today) {
  std::array<store::SharedCollection, std::size(kRead)> read;
  for (std::size_t i = 0; i < read.size(); ++i) read[i] = records(data, kRead[i]);
  DashboardSources s{read[0], read[1], read[2], read[3], read[4], read[5], read[6], read[7], read[8]};
  // Where every record passed, the list read is the held one: its derived
  // parts are those the alerts read.
  if (s.cultures == data.get(keys::cultures)) s.cycle_lookup = production::look_up_cycles(data);
  if (s.protection == data.get(keys::protection)) s.scanned = production::scan_interventions(data);
  if (s.observations == data.get(keys::observations)) s.observed = production::observed_by_cycle(data);
  Dashboard d = compute_dashboard(s, AlertSummary{}, today);
  std::vector<std::string> unreadable;
  for (const auto& r : kRead)
    if (data.state(r.key[0]) == store::StoredState::Unreadable) unreadable.emplace_back(r.key[0]);
  mark_unreadable(d, unreadable);
  return d;
}

}  // namespace

Dashboard DashboardCache::get(store::Collections& data, const AlertSummary& alerts, std::string_view today) {
  const store::KvStore& kv = data.kv();
  std::vector<std::uint64_t> versions;
  for (const auto& r : kRead) versions.push_back(kv.version(r.key[0]));
  if (!figures_ || kv_ != &kv || today_ != today || versions_ != versions) {
    figures_ = compute(data, today);
    kv_ = &kv;
    today_ = std::string(today);
    versions_ = std::move(versions);
  }
  Dashboard d = *figures_;
  set_alert_panel(d, alerts);
  return d;
}

void DashboardCache::clear() {
  kv_ = nullptr;
  today_.clear();
  versions_.clear();
  figures_.reset();
}

}  // namespace jardinor::decision
