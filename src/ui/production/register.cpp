// Registers this subsystem's module screens with the shell.
#include "ui/kit/modules.h"
#include "ui/production/cycles_screen.h"
#include "ui/production/nursery_screen.h"
#include "ui/production/seeds_screen.h"

namespace jardinor::ui {

void register_production_screens() {
  register_screen(module_id::cultures, [](AppContext& ctx, const QVariantMap& request) -> QWidget* {
    return new CyclesScreen(ctx, request);
  });
  register_screen(module_id::semences, [](AppContext& ctx, const QVariantMap& request) -> QWidget* {
    return new SeedsScreen(ctx, request);
  });
  register_screen(module_id::pepiniere, [](AppContext& ctx, const QVariantMap& request) -> QWidget* {
    return new NurseryScreen(ctx, request);
  });
}

}  // namespace jardinor::ui
