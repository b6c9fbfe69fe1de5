/*
 * Opens the stock line form, the movement form and the deletion question. Each one gathers the
 * input, hands it to a core function together with the line's id, shows the returned message, and
 * runs the caller's callback only when the change succeeded. The handlers run after the opening
 * function has returned, so they copy the id and the callback, and hold the context by reference:
 * it must outlive the dialogs.
 */
#include "ui/commerce/stock_forms.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "ui/kit/convert.h"
#include "ui/kit/fields.h"
#include "ui/kit/app_context.h"
#include "ui/kit/dialogs.h"
#include "core/store/keys.h"

namespace jardinor::ui {

void open_stock_form(AppContext& ctx, const commerce::StockForm& initial, const QString& editing_id,
                     std::function<void()> done) {
  // An empty id means a new line. The same test picks the title and button text and locks the
  // quantity, and the id goes to save_stock_line() unchanged.
  const bool editing = !editing_id.isEmpty();
  auto* form = new FormDialog(ctx.dialog_host(), QStringLiteral("MODULE STOCKS"),
                              editing ? QStringLiteral("Modifier le stock") : QStringLiteral("Nouveau stock"));
  form->setProperty("formId", "stockForm");  // the object name stays "dialogOverlay": the shell closes it with the screen
  form->add_text("produit", QStringLiteral("Produit"), qs(initial.produit), true, false,
                 QStringLiteral("Ex. tomates 1er choix, NPK 15-15-15, huile de neem"));
  form->add_choice("categorie", QStringLiteral("Catégorie"), qlist(commerce::stock_categories()), qs(initial.categorie));
  auto* quantity = form->add_text("quantite", QStringLiteral("Quantité initiale (modifications via « Mouvement »)"),
                                  qs(initial.quantite), true);
  // On an existing line the quantity can be seen but not typed, since it changes through
  // movements. The field is still read on submit, so the save receives the initial text.
  quantity->setEnabled(!editing);
  form->add_choice("unite", QStringLiteral("Unité"), qlist(commerce::stock_units()), qs(initial.unite));
  form->add_text("emplacement", QStringLiteral("Emplacement"), qs(initial.emplacement), false, false,
                 QStringLiteral("Ex. magasin, chambre fraîche, armoire phytosanitaire"));
  form->add_text("seuilAlerte", QStringLiteral("Seuil d’alerte"), qs(initial.seuilAlerte));
  form->add_field("observations", QStringLiteral("Observations"),
                  long_text_field(qs(initial.observations), QStringLiteral("Facultatif")), false, true);
  form->set_submit_text(editing ? QStringLiteral("Enregistrer les modifications") : QStringLiteral("Créer le stock"));
  // The form is the context object of the connection, so the handler goes away with it.
  QObject::connect(form, &FormDialog::submitted, form, [&ctx, form, editing_id, done] {
    commerce::StockForm f;
    f.produit = ss(form->text("produit"));
    f.categorie = ss(form->text("categorie"));
    f.quantite = ss(form->text("quantite"));
    f.unite = ss(form->text("unite"));
    f.emplacement = ss(form->text("emplacement"));
    f.seuilAlerte = ss(form->text("seuilAlerte"));
    f.observations = ss(form->text("observations"));
    auto r = commerce::save_stock_line(ctx.collections(), f, ss(editing_id));
    ctx.show_toast(qs(r.message));
    if (!r.close_form) return;  // the form stays open with what was typed
    form->close_dialog();
    // Closing and success are separate answers: a result may close the form without being ok, and
    // then the caller is not told of a change.
    if (r.ok && done) done();
  });
  form->open();
}

void open_movement_form(AppContext& ctx, const QString& line_id, std::function<void()> done) {
  auto lines = ctx.collections().get(keys::stocks);
  // The pointer leads into the collection held by `lines` and serves only for the title and the
  // balance note. The submit handler keeps the id instead, because the record may no longer be
  // there when the user confirms.
  const Record* line = find_by_id(*lines, ss(line_id));
  if (!line) {
    ctx.show_toast(QStringLiteral("Article introuvable"));
    return;
  }
  auto* form = new FormDialog(ctx.dialog_host(), QStringLiteral("MODULE STOCKS"), qs(commerce::movement_form_title(*line)));
  form->setProperty("formId", "movementForm");
  form->add_note(qs(commerce::movement_form_balance(*line)));
  auto* type = form->add_choice("type", QStringLiteral("Opération"),
                                {QStringLiteral("Entrée"), QStringLiteral("Sortie"), QStringLiteral("Ajustement")});
  auto* quantity = form->add_text("quantite", QStringLiteral("Quantité"), QStringLiteral("0"), true);
  form->add_text("motif", QStringLiteral("Motif obligatoire"), {}, true, true,
                 QStringLiteral("Ex. Réception, consommation, inventaire, perte"));
  form->set_submit_text(QStringLiteral("Enregistrer le mouvement"));
  // The quantity's label says what the number means for the chosen operation.
  auto* label = quantity->parentWidget()->findChild<QLabel*>();
  // This fires only when the choice changes, so the form opens with the plain label. setText()
  // replaces the whole text, which is why the asterisk is added again each time.
  QObject::connect(type, &QComboBox::currentTextChanged, form, [label](const QString& t) {
    if (label) label->setText(qs(commerce::movement_quantity_label(ss(t))) + " *");
  });
  QObject::connect(form, &FormDialog::submitted, form, [&ctx, form, line_id, done] {
    // Filled by position: type, quantity, reason. The values are passed on as typed text, without
    // any conversion here.
    commerce::MovementForm f{ss(form->text("type")), ss(form->text("quantite")), ss(form->text("motif"))};
    auto r = commerce::record_movement(ctx.collections(), ss(line_id), f);
    ctx.show_toast(qs(r.message));
    // On a refusal the form stays open with its input, so the user can correct it and submit
    // again.
    if (!r.ok) return;
    form->close_dialog();
    if (done) done();
  });
  form->open();
}

void confirm_stock_deletion(AppContext& ctx, const QString& line_id, std::function<void()> done) {
  auto lines = ctx.collections().get(keys::stocks);
  const Record* line = find_by_id(*lines, ss(line_id));
  // A line that is already gone ends the request silently, unlike the movement form, which shows a
  // message.
  if (!line) return;
  auto* dialog = ConfirmDialog::ask_action(
      ctx.dialog_host(), QStringLiteral("Supprimer ce stock ?"), qs(commerce::stock_deletion_text(*line)),
      [&ctx, line_id, done]() -> std::optional<QString> {
        // Deletion goes by id at the moment of confirmation, and the core function decides whether
        // it is allowed.
        auto r = commerce::delete_stock_line(ctx.collections(), ss(line_id));
        ctx.show_toast(qs(r.message));
        // The returned text tells the dialog that the action was refused; an empty optional means
        // it went through. A refusal is thus both notified and handed back, and `done` is skipped.
        if (!r.ok) return qs(r.message);
        if (done) done();
        return std::nullopt;
      });
  dialog->setProperty("formId", "stockDeletion");
}

}  // namespace jardinor::ui
