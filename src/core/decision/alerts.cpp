/*
 * Turns the farm's record lists into alerts in French, each with a priority, a domain, a module
 * and its texts. One call to tally_alert_group handles one rule group: it builds a Context and
 * runs the group's rules, which report through Context::add, where alerts are counted and texts
 * are written only up to a limit per priority. Facts that several rules need come ready-made from
 * AlertSources or are computed on the spot when absent. Groups can run in parallel because each
 * has its own Context and the sources are only read; merge_by_priority then joins their lists. The
 * closing functions count, summarise and filter finished lists, and build derived lists that the
 * sources can carry.
 */
#include "core/decision/alerts.h"

#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>

#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/model/field_view.h"
#include "core/model/numbers.h"
#include "core/model/parallel.h"
#include "core/model/text.h"
#include "core/production/cycle_state.h"
#include "core/production/dar_end_date.h"
#include "core/production/intervention_fields.h"
#include "core/production/kept_facts.h"

namespace jardinor::decision {
namespace {

template <class List>
const Collection& list(const List& c) {
  return or_empty(c);
}

// Registers read strictly keep only objects with a text `id`; the others
// take any object row.
bool strict_row(const Record& r) { return r.is_object() && has_text(r, "id"); }
bool any_row(const Record& r) { return r.is_object(); }

// The separator goes in only once some text has been written, so empty items at the start leave no
// trace, while a later one still gets its separator: {"", "a"} gives "a", but {"a", "", "b"} gives
// "a", two separators in a row, then "b".
std::string joined(const std::vector<std::string>& items, const char* sep = " · ") {
  std::string out;
  for (const auto& s : items) {
    if (!out.empty()) out += sep;
    out += s;
  }
  return out;
}

std::string number_text(double v, int decimals = 2) { return model::format_number(v, decimals); }

std::string str(std::string_view v) { return std::string(v); }

using Intervention = production::InterventionFields;
using production::scan_interventions;
using model::HashedView;
using model::HashedViewMap;

// An alert's texts, built only when the alert is kept.
struct Texts {
  std::string id, titre, detail;
};

// The parts derived from the sources' lists: those gathered, or computed here.
production::ScannedInterventions scanned(const AlertSources& s) {
  // The fallback is not stored anywhere: without a gathered scan, each call reads the whole
  // protection list again. The caller has to hold the returned pointer for as long as it uses the
  // rows.
  return s.scanned ? s.scanned : production::scan_interventions(list(s.protection));
}
std::shared_ptr<const production::ObservedByCycle> observed(const AlertSources& s) {
  return s.observed ? s.observed
                    : std::make_shared<const production::ObservedByCycle>(production::observed_by_cycle(list(s.observations)));
}
std::shared_ptr<const production::HarvestsByCycle> harvested(const AlertSources& s) {
  return s.harvested ? s.harvested
                     : std::make_shared<const production::HarvestsByCycle>(production::harvests_by_cycle(list(s.production)));
}

// The working state of one group's run, made afresh for each tally so that parallel runs share
// nothing they write to. It refers to the sources without owning them, so they must outlive it.
struct Context {
  const AlertSources& s;
  std::string today;
  std::size_t keep = SIZE_MAX;  // texts written per priority rank
  // Initialised from `today`, so it has to stay declared after it: members are initialised in
  // declaration order.
  model::Day day = model::Day(today);  // today, read once
  AlertTally tally{};
  // Alerts whose texts were written so far, by rank. It stops at `keep`, while tally.by_rank goes
  // on counting.
  std::array<std::size_t, 3> kept{};
  std::shared_ptr<const production::CycleLookup> cycles{};
  std::optional<HashedViewMap<double>> lost{};  // plants lost per cycle, when a text needs them

