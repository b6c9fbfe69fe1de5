// Registers this subsystem's module screens with the shell.
#include "ui/kit/modules.h"

namespace jardinor::ui {

void register_production_screens() {}

}  // namespace jardinor::ui
