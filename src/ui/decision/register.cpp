// Registers this subsystem's module screens with the shell.
#include "ui/decision/bi_screen.h"
#include "ui/decision/forecasts_screen.h"
#include "ui/decision/national_screen.h"
#include "ui/decision/weather_screen.h"
#include "ui/decision/advisor_screen.h"
#include "ui/decision/alerts_screen.h"
#include "ui/decision/dashboard_screen.h"
#include "ui/kit/app_context.h"
#include "ui/kit/modules.h"

namespace jardinor::ui {

// Pairs each module id with a lambda that builds its screen. The lambdas capture nothing: the
// context and the request arrive as arguments when a lambda runs. None passes a parent, so placing
// the new widget is left to whoever called the lambda.
void register_decision_screens() {
  register_screen(module_id::previsions,
                  [](AppContext& ctx, const QVariantMap& r) { return new ForecastsScreen(ctx, r); });
  register_screen(module_id::decision, [](AppContext& ctx, const QVariantMap& r) { return new BiScreen(ctx, r); });
  register_screen(module_id::national, [](AppContext& ctx, const QVariantMap& r) { return new NationalScreen(ctx, r); });
  // From here on the request map is left unnamed and dropped, so values passed when opening these
  // screens have no effect, unlike the three above.
  register_screen(module_id::meteo,
                  [](AppContext& ctx, const QVariantMap&) -> QWidget* { return new WeatherScreen(ctx); });
  register_screen(module_id::dashboard, [](AppContext& ctx, const QVariantMap&) { return new DashboardScreen(ctx); });
  register_screen(module_id::alertes, [](AppContext& ctx, const QVariantMap&) { return new AlertsScreen(ctx); });
  register_screen(module_id::conseiller, [](AppContext& ctx, const QVariantMap&) { return new AdvisorScreen(ctx); });
}

}  // namespace jardinor::ui