  // Cycles by id (the first of a repeated id) and the ongoing ones.
  const production::CycleLookup& index_cycles() {
    // Fetched on first use, then held here, which keeps the returned reference valid for the life
    // of the context. Rules that find nothing to report can return before calling this and spare
    // the work.
    if (!cycles)
      cycles = s.cycle_lookup ? s.cycle_lookup
                              : std::make_shared<const production::CycleLookup>(production::look_up_cycles(list(s.cultures)));
    return *cycles;
  }
  // An id with no matching cycle is not an error: crop_label is given a null record and supplies
  // the label for that case.
  std::string cycle(const Intervention& p) {
    const auto& by_id = index_cycles().by_id;
    auto it = by_id.find(p.culture_key());
    return model::crop_label(it == by_id.end() ? nullptr : it->second);
  }
  // Counts the alert first and calls `make` only while its rank is below `keep`. With keep = 5, a
  // sixth Attention alert brings by_rank[1] to 6 and sets `complete` to false, and its texts are
  // never built. So `make` must do nothing a rule depends on besides giving texts. It runs before
  // add returns, which is why the rules can capture their locals by reference.
  template <class MakeTexts>
  void add(const char* priorite, const char* domaine, const char* module, MakeTexts&& make) {
    const int rank = priority_rank(priorite);
    ++tally.by_rank[rank];
    if (kept[rank] >= keep) {
      tally.complete = false;
      return;
    }
    ++kept[rank];
    Texts t = make();
    tally.kept.push_back(Alert{std::move(t.id), priorite, domaine, std::move(t.titre), std::move(t.detail), module});
  }
};

// Untreated pest or disease: a realised sighting dated today − 14 or later,
// unless a realised treatment on its cycle is dated on or after it; urgent
// from 3 days on.
void untreated_sightings(Context& c, const std::vector<Intervention>& all, const production::ProtectionLatest& latest) {
  const model::Day since(model::add_days(c.today, -14));
  for (const auto& p : all) {
    // The treatment lookup comes last, so it is made only for rows that are already recent,
    // realised sightings.
    if (!(p.strict && p.done && p.sighting && p.on >= since) || latest.treated(p, production::Reading::Strict))
      continue;
    // With today on 20 March, a sighting of 17 March is 3 days old and urgent, while one of 18
    // March is for attention. When no age can be worked out the alert is still raised, as
    // Attention.
    const auto age = c.day - p.on;
    c.add(age && *age >= 3 ? kUrgent : kAttention, "Protection", "protection", [&] {
      return Texts{"signal-" + str(p.id),
                   str(p.type) + " non traité : " + (p.motif.empty() ? std::string("à identifier") : str(p.motif)),
                   c.cycle(p) + " · signalé le " + model::format_date(p.date)};
    });
  }
}

// Plant losses: per ongoing cycle, the plants lost by its realised records
// dated today − 7 or later; from 10 % of its plants, urgent from 25 %.
void plant_losses(Context& c, const std::vector<Intervention>& all) {
  const model::Day since(model::add_days(c.today, -7));
  // Keyed by views of the cycle ids held by the scanned records, so it must not outlive `all`.
  HashedViewMap<double> lost;
  // A record without losses adds nothing (and a cycle at zero gives no alert).
  for (const auto& p : all)
    if (p.strict && p.done && p.lost_plants != 0 && p.on >= since) lost[p.culture_key()] += p.lost_plants;
  // Leaves before index_cycles, so the cycle lookup is not built when there are no recent losses.
  if (lost.empty()) return;
  const auto& cycles = c.index_cycles();
  // Goes through the ongoing cycles rather than the map: losses on other cycles are dropped, and
  // alerts follow the order of the cycle list instead of the unspecified order of a hash map.
  // `running` and `running_ids` are read by the same index.
  for (std::size_t i = 0; i < cycles.running.size(); ++i) {
    const Record* cycle = cycles.running[i];
    auto it = lost.find(cycles.running_ids[i]);
    if (it == lost.end() || it->second == 0) continue;
    const double l = it->second;
    // The divisor is at least 1, so a cycle with a plant count of zero does not divide by zero: 2
    // plants lost then give 200 %. With 200 plants, 30 lost give 15 % (Attention) and 50 lost give
    // 25 % (Urgent).
    const double rate = l / std::max(1.0, number_of(*cycle, "nombrePlants")) * 100;
    if (!(rate >= 10)) continue;
    const bool grave = rate >= 25;
    c.add(grave ? kUrgent : kAttention, "Protection", "protection", [&] {
      return Texts{"pertes-" + text_of(*cycle, "id"),
                   std::string("Pertes de plants ") + (grave ? "graves" : "élevées") + " : " + model::crop_label(cycle),
                   number_text(l) + " plant(s) perdu(s) en 7 jours (" + number_text(rate, 1) + " %)"};
    });
  }
}

// Picks the most telling text present: the motif, else the product, else the type. The result is a
// view into the record, not a copy.
std::string_view pass_subject(const Intervention& p) {
  if (!p.motif.empty()) return p.motif;
  if (!p.produit.empty()) return p.produit;
  return p.type;
}

// Next pass: a realised record's next pass, due by today + 7 (late before
// today), unless another realised record of its type on its cycle is later.
void next_passes(Context& c, const std::vector<Intervention>& all, const production::ProtectionLatest& latest) {
  const model::Day horizon(model::add_days(c.today, 7));
  for (const auto& p : all) {
    // A record with no next pass is dropped before its date is compared. With today on 10 June, a
    // pass due on 17 June is still included and one due on 18 June is not.
    if (!(p.strict && p.done && !p.next_on.empty() && p.next_on <= horizon) ||
        latest.superseded(p, production::Reading::Strict))
      continue;
    // A pass due today is not late yet.
    const bool late = p.next_on < c.day;
    c.add(late ? kUrgent : kAttention, "Protection", "protection", [&] {
      const std::string head = c.cycle(p) + " · " + str(pass_subject(p));
      const std::string kind = model::french_lower(str(p.type));
      if (late)
        return Texts{"passage-" + str(p.id), "Passage " + kind + " en retard",
                     head + " · prévu le " + model::format_date(p.next)};
      return Texts{"passage-" + str(p.id), "Passage " + kind + " à venir", head + " · le " + model::format_date(p.next)};
    });
  }
}

// Planned interventions: dated today + 7 or earlier; before today is overdue.
void planned_interventions(Context& c, const std::vector<Intervention>& all) {
  const model::Day horizon(model::add_days(c.today, 7));
  for (const auto& p : all) {
    if (!p.strict || !p.planned || !(p.on <= horizon)) continue;
    const bool late = p.on < c.day;
    // One step milder than a due next pass: an overdue plan is Attention and one still to come is
    // Information, so the latter stays out of the priority count.
    c.add(late ? kAttention : kInformation, "Protection", "protection", [&] {
      return Texts{"plan-" + str(p.id), str(p.type) + (late ? " planifié non réalisé" : " planifié"),
                   c.cycle(p) + " · " + model::format_date(p.date)};
    });
  }
}

// Pre-harvest intervals: the ongoing cycles that have a DAR end date.
void pre_harvest_intervals(Context& c, const production::ProtectionLatest& latest) {
  const auto& ends = latest.dar_end;
  if (ends.empty()) return;
  // Collected before the alert is raised because the whole group gives a single alert, whose title
  // carries the number of cycles. The items follow the order of the ongoing cycles.
  std::vector<std::pair<const Record*, model::Day>> found;
  const auto& cycles = c.index_cycles();
  for (std::size_t i = 0; i < cycles.running.size(); ++i) {
    auto it = ends.find(cycles.running_ids[i]);
    if (it != ends.end()) found.emplace_back(cycles.running[i], it->second);
  }
  if (found.empty()) return;
  c.add(kInformation, "Protection", "protection", [&] {
    std::vector<std::string> items;
    for (const auto& [cycle, end] : found)
      items.push_back(model::crop_label(cycle) + " → " + model::format_date(end.text()));
    return Texts{"dar", std::to_string(items.size()) + " culture(s) en délai avant récolte", joined(items)};
  });
}

void protection_rules(Context& c) {
  // The function is qualified because the local of the same name already hides it in its own
  // initialiser. Holding the pointer here keeps the rows alive for all the rules below.
  const auto scanned = decision::scanned(c.s);
  // The latest dates gathered for this day, else read here.
  const auto latest =
      c.s.latest && c.s.latest->today == c.today
          ? c.s.latest
          : std::make_shared<const production::ProtectionLatest>(production::latest_in_protection(scanned, c.today));
  const auto& all = *scanned;
  // The order of these calls matters: alerts are kept in the order they are added, so it decides
  // both the order within a priority and which alerts get texts when `keep` is small.
  untreated_sightings(c, all, *latest);
  plant_losses(c, all);
  next_passes(c, all, *latest);
  planned_interventions(c, all);
  pre_harvest_intervals(c, *latest);
}

// What the rules of one ongoing cycle read: its facts, looked up once.
struct OngoingCycle {
  // Everything here is borrowed from the cycle lookup and the maps held by cycle_rules, so an
  // OngoingCycle must not be kept past its turn of the loop.
  const Record& record;
  const HashedView& id;
  model::Day set_out, harvest_due;
  const production::ObservedFacts* seen;        // null when never observed
  const production::HarvestSummary* harvested;  // null when never harvested

