// Registers this subsystem's module screens with the shell.
#include "ui/kit/modules.h"

namespace jardinor::ui {

void register_decision_screens() {}

}  // namespace jardinor::ui
