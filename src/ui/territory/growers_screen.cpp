/*
 * Shows the growers register and the form that creates or edits a grower. growers_description()
 * gives the generic RegisterScreen its texts, columns and handlers, which call open_form() and
 * ask_delete() with a record's id. Both look that id up in the current collection before they open
 * anything, and changes go through save_grower() and delete_grower(). Each row is built from the
 * grower's own record, so the base class's refresh() is used as it is.
 */
#include "ui/territory/growers_screen.h"

#include <QPointer>

#include "core/store/keys.h"
#include "core/territory/growers.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/theme.h"
#include "core/territory/import/importer.h"
#include "ui/territory/import_button.h"

namespace jardinor::ui {

using namespace jardinor::territory;

namespace {

// Handlers run only while the screen lives (the description is the screen’s own).
RegisterDescription growers_description(GrowersScreen* self) {
  RegisterDescription s;
  s.object_name = "growersScreen";
  s.eyebrow = QStringLiteral("REGISTRE MÉTIER");
  s.title = QStringLiteral("Maraîchers");
  s.lead = QStringLiteral("Gérez les maraîchers, leurs coordonnées et le principal légume qu’ils cultivent.");
  s.add_label = QStringLiteral("+ Ajouter un maraîcher");
  s.key = keys::maraichers;
  s.columns = {{QStringLiteral("Code"), {}, 100},         {QStringLiteral("Maraîcher"), {}, 0},
               {QStringLiteral("Contact"), {}, 130},      {QStringLiteral("Localisation"), {}, 0},
               {QStringLiteral("Légume principal"), {}, 170}, {QStringLiteral("Statut"), {}, 90}};
  // The six cells must stay in the order of the six columns above. The second one joins initials
  // and name on its main line and puts the sex beneath; a missing phone number shows as a dash.
  s.row_cells = [](const Record& g) {
    const std::string phone = text_of(g, "telephone");
    return std::vector<Cell>{
        text_cell(qs(text_of(g, "code"))),
        text_cell(qs(grower_initials(g) + "  " + grower_display_name(&g)), qs(text_of(g, "sexe")), true),
        text_cell(phone.empty() ? QStringLiteral("—") : qs(phone)),
        text_cell(qs(grower_location(g))),
        text_cell(qs(text_of(g, "especePrincipale"))),
        badge_cell(qs(text_of(g, "statut")), text_of(g, "statut") == "Actif" ? theme::green : theme::neutral_badge)};
  };
  s.actions = {RowAction{"edit", QStringLiteral("Modifier"), false, {}, {},
                         [self](const Record& g) { self->open_form(qs(text_of(g, "id"))); }, {}},
               RowAction{"delete", QStringLiteral("Supprimer"), true, {}, {},
                         [self](const Record& g) { self->ask_delete(qs(text_of(g, "id"))); }, {}}};
  s.search_placeholder = QStringLiteral("Rechercher par nom, code, téléphone, commune…");
  s.filters = {FilterChoice{"statut", qlist(status_filters()), QStringLiteral("Tous"), QStringLiteral("Tous")}};
  // Search text and status are applied together by grower_positions(); the status filter starts at
  // "Tous".
  s.filter = [](const Collection& stored, const SearchState& search) {
    return grower_positions(stored, search.query, search.filter("statut"));
  };
  s.tiles = [](const Collection& stored) { return grower_cards(stored); };
  // Counts with an empty query and the status "Tous", so the message depends on the whole register
  // and not on the search that left the table empty.
  s.empty = [](const Collection& stored) { return grower_empty_state(grower_positions(stored, {}, "Tous").size()); };
  // Only New and Edit open a form; an Edit request whose id is unknown ends in open_form() without
  // a dialog.
  s.open = [self](const OpenRequest& request) {
    if (request.kind == OpenRequest::New) self->open_form({});
    else if (request.kind == OpenRequest::Edit) self->open_form(request.id);
  };
  s.refusals_in_form = true;
  return s;
}

}  // namespace

// The import button is added first, then the table is filled, and the request comes last because
// it may open a form over the screen.
GrowersScreen::GrowersScreen(AppContext& ctx, const QVariantMap& request) : RegisterScreen(ctx, growers_description(this)) {
  add_import_button(this, territory::import::Target::Maraichers);
  refresh();
  handle(OpenRequest::from(request));
}

// `stored` stays null for a new grower and otherwise points into the collection held by `growers`.
// It must not be used after this call, so the submit handler captures the id and a copy of the
// form values instead.
FormDialog* GrowersScreen::open_form(const QString& editing_id) {
  auto growers = ctx().collections().get(keys::maraichers);
  const Record* stored = editing_id.isEmpty() ? nullptr : find_by_id(*growers, ss(editing_id));
  // An id that is no longer in the register gives no dialog; without this test the code below
  // would treat it as a new grower.
  if (!editing_id.isEmpty() && !stored) return nullptr;
  Record form = stored ? edit_form_of(*stored) : new_grower_form(ctx().structure());
  auto* d = new FormDialog(ctx().dialog_host(), QStringLiteral("MODULE MARAÎCHERS"),
                           stored ? QStringLiteral("Modifier le maraîcher") : QStringLiteral("Nouveau maraîcher"));
  d->setObjectName("growerForm");
  d->add_text("prenom", QStringLiteral("Prénom"), qs(text_of(form, "prenom")), true);
  d->add_text("nom", QStringLiteral("Nom"), qs(text_of(form, "nom")), true);
  d->add_choice("sexe", QStringLiteral("Sexe"), qlist(grower_sexes()), qs(text_of(form, "sexe")));
  // The choice works with labels: age_category_label() turns the stored value into one of these
  // three, and the submit handler turns the label back.
  d->add_choice("categorieAge", QStringLiteral("Tranche d’âge"),
                {QStringLiteral("Non renseignée"), QStringLiteral("Jeune"), QStringLiteral("Adulte")},
                qs(age_category_label(text_of(form, "categorieAge"))));
  d->add_text("telephone", QStringLiteral("Téléphone"), qs(text_of(form, "telephone")), false, false,
              QStringLiteral("Ex. 90 00 00 00"));
  d->add_text("region", QStringLiteral("Région"), qs(text_of(form, "region")));
  d->add_text("commune", QStringLiteral("Commune"), qs(text_of(form, "commune")));
  d->add_text("village", QStringLiteral("Village / site"), qs(text_of(form, "village")));
  d->add_choice("especePrincipale", QStringLiteral("Légume principal"), qlist(main_crops()),
                qs(text_of(form, "especePrincipale")));
  d->add_choice("statut", QStringLiteral("Statut"), qlist(register_statuses()), qs(text_of(form, "statut")));
  d->set_submit_text(stored ? QStringLiteral("Enregistrer les modifications") : QStringLiteral("Créer le maraîcher"));
  // The dialog belongs to the dialog host and may still be open when the screen is gone, hence the
  // guarded pointer.
  QPointer<GrowersScreen> self(this);
  // Values that have no field in the form travel in this copy and reach save_grower() unchanged.
  const Record base = form;
  // With the dialog as context, the connection ends with it.
  connect(d, &FormDialog::submitted, d, [self, d, editing_id, base] {
    if (!self) return;
    Record values = base;
    for (const char* key :
         {"prenom", "nom", "sexe", "telephone", "region", "commune", "village", "especePrincipale", "statut"})
      values[key] = ss(d->text(key));
    // Left out of the list above because its label is not always its value: "Jeune" is stored as
    // it is, while "Non renseignée" is stored as an empty string.
    const QString age = d->text("categorieAge");
    values["categorieAge"] = age == QStringLiteral("Non renseignée") ? std::string() : ss(age);
    // The same call creates and edits: an empty id stands for a new grower.
    self->show_outcome(save_grower(self->ctx().collections(), values, ss(editing_id)), d);
  });
  d->open();
  return d;
}

void GrowersScreen::ask_delete(const QString& id) {
  auto growers = ctx().collections().get(keys::maraichers);
  const Record* g = find_by_id(*growers, ss(id));
  // Nothing is asked about a grower who is no longer stored.
  if (!g) return;
  // Both names are filled in one pass, so a "%2" typed in a first name would not be replaced by
  // the family name.
  const QString sentence = QStringLiteral("La fiche de %1 %2 sera supprimée de cet ordinateur.")
                               .arg(qs(text_of(*g, "prenom")), qs(text_of(*g, "nom")));
  // The record is named in the question from `g`, but deleted by id, since the pointer may no
  // longer hold once the user answers.
  confirm_action(QStringLiteral("Supprimer ce maraîcher ?"), sentence,
                 [this, id] { return delete_grower(ctx().collections(), ss(id)); });
}

}  // namespace jardinor::ui
