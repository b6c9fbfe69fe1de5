/*
 * Shows the register of user accounts with search, a status filter and summary tiles, and lets
 * accounts be added, edited, suspended or reactivated. The constructor puts a notice and an alert
 * line above the table, then refreshes and handles the opening request. Form saves and status
 * changes both pass their result through `after`, which keeps the alert up to date, and then on to
 * the usual outcome display.
 */
#include "ui/operations/users_screen.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/operations/users.h"
#include "core/store/keys.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/widgets.h"
#include "ui/operations/ops_ui.h"

namespace jardinor::ui {
namespace {

// `toggle` is copied into two actions that differ in label and condition; `open` is copied once
// and then moved at the end.
RegisterDescription users_description(std::function<void(const OpenRequest&)> open, std::function<void(const Record&)> toggle) {
  RegisterDescription s;
  s.object_name = "usersScreen";
  s.eyebrow = QStringLiteral("ADMINISTRATION · ZEKORA JARDINOR");
  s.title = QStringLiteral("Utilisateurs et permissions");
  s.lead = QStringLiteral("Gestion administrative des comptes, des fonctions et des rôles.");
  s.add_label = QStringLiteral("+ Nouvel utilisateur");
  s.key = keys::utilisateurs;
  s.columns = {Column{QStringLiteral("Utilisateur"), {}, 0},          Column{QStringLiteral("Identifiant"), {}, 140},
               Column{QStringLiteral("Fonction / structure"), {}, 0}, Column{QStringLiteral("Rôle"), {}, 150},
               Column{QStringLiteral("Statut"), {}, 100}};
  s.row_cells = [](const Record& r) {
    auto row = operations::user_row(r);
    // Six texts fill five columns: row[3] goes into the third cell beside row[2], so from there
    // the row index runs one ahead of the column. row[4] is column 3 and row[5] is column 4.
    std::vector<Cell> cells{text_cell(qs(row[0]), {}, true), text_cell(qs(row[1])), text_cell(qs(row[2]), qs(row[3])),
                            text_cell(qs(row[4])),
                            tag_cell(qs(row[5]), row[5] == "Actif" ? Tag{QColor("#e4f5ea"), QColor("#17663b")}
                                                           : Tag{QColor("#fde9e7"), QColor("#b42318")})};
    return cells;
  };
  // The two status actions use opposite conditions, so a record meets exactly one of them. A
  // missing or unknown status counts as not active and falls to the reactivate action, in line
  // with the red tag above.
  auto active = [](const Record& r) { return text_of(r, "statut") == "Actif"; };
  s.actions = {RowAction{"edit", QStringLiteral("Modifier"), false, {}, {},
                         [open](const Record& r) { open(OpenRequest{OpenRequest::Edit, qs(text_of(r, "id")), {}}); }, {}},
               RowAction{"suspend", QStringLiteral("Suspendre"), true, active, {}, toggle, {}},
               RowAction{"reactivate", QStringLiteral("Réactiver"), false, [active](const Record& r) { return !active(r); },
                         {}, toggle, {}}};
  s.search_placeholder = QStringLiteral("Rechercher un nom, un identifiant, une structure...");
  // The key "statut" must match the one read in the filter below. "Tous" is passed to the core
  // like the other values, so filter_users has to treat it as no restriction.
  s.filters = {FilterChoice{"statut", {"Tous", "Actif", "Suspendu"}, "Tous", "Tous"}};
  s.filter = [](const Collection& list, const SearchState& st) {
    return operations::filter_users(list, st.query, st.filter("statut"));
  };
  s.tiles = [](const Collection& list) { return operations::user_cards(list); };
  s.empty = [](const Collection&) { return operations::users_empty(); };
  s.open = std::move(open);
  return s;
}

}  // namespace

UsersScreen::UsersScreen(AppContext& ctx, const QVariantMap& request)
    : RegisterScreen(ctx, users_description([this](const OpenRequest& r) { open_form(r); },
                                     [this](const Record& r) { toggle(r); })) {
  // What this register is, and is not, said plainly above it.
  auto* notice = new QLabel(QStringLiteral("<b>Registre administratif local.</b> Les rôles enregistrés ici ne "
                                           "contrôlent pas encore la connexion ni l'accès aux modules. Aucun mot de "
                                           "passe n'est collecté."));
  notice->setObjectName("usersNotice");
  notice->setWordWrap(true);
  notice->setTextFormat(Qt::RichText);
  // The notice goes in at position 1 and the alert at position 2, so they follow the body's first
  // item in that order. Inserting at 1 twice would reverse them.
  body()->insertWidget(1, notice);
  alert_ = new StatusLine;
  alert_->setObjectName("usersSaveAlert");
  body()->insertWidget(2, alert_);
  auto h = add_register_heading(this);
  h.title->setText(QStringLiteral("Registre des utilisateurs"));
  count_ = h.count;
  // The count is taken from the table after filtering, so it falls as the search narrows.
  connect(this, &RegisterScreen::refreshed, this, [this] {
    count_->setText(QStringLiteral("%1 résultat(s)").arg(table()->row_count()));
  });
  refresh();
  handle(OpenRequest::from(request));
}

// Refusals with another message, such as a rejected form, leave the alert alone. After a failed
// write, then a refused form, the alert is still shown; the next success clears it.
void UsersScreen::after(const ActionResult& result) {
  // A failed write stays signalled until a later write succeeds.
  if (result.ok) alert_->clear_message();
  else if (result.message == operations::kUsersSaveFailed) alert_->show_error(qs(result.message));
}

void UsersScreen::toggle(const Record& r) {
  // One call serves both actions: just the id is passed, and the core works out the new status.
  auto result = operations::toggle_user_status(ctx().collections(), text_of(r, "id"));
  after(result);
  show_outcome(result);
}

void UsersScreen::open_form(const OpenRequest& request) {
  operations::UserForm values;
  QString id;
  if (request.kind == OpenRequest::Edit) {
    // `held` keeps the list alive while `r` is read. An id that is not found ends the call before
    // a form is created.
    auto held = list();
    const Record* r = find_by_id(*held, ss(request.id));
    if (!r) return;
    values = operations::user_form_from(*r);
    id = request.id;
  }
  const bool editing = !id.isEmpty();
  auto* form = new FormDialog(ctx().dialog_host(), QStringLiteral("ADMINISTRATION"),
                              editing ? QStringLiteral("Modifier l'utilisateur") : QStringLiteral("Créer un utilisateur"));
  form->add_text("nom", QStringLiteral("Nom *"), qs(values.nom));
  form->add_text("prenom", QStringLiteral("Prénom *"), qs(values.prenom));
  form->add_text("identifiant", QStringLiteral("Identifiant *"), qs(values.identifiant));
  form->add_text("fonction", QStringLiteral("Fonction"), qs(values.fonction));
  form->add_text("structure", QStringLiteral("Structure"), qs(values.structure));
  // The form carries no status, which changes through toggle instead.
  form->add_choice("role", QStringLiteral("Rôle administratif"), qlist(operations::user_roles()), qs(values.role));
  // The form may be gone when the signal handler runs; the guarded pointer is then null and
  // nothing is saved.
  QPointer<FormDialog> guard(form);
  connect(form, &FormDialog::submitted, this, [this, guard, id] {
    if (!guard) return;
    // The values are matched to the members of UserForm by position. They are all strings, so a
    // swapped pair would still compile and would store texts in the wrong members.
    operations::UserForm f{ss(guard->text("nom")),      ss(guard->text("prenom")),    ss(guard->text("identifiant")),
                           ss(guard->text("fonction")), ss(guard->text("structure")), ss(guard->text("role"))};
    auto result = operations::save_user(ctx().collections(), f, ss(id));
    // The same result feeds two places: a failed write shows on the screen's alert, which remains
    // after the form is closed, and on the form's own error line through finish.
    after(result);
    finish(this, result, guard);
  });
  form->open();
}

}  // namespace jardinor::ui
