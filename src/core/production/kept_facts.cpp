/*
 * Sorts the cycle, observation and harvest lists into per-cycle maps, one pass over each, and
 * joins them with the plants lost to interventions in an index asked by cycle id. Each map has a
 * builder over a given list and an overload that hands the same builder to the store's derived
 * values under that list's key. CycleFactsIndex::of then gathers one cycle's facts from the
 * separate maps. Keys and record pointers view the source records, so those must outlive the
 * results.
 */
#include "core/production/kept_facts.h"

#include <array>

#include "core/model/field_view.h"
#include "core/model/numbers.h"
#include "core/store/held.h"
#include "core/store/keys.h"

namespace jardinor::production {
namespace {
constexpr std::array<const char*, 1> kCycleLookup{keys::cultures};
constexpr std::array<const char*, 1> kObservedByCycle{keys::observations};
constexpr std::array<const char*, 1> kHarvestsByCycle{keys::production};
}  // namespace

CycleLookup look_up_cycles(const Collection& list) {
  CycleLookup out;
  out.by_id.reserve(list.size());
  for (const Record& cycle : list) {
    const bool running = text_view(cycle, "statut") == "En cours";
    // The plot is noted before the id is tested, so a running cycle without a text id still
    // occupies its plot though it is absent from by_id and running.
    if (running) {
      const std::string_view plot = text_view(cycle, "parcelleId");
      if (!plot.empty()) out.occupying.push_back({model::HashedView(plot), number_of(cycle, "surface")});
    }
    const Record* id = field_of(cycle, "id");
    if (!id || !id->is_string()) continue;
    const model::HashedView key(id->text());
    out.by_id.emplace(key, &cycle);
    if (!running) continue;
    // These four lists grow together: index i is the same cycle in each. A running cycle whose id
    // repeats an earlier one is still added here, although by_id keeps pointing at the first.
    out.running.push_back(&cycle);
    out.running_ids.push_back(key);
    out.running_set_out.emplace_back(text_view(cycle, "dateMiseEnPlace"));
    out.running_harvest_due.emplace_back(text_view(cycle, "dateRecoltePrevue"));
  }
  return out;
}

std::shared_ptr<const CycleLookup> look_up_cycles(store::Collections& data) {
  return data.derived<CycleLookup>(kCycleLookup, {}, [](const auto& lists) { return look_up_cycles(*lists[0]); });
}

ObservedByCycle observed_by_cycle(const Collection& list) {
  ObservedByCycle out;
  for (const Record& o : list) {
    if (!o.is_object()) continue;
    auto& f = out[model::HashedView(text_view(o, "cultureId"))];
    add_observation(f.last, f.estimate, f.estimate_from, o);
  }
  // Second pass, since the last observation is settled only once the whole list is read. Each
  // entry was created for a record given to add_observation, which must have set last before it is
  // dereferenced here.
  for (auto& [id, f] : out) {
    f.vigour = vigour_of(*f.last);
    f.on = model::Day(text_view(*f.last, "date"));
  }
  return out;
}

std::shared_ptr<const ObservedByCycle> observed_by_cycle(store::Collections& data) {
  return data.derived<ObservedByCycle>(kObservedByCycle, {},
                                       [](const auto& lists) { return observed_by_cycle(*lists[0]); });
}

HarvestsByCycle harvests_by_cycle(const Collection& list) {
  HarvestsByCycle out;
  for (const Record& h : list)
    if (h.is_object()) add_harvest(out[model::HashedView(text_view(h, "cultureId"))], h);
  return out;
}

std::shared_ptr<const HarvestsByCycle> harvests_by_cycle(store::Collections& data) {
  return data.derived<HarvestsByCycle>(kHarvestsByCycle, {},
                                       [](const auto& lists) { return harvests_by_cycle(*lists[0]); });
}

CycleFactsIndex index_cycle_facts(ScannedInterventions scanned, std::shared_ptr<const ObservedByCycle> observed,
                                  std::shared_ptr<const HarvestsByCycle> harvested) {
  CycleFactsIndex index;
  index.observed = std::move(observed);
  index.harvested = std::move(harvested);
  index.scanned = std::move(scanned);
  // Read through the member, because the parameter was moved from just above.
  index.lost = plants_lost_by_cycle(*index.scanned);
  return index;
}

CycleFactsIndex index_cycle_facts(const Collection& protection, const Collection& observations,
                                  const Collection& harvests) {
  return index_cycle_facts(scan_interventions(protection),
                           std::make_shared<const ObservedByCycle>(observed_by_cycle(observations)),
                           std::make_shared<const HarvestsByCycle>(harvests_by_cycle(harvests)));
}

CycleFactsIndex index_cycle_facts(store::Collections& data) {
  return index_cycle_facts(scan_interventions(data), observed_by_cycle(data), harvests_by_cycle(data));
}

CycleFacts CycleFactsIndex::of(std::string_view cycle_id) const {
  CycleFacts f;
  const model::HashedView key(cycle_id);
  // Each map is searched on its own: a cycle with harvests but no observation gets its harvests
  // and keeps the defaults elsewhere.
  if (auto it = lost.find(key); it != lost.end()) f.plants_lost = it->second;
  if (auto it = observed->find(key); it != observed->end()) {
    f.last_observation = it->second.last;
    f.estimate = it->second.estimate;
  }
  if (auto it = harvested->find(key); it != harvested->end()) f.harvests = it->second;
  return f;
}

}  // namespace jardinor::production
