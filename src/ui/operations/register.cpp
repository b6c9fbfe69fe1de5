// Registers this subsystem's module screens with the shell.
#include "core/operations/free_register.h"
#include "ui/kit/modules.h"
#include "ui/operations/equipment_screen.h"
#include "ui/operations/free_register_screen.h"
#include "ui/operations/staff_screen.h"
#include "ui/operations/training_screen.h"
#include "ui/operations/users_screen.h"

namespace jardinor::ui {

// Ties each module id to a factory that builds its screen from the context and the opening
// request. The factories return unparented widgets from plain new, so whoever calls one takes
// charge of the result.
void register_operations_screens() {
  register_screen(module_id::equipements,
                  [](AppContext& ctx, const QVariantMap& r) { return new EquipmentScreen(ctx, r); });
  register_screen(module_id::ressources_humaines,
                  [](AppContext& ctx, const QVariantMap& r) { return new StaffScreen(ctx, r); });
  register_screen(module_id::formations, [](AppContext& ctx, const QVariantMap& r) { return new TrainingScreen(ctx, r); });
  // This module and the next two share one screen class and differ only in the register.
  // FreeRegisterScreen keeps a reference to it, so these functions must return an object that
  // lives on, not a temporary.
  register_screen(module_id::qualite, [](AppContext& ctx, const QVariantMap& r) {
    return new FreeRegisterScreen(ctx, operations::quality_register(), r);
  });
  register_screen(module_id::logistique, [](AppContext& ctx, const QVariantMap& r) {
    return new FreeRegisterScreen(ctx, operations::delivery_register(), r);
  });
  register_screen(module_id::transformation, [](AppContext& ctx, const QVariantMap& r) {
    return new FreeRegisterScreen(ctx, operations::processing_register(), r);
  });
  register_screen(module_id::utilisateurs, [](AppContext& ctx, const QVariantMap& r) { return new UsersScreen(ctx, r); });
}

}  // namespace jardinor::ui
