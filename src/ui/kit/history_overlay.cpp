/*
 * Builds an overlay that lists a record's entries and lets the user delete one. Pressing a row's
 * action looks the entry up, asks for confirmation and runs the caller's removal only on a yes.
 * The screen and the overlay are watched through QPointer, because the answer can arrive after
 * either has been destroyed.
 */
#include "ui/kit/history_overlay.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/message_box.h"
#include "ui/kit/register_screen.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {

Overlay* open_history(RegisterScreen* screen, HistoryDescription d) {
  auto* dialog = new Overlay(screen->ctx().dialog_host(), d.overline, d.title, 760);
  dialog->setObjectName(d.object_name);
  if (d.chart) {
    dialog->body()->addWidget(make_label(d.chart_label, "overline"));
    dialog->body()->addWidget(d.chart);
  }
  QPointer<RegisterScreen> self(screen);
  QPointer<Overlay> shown(dialog);
  auto ask = [self, shown, entries = d.entries, title = d.question_title, question = std::move(d.question),
              remove = std::move(d.remove)](const Record& row) {
    std::string id = row.value("id", std::string());
    // The lookup uses the captured collection, so the id is matched against the version the rows
    // came from. An id without an entry ends here, with no question asked.
    const Record* entry = find_by_id(*entries, id);
    if (!entry || !self) return;
    message_box::ask_yes_no(self, title, qs(question(*entry)), [self, shown, id, remove](bool yes) {
      if (!yes || !self) return;
      // The overlay closes only when show_outcome returns true; on false the history stays open.
      if (self->show_outcome(remove(id)) && shown) shown->close_dialog();
    });
  };
  auto* table = panel_table(d.headers, std::move(d.rows),
                            {RowAction{"delete", QStringLiteral("Supprimer"), true, {}, {}, std::move(ask), {}}});
  table->setObjectName("historyTable");
  dialog->body()->addWidget(table);
  auto* close = make_button(QStringLiteral("Fermer"));
  close->setObjectName("historyClose");
  QObject::connect(close, &QPushButton::clicked, dialog, &Overlay::close_dialog);
  dialog->body()->addWidget(close, 0, Qt::AlignRight);
  dialog->open();
  return dialog;
}

}  // namespace jardinor::ui