  std::string label() const { return model::crop_label(&record); }
};

// Harvest: when the days before the planned harvest are known and the cycle
// has no harvest yet; fewer than −7 is late, otherwise 7 or fewer is near.
void harvest_due(Context& c, const OngoingCycle& k) {
  const auto days = k.harvest_due - c.day;
  if (!days || (k.harvested && k.harvested->nombre != 0)) return;
  // A lambda, so the date is formatted only if the alert's texts are written.
  const auto planned = [&] { return "prévue le " + model::format_date(k.harvest_due.text()); };
  // With today on 15 May, a harvest planned for 7 May (−8) is late, those from 8 May (−7) to 22
  // May (7) are near, and one on 23 May gives nothing yet.
  if (*days < -7) {
    c.add(kAttention, "Récoltes", "production", [&] {
      return Texts{"rec-" + str(k.id.text), "Récolte en retard : " + k.label(),
                   planned() + ", aucune récolte enregistrée"};
    });
  } else if (*days <= 7) {
    c.add(kInformation, "Récoltes", "production", [&] {
      production::CycleFacts f;
      if (k.seen) f.last_observation = k.seen->last, f.estimate = k.seen->estimate;
      if (k.harvested) f.harvests = *k.harvested;
      // The losses only for these texts: the other rules never read them.
      if (!c.lost) c.lost = production::plants_lost_by_cycle(*scanned(c.s));
      // The loss map stays on the context, so several near harvests in one run share a single pass
      // over the protection records. A cycle missing from it leaves plants_lost at its default.
      if (auto it = c.lost->find(k.id); it != c.lost->end()) f.plants_lost = it->second;
      const auto state = production::cycle_state(k.record, f, c.today);
      return Texts{"rec-" + str(k.id.text), "Récolte proche : " + k.label(),
                   planned() + " · environ " + number_text(state.kgAttendus, 0) + " kg attendus"};
    });
  }
}

// Weak vigour: the last observation's vigour is known and 2 or less.
void weak_vigour(Context& c, const OngoingCycle& k) {
  // A vigour of exactly 2 raises the alert and 2.5 does not. A cycle never observed, or observed
  // without a vigour, is passed over here.
  if (!k.seen || !k.seen->vigour || !(*k.seen->vigour <= 2)) return;
  c.add(kAttention, "Suivi", "observations", [&] {
    return Texts{"vig-" + str(k.id.text), "Vigueur faible : " + k.label(),
                 number_text(*k.seen->vigour) + "/5 au dernier tour de champ · vérifier eau, fumure et ravageurs"};
  });
}

// Field round due: more than 14 days since the latest observation date,
// else since the set-out date.
void field_round_due(Context& c, const OngoingCycle& k) {
  const model::Day reference = k.seen && !k.seen->on.empty() ? k.seen->on : k.set_out;
  const auto since = c.day - reference;
  // Day 14 is still quiet and day 15 raises the alert. If neither an observation nor a set-out
  // date gives a difference, there is no alert.
  if (!since || *since <= 14) return;
  c.add(kInformation, "Suivi", "observations", [&] {
    return Texts{"obs-" + str(k.id.text), "Tour de champ à faire",
                 k.label() + " : aucune observation depuis le " + model::format_date(reference.text())};
  });
}

// Looks up each ongoing cycle's facts once and hands them to the three rules. The local shared
// pointers must live through the loop, since each OngoingCycle points into their maps.
void cycle_rules(Context& c) {
  // Observations and harvests per cycle are read once per version of their
  // lists.
  const auto observed = decision::observed(c.s);
  const auto harvested = decision::harvested(c.s);
  const auto& cycles = c.index_cycles();
  for (std::size_t i = 0; i < cycles.running.size(); ++i) {
    const HashedView& id = cycles.running_ids[i];
    const auto seen = observed->find(id);
    const auto done = harvested->find(id);
    // The `running` lists are parallel: index i means the same cycle in all of them. An id absent
    // from a map becomes a null pointer, which the rules test before use.
    const OngoingCycle k{*cycles.running[i], id, cycles.running_set_out[i], cycles.running_harvest_due[i],
                         seen == observed->end() ? nullptr : &seen->second,
                         done == harvested->end() ? nullptr : &done->second};
    harvest_due(c, k);
    weak_vigour(c, k);
    field_round_due(c, k);
  }
}

void transplanting(Context& c) {
  // The limits are date texts and are compared as such below, which gives calendar order only for
  // fixed-width dates written year first. With today 2024-04-10 they are 2024-04-05 and
  // 2024-04-13: a transplanting planned for 04-04 is late, 04-05 to 04-13 is to be prepared, and
  // 04-14 gives nothing.
  const std::string late = model::add_days(c.today, -5);
  const std::string soon = model::add_days(c.today, 3);
  for (const auto& r : list(c.s.pepiniere)) {
    if (!strict_row(r) || text_of(r, "statut") != "En pépinière") continue;
    const std::string planned = text_of(r, "dateRepiquagePrevue");
    const auto head = [&] {
      return text_of(r, "code") + " · " + text_of(r, "espece") + " · prévu le " + model::format_date(planned);
    };
    if (planned < late)
      c.add(kAttention, "Pépinière", "pepiniere", [&] {
        return Texts{"rep-" + text_of(r, "id"), "Repiquage en retard", head() + " : les plants s’étiolent"};
      });
    else if (planned <= soon)
      c.add(kInformation, "Pépinière", "pepiniere",
            [&] { return Texts{"rep-" + text_of(r, "id"), "Repiquage à préparer", head()}; });
  }
}

// The last watering date per plot (`parcelleId` seen in place).
HashedViewMap<std::string_view> last_watering_by_plot(const Collection& irrigation) {
  HashedViewMap<std::string_view> last;
  for (const auto& r : irrigation) {
    if (!strict_row(r)) continue;
    const std::string_view date = text_view(r, "date");
    if (!model::is_date_text(date)) continue;  // an unreadable date is no watering
    // A plot seen for the first time starts with an empty view, which sorts before any date, so
    // its first watering always replaces it. Keys and dates are views into the irrigation rows,
    // which must stay in place while the map is used.
    auto& d = last[HashedView(text_view(r, "parcelleId"))];
    d = std::max(d, date);
  }
  return last;
}

void watering(Context& c) {
  const auto plots = c.s.irrigated ? c.s.irrigated
                                   : std::make_shared<const IrrigatedPlots>(
                                         irrigated_plots_of(list(c.s.parcelles), list(c.s.irrigation)));
  // Only ongoing cycles occupy a plot; keyed by the plot id seen in place.
  HashedViewMap<double> occupied;
  // Several cycles on one plot add up their surfaces.
  for (const auto& o : c.index_cycles().occupying) occupied[o.plot] += o.surface;
  for (const IrrigatedPlot& p : *plots) {
    // A plot without ongoing cycles has nothing planted to water; one with
    // cycles only when some of its surface is taken.
    auto taken = occupied.find(p.id);
    if (taken == occupied.end()) continue;
    const double surface = number_of(*p.plot, "surface");
    // The left side is the taken surface capped at the plot's own: for a plot of 100, 30 taken
    // gives 100 − 70 = 30 and 150 taken gives 100 − 0 = 100. It is 0, and the plot is skipped,
    // when the cycles take nothing or the plot's surface is 0.
    if (!(surface - std::max(0.0, surface - taken->second) > 0)) continue;
    const std::optional<long long> d = p.last.empty() ? std::nullopt : model::days_between(p.last, c.today);
    // Watered up to 2 days ago is quiet, 3 or 4 days is Attention, and 5 or more is Urgent. A plot
    // with no known watering has no `d`, so it passes this test and is reported as Attention.
    if (d && *d <= 2) continue;
    c.add(d && *d > 4 ? kUrgent : kAttention, "Irrigation", "irrigation", [&] {
      return Texts{"arr-" + str(p.id.text), "Parcelle à arroser : " + text_of(*p.plot, "nom"),
                   d ? "dernier arrosage le " + model::format_date(p.last) + " (" + std::to_string(*d) + " j)"
                     : std::string("aucun arrosage enregistré")};
    });
  }
}

void expired_seeds(Context& c) {
  std::vector<std::string> items;
  for (const auto& r : list(c.s.semences)) {
    if (!strict_row(r) || text_of(r, "statut") != "Disponible") continue;
    const std::string end = text_of(r, "datePeremption");
    // The empty test is needed because an empty text sorts before every date, and a lot without an
    // expiry date would count as expired. A lot that expires today is not listed yet.
    if (end.empty() || !(end < c.today)) continue;
    std::string item = text_of(r, "code") + " · " + text_of(r, "espece");
    if (const std::string v = text_of(r, "variete"); !v.empty()) item += " " + v;
    items.push_back(std::move(item));
  }
  if (items.empty()) return;
  c.add(kInformation, "Semences", "semences", [&] {
    return Texts{"semences", std::to_string(items.size()) + " lot(s) de semences périmé(s)", joined(items)};
  });
}

void stock_thresholds(Context& c) {
  for (const auto& r : list(c.s.stocks)) {
    if (!any_row(r)) continue;
    const double seuil = number_of(r, "seuilAlerte");
    const double quantite = number_of(r, "quantite");
    // A threshold of zero means the line is not watched. Reaching the threshold is enough: with
    // 10, a quantity of 10 raises the alert and 10.5 does not.
    if (!(seuil > 0) || !(quantite <= seuil)) continue;
    // Inputs are reported under fertilisation, so the same rule feeds two domains and two modules.
    const bool input = text_of(r, "categorie") == "Intrant";
    c.add(kAttention, input ? "Fertilisation" : "Stocks", input ? "fertilisation" : "stocks", [&] {
      return Texts{"stock-" + text_of(r, "id"), "Stock au seuil d’alerte",
                   text_of(r, "produit") + " : " + number_text(quantite) + " " + text_of(r, "unite") + " (seuil " +
                       number_text(seuil) + ")"};
    });
  }
}

// Compares hashes first, which is cheap, and texts only when the hashes are equal. The order has
// no meaning for a reader, but fed_cycles_of must sort with exactly this function for the binary
// search in fed to find its ids.
bool hash_then_text(const HashedView& a, const HashedView& b) {
  return a.hash != b.hash ? a.hash < b.hash : a.text < b.text;
}
std::shared_ptr<const FedCycles> fed_cycles(const AlertSources& s) {
  return s.fed ? s.fed : std::make_shared<const FedCycles>(fed_cycles_of(list(s.fertilisations)));
}
// Requires a list built by fed_cycles_of, or sorted the same way.
bool fed(const FedCycles& cycles, const HashedView& id) {
  return std::binary_search(cycles.begin(), cycles.end(), id, hash_then_text);
}

// No fertilisation: ongoing cycles put in place 21 or more days ago with no
// input referring to them.
void no_fertilisation(Context& c) {
  const auto fed_cycles_list = fed_cycles(c.s);
  const auto& cycles = c.index_cycles();
  std::vector<const Record*> first;
  std::size_t n = 0;
  for (std::size_t i = 0; i < cycles.running.size(); ++i) {
    const auto age = c.day - cycles.running_set_out[i];
    if (!age || *age < 21 || fed(*fed_cycles_list, cycles.running_ids[i])) continue;
    // Counts every match but keeps only the first ten for the detail: with 13 such cycles the
    // title says 13 and ten labels follow.
    if (++n <= 10) first.push_back(cycles.running[i]);
  }
  if (n == 0) return;
  c.add(kInformation, "Fertilisation", "fertilisation", [&] {
    std::vector<std::string> labels;
    for (const Record* cycle : first) labels.push_back(model::crop_label(cycle));
    return Texts{"fumure", std::to_string(n) + " culture(s) sans apport enregistré depuis 3 semaines", joined(labels)};
  });
}

void unpaid_invoices(Context& c) {
  // Sales dated strictly before this day are looked at: with today 2024-03-31 the limit is
  // 2024-03-01, so a sale of 1 March is left out and one of 29 February is included.
  const std::string limit = model::add_days(c.today, -30);
  // Payments are summed per sale first, so instalments count together and the sales need a single
  // pass.
  std::unordered_map<std::string, double> paid;
  for (const auto& r : list(c.s.encaissements))
    if (any_row(r)) paid[text_of(r, "venteId")] += number_of(r, "montant");
  std::vector<std::string> items;
  for (const auto& r : list(c.s.ventes)) {
    if (!any_row(r)) continue;
    const std::string date = text_of(r, "date");
    if (date.empty() || !(date < limit)) continue;
    auto it = paid.find(text_of(r, "id"));
    const double received = it == paid.end() ? 0 : it->second;
    // A sale of 500 with payments of 200 and 250 has received 450 and is listed; once 500 is
    // reached it no longer is. A sale with a total of 0 and no payment is not listed, since 0 is
    // not below 0.
    if (!(received < number_of(r, "total"))) continue;
    items.push_back(text_of(r, "code") + " · " + text_of(r, "client"));
  }
  if (items.empty()) return;
  c.add(kAttention, "Ventes", "ventes-achats", [&] {
    return Texts{"impayes", std::to_string(items.size()) + " facture(s) non soldée(s) depuis plus de 30 jours",
                 joined(items)};
  });
}

void overdue_maintenance(Context& c) {
  std::vector<std::string> items;
  for (const auto& r : list(c.s.maintenances)) {
    if (!any_row(r) || text_of(r, "statut") != "Prévue") continue;
    const std::string date = text_of(r, "date");
    // As for seeds, an empty date must be ruled out first because it sorts before today.
    // Maintenance planned for today is not overdue.
    if (date.empty() || !(date < c.today)) continue;
    items.push_back(text_of(r, "code") + " · " + text_of(r, "description"));
  }
  if (items.empty()) return;
  c.add(kInformation, "Équipements", "equipements", [&] {
    return Texts{"maintenance", std::to_string(items.size()) + " maintenance(s) prévue(s) dépassée(s)", joined(items)};
  });
}

void backup(Context& c) {
  // An empty store has nothing to back up, so a new installation is not nagged.
  if (!c.s.store_has_records) return;
  // Only the first ten characters are read, the date part of a longer timestamp.
  const std::optional<long long> d =
      c.s.last_backup.empty() ? std::nullopt : model::days_between(c.s.last_backup.substr(0, 10), c.today);
  if (d && *d <= 7) return;
  // Eight to 30 days is Information and more than 30 is Attention. A backup that is missing, or
  // whose age cannot be worked out, also gives Attention.
  c.add(!d || *d > 30 ? kAttention : kInformation, "Sauvegarde", "parametres", [&] {
    return Texts{"sauvegarde",
                 d ? "Dernière sauvegarde il y a " + std::to_string(*d) + " jours"
                   : std::string("Aucune sauvegarde des données"),
                 "Paramètres › Données et sauvegardes : sauvegardez, puis copiez le dossier « ZEKORA Sauvegardes » sur "
                 "une clé USB"};
  });
}

}  // namespace

// Any other text gets rank 2, so the result stays within 0 to 2. Context::add uses it as an index
// into three-slot arrays, and merge_by_priority loops over just these three ranks.
int priority_rank(std::string_view p) {
  if (p == kUrgent) return 0;
  if (p == kAttention) return 1;
  return 2;
}

AlertTally tally_alert_group(AlertGroup group, const AlertSources& sources, std::string_view today,
                             std::size_t keep_per_rank) {
  Context c{sources, std::string(today), keep_per_rank};
  switch (group) {
    case AlertGroup::Protection: protection_rules(c); break;
    case AlertGroup::Cycles: cycle_rules(c); break;
    case AlertGroup::Transplanting: transplanting(c); break;
    case AlertGroup::Watering: watering(c); break;
    case AlertGroup::Seeds: expired_seeds(c); break;
    case AlertGroup::Stocks: stock_thresholds(c); break;
    case AlertGroup::Fertilisation: no_fertilisation(c); break;
    case AlertGroup::Unpaid: unpaid_invoices(c); break;
    case AlertGroup::Maintenance: overdue_maintenance(c); break;
    case AlertGroup::Backup: backup(c); break;
  }
  // `tally` is a member of a local, which a plain return would copy; the move hands over the kept
  // alerts.
  return std::move(c.tally);
}

std::vector<Alert> compute_alert_group(AlertGroup group, const AlertSources& sources, std::string_view today) {
  return tally_alert_group(group, sources, today, SIZE_MAX).kept;
}

namespace {
template <class SourcesOf>
std::vector<AlertTally> tally_in_parallel(const std::vector<AlertGroup>& groups, SourcesOf&& sources_of,
                                          std::string_view today, std::size_t keep_per_rank) {
  // Sized before the threads start, so each one writes only its own slot without a lock, and the
  // results keep the order of `groups` whichever finishes first.
  std::vector<AlertTally> out(groups.size());
  // The heaviest groups come first in the enumeration, so taking them in
  // order keeps the threads evenly loaded.
  model::run_in_parallel(groups.size(), std::thread::hardware_concurrency(), [&](std::size_t i) {
    out[i] = tally_alert_group(groups[i], sources_of(i), today, keep_per_rank);
  });
  return out;
}
}  // namespace

std::vector<AlertTally> tally_alert_groups(const std::vector<AlertGroup>& groups, const AlertSources& sources,
                                           std::string_view today, std::size_t keep_per_rank) {
  return tally_in_parallel(groups, [&](std::size_t) -> const AlertSources& { return sources; }, today, keep_per_rank);
}

// `sources[i]` is what `groups[i]` reads, so the two lists must be in the same order and `sources`
// at least as long as `groups`.
std::vector<AlertTally> tally_alert_groups(const std::vector<AlertGroup>& groups,
                                           const std::vector<AlertSources>& sources, std::string_view today,
                                           std::size_t keep_per_rank) {
  return tally_in_parallel(groups, [&](std::size_t i) -> const AlertSources& { return sources[i]; }, today,
                           keep_per_rank);
}

// Within a priority, alerts keep the order of the groups and then their order inside the group:
// {Information a, Urgent b} and {Attention c, Urgent d} give b, d, c, a. Ranks are stored
// beforehand because the priority text of a moved alert can no longer be relied on.
std::vector<Alert> merge_by_priority(std::vector<std::vector<Alert>> groups) {
  // Taking every group's Urgent, then Attention, then Information alerts is
  // the stable sort by priority, each alert moved once.
  std::vector<std::vector<int>> ranks(groups.size());  // read before any alert is moved
  std::size_t total = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (const auto& a : groups[g]) ranks[g].push_back(priority_rank(a.priorite));
    total += groups[g].size();
  }
  std::vector<Alert> out;
  out.reserve(total);
  for (int rank = 0; rank < 3; ++rank)
    for (std::size_t g = 0; g < groups.size(); ++g)
      for (std::size_t i = 0; i < groups[g].size(); ++i)
        if (ranks[g][i] == rank) out.push_back(std::move(groups[g][i]));
  return out;
}

