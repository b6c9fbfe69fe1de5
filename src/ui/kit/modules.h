#pragma once
// The module table (side-bar order) and the registry of module screens.
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace jardinor::store {
class KvStore;
}

namespace jardinor::ui {

class AppContext;

struct ModuleInfo {
  QString id, label, description, symbol;
};
const std::vector<ModuleInfo>& module_table();
const ModuleInfo* find_module(const QString& id);

// A screen factory builds a fresh screen each time its module is opened.
using ScreenFactory = std::function<QWidget*(AppContext& ctx, const QVariantMap& request)>;
void register_screen(const QString& module_id, ScreenFactory factory);
const ScreenFactory* screen_factory(const QString& module_id);

// Work the shell runs at start-up. A recovery step runs before the shell
// reads its collections; a message it returns stops the start and is shown.
using RecoveryStep = std::function<std::optional<QString>(store::KvStore& kv)>;
void register_recovery_step(RecoveryStep step);
const std::vector<RecoveryStep>& recovery_steps();
// Requests started once the window is up (automatic backup, update check);
// they must not block the interface.
using AfterStartStep = std::function<void(AppContext& ctx)>;
void register_after_start(AfterStartStep step);
const std::vector<AfterStartStep>& after_start_steps();

// Each subsystem registers its screens in its own function (ui/<subsystem>/register.cpp).
void register_all_screens();

}  // namespace jardinor::ui
