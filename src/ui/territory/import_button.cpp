/*
 * Puts the CSV import button in a screen's header and opens the import dialog on a click; the
 * overload for register screens refreshes the screen once records were written.
 */
#include "ui/territory/import_button.h"

#include <QPointer>
#include <QPushButton>

#include "ui/kit/register_screen.h"
#include "ui/kit/widgets.h"
#include "ui/territory/import_dialog.h"

namespace jardinor::ui {

QPushButton* add_import_button(AppContext& ctx, ScreenHeader* header, territory::import::Target target,
                               std::function<void()> imported) {
  auto* button = make_button(QStringLiteral("Importer (CSV)"));
  button->setObjectName("importButton");
  header->add_action(button);
  QObject::connect(button, &QPushButton::clicked, button,
                   [&ctx, target, imported] { ImportDialog::open_for(ctx, target, imported); });
  return button;
}

QPushButton* add_import_button(RegisterScreen* screen, territory::import::Target target) {
  // The dialog may outlive the screen, so the callback tests a guarded pointer. refresh() is
  // virtual, so the farms screen also rebuilds its lookup maps.
  QPointer<RegisterScreen> self(screen);
  return add_import_button(screen->ctx(), screen->header(), target, [self] {
    if (self) self->refresh();
  });
}

}  // namespace jardinor::ui
