/*
 * Lists training sessions and lets the user add, edit and delete them. The description supplies
 * the base screen with columns, row cells and actions, and its callbacks lead back to open_form
 * and ask_delete. Each refresh rewrites the heading from the number of rows shown. A submitted
 * form is saved under the session's id, or an empty id for a new one, and finish reports the
 * result.
 */
#include "ui/operations/training_screen.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "core/operations/training.h"
#include "core/store/keys.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/fields.h"
#include "ui/operations/ops_ui.h"

namespace jardinor::ui {
namespace {

// Matching is on the exact text. A status other than the two tested, including an empty or unknown
// one, gets the blue colours.
Tag training_tag(const std::string& statut) {
  if (statut == "Terminée") return {QColor("#e5f2e8"), QColor("#17643a")};
  if (statut == "En cours") return {QColor("#fff2d9"), QColor("#956000")};
  return {QColor("#e8efff"), QColor("#315ca3")};
}

RegisterDescription training_description(std::function<void(const OpenRequest&)> open, std::function<void(const Record&)> remove) {
  RegisterDescription s;
  s.object_name = "trainingScreen";
  s.eyebrow = QStringLiteral("Gestion des sessions");
  s.title = QStringLiteral("🎓 Formations en maraîchage");
  s.lead = QStringLiteral(
      "Organisez les formations des maraîchers, ouvriers, techniciens et coopératives : pépinière, irrigation, "
      "fertilisation, protection intégrée des cultures, usage sûr des pesticides, récolte et conservation.");
  s.add_label = QStringLiteral("+ Enregistrer la session");
  s.key = keys::formations;
  s.columns = {Column{QStringLiteral("Thème"), {}, 0},  Column{QStringLiteral("Formateur"), {}, 0},
               Column{QStringLiteral("Lieu"), {}, 0},   Column{QStringLiteral("Début"), {}, 100},
               Column{QStringLiteral("Fin"), {}, 100},  Column{QStringLiteral("Statut"), {}, 110}};
  s.row_cells = [](const Record& r) {
    auto row = operations::training_row(r);
    // The tags line up with the row texts by position. Only index 5, the status, is coloured; the
    // others keep an invalid background, which cells_of turns into plain text. The row must
    // therefore hold at least six texts.
    std::vector<Tag> tags(row.size());
    tags[5] = training_tag(row[5]);
    return cells_of(row, tags, {true});
  };
  // The edit action copies `open`, which is needed again below, while `remove` has no further use
  // and is moved.
  s.actions = {RowAction{"edit", QStringLiteral("Modifier"), false, {}, {},
                         [open](const Record& r) { open(OpenRequest{OpenRequest::Edit, qs(text_of(r, "id")), {}}); }, {}},
               RowAction{"delete", QStringLiteral("Supprimer"), true, {}, {}, std::move(remove), {}}};
  // The core picks the rows to show; the search state plays no part.
  s.filter = [](const Collection& list, const SearchState&) { return operations::filter_training(list); };
  s.empty = [](const Collection&) { return operations::training_empty(); };
  s.open = std::move(open);
  return s;
}

}  // namespace

TrainingScreen::TrainingScreen(AppContext& ctx, const QVariantMap& request)
    : RegisterScreen(ctx, training_description([this](const OpenRequest& r) { open_form(r); },
                                        [this](const Record& r) { ask_delete(r); })) {
  heading_ = add_register_heading(this).title;
  // The count comes from the table, so it covers the rows left after filtering. Connecting before
  // refresh lets the first refresh set the heading too.
  connect(this, &RegisterScreen::refreshed, this, [this] {
    heading_->setText(qs(operations::training_heading(static_cast<size_t>(table()->row_count()))));
  });
  refresh();
  handle(OpenRequest::from(request));
}

void TrainingScreen::open_form(const OpenRequest& request) {
  operations::TrainingForm values;
  values.dateDebut = values.dateFin = "";
  QString id;
  if (request.kind == OpenRequest::Edit) {
    // The handle must stay in scope while `r` points into the collection. A session that is
    // missing, or that training_readable rejects, opens no form.
    auto held = list();
    const Record* r = find_by_id(*held, ss(request.id));
    if (!r || !operations::training_readable(*r)) return;
    values = operations::training_form_from(*r);
    id = request.id;
  }
  const bool editing = !id.isEmpty();
  auto* form = new FormDialog(ctx().dialog_host(), QStringLiteral("GESTION DES SESSIONS"),
                              editing ? QStringLiteral("Modifier la session de formation")
                                      : QStringLiteral("Nouvelle session de formation"));
  form->add_text("theme", QStringLiteral("Thème *"), qs(values.theme), false, true);
  form->add_text("formateur", QStringLiteral("Formateur *"), qs(values.formateur));
  form->add_text("lieu", QStringLiteral("Lieu *"), qs(values.lieu));
  // A new session starts with "today" for both dates; an edit passes the stored dates.
  form->add_field("dateDebut", QStringLiteral("Date de début *"), new DateField(editing ? values.dateDebut : "today"));
  form->add_field("dateFin", QStringLiteral("Date de fin *"), new DateField(editing ? values.dateFin : "today"));
  form->add_choice("statut", QStringLiteral("Statut"), qlist(operations::training_statuses()), qs(values.statut));
  form->set_submit_text(editing ? QStringLiteral("Enregistrer les modifications") : QStringLiteral("+ Enregistrer la session"));
  QPointer<FormDialog> guard(form);
  connect(form, &FormDialog::submitted, this, [this, guard, id] {
    if (!guard) return;
    // The message of an earlier refused attempt is removed first; finish writes a new one if this
    // attempt is refused as well.
    guard->set_error({});
    operations::TrainingForm f;
    f.theme = ss(guard->text("theme"));
    f.formateur = ss(guard->text("formateur"));
    f.lieu = ss(guard->text("lieu"));
    // These keys must name the DateField widgets added above, since the cast result is used
    // directly.
    f.dateDebut = qobject_cast<DateField*>(guard->field("dateDebut"))->value();
    f.dateFin = qobject_cast<DateField*>(guard->field("dateFin"))->value();
    f.statut = ss(guard->text("statut"));
    // `id` was captured when the form opened, so the save targets that session whatever has been
    // typed since.
    finish(this, operations::save_training(ctx().collections(), f, ss(id)), guard);
  });
  form->open();
}

void TrainingScreen::ask_delete(const Record& r) {
  // The confirmation text is made now from the record, but the deletion runs later and so keeps
  // its own copy of the id.
  const std::string id = text_of(r, "id");
  confirm_action(QStringLiteral("Confirmer la suppression"), qs(operations::training_deletion_text(r)),
                 [this, id] { return operations::delete_training(ctx().collections(), id); },
                 QStringLiteral("Confirmer la suppression"));
}

}  // namespace jardinor::ui
