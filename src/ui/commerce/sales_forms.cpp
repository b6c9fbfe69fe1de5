/*
 * Builds the sale, client and payment dialogs opened from a register screen. Each opener fills its
 * fields from the stored data or from remembered values, then connects the dialog's submitted
 * signal to a handler that gathers the fields into a plain form struct, passes it to a core action
 * and gives the result to the screen's show_outcome. Totals and checks stay in core; the sale form
 * only asks for them again when an input changes. The last client and modes live in function
 * statics, so they outlast the dialog that set them.
 */
#include "ui/commerce/sales_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <memory>

#include "core/commerce/clients.h"
#include "core/commerce/finances.h"
#include "core/commerce/receipts.h"
#include "core/commerce/sales.h"
#include "core/commerce/taxes.h"
#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/store/keys.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/fields.h"
#include "ui/kit/register_screen.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {
namespace {

// What the sale form and the payment dialog keep between openings.
QString& last_client() {
  // Written at each change of the client field, so a sale form closed without saving proposes the
  // same name next time. A successful save clears it.
  static QString v;
  return v;
}
// The mode planned at the sale, kept apart from the mode of a payment really received: changing
// one leaves the other as it was. Unlike the client, it survives a successful save.
QString& last_sale_mode() {
  static QString v = QStringLiteral("Espèces");
  return v;
}
QString& last_payment_mode() {
  static QString v = QStringLiteral("Espèces");
  return v;
}

// Totals that core reports as not valid show a dash, so an unreadable price is not taken for a
// real zero: 0 with valid false gives the dash, 0 with valid true gives a figure in FCFA.
QString amount_text(double v, bool valid) {
  return valid ? qs(model::format_number(v, 3) + " FCFA") : QStringLiteral("—");
}

}  // namespace

