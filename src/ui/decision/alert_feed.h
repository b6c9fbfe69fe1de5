#pragma once
// The current alert list, shared by the side-bar badge, the dashboard and the
// alerts screen. It is recomputed only when a stored collection or the day
// changed since the last computation, so the shell may ask after every
// click.
#include <vector>

#include "core/decision/alerts.h"
#include "core/decision/dashboard.h"

namespace jardinor::ui {

class AppContext;

// `fresh` recomputes even when nothing seems to have changed (a write made
// by another connection, such as the background backup).
const std::vector<decision::Alert>& current_alerts(AppContext& ctx, bool fresh = false);

// What the dashboard shows of them: the first five priority alerts and the
// totals, without writing the texts of every alert.
decision::AlertSummary current_alert_summary(AppContext& ctx);

// The dashboard's figures, kept like the alerts until a collection they read
// or the day changes; the alert panel is always the current one.
decision::Dashboard current_dashboard(AppContext& ctx);

// Drops the kept lists (a new start, a restore): the next request recomputes.
void forget_alerts();

// The badge number: current alerts whose priority is not "Information".
int current_priority_alert_count(AppContext& ctx);

}  // namespace jardinor::ui
