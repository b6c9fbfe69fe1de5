/*
 * Builds the tax dialog and keeps it in step with the stored settings. A country or identifier
 * edit starts from a fresh copy of the settings and goes through one storing function, while taxes
 * are added and removed one at a time and stored at once. After an add or a removal the list is
 * drawn again from what is stored. The text of the two new-tax fields lives in function statics,
 * so it outlasts the dialog.
 */
#include "ui/commerce/tax_settings_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "core/commerce/taxes.h"
#include "ui/kit/convert.h"
#include "ui/kit/fields.h"
#include "ui/kit/app_context.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {


namespace {
// What the two tax fields hold between openings: "TVA" and 0 when the
// application starts, emptied after each added tax.
QString& pending_name() {
  static QString name = QStringLiteral("TVA");
  return name;
}
// Held as typed text, not as a number, so a half-typed rate comes back exactly as it was left.
QString& pending_rate() {
  static QString rate = QStringLiteral("0");
  return rate;
}
}  // namespace

// The handlers keep `ctx` by reference, so it must outlive the dialog. `changed` is copied into
// them and may be empty, hence the test before each call.
void open_tax_settings_dialog(AppContext& ctx, std::function<void()> changed) {
  auto* dialog = new Overlay(ctx.dialog_host(), QStringLiteral("FISCALITÉ"), QStringLiteral("Paramètres fiscaux"));
  dialog->setProperty("formId", "taxSettings");
  const commerce::TaxSettings initial = ctx.tax_settings();
  auto* body = dialog->body();

  auto* grid = new QGridLayout;
  grid->addWidget(make_label(QStringLiteral("Pays")), 0, 0);
  auto* country = new QComboBox;
  country->setObjectName("field_pays");
  for (const auto& c : commerce::tax_countries()) country->addItem(qs(c));
  // A combo box that is not editable ignores setCurrentText for a text it does not list, so a
  // stored country outside the list is added first. The change signal is connected further down,
  // so filling the box stores nothing.
  if (country->findText(qs(initial.pays)) < 0) country->addItem(qs(initial.pays));
  country->setCurrentText(qs(initial.pays));
  grid->addWidget(country, 1, 0);
  grid->addWidget(make_label(QStringLiteral("Identifiant fiscal de la structure")), 0, 1);
  auto* identifier = new QLineEdit(qs(initial.identifiantFiscal));
  identifier->setObjectName("field_identifiantFiscal");
  identifier->setPlaceholderText(QStringLiteral("À renseigner si applicable"));
  grid->addWidget(identifier, 1, 1);
  grid->addWidget(make_label(QStringLiteral("Nom de taxe")), 2, 0);
  auto* name = new QLineEdit(pending_name());
  name->setObjectName("field_nomTaxe");
  name->setPlaceholderText(QStringLiteral("TVA, taxe locale…"));
  grid->addWidget(name, 3, 0);
  grid->addWidget(make_label(QStringLiteral("Taux (%)")), 2, 1);
  auto* rate = new QLineEdit(pending_rate());
  rate->setObjectName("field_taux");
  grid->addWidget(rate, 3, 1);
  body->addLayout(grid);
  body->addWidget(make_label(QStringLiteral("Les taux ne sont pas préremplis : vérifiez leur base légale et leur "
                                            "applicabilité avant utilisation. Chaque taxe est calculée sur le montant "
                                            "HT, puis arrondie au franc entier."),
                             "lead"));
  auto* add = make_button(QStringLiteral("+ Ajouter cette taxe"), "primary");
  add->setObjectName("addTax");
  body->addWidget(add, 0, Qt::AlignLeft);
  auto* list = new QWidget;
  list->setObjectName("taxList");
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  body->addWidget(list);
  auto* save = make_button(QStringLiteral("Enregistrer et fermer"), "primary");
  save->setObjectName("saveTaxes");
  body->addWidget(save, 0, Qt::AlignRight);
  body->addWidget(make_label(QStringLiteral("ZEKORA Jardinor n’est pas un système de facturation certifié SECeF/DGI. "
                                            "Aucun taux n’est réputé légal sans vérification."),
                             "statusError"));

  // The message is shown on success and on failure alike, but `changed` runs only after a success.
  // The result lets the save button decide whether to close.
  auto store = [&ctx, changed](const commerce::TaxSettings& updated) {
    auto r = commerce::save_tax_settings(ctx.collections(), updated);
    ctx.show_toast(qs(r.message));
    if (r.ok && changed) changed();
    return r.ok;
  };
  // The list is redrawn from the settings after every change. The buttons of
  // the list hold the drawing function weakly: the "+ Ajouter" connection owns it.
  auto redraw = std::make_shared<std::function<void()>>();
  *redraw = [&ctx, rows, changed, redraw_weak = std::weak_ptr<std::function<void()>>(redraw)] {
    // takeAt only detaches the layout item, so the row widget and the item are both deleted here.
    while (auto* item = rows->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (const auto& tax : ctx.tax_settings().taxes) {
      auto* row = new QWidget;
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 0);
      h->addWidget(make_label(qs(commerce::tax_label(tax))), 1);
      auto* remove = make_button(QStringLiteral("Retirer"), "danger");
      remove->setObjectName("removeTax");
      h->addWidget(remove);
      rows->addWidget(row);
      // Copied because the click comes long after `tax` has gone out of scope.
      const std::string id = tax.id;
      QObject::connect(remove, &QPushButton::clicked, row, [&ctx, id, changed, redraw_weak] {
        auto r = commerce::remove_tax(ctx.collections(), id);
        ctx.show_toast(qs(r.message));
        if (r.ok && changed) changed();
        // The redraw deletes the row that holds the clicked button, so it is queued until this
        // handler has returned. The locked pointer travels with the queued call and keeps the
        // function alive until then.
        if (auto again = redraw_weak.lock()) QMetaObject::invokeMethod(qApp, [again] { (*again)(); }, Qt::QueuedConnection);
      });
    }
  };
  (*redraw)();

  QObject::connect(country, &QComboBox::currentTextChanged, dialog, [&ctx, store](const QString& c) {
    commerce::TaxSettings updated = ctx.tax_settings();
    updated.pays = ss(c);
    store(updated);
  });
  // editingFinished also fires when the field merely loses focus, so an unchanged identifier is
  // dropped here to avoid a needless write and message.
  QObject::connect(identifier, &QLineEdit::editingFinished, dialog, [&ctx, store, identifier] {
    if (ss(identifier->text()) == ctx.tax_settings().identifiantFiscal) return;
    commerce::TaxSettings updated = ctx.tax_settings();
    updated.identifiantFiscal = ss(identifier->text());
    store(updated);
  });
  // These two connections also catch the resets made after a successful add, which is how the kept
  // values become an empty name and "0".
  QObject::connect(name, &QLineEdit::textChanged, dialog, [](const QString& t) { pending_name() = t; });
  QObject::connect(rate, &QLineEdit::textChanged, dialog, [](const QString& t) { pending_rate() = t; });
  // A refused tax leaves both fields as typed for correction. The redraw can run directly here,
  // since this button is not part of the list being deleted.
  QObject::connect(add, &QPushButton::clicked, dialog, [&ctx, name, rate, redraw, changed] {
    auto r = commerce::add_tax(ctx.collections(), ss(name->text()), ss(rate->text()));
    ctx.show_toast(qs(r.message));
    if (!r.ok) return;
    name->clear();
    rate->setText(QStringLiteral("0"));
    (*redraw)();
    if (changed) changed();
  });
  // Takes the identifier from the field itself, so it is stored even if editingFinished has not
  // run. A failed store leaves the dialog open, and a tax typed but not added is not stored.
  QObject::connect(save, &QPushButton::clicked, dialog, [&ctx, dialog, store, identifier] {
    commerce::TaxSettings updated = ctx.tax_settings();
    updated.identifiantFiscal = ss(identifier->text());
    if (store(updated)) dialog->close_dialog();
  });
  dialog->open();
}

}  // namespace jardinor::ui
