// Registers this subsystem's module screens with the shell.
#include "ui/kit/modules.h"
#include "ui/territory/farms_screen.h"
#include "ui/territory/growers_screen.h"
#include "ui/territory/map_screen.h"
#include "ui/territory/plots_screen.h"

namespace jardinor::ui {

// Nothing is built at registration: the shell receives one function per module id, and a screen is
// created when that function is called. No parent is passed, so the caller gets a raw pointer and
// has to take charge of the widget.
void register_territory_screens() {
  register_screen(module_id::maraichers, [](AppContext& ctx, const QVariantMap& request) -> QWidget* {
    return new GrowersScreen(ctx, request);
  });
  register_screen(module_id::exploitations, [](AppContext& ctx, const QVariantMap& request) -> QWidget* {
    return new FarmsScreen(ctx, request);
  });
  register_screen(module_id::parcelles, [](AppContext& ctx, const QVariantMap& request) -> QWidget* {
    return new PlotsScreen(ctx, request);
  });
  register_screen(module_id::carte, [](AppContext& ctx, const QVariantMap& request) -> QWidget* {
    return new MapScreen(ctx, request);
  });
}

}  // namespace jardinor::ui
