#pragma once
// The "Importer (CSV)" button of the growers, farms and plots screens.

class QPushButton;

namespace jardinor::territory::import {
enum class Target;
}

namespace jardinor::ui {

class RegisterScreen;

// In the screen's header, after its add button: opens the import dialog; the
// screen refreshes itself after records were written.
QPushButton* add_import_button(RegisterScreen* screen, territory::import::Target target);

}  // namespace jardinor::ui