std::vector<Alert> compute_alerts(const AlertSources& sources, std::string_view today) {
  std::vector<AlertGroup> groups;
  // Relies on the enumerators running from 0 to kAlertGroupCount − 1 without gaps. Their order
  // also sets the order of alerts of equal priority in the merged list.
  for (int g = 0; g < kAlertGroupCount; ++g) groups.push_back(static_cast<AlertGroup>(g));
  std::vector<std::vector<Alert>> parts;
  for (auto& tally : tally_alert_groups(groups, sources, today, SIZE_MAX)) parts.push_back(std::move(tally.kept));
  return merge_by_priority(std::move(parts));
}

int priority_alert_count(const std::vector<Alert>& alerts) {
  int n = 0;
  for (const auto& a : alerts) n += a.priorite != kInformation;
  return n;
}

// Expects a list already sorted by priority; otherwise the first `n` would not be the most
// pressing. The loop does not stop at `n`, since the counts cover the whole list: 12 alerts, 7 of
// them above Information, with n = 5 give 5 copies, a priority_count of 7 and a total of 12.
AlertSummary summarise_alerts(const std::vector<Alert>& sorted, std::size_t n) {
  AlertSummary out;
  for (const auto& a : sorted) {
    if (a.priorite == kInformation) continue;
    ++out.priority_count;
    if (out.first_priority.size() < n) out.first_priority.push_back(a);
  }
  out.total = static_cast<int>(sorted.size());
  return out;
}

