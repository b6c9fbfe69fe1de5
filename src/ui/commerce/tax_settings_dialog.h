#pragma once
// "Paramètres fiscaux": the country, the structure's tax identifier and the
// named tax rates a sale may apply. Opened by "⚙ Fiscalité" on the sales screen.
#include <functional>

class QWidget;

namespace jardinor::ui {

class AppContext;

// Opens the dialog over the window; `changed` runs after each stored change.
void open_tax_settings_dialog(AppContext& ctx, std::function<void()> changed = {});

}  // namespace jardinor::ui
