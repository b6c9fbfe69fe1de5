#include "core/production/kept_facts.h"

#include "core/model/dates.h"
#include "core/model/field_view.h"
#include "core/model/numbers.h"

namespace jardinor::production {

std::int32_t plain_day(std::string_view date) {
  if (!model::is_date_text(date)) return kNoDay;
  const int month = (date[5] - '0') * 10 + (date[6] - '0'), day = (date[8] - '0') * 10 + (date[9] - '0');
  if (month < 1 || month > 12 || day < 1) return kNoDay;
  const auto n = model::days_between("1970-01-01", date);
  return n ? static_cast<std::int32_t>(*n) : kNoDay;
}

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
      const model::HashedView key(id->get_ref<const std::string&>());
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
    // Observations are ordered by date text; of equal dates the later stored
    // one is the more recent.
    std::unordered_map<std::string_view, std::string_view> estimate_date;
    for (const Record& o : list) {
      if (!o.is_object()) continue;
      const std::string_view id = text_view(o, "cultureId"), date = text_view(o, "date");
      auto& f = out[model::HashedView(id)];
      if (!f.last || date >= text_view(*f.last, "date")) f.last = &o;
      const double estimate = number_of(o, "rendementEstime");
      if (!(estimate > 0)) continue;
      auto [it, first] = estimate_date.emplace(id, date);
      if (first || date >= it->second) {
        it->second = date;
        f.estimate = estimate;
      }
    }
    for (auto& [id, f] : out) {
      const Record* v = field_of(*f.last, "vigueur");
      if (v && !v->is_null() && !(v->is_string() && v->get_ref<const std::string&>().empty()))
        f.vigour = model::to_number(*v);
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
    for (const Record& h : list) {
      if (!h.is_object()) continue;
      auto& s = out[model::HashedView(text_view(h, "cultureId"))];
      ++s.nombre;
      const Record* q = field_of(h, "quantite");
      s.kg += q ? model::to_kg(*q, text_view(h, "unite")) : 0;
    }
    return out;
  });
}

}  // namespace jardinor::production
