// Registers this subsystem's module screens with the shell.
#include "ui/kit/modules.h"
#include "ui/reports/reports_screen.h"

namespace jardinor::ui {

void register_reports_screens() {
  register_screen(module_id::rapports, [](AppContext& ctx, const QVariantMap& r) { return new ReportsScreen(ctx, r); });
}

}  // namespace jardinor::ui
