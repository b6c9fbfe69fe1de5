/*
 * Shows the staff register and, under it, a panel that records attendance and lists its history.
 * The description built first gives the base screen its columns, actions and callbacks; the
 * constructor then adds the panel and hooks update_parts to the refreshed signal. That method
 * brings the person choice, the name lookup and the history table in line with the stored
 * collections. Saving and deleting go through the operations functions, whose results are passed
 * on to be shown as outcomes.
 */
#include "ui/operations/staff_screen.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "core/store/keys.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/fields.h"
#include "ui/kit/widgets.h"
#include "ui/operations/ops_ui.h"

namespace jardinor::ui {
namespace {

// `open` serves two places, the edit action and the screen's own open callback, so the action's
// lambda takes a copy and the original is moved at the end.
RegisterDescription staff_description(AppContext& ctx, std::function<void(const OpenRequest&)> open) {
  RegisterDescription s;
  s.object_name = "staffScreen";
  s.eyebrow = QStringLiteral("GESTION ADMINISTRATIVE");
  s.title = QStringLiteral("Ressources humaines");
  s.lead = QStringLiteral(
      "Ouvriers maraîchers, pépiniéristes, gardiens, saisonniers de récolte : contrats et suivi des présences");
  s.add_label = QStringLiteral("+ Nouvelle fiche du personnel");
  s.key = keys::personnel;
  // Numbers, names, telephones, states and dates are read whole; the
  // function and the assignment are free texts, cut with a tooltip.
  for (const char* h : {"Matricule", "Nom", "Fonction", "Affectation", "Téléphone", "Statut", "Contrat", "Début", "Fin"}) {
    // The last value of a Column is true for texts shown whole, so it is false just for Fonction
    // and Affectation.
    const bool free_text = std::string_view(h) == "Fonction" || std::string_view(h) == "Affectation";
    s.columns.push_back(Column{qs(h), {}, 0, !free_text});
  }
  // No tags are passed, so the status stays plain text; the two flags make the number and the name
  // bold.
  s.row_cells = [](const Record& r) { return cells_of(operations::staff_row(r), {}, {true, true}); };
  s.actions = {RowAction{"edit", QStringLiteral("Modifier"), false, {}, {}, [open](const Record& r) {
                           open(OpenRequest{OpenRequest::Edit, qs(text_of(r, "matricule")), {}});
                         }, {}}};
  s.actions_header = QStringLiteral("Action");
  // The filter returns positions in the collection, not records, and ignores the search state.
  // Entries that are not objects are skipped.
  s.filter = [](const Collection& list, const SearchState&) {
    std::vector<size_t> shown;
    shown.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].is_object()) shown.push_back(i);
    return shown;
  };
  // The tiles also need the attendance collection, which the callback fetches at the time it runs.
  // It holds a pointer to the context, so the context must outlive the screen.
  AppContext* c = &ctx;
  s.tiles = [c](const Collection& list) {
    return operations::staff_cards(list, *c->collections().get(keys::presences));
  };
  s.empty = [](const Collection&) { return operations::staff_empty(); };
  // Moving `open` before the edit action had copied it would leave that action with an empty
  // function.
  s.open = std::move(open);
  return s;
}

}  // namespace

