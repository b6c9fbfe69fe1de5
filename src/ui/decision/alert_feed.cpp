/*
 * Serves the alerts and the dashboard from two function-local static caches, built at first use
 * and shared by all callers in the process. Each alert request refreshes the alert cache for
 * today's date before reading it, and the dashboard takes its alert summary by that same path.
 */
#include "ui/decision/alert_feed.h"

#include "core/decision/alert_sources.h"
#include "core/decision/dashboard_cache.h"
#include "core/model/dates.h"
#include "ui/kit/app_context.h"

namespace jardinor::ui {
namespace {

decision::AlertCache& cache() {
  static decision::AlertCache c;
  return c;
}

decision::DashboardCache& dashboard_cache() {
  static decision::DashboardCache c;
  return c;
}

void refresh(AppContext& ctx, bool fresh) {
  if (fresh) cache().clear();
  cache().refresh(ctx.collections(), model::today_iso());
}

}  // namespace

// Returns a reference into the shared cache, which a later request may refill; copy the list to
// keep it.
const std::vector<decision::Alert>& current_alerts(AppContext& ctx, bool fresh) {
  refresh(ctx, fresh);
  return cache().alerts();
}

decision::AlertSummary current_alert_summary(AppContext& ctx) {
  refresh(ctx, false);
  return cache().summary();
}

decision::Dashboard current_dashboard(AppContext& ctx) {
  return dashboard_cache().get(ctx.collections(), current_alert_summary(ctx), model::today_iso());
}

void forget_alerts() {
  cache().clear();
  dashboard_cache().clear();
}

int current_priority_alert_count(AppContext& ctx) {
  refresh(ctx, false);
  return cache().priority_count();
}

}  // namespace jardinor::ui
