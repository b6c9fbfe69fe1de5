#include "core/decision/alert_sources.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "core/store/backup.h"
#include "core/store/keys.h"

namespace jardinor::decision {
namespace {

// Each list the rules read and the store key it is held under.
constexpr std::pair<SharedList AlertSources::*, const char*> kLists[] = {
    {&AlertSources::cultures, keys::cultures},         {&AlertSources::protection, keys::protection},
    {&AlertSources::observations, keys::observations}, {&AlertSources::pepiniere, keys::pepiniere},
    {&AlertSources::parcelles, keys::parcelles},       {&AlertSources::irrigation, keys::irrigation},
    {&AlertSources::semences, keys::semences},         {&AlertSources::stocks, keys::stocks},
    {&AlertSources::fertilisations, keys::fertilisations}, {&AlertSources::production, keys::production},
    {&AlertSources::ventes, keys::ventes},             {&AlertSources::encaissements, keys::encaissements},
    {&AlertSources::maintenances, keys::maintenances}};
constexpr std::array<const char*, 1> kFedCycles{keys::fertilisations};
constexpr std::array<const char*, 2> kIrrigatedPlots{keys::parcelles, keys::irrigation};

// What each group reads, declared once: a group is given these lists and
// nothing else, and is computed again when one of its `keys` changes.
// `text_keys` change only some texts of the group's "Information" alerts,
// never which alerts there are, their priorities or the texts of the others:
// a save to them leaves the counts (the badge) and the dashboard's panel of
// priority alerts as they are; the texts are written again for the full
// list. The backup group reads the whole store.
struct GroupKeys {
  std::span<const char* const> keys;
  std::span<const char* const> text_keys = {};
  bool whole_store = false;
};
constexpr const char* kProtectionKeys[] = {keys::protection, keys::cultures};
constexpr const char* kCyclesKeys[] = {keys::cultures, keys::observations, keys::production};
// Protection only changes the expected kilograms in the texts of "Récolte
// proche".
constexpr const char* kCyclesTextKeys[] = {keys::protection};
constexpr const char* kTransplantingKeys[] = {keys::pepiniere};
constexpr const char* kWateringKeys[] = {keys::parcelles, keys::irrigation, keys::cultures};
constexpr const char* kSeedsKeys[] = {keys::semences};
constexpr const char* kStocksKeys[] = {keys::stocks};
constexpr const char* kFertilisationKeys[] = {keys::cultures, keys::fertilisations};
constexpr const char* kUnpaidKeys[] = {keys::ventes, keys::encaissements};
constexpr const char* kMaintenanceKeys[] = {keys::maintenances};
constexpr GroupKeys kGroupKeys[kAlertGroupCount] = {
    {kProtectionKeys},    {kCyclesKeys, kCyclesTextKeys}, {kTransplantingKeys}, {kWateringKeys},
    {kSeedsKeys},         {kStocksKeys},                  {kFertilisationKeys}, {kUnpaidKeys},
    {kMaintenanceKeys},   {{}, {}, true}};
const GroupKeys& keys_of(AlertGroup g) { return kGroupKeys[static_cast<int>(g)]; }

// The backup rule only needs to know whether any record exists: stop at the
// first non-empty list instead of counting the whole store.
bool store_has_records(store::Collections& data) {
  for (const auto& [field, key] : kLists)
    if (!data.get(key)->empty()) return true;
  const store::KvStore& kv = data.kv();
  for (const auto& key : kv.keys()) {
    if (!store::holds_json(key) || store::is_backup_bookkeeping_key(key)) continue;
    auto parsed = kv.cached_parse(key);
    if (parsed && parsed->kind == store::KvStore::Parsed::Json && parsed->is_list() && !parsed->list->empty())
      return true;
  }
  return false;
}

// Adds the declared lists of `g` to `s`, with what is derived from them
// (and, given the day, what is derived from them for that day).
void gather(store::Collections& data, AlertGroup g, AlertSources& s, std::string_view today = {}) {
  const GroupKeys& declared = keys_of(g);
  for (auto keys : {declared.keys, declared.text_keys})
    for (const char* key : keys)
      for (const auto& [field, list_key] : kLists)
        if (std::string_view(key) == list_key && !(s.*field)) s.*field = data.get(key);
  if (s.cultures && !s.cycle_lookup) s.cycle_lookup = production::look_up_cycles(data);
  if (s.protection && !s.scanned) s.scanned = production::scan_interventions(data);
  if (s.protection && !s.latest && !today.empty()) s.latest = production::latest_in_protection(data, today);
  if (s.observations && !s.observed) s.observed = production::observed_by_cycle(data);
  if (s.production && !s.harvested) s.harvested = production::harvests_by_cycle(data);
  if (s.fertilisations && !s.fed)
    s.fed = data.derived<FedCycles>(kFedCycles, {}, [](const auto& lists) { return fed_cycles_of(*lists[0]); });
  if (s.parcelles && s.irrigation && !s.irrigated)
    s.irrigated = data.derived<IrrigatedPlots>(
        kIrrigatedPlots, {}, [](const auto& lists) { return irrigated_plots_of(*lists[0], *lists[1]); });
  if (declared.whole_store) {
    s.store_has_records = store_has_records(data);
    s.last_backup = store::last_backup_instant(data.kv()).value_or("");
  }
}

// Every group's sources, each with its declared lists only.
std::vector<AlertSources> gather_each(store::Collections& data, const std::vector<AlertGroup>& groups,
                                      std::string_view today) {
  std::vector<AlertSources> out(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) gather(data, groups[i], out[i], today);
  return out;
}

}  // namespace

AlertSources gather_alert_sources(store::Collections& data) {
  AlertSources s;
  for (int g = 0; g < kAlertGroupCount; ++g) gather(data, static_cast<AlertGroup>(g), s);
  return s;
}

AlertSources gather_alert_sources(store::Collections& data, AlertGroup group) {
  AlertSources s;
  gather(data, group, s);
  return s;
}

std::vector<std::uint64_t> alert_source_versions(const store::KvStore& kv) {
  // Every key counts: the backup rule looks at the whole store.
  std::vector<std::uint64_t> v;
  for (const auto& key : kv.keys()) v.push_back(kv.version(key));
  v.push_back(kv.version(keys::sauvegardeDerniere));
  return v;
}

void AlertCache::refresh(store::Collections& data, std::string_view today) {
  const store::KvStore& kv = data.kv();
  if (kv_ != &kv || today_ != today) {
    clear();
    kv_ = &kv;
    today_ = std::string(today);
  }
  data_ = &data;
  last_run_.clear();
  std::array<std::vector<std::uint64_t>, kAlertGroupCount> versions, text_versions;
  bool texts_changed = false;
  for (int g = 0; g < kAlertGroupCount; ++g) {
    const auto group = static_cast<AlertGroup>(g);
    const GroupKeys& declared = keys_of(group);
    if (declared.whole_store) versions[g] = alert_source_versions(kv);
    for (const char* key : declared.keys) versions[g].push_back(kv.version(key));
    for (const char* key : declared.text_keys) text_versions[g].push_back(kv.version(key));
    if (!groups_[g].valid || groups_[g].versions != versions[g]) {
      last_run_.push_back(group);
    } else if (groups_[g].text_versions != text_versions[g]) {
      groups_[g].text_versions = std::move(text_versions[g]);
      groups_[g].texts_stale = true;
      texts_changed = true;
    }
  }
  if (texts_changed) merged_valid_ = false;
  if (last_run_.empty()) return;
  auto tallies = tally_alert_groups(last_run_, gather_each(data, last_run_, today_), today_, kKeptPerRank);
  for (std::size_t i = 0; i < last_run_.size(); ++i) {
    const AlertGroup group = last_run_[i];
    Group& g = groups_[static_cast<int>(group)];
    g.tally = std::move(tallies[i]);
    g.versions = std::move(versions[static_cast<int>(group)]);
    g.text_versions = std::move(text_versions[static_cast<int>(group)]);
    g.texts_stale = false;
    g.valid = true;
  }
  merged_valid_ = false;
}

void AlertCache::clear() {
  data_ = nullptr;
  kv_ = nullptr;
  today_.clear();
  groups_ = {};
  merged_.clear();
  merged_valid_ = false;
  last_run_.clear();
}

int AlertCache::priority_count() const {
  int n = 0;
  for (const auto& g : groups_) n += g.tally.by_rank[0] + g.tally.by_rank[1];
  return n;
}

const std::vector<Alert>& AlertCache::alerts() {
  if (merged_valid_) return merged_;
  // Write the texts of the groups the refresh only counted, or whose texts
  // went stale.
  write_texts();
  std::vector<std::vector<Alert>> kept;
  for (const auto& g : groups_) kept.push_back(g.tally.kept);
  merged_ = merge_by_priority(std::move(kept));
  merged_valid_ = true;
  return merged_;
}

void AlertCache::write_texts() {
  std::vector<AlertGroup> stale;
  for (int i = 0; i < kAlertGroupCount; ++i) {
    const Group& g = groups_[i];
    if (g.texts_stale || !g.tally.complete) stale.push_back(static_cast<AlertGroup>(i));
  }
  if (stale.empty() || !data_) return;
  auto tallies = tally_alert_groups(stale, gather_each(*data_, stale, today_), today_, SIZE_MAX);
  for (std::size_t i = 0; i < stale.size(); ++i) {
    Group& g = groups_[static_cast<int>(stale[i])];
    g.tally = std::move(tallies[i]);
    g.texts_stale = false;
  }
}

AlertSummary AlertCache::summary(std::size_t n) {
  // Stale texts are those of "Information" alerts only, which the summary
  // does not show: they wait for the full list.
  n = std::min(n, kKeptPerRank);
  AlertSummary out;
  for (const auto& g : groups_) {
    out.priority_count += g.tally.by_rank[0] + g.tally.by_rank[1];
    out.total += g.tally.by_rank[0] + g.tally.by_rank[1] + g.tally.by_rank[2];
  }
  // Each group kept the first alerts of every rank, so the first `n` of the
  // merged order are among them.
  for (int rank = 0; rank < 2 && out.first_priority.size() < n; ++rank)
    for (const auto& g : groups_)
      for (const auto& a : g.tally.kept)
        if (priority_rank(a.priorite) == rank && out.first_priority.size() < n) out.first_priority.push_back(a);
  return out;
}

}  // namespace jardinor::decision