StaffScreen::StaffScreen(AppContext& ctx, const QVariantMap& request)
    : RegisterScreen(ctx, staff_description(ctx, [this](const OpenRequest& r) { open_form(r); })) {
  heading_ = add_register_heading(this).title;
  heading_->setText(QStringLiteral("Registre du personnel"));

  log_ = std::make_unique<LogPanel>(body(), QStringLiteral("attendancePanel"), QStringLiteral("Suivi des présences"),
                                    QString(), QStringLiteral("Enregistrer la présence"),
                                    QStringLiteral("attendanceHistory"));
  // The choice starts without entries; update_parts fills it from the staff list.
  person_ = make_id_choice({}, {});
  log_->add_field("matricule", QStringLiteral("Employé"), person_);
  date_ = new DateField;
  log_->add_field("date", QStringLiteral("Date"), date_);
  presence_ = new QComboBox;
  presence_->addItems(qlist(operations::attendance_statuses()));
  log_->add_field("statut", QStringLiteral("Présence"), presence_);
  observation_ = new QLineEdit;
  observation_->setPlaceholderText(QStringLiteral("Facultatif"));
  log_->add_field("observation", QStringLiteral("Observation"), observation_);
  // The row callback below and this screen share one StaffNames object. update_parts assigns new
  // contents to it instead of replacing the pointer, so the callback sees the new names without
  // being set again.
  names_ = std::make_shared<operations::StaffNames>();
  auto names = names_;
  std::vector<Column> columns;
  for (const char* h : {"Date", "Employé", "Matricule", "Statut", "Observation"})
    columns.push_back(Column{qs(h), {}, 0, std::string_view(h) != "Observation"});
  // The row action belongs to the history table, so it holds a guarded pointer, which turns null
  // once the screen is destroyed.
  QPointer<StaffScreen> self(this);
  log_->history()->set_columns(std::move(columns),
                               {RowAction{"delete", QStringLiteral("Supprimer"), true, {}, {}, [self](const Record& r) {
                                            if (self) self->ask_delete_attendance(r);
                                          }, {}}});
  log_->history()->set_actions_header(QStringLiteral("Action"));
  log_->history()->model()->set_row_cells(
      [names](const Record& r) { return cells_of(operations::attendance_row(*names, r), {}, {false, true}); });
  log_->history()->set_empty_text(QStringLiteral("Aucune présence enregistrée."));
  log_->history_title()->setText(QStringLiteral("Historique des présences"));
  connect(log_->button(), &QPushButton::clicked, this, &StaffScreen::save_attendance);
  body()->addStretch();

  // The connection comes before the first refresh so that this refresh also fills the choice and
  // the history. The opening request is handled last, when the screen is complete.
  connect(this, &RegisterScreen::refreshed, this, &StaffScreen::update_parts);
  refresh();
  handle(OpenRequest::from(request));
}

// Defined here because LogPanel is just forward-declared in the header, and unique_ptr needs the
// full type to delete it.
StaffScreen::~StaffScreen() = default;

void StaffScreen::update_parts() {
  const auto staff = list();
  // The choice and the names follow the staff file only when it changed.
  if (staff != choices_source_) {
    // Keeping the collection handle makes the next test a simple comparison. It starts out null,
    // so the first call with a staff list fills the choice; a later refresh with the same handle
    // leaves both the choice and the names as they are.
    choices_source_ = staff;
    fill_choice(person_, QStringLiteral("Choisir un employé"), operations::staff_choices(*staff));
    *names_ = operations::staff_by_number(*staff);
  }
  // The history is set again on each refresh, since attendance can change while the staff list
  // does not. The positions refer to `log`: an object, a non-object and another object give {0,
  // 2}.
  auto log = ctx().collections().get(keys::presences);
  std::vector<size_t> shown;
  shown.reserve(log->size());
  for (size_t i = 0; i < log->size(); ++i)
    if ((*log)[i].is_object()) shown.push_back(i);
  log_->history()->set_view(log, std::move(shown));
}

void StaffScreen::save_attendance() {
  operations::AttendanceForm form;
  form.matricule = ss(choice_value(person_));
  form.date = date_->value();
  form.statut = ss(presence_->currentText());
  form.observation = ss(observation_->text());
  auto result = operations::save_attendance(ctx().collections(), form);
  // Success clears the observation and the panel's error, while the person, date and presence stay
  // for the next entry. A refusal leaves the typed values in place and shows its message on the
  // panel's line. Both results also go to show_outcome.
  if (result.ok) {
    observation_->clear();
    log_->status()->clear_message();
  } else {
    log_->status()->show_error(qs(result.message));
  }
  show_outcome(result);
}

void StaffScreen::ask_delete_attendance(const Record& r) {
  // The code is copied out because the confirmed action may run after the record reference has
  // ceased to be valid.
  const std::string code = text_of(r, "code");
  // Both texts go into one arg call, which replaces the markers in a single pass, so a "%2" inside
  // the first text would not be taken as a marker.
  confirm_action(QStringLiteral("Confirmer la suppression"),
                 QStringLiteral("La présence du %1 (%2) sera supprimée.")
                     .arg(qs(text_of(r, "date")), qs(text_of(r, "matricule"))),
                 [this, code] { return operations::delete_attendance(ctx().collections(), code); },
                 QStringLiteral("Confirmer la suppression"));
}

