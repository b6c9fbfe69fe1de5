#pragma once
// The "Importer (CSV)" button of the growers, farms and plots screens.
#include <functional>

class QPushButton;

namespace jardinor::territory::import {
enum class Target;
}

namespace jardinor::ui {

class AppContext;
class RegisterScreen;
class ScreenHeader;

// In the header of `header`'s screen: opens the import dialog; `imported`
// runs after records were written.
QPushButton* add_import_button(AppContext& ctx, ScreenHeader* header, territory::import::Target target,
                               std::function<void()> imported);
// A register screen refreshes itself after the import.
QPushButton* add_import_button(RegisterScreen* screen, territory::import::Target target);

}  // namespace jardinor::ui
