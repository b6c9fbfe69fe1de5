#include "core/production/intervention_fields.h"

#include <array>
#include <cstdint>

#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/production/protection.h"
#include "core/store/held.h"
#include "core/store/keys.h"

namespace jardinor::production {

std::string InterventionFields::dar_end() const {
  if (!done || !(dar_days > 0)) return {};
  return model::add_days(date, dar_days);
}

std::optional<long long> day_number(std::string_view date) { return model::days_between("1970-01-01", date); }

namespace {

int digits(std::string_view date, std::size_t at, std::size_t n) {
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (date[i] - '0');
  return v;
}

}  // namespace

std::int32_t plain_day(std::string_view date) {
  if (!model::is_date_text(date)) return kNoDay;
  const int month = digits(date, 5, 2), day = digits(date, 8, 2);
  if (month < 1 || month > 12 || day < 1) return kNoDay;
  // Years 0000 to 9999: within ±4 million days of 1970.
  return static_cast<std::int32_t>(day_number(date).value_or(kNoDay));
}

std::int32_t ordered_day(std::string_view date) {
  const std::int32_t n = plain_day(date);
  if (n == kNoDay) return kNoDay;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int y = digits(date, 0, 4), m = digits(date, 5, 2), d = digits(date, 8, 2);
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d > kDays[m - 1] + (m == 2 && leap) ? kNoDay : n;
}

std::size_t culture_type_hash(std::string_view culture, std::string_view type) {
  const std::size_t a = std::hash<std::string_view>{}(culture), b = std::hash<std::string_view>{}(type);
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

namespace {

InterventionFields scan_one(const Record& r) {
  InterventionFields p;
  p.r = &r;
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
    p.done = p.statut == "Réalisé";
    p.planned = p.statut == "Planifié";
    p.date_day = ordered_day(p.date);
    p.next_day = ordered_day(p.next);
    p.sighting = is_sighting(p.type);
    p.treatment = is_treatment(p.type);
    p.culture_hash = std::hash<std::string_view>{}(p.culture);
    p.culture_type_hash = culture_type_hash(p.culture, p.type);
  }
  const std::string end = p.dar_end();
  p.dar_end_day = end.empty() ? INT64_MIN : day_number(end).value_or(INT64_MAX);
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
    if (j < before.size() && protection.shares(i, before, j)) {
      out.push_back(known[j++]);
      continue;
    }
    if (j + 1 < before.size() && protection.shares(i, before, j + 1)) {  // one removed
      out.push_back(known[j + 1]);
      j += 2;
      continue;
    }
    out.push_back(scan_one(protection[i]));
    // An insertion leaves the old record for the next position; anything
    // else (an edit in place) moves past it.
    const bool inserted = j < before.size() && i + 1 < protection.size() && protection.shares(i + 1, before, j);
    if (!inserted && j < before.size()) ++j;
  }
  return out;
}

constexpr std::array<const char*, 1> kScanned{keys::protection};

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

model::HashedViewMap<double> plants_lost_by_cycle(const std::vector<InterventionFields>& scanned) {
  model::HashedViewMap<double> lost;
  for (const InterventionFields& p : scanned)
    if (p.done && p.lost_plants != 0) lost[p.culture_key()] += p.lost_plants;
  return lost;
}

}  // namespace jardinor::production