// An edit request whose number is not in the list opens nothing. For a new record `values` keeps
// its defaults and `number` stays empty, and that empty number is what marks the later save as a
// creation.
void StaffScreen::open_form(const OpenRequest& request) {
  operations::StaffForm values;
  QString number;
  if (request.kind == OpenRequest::Edit) {
    // `held` keeps the collection alive while `r` points into it; the form values are copied out
    // before both go.
    auto held = list();
    const Record* r = find_by(*held, "matricule", ss(request.id));
    if (!r) return;
    values = operations::staff_form_from(*r);
    number = request.id;
  }
  const bool editing = !number.isEmpty();
  auto* form = new FormDialog(ctx().dialog_host(), QStringLiteral("GESTION ADMINISTRATIVE"),
                              editing ? QStringLiteral("Modifier la fiche du personnel")
                                      : QStringLiteral("Nouvelle fiche du personnel"));
  auto* matricule = form->add_text("matricule", QStringLiteral("Matricule *"), qs(values.matricule), false, false,
                                   QStringLiteral("Ex. MAT-2026-045"));
  // Attendance lines carry the staff number and find the name through it, so the number is locked
  // during an edit. The disabled field still holds its text, which is read on submit.
  matricule->setEnabled(!editing);
  matricule->setToolTip(editing ? QStringLiteral("Conservé pour protéger l'historique des présences")
                                : QStringLiteral("Saisie manuelle : État, entreprise ou coopérative"));
  form->add_text("nom", QStringLiteral("Nom complet *"), qs(values.nom), false, false, QStringLiteral("Nom et prénom(s)"));
  form->add_note(editing ? QStringLiteral("Conservé pour protéger l'historique des présences")
                         : QStringLiteral("Saisie manuelle : État, entreprise ou coopérative"));
  form->add_text("fonction", QStringLiteral("Fonction / Poste *"), qs(values.fonction), false, false,
                 QStringLiteral("Ex. ouvrier maraîcher, pépiniériste, gardien"));
  form->add_text("affectation", QStringLiteral("Affectation"), qs(values.affectation), false, false,
                 QStringLiteral("Exploitation, parcelle ou service"));
  auto* phone = form->add_text("telephone", QStringLiteral("Téléphone"), qs(values.telephone), false, false,
                               QStringLiteral("Numéro de téléphone"));
  phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  form->add_choice("statut", QStringLiteral("Statut"), qlist(operations::staff_statuses()), qs(values.statut));
  form->add_choice("typeContrat", QStringLiteral("Type de contrat"), qlist(operations::contract_types()),
                   qs(values.typeContrat));
  form->add_field("dateDebut", QStringLiteral("Date de début"), new DateField(values.dateDebut));
  form->add_field("dateFin", QStringLiteral("Date de fin"), new DateField(values.dateFin));
  form->set_submit_text(editing ? QStringLiteral("Enregistrer les modifications") : QStringLiteral("Enregistrer l'employé"));
  if (editing) form->cancel_button()->setText(QStringLiteral("Annuler la modification"));
  // The handler outlives this call, so it holds the form through a guarded pointer and copies
  // `number`. Passing `this` as context drops the connection if the screen is destroyed first.
  QPointer<FormDialog> guard(form);
  connect(form, &FormDialog::submitted, this, [this, guard, number] {
    if (!guard) return;
    operations::StaffForm f;
    f.matricule = ss(guard->text("matricule"));
    f.nom = ss(guard->text("nom"));
    f.fonction = ss(guard->text("fonction"));
    f.affectation = ss(guard->text("affectation"));
    f.telephone = ss(guard->text("telephone"));
    f.statut = ss(guard->text("statut"));
    f.typeContrat = ss(guard->text("typeContrat"));
    // Dates come from the DateField itself, found by key. The key and the widget type must match
    // the add_field calls above, because value() is called directly on the cast result.
    f.dateDebut = qobject_cast<DateField*>(guard->field("dateDebut"))->value();
    f.dateFin = qobject_cast<DateField*>(guard->field("dateFin"))->value();
    finish(this, operations::save_staff(ctx().collections(), f, ss(number)), guard);
  });
  form->open();
}

}  // namespace jardinor::ui
