#include "core/decision/alert_sources.h"

#include "core/store/backup.h"
#include "core/store/keys.h"

namespace jardinor::decision {
namespace {

constexpr const char* kSourceKeys[] = {keys::cultures,      keys::protection, keys::observations,
                                       keys::pepiniere,     keys::parcelles,  keys::irrigation,
                                       keys::semences,      keys::stocks,     keys::fertilisations,
                                       keys::production,    keys::ventes,     keys::encaissements,
                                       keys::maintenances,  keys::sauvegardeDerniere};

// The backup rule only needs to know whether any record exists: stop at the
// first non-empty list instead of counting the whole store.
bool store_has_records(store::Collections& data) {
  for (const char* key : kSourceKeys)
    if (store::holds_json(key) && !data.get(key)->empty()) return true;
  const store::KvStore& kv = data.kv();
  for (const auto& key : kv.keys()) {
    if (!store::holds_json(key) || store::is_backup_bookkeeping_key(key)) continue;
    auto parsed = kv.cached_parse(key);
    if (parsed && parsed->kind == store::KvStore::Parsed::Json && parsed->value.is_array() && !parsed->value.empty())
      return true;
  }
  return false;
}

}  // namespace

HeldAlertSources gather_alert_sources(store::Collections& data) {
  HeldAlertSources h;
  auto take = [&](const char* key) {
    h.held.push_back(data.get(key));
    return h.held.back().get();
  };
  AlertSources& s = h.sources;
  s.cultures = take(keys::cultures);
  s.protection = take(keys::protection);
  s.observations = take(keys::observations);
  s.pepiniere = take(keys::pepiniere);
  s.parcelles = take(keys::parcelles);
  s.irrigation = take(keys::irrigation);
  s.semences = take(keys::semences);
  s.stocks = take(keys::stocks);
  s.fertilisations = take(keys::fertilisations);
  s.production = take(keys::production);
  s.ventes = take(keys::ventes);
  s.encaissements = take(keys::encaissements);
  s.maintenances = take(keys::maintenances);
  s.store_has_records = store_has_records(data);
  s.last_backup = store::last_backup_instant(data.kv()).value_or("");
  return h;
}

std::vector<std::uint64_t> alert_source_versions(const store::KvStore& kv) {
  // Every key counts: the backup rule looks at the whole store.
  std::vector<std::uint64_t> v;
  for (const auto& key : kv.keys()) v.push_back(kv.version(key));
  v.push_back(kv.version(keys::sauvegardeDerniere));
  return v;
}

}  // namespace jardinor::decision
