/*
 * Flattens protection records into entries and derives from them the dates and totals that the
 * follow-up rules compare. A scan yields one entry per record, and a later scan reuses the entries
 * of records shared with the version before. latest_in_protection walks the scan twice, first to
 * choose the cycles and kinds to follow, then to gather their latest realised dates; treated and
 * superseded answer from those maps. Entries and map keys are views and pointers into the records
 * and the scan, so both must outlive them.
 */
#include "core/production/intervention_fields.h"

#include <array>
#include <cstdint>

#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/production/protection.h"
#include "core/store/held.h"
#include "core/store/keys.h"

namespace jardinor::production {

// Mixes the two hashes asymmetrically, so swapping culture and type normally gives another value.
// Equal pairs give equal hashes, which KindOf relies on since it compares this hash before the
// texts.
std::size_t culture_type_hash(std::string_view culture, std::string_view type) {
  const std::size_t a = std::hash<std::string_view>{}(culture), b = std::hash<std::string_view>{}(type);
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

namespace {

InterventionFields scan_one(const Record& r) {
  InterventionFields p;
  p.r = &r;
  // A record that is not an object still gets an entry, with its flags left false, so positions
  // keep matching the collection.
  p.object = r.is_object();
  if (p.object) {
    for (const auto& [key, value] : r.items()) {
      const std::string_view k = key;
      const std::string_view text =
          value.is_string() ? std::string_view(value.text()) : std::string_view();
      if (k == "id") p.id = text, p.strict = value.is_string();
      else if (k == "cultureId") p.culture = text;
      else if (k == "statut") p.statut = text;
      else if (k == "type") p.type = text;
      else if (k == "date") p.date = text;
      else if (k == "prochainPassage") p.next = text;
      else if (k == "motif") p.motif = text;
      else if (k == "produit") p.produit = text;
      else if (k == "plantsPerdus") p.lost_plants = model::to_number(value);
      else if (k == "darJours") p.dar_days = model::to_number(value);
      else if (k == "cout") p.cost = model::to_number(value);
    }
    // Set after the loop because the fields may come in any order, and the flags, days and hashes
    // need the final texts.
    p.done = p.statut == "Réalisé";
    p.planned = p.statut == "Planifié";
    p.on = model::Day(p.date);
    p.next_on = model::Day(p.next);
    p.sighting = is_sighting(p.type);
    p.treatment = is_treatment(p.type);
    p.culture_hash = std::hash<std::string_view>{}(p.culture);
    p.culture_type_hash = culture_type_hash(p.culture, p.type);
  }
  // As treatment_dar_end() of the record.
  if (p.done && p.dar_days > 0) p.dar_end = model::Day(model::add_days(p.date, p.dar_days));
  return p;
}

// The entries of `protection`, reusing those of `known` (the scan of
// `before`) for the records the two lists share.
std::vector<InterventionFields> rescan(const Collection& protection, const Collection& before,
                                       const std::vector<InterventionFields>& known) {
  std::vector<InterventionFields> out;
  out.reserve(protection.size());
  // A save adds, replaces or removes a few records and shares the others, in
  // the same order: walk both versions side by side and read again only the
  // records that are not the very ones read last time.
  std::size_t j = 0;
  for (std::size_t i = 0; i < protection.size(); ++i) {
    // `known` runs parallel to `before`, so a shared record at j takes known[j]. Reuse requires
    // sharing: a change this walk cannot follow costs extra reads, not a wrong entry.
    if (j < before.size() && protection.shares(i, before, j)) {
      out.push_back(known[j++]);
      continue;
    }
    // With A B C before and A C now, C matches old position 2, so B is skipped and j becomes 3.
    if (j + 1 < before.size() && protection.shares(i, before, j + 1)) {  // one removed
      out.push_back(known[j + 1]);
      j += 2;
      continue;
    }
    out.push_back(scan_one(protection[i]));
    // An insertion leaves the old record for the next position; anything
    // else (an edit in place) moves past it.
    const bool inserted = j < before.size() && i + 1 < protection.size() && protection.shares(i + 1, before, j);
    // With A B before and N A B now, N is read and j stays at 0 because A comes next. With A
    // edited in place, j moves to 1 and B is reused.
    if (!inserted && j < before.size()) ++j;
  }
  return out;
}

constexpr std::array<const char*, 1> kScanned{keys::protection};
constexpr std::array<const char*, 1> kLatest{keys::protection};

}  // namespace

ScannedInterventions scan_interventions(const Collection& protection) {
  return std::make_shared<const std::vector<InterventionFields>>(rescan(protection, {}, {}));
}

ScannedInterventions scan_interventions(store::Collections& data) {
  using Scan = std::vector<InterventionFields>;
  return data.derived<Scan>(kScanned, {}, [](const auto& lists, const store::Collections::Kept<Scan, 1>* before) {
    return before ? rescan(*lists[0], *before->lists[0], before->value) : rescan(*lists[0], {}, {});
  });
}

ProtectionLatest latest_in_protection(ScannedInterventions scanned, std::string_view today) {
  ProtectionLatest out;
  out.today = std::string(today);
  out.scanned = std::move(scanned);
  // Refers to the vector that `out` now shares: the KindOf keys point at its entries and stay
  // valid when `out` is returned.
  const auto& all = *out.scanned;
  // For today 2024-05-20, `since` is 2024-05-06 and `horizon` is 2024-05-27, both days included.
  const model::Day day(today), since(model::add_days(today, -14)), horizon(model::add_days(today, 7));
  // The keys first, so that the dates are kept for them only.
  for (const InterventionFields& p : all) {
    if (!p.done) continue;
    if (!p.culture.empty() && p.dar_end.readable() && p.dar_end >= day) {
      model::Day& end = out.dar_end[p.culture_key()];
      end = std::max(end, p.dar_end);
    }
    if (p.sighting && p.on >= since) out.treatment.try_emplace(p.culture_key());
    if (!p.next_on.empty() && p.next_on <= horizon) out.of_kind.try_emplace(KindOf{&p});
  }
  // dar_end is already complete here; the second pass fills only the other two maps.
  if (out.treatment.empty() && out.of_kind.empty()) return out;
  const auto later = [](std::optional<std::string_view>& latest, std::string_view date) {
    if (!latest || date > *latest) latest = date;
  };
  const auto add = [&](ProtectionLatest::Dates& d, const InterventionFields& p) {
    later(d.any, p.date);
    if (p.strict) later(d.strict, p.date);
  };
  for (const InterventionFields& p : all) {
    if (!p.done) continue;
    if (p.treatment && !out.treatment.empty())
      if (auto it = out.treatment.find(p.culture_key()); it != out.treatment.end()) add(it->second, p);
    if (!out.of_kind.empty())
      if (auto it = out.of_kind.find(KindOf{&p}); it != out.of_kind.end()) add(it->second, p);
  }
  return out;
}

// A treatment dated the same day as the sighting counts. A cycle that was not chosen as a key
// answers false.
bool ProtectionLatest::treated(const InterventionFields& sighting, Reading r) const {
  const auto it = treatment.find(sighting.culture_key());
  if (it == treatment.end()) return false;
  const auto& latest = it->second.of(r);
  return latest && *latest >= sighting.date;
}

// The pass is itself among the records behind the latest date, so the comparison is strict: a
// latest date equal to its own does not supersede it.
bool ProtectionLatest::superseded(const InterventionFields& pass, Reading r) const {
  const auto it = of_kind.find(KindOf{&pass});
  if (it == of_kind.end()) return false;
  const auto& latest = it->second.of(r);
  return latest && *latest > pass.date;
}

std::shared_ptr<const ProtectionLatest> latest_in_protection(store::Collections& data, std::string_view today) {
  // The day goes in with the list because the 14-day and 7-day windows move with it.
  return data.derived<ProtectionLatest>(
      kLatest, today, [&data, today](const auto&) { return latest_in_protection(scan_interventions(data), today); });
}

// Losses of 3 and 5 on one cycle give 8. The keys view the cycle ids in the records, which must
// outlive the map.
model::HashedViewMap<double> plants_lost_by_cycle(const std::vector<InterventionFields>& scanned) {
  model::HashedViewMap<double> lost;
  for (const InterventionFields& p : scanned)
    if (p.done && p.lost_plants != 0) lost[p.culture_key()] += p.lost_plants;
  return lost;
}

}  // namespace jardinor::production
