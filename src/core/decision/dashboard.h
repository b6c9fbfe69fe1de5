#pragma once
// The opening screen's figures, computed from the held collections at each
// drawing. Pure: texts ready to show, nothing stored.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decision/alerts.h"
#include "core/model/action.h"
#include "core/model/record.h"

namespace jardinor::decision {

// The held lists the figures read (an absent one reads as empty).
struct DashboardSources {
  SharedList maraichers, exploitations, parcelles, cultures, protection, observations;
  SharedList production;  // harvests
  SharedList stocks, finances;
  // Derived from `cultures`, `protection` and `observations` when those are
  // the held lists (kept beside them); computed from the lists when null.
  std::shared_ptr<const production::CycleLookup> cycle_lookup;
  production::ScannedInterventions scanned;
  std::shared_ptr<const production::ObservedByCycle> observed;
};

struct ActivityEvent {
  std::string symbol;  // 🌱, 🧺, ✝, 🧴 or 🐛
  std::string text;    // "Repiquage · CUL-0003"
  std::string line;    // "12/03/2026 · Tomate Mongal F1 · 120 m² · Planche 2"
};

struct GrowerEntry {
  std::string id, initials, name, line, statut;
};

struct Dashboard {
  std::vector<Card> impact;      // six tiles
  std::vector<Card> species;     // one per species in place; empty hides the section
  std::vector<Card> economy;     // four tiles
  std::vector<Card> comparison;  // four tiles
  std::vector<Alert> priority_alerts;  // at most five, Urgent first
  int priority_count = 0;              // every non-Information alert
  int alert_total = 0;                 // every alert
  std::vector<ActivityEvent> activity;  // at most five, newest first
  std::vector<GrowerEntry> growers;     // the first four
};

Dashboard compute_dashboard(const DashboardSources& sources, const AlertSummary& alerts, std::string_view today);
// Tiles whose figures read a register that cannot be read say so instead of
// showing a figure of nothing ("0 FCFA"). `unreadable` holds store keys.
void mark_unreadable(Dashboard& d, const std::vector<std::string>& unreadable);
// The same from the whole sorted list.
inline Dashboard compute_dashboard(const DashboardSources& sources, const std::vector<Alert>& alerts,
                                   std::string_view today) {
  return compute_dashboard(sources, summarise_alerts(alerts), today);
}

// Puts the alert summary's first five and totals in the alert panel.
void set_alert_panel(Dashboard& d, const AlertSummary& alerts);

// "évolution +12.5 %", or the invitation when last year has no harvest.
std::string year_change_text(double kg_this_year, double kg_last_year);

}  // namespace jardinor::decision
