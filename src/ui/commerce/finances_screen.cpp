/*
 * Shows the ledger as a register table and edits its operations in a dialog. finances_description
 * supplies the columns, cells, row actions, filter and tiles as callbacks, and open_form builds
 * the dialog that ends in save_finance_operation. Whether an operation may be changed is worked
 * out from the receipts, both for the row actions and for requests to open one by id. The
 * callbacks keep the context by reference and the screen as a plain pointer, so neither may go
 * away while they can still be called.
 */
#include "ui/commerce/finances_screen.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "core/commerce/finances.h"
#include "core/model/dates.h"
#include "core/store/keys.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/fields.h"
#include "ui/kit/theme.h"

namespace jardinor::ui {

namespace {

// Which operations the receipts protect.
bool locked(AppContext& ctx, const Record& op) {
  // The receipts are fetched at each call, so the answer follows the store and not the moment the
  // screen was built.
  return commerce::is_protected(op, *ctx.collections().get(keys::encaissements));
}

// Called while the base class of `self` is still waiting to be constructed: `self` may be stored
// in the callbacks here, but not used yet.
RegisterDescription finances_description(AppContext& ctx, FinancesScreen* self) {
  RegisterDescription s;
  s.object_name = "financesScreen";
  s.eyebrow = QStringLiteral("GESTION");
  s.title = QStringLiteral("Finances");
  s.lead = QStringLiteral(
      "Recettes et dépenses du maraîchage : ventes de légumes, semences, engrais, produits phytosanitaires, "
      "irrigation (carburant, pompe), main-d’œuvre…");
  s.add_label = QStringLiteral("+ Nouvelle opération");
  s.key = keys::finances;
  s.columns = {{QStringLiteral("Code"), {}, 100},      {QStringLiteral("Type"), {}, 110},
               {QStringLiteral("Date"), {}, 100},      {QStringLiteral("Libellé"), {}, 0},
               {QStringLiteral("Catégorie"), {}, 170}, {QStringLiteral("Montant"), {}, 130},
               {QStringLiteral("Paiement"), {}, 120}};
  s.row_cells = [&ctx](const Record& op) {
    const auto row = commerce::finance_row(op, locked(ctx, op));
    return std::vector<Cell>{text_cell(qs(row.code), {}, true),
                             badge_cell(qs(row.type), row.recette ? theme::badge_ok : theme::badge_warning),
                             text_cell(qs(row.date)),
                             text_cell(qs(row.arrow) + " " + qs(row.libelle), qs(row.detail), true),
                             text_cell(qs(row.categorie)),
                             text_cell(qs(row.montant), {}, true),
                             text_cell(qs(row.paiement))};
  };
  // Shared by both row actions, so that editing and deleting follow the same rule: false as soon
  // as the receipts protect the operation.
  auto unlocked = [&ctx](const Record& op) { return !locked(ctx, op); };
  s.actions = {
      RowAction{"edit", QStringLiteral("Modifier"), false, {}, unlocked, [self](const Record& op) { self->open_form(&op); }, {}},
      RowAction{"delete", QStringLiteral("Supprimer"), true, {}, unlocked,
                [&ctx, self](const Record& op) {
                  // The confirmed action runs later, when `op` may no longer exist, so it keeps a
                  // copy of the id and deletes by that.
                  const std::string id = text_of(op, "id");
                  self->confirm_action(QStringLiteral("Supprimer cette opération ?"),
                                       qs(commerce::finance_deletion_text(op)),
                                       [&ctx, id] { return commerce::delete_finance_operation(ctx.collections(), id); });
                },
                {}},
  };
  s.search_placeholder = QStringLiteral("Rechercher par code, libellé, catégorie ou mode de paiement…");
  s.filters = {FilterChoice{"type", {QStringLiteral("Toutes"), QStringLiteral("Recette"), QStringLiteral("Dépense")},
                          QStringLiteral("Toutes"), QStringLiteral("Toutes")}};
  // The "type" read here must stay the same key as the one given to the FilterChoice above, or the
  // chosen type is not found.
  s.filter = [](const Collection& ops, const SearchState& search) {
    return commerce::finance_filter(ops, search.query, search.filter("type"));
  };
  s.tiles = [&ctx](const Collection& ops) { return commerce::finance_cards(ops, *ctx.collections().get(keys::encaissements)); };
  s.empty = [](const Collection& ops) { return commerce::finance_empty_state(ops.size()); };
  // A New request opens the blank form and then leaves at the second test; a kind that is neither
  // New nor Edit does nothing.
  s.open = [&ctx, self](const OpenRequest& request) {
    if (request.kind == OpenRequest::New) self->open_form(nullptr);
    if (request.kind != OpenRequest::Edit) return;
    // Held in a local because `op` points into this collection and open_form reads it. An id that
    // is not in the ledger opens nothing.
    auto ops = ctx.collections().get(keys::finances);
    if (const Record* op = find_by_id(*ops, ss(request.id))) {
      // A request by id does not pass through the row actions, so their condition has not been
      // applied: the protection is checked here, and a refusal shows its reason in place of the
      // form.
      if (auto refusal = commerce::check_finance_edit(*op, *ctx.collections().get(keys::encaissements)))
        ctx.show_toast(qs(*refusal));
      else
        self->open_form(op);
    }
  };
  return s;
}

}  // namespace

FinancesScreen::FinancesScreen(AppContext& ctx, const QVariantMap& request, QWidget* parent)
    : RegisterScreen(ctx, finances_description(ctx, this), parent) {
  auto* note = new QLabel(QStringLiteral(
      "🔒 Les écritures créées automatiquement (encaissements, traitements, achats) sont protégées : elles se "
      "corrigent dans leur module d’origine ou par une écriture inverse."));
  note->setProperty("class", "lead");
  note->setWordWrap(true);
  // The note goes into the layout that already holds the table, after what is there.
  table()->parentWidget()->layout()->addWidget(note);
  refresh();
  // Comes last, since the request may open a form on a screen that must be complete by then.
  handle(OpenRequest::from(request));
}

}  // namespace jardinor::ui

