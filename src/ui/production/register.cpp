// Registers this subsystem's module screens with the shell.
#include "ui/kit/modules.h"
#include "ui/production/cycles_screen.h"
#include "ui/production/fertilisation_screen.h"
#include "ui/production/irrigation_screen.h"
#include "ui/production/nursery_screen.h"
#include "ui/production/observations_screen.h"
#include "ui/production/protection_screen.h"
#include "ui/production/seeds_screen.h"

namespace jardinor::ui {

// Pairs each production module id with a factory. No screen is built here: the lambda runs when
// the shell wants one and creates a new object on each call. The screen is returned without a
// parent, so whoever calls the factory has to take ownership. A new module of this group needs its
// own entry.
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
  register_screen(module_id::observations, [](AppContext& ctx, const QVariantMap& request) -> QWidget* {
    return new ObservationsScreen(ctx, request);
  });
  // The request goes to the constructor, which refreshes the register first and then acts on it,
  // for instance by opening a form.
  register_screen(module_id::protection, [](AppContext& ctx, const QVariantMap& request) -> QWidget* {
    return new ProtectionScreen(ctx, request);
  });
  register_screen(module_id::irrigation, [](AppContext& ctx, const QVariantMap& request) -> QWidget* {
    return new IrrigationScreen(ctx, request);
  });
  register_screen(module_id::fertilisation, [](AppContext& ctx, const QVariantMap& request) -> QWidget* {
    return new FertilisationScreen(ctx, request);
  });
}

}  // namespace jardinor::ui