AlertCounts count_alerts(const std::vector<Alert>& alerts) {
  AlertCounts n;
  for (const auto& a : alerts) {
    if (a.priorite == kUrgent) ++n.urgent;
    else if (a.priorite == kAttention) ++n.attention;
    else if (a.priorite == kInformation) ++n.information;
  }
  n.domaines = static_cast<int>(alert_domains(alerts).size());
  return n;
}

std::vector<std::string> alert_domains(const std::vector<Alert>& alerts) {
  std::vector<std::string> domains;
  for (const auto& a : alerts)
    if (std::find(domains.begin(), domains.end(), a.domaine) == domains.end()) domains.push_back(a.domaine);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> coll(icu::Collator::createInstance(icu::Locale::getFrench(), status));
  // Without a French collator the names are sorted by bytes, which puts "Équipements" after
  // "Ventes"; the collator places it before "Fertilisation".
  if (U_FAILURE(status) || !coll) {
    std::sort(domains.begin(), domains.end());
    return domains;
  }
  std::sort(domains.begin(), domains.end(), [&](const std::string& a, const std::string& b) {
    // A new status for each comparison, because ICU calls do nothing once they are given a status
    // that already holds a failure.
    UErrorCode st = U_ZERO_ERROR;
    return coll->compareUTF8(a, b, st) == UCOL_LESS;
  });
  return domains;
}

