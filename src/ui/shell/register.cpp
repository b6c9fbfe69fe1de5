// Registers the shell's own module screens and start-up requests.
#include "core/store/backup.h"
#include "host/bridges.h"
#include "ui/kit/app_context.h"
#include "ui/kit/exports.h"
#include "ui/kit/modules.h"
#include "ui/shell/settings_screen.h"
#include "ui/shell/update_banner.h"

#include <QTimer>

namespace jardinor::ui {

void register_shell_screens() {
  register_screen(module_id::parametres, [](AppContext& ctx, const QVariantMap&) { return new SettingsScreen(ctx); });

  // The daily automatic backup runs on its own connection to the store, off
  // the interface thread: the window never waits for it.
  register_after_start([](AppContext& ctx) {
    const std::string path = ctx.collections().path();
    run_off_thread(
        ctx.dialog_host(), [path] { store::automatic_backup_at_start_at(path, host::backup_saver()); }, {});
  });

  // Four seconds after start, the banner looks for a new version.
  register_after_start([](AppContext& ctx) {
    if (auto* banner = ctx.dialog_host()->findChild<UpdateBanner*>("updateBanner"))
      QTimer::singleShot(kUpdateCheckDelayMs, banner, &UpdateBanner::check_now);
  });
}

}  // namespace jardinor::ui
