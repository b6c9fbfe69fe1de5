#pragma once
// What the cycle, observation and harvest lists say per cycle. For the held
// lists each is kept beside the collections, per store version of its list,
// and shared by every rule and screen that reads it: the alerts' groups and
// the dashboard read them at the same moment, and a save to the protection
// register leaves these lists as they were. The forms over a given list
// compute it (the value views into that list, which the caller keeps).
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/dates.h"
#include "core/model/hashed_view.h"
#include "core/model/record.h"
#include "core/production/cycle_state.h"
#include "core/production/intervention_fields.h"

namespace jardinor::store {
class Collections;
}

namespace jardinor::production {

struct CycleLookup {
  // Cycles with a text `id`, by that id (the first of a repeated one).
  model::HashedViewMap<const Record*> by_id;
  // Those of them "En cours", in stored order, and their ids.
  std::vector<const Record*> running;
  std::vector<model::HashedView> running_ids;
  // Their `dateMiseEnPlace` and `dateRecoltePrevue`, read once: the rules
  // over every ongoing cycle never reach into the records for them.
  std::vector<model::Day> running_set_out, running_harvest_due;
  // Every cycle "En cours" that names a plot (with or without an id), in
  // stored order, with its surface.
  struct Occupying {
    model::HashedView plot;
    double surface;
  };
  std::vector<Occupying> occupying;
};
CycleLookup look_up_cycles(const Collection& cultures);
std::shared_ptr<const CycleLookup> look_up_cycles(store::Collections& data);

// Of one cycle's observations: the last by `date` (stored order for ties)
// and the most recent yield estimate above zero.
struct ObservedFacts {
  const Record* last = nullptr;
  std::optional<double> estimate;
  const Record* estimate_from = nullptr;  // the observation that gave it
  // Of `last`: its vigour when given, and its `date`.
  std::optional<double> vigour;
  model::Day on;
};
using ObservedByCycle = model::HashedViewMap<ObservedFacts>;  // by `cultureId`
ObservedByCycle observed_by_cycle(const Collection& observations);
std::shared_ptr<const ObservedByCycle> observed_by_cycle(store::Collections& data);

using HarvestsByCycle = model::HashedViewMap<HarvestSummary>;  // by `cultureId`
HarvestsByCycle harvests_by_cycle(const Collection& harvests);
std::shared_ptr<const HarvestsByCycle> harvests_by_cycle(store::Collections& data);

// The facts of any cycle, from the facts of each list: the one per-cycle
// index, read by the cycle screens, forecasts, reports and sales as the
// alerts and the dashboard read its parts. From the held collections it
// keeps the lists it views alive; from given lists the caller keeps them.
struct CycleFactsIndex {
  std::shared_ptr<const ObservedByCycle> observed;
  std::shared_ptr<const HarvestsByCycle> harvested;
  ScannedInterventions scanned;        // the protection records `lost` views
  model::HashedViewMap<double> lost;   // plants lost per cycle (realised records)
  CycleFacts of(std::string_view cycle_id) const;  // empty facts when none
};
CycleFactsIndex index_cycle_facts(const Collection& protection, const Collection& observations,
                                  const Collection& harvests);
CycleFactsIndex index_cycle_facts(store::Collections& data);
// The index of parts already read (the alerts' gathered facts, say).
CycleFactsIndex index_cycle_facts(ScannedInterventions scanned, std::shared_ptr<const ObservedByCycle> observed,
                                  std::shared_ptr<const HarvestsByCycle> harvested);

}  // namespace jardinor::production
