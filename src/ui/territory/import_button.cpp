/*
 * Gives a register screen a header button that opens the import dialog for one kind of record, and
 * refreshes the screen when the dialog reports a write.
 */
#include "ui/territory/import_button.h"

#include <QPointer>
#include <QPushButton>

#include "ui/kit/register_screen.h"
#include "ui/kit/widgets.h"
#include "ui/territory/import_dialog.h"

namespace jardinor::ui {

QPushButton* add_import_button(RegisterScreen* screen, territory::import::Target target) {
  auto* button = make_button(QStringLiteral("Importer (CSV)"));
  button->setObjectName("importButton");
  screen->add_to_header(button, HeaderPlace::AfterAdd);
  // The dialog belongs to the window and can outlive the screen, so its callback checks this
  // pointer first.
  QPointer<RegisterScreen> self(screen);
  AppContext* ctx = &screen->ctx();
  QObject::connect(button, &QPushButton::clicked, button, [ctx, target, self] {
    ImportDialog::open_for(*ctx, target, [self] {
      if (self) self->refresh();
    });
  });
  return button;
}

}  // namespace jardinor::ui
