// Registers this subsystem's module screens with the shell.
#include "ui/decision/bi_screen.h"
#include "ui/decision/forecasts_screen.h"
#include "ui/decision/national_screen.h"
#include "ui/decision/weather_screen.h"
#include "ui/kit/modules.h"

namespace jardinor::ui {

void register_decision_screens() {
  register_screen(module_id::previsions,
                  [](AppContext& ctx, const QVariantMap& r) { return new ForecastsScreen(ctx, r); });
  register_screen(module_id::decision, [](AppContext& ctx, const QVariantMap& r) { return new BiScreen(ctx, r); });
  register_screen(module_id::national, [](AppContext& ctx, const QVariantMap& r) { return new NationalScreen(ctx, r); });
  register_screen(module_id::meteo,
                  [](AppContext& ctx, const QVariantMap&) -> QWidget* { return new WeatherScreen(ctx); });
}

}  // namespace jardinor::ui
