// Registers this subsystem's module screens with the shell.
#include "ui/decision/weather_screen.h"
#include "ui/kit/modules.h"

namespace jardinor::ui {

void register_decision_screens() {
  register_screen(module_id::meteo,
                  [](AppContext& ctx, const QVariantMap&) -> QWidget* { return new WeatherScreen(ctx); });
}

}  // namespace jardinor::ui
