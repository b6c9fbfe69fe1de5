// "Nouvel achat": one form whose fields follow the nature of the purchase.
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringListModel>
#include <memory>

#include "core/commerce/finances.h"
#include "core/commerce/purchases.h"
#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/store/keys.h"
#include "ui/commerce/sales_forms.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/fields.h"
#include "ui/kit/register_screen.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {
namespace {

// Hides the field's parent widget and not just the field, so the caption beside it disappears too.
// A key the form does not have is ignored.
void show_field(FormDialog* form, const QString& key, bool shown) {
  if (QWidget* f = form->field(key)) f->parentWidget()->setVisible(shown);
}

void set_field_label(FormDialog* form, const QString& key, const QString& label) {
  // Takes the first QLabel found under the field's parent, so the caption must come before any
  // other label there.
  if (QWidget* f = form->field(key))
    if (auto* l = f->parentWidget()->findChild<QLabel*>()) l->setText(label);
}

}  // namespace

// Creates the fields of every nature once, then `layout` shows those that fit the current one;
// nothing is rebuilt when the nature changes, so typed values survive a switch. The handlers keep
// `screen` and the context without owning them: both must outlive the open form.
void open_purchase_form(RegisterScreen* screen) {
  AppContext& ctx = screen->ctx();
  auto stocks = ctx.collections().get(keys::stocks);
  const commerce::PurchaseForm initial = commerce::new_purchase_form(*stocks, model::today_utc());
  auto* form = new FormDialog(ctx.dialog_host(), "VENTES & ACHATS", "Nouvel achat");
  form->setProperty("formId", "purchaseForm");

  auto* nature = form->add_choice("nature", "Nature de l’achat", qlist(commerce::purchase_natures()), qs(initial.nature));
  form->add_text("fournisseur", "Fournisseur", {}, false, false, "Ex. agro-dealer, coopérative, semencier");
  auto* date = new DateField(initial.date);
  form->add_field("date", "Date", date);
  form->add_text("montant", "Montant total payé (FCFA)", qs(initial.montant));
  form->add_choice("modePaiement", "Mode de paiement", qlist(commerce::payment_modes()), qs(initial.modePaiement));
  form->add_text("libelle", "Libellé (facultatif)", {}, false, true, "Ex. arrosoir, tuyau 50 m, pulvérisateur à dos");
  // Stays empty until fill_lines runs below, once the nature is known.
  auto* line = new QComboBox;
  form->add_field("stockId", "Article de stock", line, false, true);
  form->add_text("quantite", "Quantité achetée", "0");
  auto* article = form->add_text("nouvelArticle", "Nom du nouvel article");
  form->add_choice("uniteArticle", "Unité du nouvel article", qlist(commerce::new_article_units()), "kg");
  auto* species = form->add_choice("espece", "Espèce", qlist(model::crop_list()), qs(initial.espece));
  auto* variety = form->add_text("variete", "Variété");
  // The model and the completer are children of the field and are destroyed with it.
  auto* varieties = new QStringListModel(variety);
  auto* completer = new QCompleter(varieties, variety);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  variety->setCompleter(completer);
  form->add_text("quantiteSemences", "Quantité", "0");
  form->add_choice("uniteSemence", "Unité", qlist(commerce::seed_purchase_units()), "g");
  form->add_text("numeroLot", "N° de lot du fournisseur", {}, false, false, "Facultatif");
  auto* expiry = new DateField("");
  form->add_field("datePeremption", "Date de péremption", expiry);
  form->add_text("tauxGermination", "Taux de germination annoncé (%)", qs(initial.tauxGermination));
  auto* seed_hint = make_label("Un nouveau lot sera créé dans le registre Semences, utilisable ensuite en pépinière "
                               "ou en semis direct.",
                               "lead");
  seed_hint->setWordWrap(true);
  form->add_field("seedHint", "", seed_hint, false, true);
  form->add_field("observations", "Observations", long_text_field({}), false, true);
  auto* warning = make_label({}, "lead");
  warning->setWordWrap(true);
  form->add_field("warning", "", warning, false, true);
  form->set_submit_text("Enregistrer l’achat");

  // Captures the pointers by value, because the handlers run after this function has returned.
  auto fill_varieties = [varieties, species] {
    varieties->setStringList(qlist(model::crop_varieties(ss(species->currentText()))));
  };
  fill_varieties();
  QObject::connect(species, &QComboBox::currentTextChanged, form, [variety, fill_varieties] {
    // A variety typed for the previous species would make no sense for the new one, so it is
    // dropped before the suggestions change.
    variety->clear();
    fill_varieties();
  });

  // Sets which fields show from the nature and the chosen stock line. For a nature with a stock
  // category, "Nouvel article…" carries an empty id, so the name and unit of the new article
  // appear; picking an existing line hides them again. The seed fields depend on "Semences" alone.
  auto layout = [=, &ctx] {
    const std::string n = ss(nature->currentText());
    const bool stock = !commerce::purchase_stock_category(n).empty();
    const bool seeds = n == "Semences";
    for (const char* key : {"stockId", "quantite"}) show_field(form, key, stock);
    const bool new_article = stock && choice_value(line).isEmpty();
    for (const char* key : {"nouvelArticle", "uniteArticle"}) show_field(form, key, new_article);
    for (const char* key :
         {"espece", "variete", "quantiteSemences", "uniteSemence", "numeroLot", "datePeremption", "tauxGermination", "seedHint"})
      show_field(form, key, seeds);
    set_field_label(form, "libelle", qs(commerce::purchase_label_caption(n)));
    article->setPlaceholderText(qs(commerce::new_article_placeholder(n)));
    warning->setText(qs(commerce::purchase_form_warning(n)));
    (void)ctx;
  };
  // Reads the stock again at each call, so the lines offered match the store when the nature
  // changes.
  auto fill_lines = [=, &ctx] {
    const std::string n = ss(nature->currentText());
    auto current = ctx.collections().get(keys::stocks);
    // Clearing and refilling the box moves its current index, which would run `layout` on a
    // half-filled list. With the signals blocked, the caller has to run `layout` itself
    // afterwards.
    QSignalBlocker block(line);
    line->clear();
    line->addItem("Nouvel article…", QString());
    for (const auto& c : commerce::purchase_line_choices(*current, n)) line->addItem(qs(c.label), qs(c.id));
    // findData gives -1 when the proposed line is not in the list, and that falls back to entry 0,
    // "Nouvel article…". A proposal that is the second stock line is found at 2 and selected.
    const int at = line->findData(qs(commerce::proposed_purchase_line(*current, n)));
    line->setCurrentIndex(at > 0 ? at : 0);
  };
  fill_lines();
  layout();
  QObject::connect(nature, &QComboBox::currentTextChanged, form, [fill_lines, layout] {
    // The lines come first, since `layout` reads the line chosen in them.
    fill_lines();
    layout();
  });
  // Only the layout follows a change of line; refilling here would replace the user's choice with
  // the proposed one.
  QObject::connect(line, &QComboBox::currentIndexChanged, form, layout);

  // Hidden fields are read as well, with whatever they still hold; the nature is sent along with
  // them.
  QObject::connect(form, &FormDialog::submitted, form, [=, &ctx] {
    commerce::PurchaseForm f;
    f.nature = ss(nature->currentText());
    f.fournisseur = ss(form->text("fournisseur"));
    f.date = date->value();
    f.montant = number_text_for_core(form->text("montant"));
    f.modePaiement = ss(form->text("modePaiement"));
    f.libelle = ss(form->text("libelle"));
    f.stockId = ss(choice_value(line));
    const bool seeds = f.nature == "Semences";
    // Two fields feed one quantity. With "Semences", 250 in "quantiteSemences" and 0 left in the
    // hidden "quantite" gives 250; for another nature the second field counts.
    f.quantite = number_text_for_core(form->text(seeds ? "quantiteSemences" : "quantite"));
    f.nouvelArticle = ss(form->text("nouvelArticle"));
    f.uniteArticle = ss(form->text("uniteArticle"));
    f.espece = ss(species->currentText());
    f.variete = ss(variety->text());
    f.uniteSemence = ss(form->text("uniteSemence"));
    f.numeroLot = ss(form->text("numeroLot"));
    f.datePeremption = expiry->value();
    f.tauxGermination = number_text_for_core(form->text("tauxGermination"));
    f.observations = ss(form->text("observations"));
    screen->show_outcome(commerce::save_purchase(ctx.collections(), f), form);
  });
  form->open();
}

}  // namespace jardinor::ui
