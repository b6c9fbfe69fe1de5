#include "core/decision/dashboard_cache.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "core/model/version_memo.h"
#include "core/store/keys.h"

namespace jardinor::decision {
namespace {

constexpr const char* kRead[] = {keys::maraichers, keys::exploitations, keys::parcelles,
                                 keys::cultures,   keys::protection,    keys::observations,
                                 keys::production, keys::stocks,        keys::finances};

// The registers' records as their screens list them: objects, with a text
// identifier where the register requires one. The held list itself when
// every element passes (the usual case), so nothing is copied.
// Checked once per held version: after a save only the saved list is walked.
store::SharedCollection records(store::Collections& data, const char* key, bool need_id) {
  auto list = data.get(key);
  static model::VersionMemo<store::SharedCollection, std::size(kRead)> filtered;
  auto kept = filtered.get({list}, need_id ? "id" : "", [&]() -> store::SharedCollection {
    auto keep = [need_id](const Record& r) { return r.is_object() && (!need_id || has_text(r, "id")); };
    if (std::all_of(list->begin(), list->end(), keep)) return nullptr;  // the list itself
    return std::make_shared<const Collection>(kept_where(*list, keep));
  });
  return *kept ? *kept : list;
}

Dashboard compute(store::Collections& data, std::string_view today) {
  const auto growers = records(data, keys::maraichers, true), farms = records(data, keys::exploitations, true),
             plots = records(data, keys::parcelles, true), cycles = records(data, keys::cultures, true),
             protection = records(data, keys::protection, true),
             observations = records(data, keys::observations, true),
             harvests = records(data, keys::production, false), stocks = records(data, keys::stocks, false),
             finances = records(data, keys::finances, true);
  const DashboardSources s{growers, farms, plots, cycles, protection, observations, harvests, stocks, finances};
  Dashboard d = compute_dashboard(s, AlertSummary{}, today);
  std::vector<std::string> unreadable;
  for (const char* key : kRead)
    if (data.state(key) == store::StoredState::Unreadable) unreadable.emplace_back(key);
  mark_unreadable(d, unreadable);
  return d;
}

}  // namespace

Dashboard DashboardCache::get(store::Collections& data, const AlertSummary& alerts, std::string_view today) {
  const store::KvStore& kv = data.kv();
  std::vector<std::uint64_t> versions;
  for (const char* key : kRead) versions.push_back(kv.version(key));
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