// Returns positions in `alerts`, in their existing order, so they are valid only for that same
// unchanged list. An empty filter, "Toutes" or "Tous" lets everything through, and both filters
// must match.
std::vector<std::size_t> filter_alerts(const std::vector<Alert>& alerts, std::string_view priorite,
                                       std::string_view domaine) {
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < alerts.size(); ++i) {
    if (priorite != "Toutes" && !priorite.empty() && alerts[i].priorite != priorite) continue;
    if (domaine != "Tous" && !domaine.empty() && alerts[i].domaine != domaine) continue;
    shown.push_back(i);
  }
  return shown;
}

// The result points to the plot rows and holds views into the texts of both collections, so
// neither may change or go away while it is in use.
IrrigatedPlots irrigated_plots_of(const Collection& plots, const Collection& waterings) {
  const auto last_watering = last_watering_by_plot(waterings);
  IrrigatedPlots out;
  for (const auto& plot : plots) {
    if (!strict_row(plot) || text_view(plot, "statut") != "Actif" || text_view(plot, "irrigation") == "Pluvial")
      continue;
    const HashedView id(text_view(plot, "id"));
    auto it = last_watering.find(id);
    // A plot never watered gets an empty date, which the watering rule reads as no watering
    // recorded.
    out.push_back({&plot, id, it == last_watering.end() ? std::string_view() : it->second});
  }
  return out;
}

production::CycleFactsIndex cycle_facts_of(const AlertSources& s) {
  return production::index_cycle_facts(scanned(s), observed(s), harvested(s));
}

FedCycles fed_cycles_of(const Collection& fertilisations) {
  FedCycles fed;
  for (const auto& r : fertilisations)
    if (strict_row(r)) fed.emplace_back(text_view(r, "cultureId"));
  // Sorting serves twice: std::unique removes only neighbouring duplicates, and the search in fed
  // needs this order. The ids are views into the fertilisation rows, which must outlive the list.
  std::sort(fed.begin(), fed.end(), hash_then_text);
  fed.erase(std::unique(fed.begin(), fed.end()), fed.end());
  fed.shrink_to_fit();
  return fed;
}

}  // namespace jardinor::decision
