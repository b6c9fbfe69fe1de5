// Registers this subsystem's module screens with the shell.
#include "ui/decision/advisor_screen.h"
#include "ui/decision/alerts_screen.h"
#include "ui/decision/dashboard_screen.h"
#include "ui/kit/app_context.h"
#include "ui/kit/modules.h"

namespace jardinor::ui {

void register_decision_screens() {
  register_screen(module_id::dashboard, [](AppContext& ctx, const QVariantMap&) { return new DashboardScreen(ctx); });
  register_screen(module_id::alertes, [](AppContext& ctx, const QVariantMap&) { return new AlertsScreen(ctx); });
  register_screen(module_id::conseiller, [](AppContext& ctx, const QVariantMap&) { return new AdvisorScreen(ctx); });
}

}  // namespace jardinor::ui
