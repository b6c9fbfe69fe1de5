// Registers the shell's own module screens.
#include "ui/kit/modules.h"

namespace jardinor::ui {

void register_shell_screens() {}

}  // namespace jardinor::ui
