#pragma once
// The alert engine: prioritised points of vigilance computed from the
// registers, on the spot, with fixed rules. Pure: it reads only what it is
// given and never touches the store.
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/hashed_view.h"
#include "core/model/record.h"
#include "core/production/intervention_fields.h"
#include "core/production/kept_facts.h"

namespace jardinor::decision {

struct Alert {
  std::string id;
  std::string priorite;  // "Urgent", "Attention" or "Information"
  std::string domaine;
  std::string titre;
  std::string detail;
  std::string module;  // module id the alert opens
};

// The cycles fed at least once (the `cultureId` of the fertiliser
// applications), sorted by hash then id; they view into the applications.
using FedCycles = std::vector<model::HashedView>;
FedCycles fed_cycles_of(const Collection& fertilisations);

// The plots that may need watering whatever the day and the cycles: active,
// not rain-fed; with their last watering date ("" when none). They view
// into the plots and the waterings.
struct IrrigatedPlot {
  const Record* plot;
  model::HashedView id;
  std::string_view last;
};
using IrrigatedPlots = std::vector<IrrigatedPlot>;
IrrigatedPlots irrigated_plots_of(const Collection& plots, const Collection& waterings);

// The lists the rules read (an absent one reads as empty), and what is
// derived from them. Gathered from the held collections, the derived parts
// are kept beside them; a null one is computed by the rule from its lists
// (sources made by hand).
struct AlertSources {
  SharedList cultures, protection, observations, pepiniere, parcelles, irrigation, semences, stocks, fertilisations;
  SharedList production;  // harvests
  SharedList ventes, encaissements, maintenances;
  std::shared_ptr<const production::CycleLookup> cycle_lookup;   // of `cultures`
  production::ScannedInterventions scanned;                      // of `protection`
  std::shared_ptr<const production::ProtectionLatest> latest;    // of `protection`, for its day
  std::shared_ptr<const production::ObservedByCycle> observed;   // of `observations`
  std::shared_ptr<const production::HarvestsByCycle> harvested;  // of `production`
  std::shared_ptr<const FedCycles> fed;                          // of `fertilisations`
  std::shared_ptr<const IrrigatedPlots> irrigated;               // of `parcelles` and `irrigation`
  bool store_has_records = false;
  std::string last_backup;  // ISO instant of the last backup, "" when none
};
// The facts per cycle of the sources (their gathered parts when there).
production::CycleFactsIndex cycle_facts_of(const AlertSources& sources);

inline constexpr const char* kUrgent = "Urgent";
inline constexpr const char* kAttention = "Attention";
inline constexpr const char* kInformation = "Information";

int priority_rank(std::string_view priorite);  // 0 Urgent, 1 Attention, 2 Information (and anything else)

std::vector<Alert> compute_alerts(const AlertSources& sources, std::string_view today);

// The rules in the groups a cache can keep apart: each group reads a fixed
// set of collections (see alert_sources.h), so a save to one collection
// reruns only the groups that read it. In generation order.
enum class AlertGroup {
  Protection,     // untreated pests, plant losses, next passes, planned interventions, pre-harvest intervals
  Cycles,         // harvest, vigour and field round of each ongoing cycle
  Transplanting,  // nursery
  Watering,
  Seeds,
  Stocks,
  Fertilisation,
  Unpaid,
  Maintenance,
  Backup,
};
inline constexpr int kAlertGroupCount = 10;

// The alerts of one group, in generation order (not yet sorted by priority).
std::vector<Alert> compute_alert_group(AlertGroup group, const AlertSources& sources, std::string_view today);

// A group's count per priority rank, with the texts of only the first
// `keep_per_rank` alerts of each rank (generation order): the badge and the
// dashboard need thousands of alerts counted but only a handful written.
struct AlertTally {
  std::array<int, 3> by_rank{};  // Urgent, Attention, Information
  std::vector<Alert> kept;       // generation order
  bool complete = true;          // `kept` holds every alert
};
AlertTally tally_alert_group(AlertGroup group, const AlertSources& sources, std::string_view today,
                             std::size_t keep_per_rank);

// Several groups at once, spread over the processor's cores (they read the
// same lists and share nothing they write); in the order asked.
std::vector<AlertTally> tally_alert_groups(const std::vector<AlertGroup>& groups, const AlertSources& sources,
                                           std::string_view today, std::size_t keep_per_rank);
// The same with each group's own sources (`sources[i]` for `groups[i]`).
std::vector<AlertTally> tally_alert_groups(const std::vector<AlertGroup>& groups,
                                           const std::vector<AlertSources>& sources, std::string_view today,
                                           std::size_t keep_per_rank);

// The alerts of several groups, each in generation order, as one list sorted
// by priority: within one priority, group order then generation order.
std::vector<Alert> merge_by_priority(std::vector<std::vector<Alert>> groups);

// Alerts shown on the badge and the dashboard panel: every one but "Information".
int priority_alert_count(const std::vector<Alert>& alerts);

// What the dashboard shows of the sorted alerts: the first few other than
// "Information" and the totals.
struct AlertSummary {
  std::vector<Alert> first_priority;
  int priority_count = 0;
  int total = 0;
};
AlertSummary summarise_alerts(const std::vector<Alert>& sorted, std::size_t n = 5);

// The counters of the alerts screen.
struct AlertCounts {
  int urgent = 0, attention = 0, information = 0, domaines = 0;
};
AlertCounts count_alerts(const std::vector<Alert>& alerts);

// Domains present, in French collation order.
std::vector<std::string> alert_domains(const std::vector<Alert>& alerts);

// Positions of the alerts passing the filters ("Toutes" / "Tous" pass all).
std::vector<std::size_t> filter_alerts(const std::vector<Alert>& alerts, std::string_view priorite,
                                       std::string_view domaine);

}  // namespace jardinor::decision
