#include "core/production/kept_facts.h"

#include "core/model/field_view.h"
#include "core/model/numbers.h"

namespace jardinor::production {

std::shared_ptr<const CycleLookup> look_up_cycles(model::ListRef cultures) {
  static model::ListMemo<CycleLookup> memo;
  return memo.get(std::move(cultures), [](const Collection& list) {
    CycleLookup out;
    out.by_id.reserve(list.size());
    for (const Record& cycle : list) {
      const bool running = text_view(cycle, "statut") == "En cours";
      if (running) {
        const std::string_view plot = text_view(cycle, "parcelleId");
        if (!plot.empty()) out.occupying.push_back({model::HashedView(plot), number_of(cycle, "surface")});
      }
      const Record* id = field_of(cycle, "id");
      if (!id || !id->is_string()) continue;
      const model::HashedView key(id->text());
      out.by_id.emplace(key, &cycle);
      if (!running) continue;
      out.running.push_back(&cycle);
      out.running_ids.push_back(key);
      out.running_set_out.push_back(plain_day(text_view(cycle, "dateMiseEnPlace")));
      out.running_harvest_due.push_back(plain_day(text_view(cycle, "dateRecoltePrevue")));
    }
    return out;
  });
}

std::shared_ptr<const ObservedByCycle> observed_by_cycle(model::ListRef observations) {
  static model::ListMemo<ObservedByCycle> memo;
  return memo.get(std::move(observations), [](const Collection& list) {
    ObservedByCycle out;
    for (const Record& o : list) {
      if (!o.is_object()) continue;
      auto& f = out[model::HashedView(text_view(o, "cultureId"))];
      add_observation(f.last, f.estimate, f.estimate_from, o);
    }
    for (auto& [id, f] : out) {
      f.vigour = vigour_of(*f.last);
      const std::string_view date = text_view(*f.last, "date");
      f.dated = !date.empty();
      f.day = plain_day(date);
    }
    return out;
  });
}

std::shared_ptr<const HarvestsByCycle> harvests_by_cycle(model::ListRef harvests) {
  static model::ListMemo<HarvestsByCycle> memo;
  return memo.get(std::move(harvests), [](const Collection& list) {
    HarvestsByCycle out;
    for (const Record& h : list)
      if (h.is_object()) add_harvest(out[model::HashedView(text_view(h, "cultureId"))], h);
    return out;
  });
}

CycleFactsIndex index_cycle_facts(model::ListRef protection, model::ListRef observations, model::ListRef harvests) {
  CycleFactsIndex index;
  index.observed = observed_by_cycle(std::move(observations));
  index.harvested = harvests_by_cycle(std::move(harvests));
  index.scanned = scan_interventions(std::move(protection));
  index.lost = plants_lost_by_cycle(*index.scanned);
  return index;
}

CycleFacts CycleFactsIndex::of(std::string_view cycle_id) const {
  CycleFacts f;
  const model::HashedView key(cycle_id);
  if (auto it = lost.find(key); it != lost.end()) f.plants_lost = it->second;
  if (auto it = observed->find(key); it != observed->end()) {
    f.last_observation = it->second.last;
    f.estimate = it->second.estimate;
  }
  if (auto it = harvested->find(key); it != harvested->end()) f.harvests = it->second;
  return f;
}

}  // namespace jardinor::production