namespace jardinor::ui {

// `editing` is read only during this call: its values go into `initial` and its id into a string,
// so the caller's record need not outlive the open dialog. An empty id stands for a new operation,
// and the same save function serves both cases.
void FinancesScreen::open_form(const Record* editing) {
  const commerce::FinanceForm initial =
      editing ? commerce::finance_form_from(*editing) : commerce::new_finance_form(model::today_utc());
  const std::string id = editing ? text_of(*editing, "id") : std::string();
  auto* form = new FormDialog(ctx().dialog_host(), QStringLiteral("MODULE FINANCES"),
                              editing ? QStringLiteral("Modifier l’opération") : QStringLiteral("Nouvelle opération"));
  form->setProperty("formId", "financeForm");
  form->set_checks_in_core(true);
  form->add_choice("type", QStringLiteral("Type"), qlist(commerce::finance_types()), qs(initial.type));
  form->add_field("dateOperation", QStringLiteral("Date"), new DateField(initial.dateOperation), true);
  form->add_text("libelle", QStringLiteral("Libellé"), qs(initial.libelle), true, true,
                 QStringLiteral("Ex. salaire du gardien, carburant de la pompe, cotisation"));
  form->add_choice("categorie", QStringLiteral("Catégorie"), qlist(commerce::finance_categories()), qs(initial.categorie));
  form->add_text("montant", QStringLiteral("Montant (FCFA)"), qs(initial.montant), true);
  form->add_choice("modePaiement", QStringLiteral("Mode de paiement"), qlist(commerce::payment_modes()),
                   qs(initial.modePaiement));
  form->add_field("observations", QStringLiteral("Observations"),
                  long_text_field(qs(initial.observations), QStringLiteral("Facultatif")), false, true);
  form->set_submit_text(editing ? QStringLiteral("Enregistrer les modifications") : QStringLiteral("Créer l’opération"));
  // The dialog belongs to the dialog host, not to this screen, and may outlive it. The QPointer
  // becomes null when the screen is destroyed, and the handler then stops before saving.
  QPointer<FinancesScreen> self(this);
  connect(form, &FormDialog::submitted, form, [self, form, id] {
    if (!self) return;
    commerce::FinanceForm f;
    f.type = ss(form->text("type"));
    // The cast is unchecked and holds because "dateOperation" was added above as a DateField;
    // change both together.
    f.dateOperation = static_cast<DateField*>(form->field("dateOperation"))->value();
    f.libelle = ss(form->text("libelle"));
    f.categorie = ss(form->text("categorie"));
    f.montant = ss(form->text("montant"));
    f.modePaiement = ss(form->text("modePaiement"));
    f.observations = ss(form->text("observations"));
    self->show_outcome(commerce::save_finance_operation(self->ctx().collections(), f, id), form);
  });
  form->open();
}

}  // namespace jardinor::ui