void open_sale_form(RegisterScreen* screen, bool standing) {
  AppContext& ctx = screen->ctx();
  store::Collections& data = ctx.collections();
  auto* form = new FormDialog(ctx.dialog_host(), "VENTES & ACHATS", standing ? "Vente sur pied" : "Vente de produit");
  form->setProperty("formId", "saleForm");

  auto* client = form->add_text("client", "Client", last_client(), false, false, "Nom du client ou choisir une fiche");
  // The completer only proposes known names, matching anywhere in the name and ignoring case. The
  // field stays free text, and its text is what the sale receives.
  auto* completer = new QCompleter(qlist(commerce::client_names(*data.get(keys::clients))), client);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setFilterMode(Qt::MatchContains);
  client->setCompleter(completer);
  QObject::connect(client, &QLineEdit::textChanged, form, [](const QString& t) { last_client() = t; });

  QComboBox* choice = nullptr;
  // Stays null on a standing sale, which sells the whole culture at one price; later uses must
  // test it first.
  QLineEdit* quantity = nullptr;
  bool any_line = false;
  if (standing) {
    auto cycles = commerce::standing_cycle_choices(data, model::today_iso());
    // The prompt takes row 0 with an empty id, so the cycle at index i sits at row i + 1:
    // cycles[0] is disabled through model item 1. Adding another leading row would shift that
    // offset.
    std::vector<std::pair<QString, QString>> items{{"Choisir une culture", ""}};
    for (const auto& c : cycles) items.emplace_back(qs(c.label), qs(c.id));
    choice = make_id_choice(items, qs(commerce::proposed_cycle(cycles)));
    // Cycles within their waiting period are shown but cannot be chosen.
    if (auto* model = qobject_cast<QStandardItemModel*>(choice->model()))
      for (size_t i = 0; i < cycles.size(); ++i)
        if (!cycles[i].enabled) model->item(static_cast<int>(i) + 1)->setEnabled(false);
    form->add_field("cultureId", "Culture vendue sur pied", choice, false, true);
  } else {
    auto stocks = data.get(keys::stocks);
    auto lines = commerce::sale_stock_choices(*stocks);
    any_line = !lines.empty();
    std::vector<std::pair<QString, QString>> items{{"Choisir un article", ""}};
    for (const auto& c : lines) items.emplace_back(qs(c.label), qs(c.id));
    choice = make_id_choice(items, qs(commerce::proposed_stock_line(*stocks)));
    form->add_field("stockId", "Article du stock", choice, false, true);
    quantity = form->add_text("quantite", "Quantité", "1");
  }
  auto* price = form->add_text("prix", standing ? "Prix convenu pour toute la culture (FCFA)" : "Prix unitaire (FCFA)", "0");
  auto* mode = form->add_choice("paiement", "Mode de paiement prévu (aucun encaissement automatique)",
                                qlist(commerce::sale_payment_modes()), last_sale_mode());
  QObject::connect(mode, &QComboBox::currentTextChanged, form, [](const QString& t) { last_sale_mode() = t; });
  auto* ht = make_label("0 FCFA");
  form->add_field("totalHT", "Total HT", ht);

  const commerce::TaxSettings settings = screen->ctx().tax_settings();
  auto* tax_box = new QWidget;
  auto* tax_layout = new QVBoxLayout(tax_box);
  tax_layout->setContentsMargins(0, 0, 0, 0);
  // The lambdas below are copied into one another and into the connections. The shared pointer
  // lets the copies read one list of boxes instead of each carrying its own.
  auto ticks = std::make_shared<std::vector<std::pair<std::string, QCheckBox*>>>();
  for (const auto& t : settings.taxes) {
    auto* box = new QCheckBox(qs(commerce::tax_label(t)));
    box->setObjectName(qs("tax_" + t.id));
    tax_layout->addWidget(box);
    ticks->emplace_back(t.id, box);
  }
  auto* hint = make_label(settings.taxes.empty()
                              ? "Aucune taxe configurée. Utilisez « Fiscalité » dans Ventes & achats."
                              : "Aucune taxe n’est appliquée par défaut. Les taux sont saisis par l’administrateur, "
                                "sans validation fiscale automatique.",
                          "lead");
  hint->setWordWrap(true);
  tax_layout->addWidget(hint);
  form->add_field("taxes", "Taxes applicables (sélection manuelle)", tax_box, false, true);
  auto* ttc = make_label("0 FCFA");
  form->add_field("totalTTC", "Total TTC calculé", ttc);
  form->add_note(qs(commerce::sale_form_warning(standing ? commerce::kNatureSurPied : commerce::kNatureProduit)));
  form->set_submit_text(standing ? "Valider la vente sur pied" : "Valider la vente et sortir du stock");

  // Reads the widgets at the moment of the call, so the preview and the save build their form in
  // the same way. With two taxes shown and only the second ticked, f.taxes holds just the second
  // id.
  auto collect = [=] {
    commerce::SaleForm f;
    f.nature = standing ? commerce::kNatureSurPied : commerce::kNatureProduit;
    f.client = ss(client->text());
    (standing ? f.cultureId : f.stockId) = ss(choice_value(choice));
    if (quantity) f.quantite = number_text_for_core(quantity->text());
    f.prix = number_text_for_core(price->text());
    f.paiement = ss(mode->currentText());
    for (const auto& [id, box] : *ticks)
      if (box->isChecked()) f.taxes.insert(id);
    return f;
  };
  // ctx is captured by reference because it names the application's context, which is not local to
  // this function; the widget pointers are copied, since the local variables are gone when the
  // signals fire.
  auto update = [=, &ctx] {
    commerce::SaleTotals t = commerce::sale_form_totals(ctx.collections(), collect());
    ht->setText(amount_text(t.ht, t.valid));
    ttc->setText(amount_text(t.ttc, t.valid));
    // A standing sale needs a row with a non-empty id. A product sale can be submitted as soon as
    // the stock offers one line, whatever row is selected; the chosen id then goes to save_sale as
    // it is.
    form->set_submit_enabled(standing ? !choice_value(choice).isEmpty() : any_line);
  };
  QObject::connect(price, &QLineEdit::textChanged, form, update);
  if (quantity) QObject::connect(quantity, &QLineEdit::textChanged, form, update);
  QObject::connect(choice, &QComboBox::currentIndexChanged, form, update);
  for (const auto& [id, box] : *ticks) QObject::connect(box, &QCheckBox::toggled, form, update);
  // The starting values were set before the connections existed, so no signal has reported them:
  // this first call fills the totals and sets the submit button.
  update();

  QObject::connect(form, &FormDialog::submitted, form, [=, &ctx] {
    ActionResult r = commerce::save_sale(ctx.collections(), collect());
    // A refused sale keeps the remembered name. Only the static is cleared, not the field, so
    // textChanged does not write the name back.
    if (r.ok) last_client().clear();
    screen->show_outcome(r, form);
  });
  form->open();
}

void open_client_form(RegisterScreen* screen) {
  AppContext& ctx = screen->ctx();
  auto* form = new FormDialog(ctx.dialog_host(), "VENTES & ACHATS", "Nouveau client");
  form->setProperty("formId", "clientForm");
  // The line edits cut typed or pasted text at their maximum length, here 160 characters; the
  // observations field gets no such limit in this form.
  form->add_text("nom", "Nom / raison sociale", {}, false, true)->setMaxLength(160);
  form->add_text("telephone", "Téléphone")->setMaxLength(60);
  form->add_text("adresse", "Adresse")->setMaxLength(200);
  form->add_field("observations", "Observations", long_text_field({}), false, true);
  form->set_submit_text("Enregistrer le client");
  QObject::connect(form, &FormDialog::submitted, form, [form, screen, &ctx] {
    // The texts are read by the names given when the fields were added, and the struct is filled
    // by position. Swapping two of them would still compile but store, say, the address as a
    // telephone.
    commerce::ClientForm f{ss(form->text("nom")), ss(form->text("telephone")), ss(form->text("adresse")),
                           ss(form->text("observations"))};
    screen->show_outcome(commerce::save_client(ctx.collections(), f), form);
  });
  form->open();
}

void open_payment_dialog(RegisterScreen* screen, const QString& sale_id) {
  AppContext& ctx = screen->ctx();
  store::Collections& data = ctx.collections();
  // Keeps the collection alive while sale points into it, so this variable must last as long as
  // that pointer is used.
  auto sales = data.get(keys::ventes);
  const Record* sale = find_by_id(*sales, ss(sale_id));
  if (!sale) {
    ctx.show_toast("Vente liée introuvable");
    return;
  }
  auto view = commerce::read_receipts_view(data);
  // view.valid holds positions in view.all, not records. If it is {0, 2} and receipt 0 belongs to
  // another sale, only receipt 2 is copied and counted for this one.
  Collection valid;
  for (size_t i : view.valid)
    if (text_of((*view.all)[i], "venteId") == text_of(*sale, "id")) valid.push_back((*view.all)[i]);
  commerce::PaymentSummary s = commerce::payment_summary(*sale, valid);
  commerce::PaymentForm initial = commerce::new_payment_form(data, *sale);

  auto* form = new FormDialog(ctx.dialog_host(), "ENCAISSEMENT", "Confirmer un versement");
  form->setProperty("formId", "paymentDialog");
  // The note is rich text, so stored texts are escaped before they are joined to the tags: a
  // client typed as "A<B" would otherwise be read as the start of a tag.
  form->add_note("<b>" + qs(text_of(*sale, "code")).toHtmlEscaped() + "</b>" +
                 qs(" · " + text_of(*sale, "client")).toHtmlEscaped() + "<br>Total facture : <b>" +
                 qs(s.total).toHtmlEscaped() + "</b> · Déjà encaissé : <b>" + qs(s.paid).toHtmlEscaped() +
                 "</b> · Reste : <b>" + qs(s.remaining).toHtmlEscaped() + "</b>");
  form->add_text("montant", "Montant réellement reçu (FCFA)", qs(initial.montant));
  auto* date = new DateField(initial.date);
  form->add_field("date", "Date du paiement", date);
  auto* mode = form->add_choice("mode", "Mode de paiement", qlist(commerce::payment_modes()), last_payment_mode());
  QObject::connect(mode, &QComboBox::currentTextChanged, form, [](const QString& t) { last_payment_mode() = t; });
  form->add_note("Confirmer uniquement une somme réellement reçue. Cette action crée une recette protégée dans "
                 "Finances et un reçu numéroté, sans mouvement de stock. Aucun paiement fictif pour les essais.");
  form->set_submit_text("Confirmer l’encaissement réel");
  // The handler keeps the id rather than the sale pointer, because the collection behind that
  // pointer is released when this function returns.
  const std::string id = ss(sale_id);
  QObject::connect(form, &FormDialog::submitted, form, [form, screen, date, id, &ctx] {
    commerce::PaymentForm f{number_text_for_core(form->text("montant")), date->value(), ss(form->text("mode"))};
    // The half-way case is recognised by the opening words of the message, so this prefix and the
    // wording used in core must change together.
    ActionResult r = commerce::confirm_payment(ctx.collections(), f, id);
    // A payment stopped half-way may have stored its receipt: show what is stored.
    if (!screen->show_outcome(r, form) && r.message.rfind("Enregistrement incomplet", 0) == 0) screen->refresh();
  });
  form->open();
}

}  // namespace jardinor::ui
