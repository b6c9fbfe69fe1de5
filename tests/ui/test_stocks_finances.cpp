// The Stocks and Finances screens: creating, moving and deleting stock lines;
// manual treasury operations beside protected ones.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/commerce/taxes.h"
#include "ui/commerce/tax_settings_dialog.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/record_table.h"
#include "ui/kit/search_bar.h"
#include "ui/kit/toast.h"
#include "ui_test_support.h"

using namespace jardinor;
using jardinor::testing::WindowFixture;

namespace {

// Finds an open form by the text of its "dialogTitle" label, searching the window's descendants.
// Hidden dialogs are skipped, so a closed form that still exists is not returned. Gives null when
// no visible form has the title; callers check that before using the pointer.
ui::FormDialog* form_titled(WindowFixture& f, const QString& title) {
  for (auto* d : f.window->findChildren<ui::FormDialog*>())
    if (d->isVisible() && d->findChild<QLabel*>("dialogTitle")->text() == title) return d;
  return nullptr;
}

// The first table of the current screen that is not the movement history. The Stocks screen shows
// both kinds, so the name test keeps row counts and clicks off the history.
ui::RecordTable* main_table(WindowFixture& f) {
  for (auto* t : f.window->current_screen()->findChildren<ui::RecordTable*>())
    if (t->objectName() != "movementHistory") return t;
  return nullptr;
}

// Row actions are reached by position, not as child buttons: action_point gives the spot and the
// click goes to the viewport, which is where an item view receives mouse events. The events are
// then processed so that a dialog opened by the action is there for the caller.
void click_action(ui::RecordTable* t, int row, const QString& action) {
  QTest::mouseClick(t->view()->viewport(), Qt::LeftButton, {}, t->action_point(row, action));
  QApplication::processEvents();
}

// The text of the window's toast, whether or not it has been read before. Consecutive checks below
// expect different texts, so an older message cannot pass for a new one. Refusals carry the same
// "✓ " prefix as successes.
QString toast(WindowFixture& f) { return f.window->toast()->text(); }

}  // namespace

// Each slot builds its own WindowFixture, so no test depends on data left by another.
class StocksFinancesTest : public QObject {
  Q_OBJECT

 private slots:
  void stock_line_movements_and_deletion() {
    WindowFixture f;
    f.start();
    f.window->open_module("stocks");
    QApplication::processEvents();
    QTest::mouseClick(f.window->current_screen()->findChild<QPushButton*>("addButton"), Qt::LeftButton);
    auto* form = form_titled(f, "Nouveau stock");
    QVERIFY(form);
    form->findChild<QLineEdit*>("field_produit")->setText("NPK 15-15-15");
    // A negative quantity with a valid product: the refusal can come from the quantity alone.
    form->findChild<QLineEdit*>("field_quantite")->setText("-4");
    QTest::mouseClick(form->submit_button(), Qt::LeftButton);
    QCOMPARE(toast(f), QString("✓ Vérifiez le produit et les quantités."));
    // The refused form has written nothing, so the key itself is still missing, not just empty.
    QVERIFY(!f.kv->get(keys::stocks));
    // The same form is filled in again: a refused submission must leave it open with its product
    // text kept.
    form->findChild<QLineEdit*>("field_quantite")->setText("12");
    form->findChild<QComboBox*>("field_unite")->setCurrentText("sacs");
    QTest::mouseClick(form->submit_button(), Qt::LeftButton);
    QApplication::processEvents();
    QCOMPARE(toast(f), QString("✓ Article créé"));
    auto* t = main_table(f);
    QCOMPARE(t->row_count(), 1);
    // The opening quantity of 12 counts as a first movement, so the history starts at 1 and the
    // later exit brings it to 2.
    QVERIFY(f.texts().contains("Historique des mouvements (1)"));

    // An exit larger than the balance is refused; an exact one leaves 0.
    click_action(t, 0, "move");
    auto* move = form_titled(f, "Mouvement : NPK 15-15-15");
    QVERIFY(move);
    move->findChild<QComboBox*>("field_type")->setCurrentText("Sortie");
    // 13 is one more than the 12 in stock. The accepted exit below takes exactly 12: 12 - 12 = 0.
    move->findChild<QLineEdit*>("field_quantite")->setText("13");
    move->findChild<QLineEdit*>("field_motif")->setText("Apport");
    QTest::mouseClick(move->submit_button(), Qt::LeftButton);
    QCOMPARE(toast(f), QString("✓ Mouvement refusé : stock insuffisant ou invalide"));
    // Type and reason are still set from the refused attempt; changing the quantity is enough to
    // make the movement valid.
    move->findChild<QLineEdit*>("field_quantite")->setText("12");
    QTest::mouseClick(move->submit_button(), Qt::LeftButton);
    QApplication::processEvents();
    QCOMPARE(toast(f), QString("✓ Mouvement enregistré"));
    QVERIFY(t->model()->all_lines().contains("0 sacs"));
    QVERIFY(f.texts().contains("Historique des mouvements (2)"));

    // A line with movements is never deleted.
    click_action(t, 0, "delete");
    // The delete action is offered and asks for confirmation even for this line; the refusal comes
    // after the confirmation.
    QTest::mouseClick(f.window->findChild<QPushButton*>("confirmButton"), Qt::LeftButton);
    QApplication::processEvents();
    QCOMPARE(toast(f), QString("✓ Suppression refusée : cet article possède un historique"));
    // Checks the stored collection as well as the message: the line must really still be there.
    QCOMPARE(store::read_collection_plain(*f.kv, keys::stocks).size(), size_t(1));

    // The search filters lines, not the history.
    f.window->current_screen()->findChild<QLineEdit*>("searchBox")->setText("zzz");
    QApplication::processEvents();
    QCOMPARE(t->row_count(), 0);
    QVERIFY(f.texts().contains("Historique des mouvements (2)"));
  }

  void finance_operations_and_protection() {
    WindowFixture f;
    // Written before start(), so the operation is already in the store when the window opens. Its
    // "origine" names the purchase it came from, and the screen shows that text behind the lock.
    store::write_collection(*f.kv, keys::finances,
                            {Record{{"id", "p1"}, {"code", "FIN-0001"}, {"type", "Dépense"}, {"dateOperation", "2026-03-01"},
                                    {"libelle", "Achat NPK"}, {"categorie", "Engrais et amendements"}, {"montant", 30000},
                                    {"modePaiement", "Espèces"}, {"origine", "Achat ACH-0001"}}});
    f.start();
    f.window->open_module("finances");
    QApplication::processEvents();
    auto* t = main_table(f);
    QCOMPARE(t->row_count(), 1);
    // Protected: "Modifier" and "Supprimer" are drawn, disabled.
    QVERIFY(t->model()->all_lines().contains("Modifier"));
    // This loop would pass on an empty list of actions; the check above that "Modifier" is present
    // rules that out.
    for (const auto& a : t->model()->actions()) QVERIFY(!t->model()->action_enabled(0, a));
    QVERIFY(t->model()->all_lines().contains("🔒 Achat ACH-0001"));

    QTest::mouseClick(f.window->current_screen()->findChild<QPushButton*>("addButton"), Qt::LeftButton);
    auto* form = form_titled(f, "Nouvelle opération");
    QVERIFY(form);
    form->findChild<QComboBox*>("field_type")->setCurrentText("Recette");
    form->findChild<QLineEdit*>("field_libelle")->setText("Vente au marché");
    // Zero is the boundary: the label is filled in, so the refusal shows that the amount must be
    // strictly positive.
    form->findChild<QLineEdit*>("field_montant")->setText("0");
    QTest::mouseClick(form->submit_button(), Qt::LeftButton);
    QCOMPARE(toast(f), QString("✓ Libellé et montant positif obligatoires"));
    form->findChild<QLineEdit*>("field_montant")->setText("45000");
    QTest::mouseClick(form->submit_button(), Qt::LeftButton);
    QApplication::processEvents();
    QCOMPARE(toast(f), QString("✓ Opération financière enregistrée"));
    QCOMPARE(t->row_count(), 2);
    // One snapshot for the three checks below. Amounts use U+202F, the narrow no-break space,
    // between thousands; an ordinary space would not match. The balance is 45 000 of income minus
    // the 30 000 expense, which gives 15 000.
    const QStringList texts = f.texts();
    QVERIFY(texts.contains("45\u202F000 FCFA"));  // income
    QVERIFY(texts.contains("15\u202F000 FCFA"));  // balance
    QVERIFY(texts.contains("1 protégée(s)"));

    // Filtering on income keeps the totals of the whole ledger.
    f.window->current_screen()->findChild<ui::SearchBar*>()->set_filter("type", "Recette");
    QApplication::processEvents();
    QCOMPARE(t->row_count(), 1);
    QVERIFY(f.texts().contains("30\u202F000 FCFA"));

    // With the filter on, row 0 is the income just created, which can be deleted. The protected
    // expense is hidden and must be the one record left in the store.
    click_action(t, 0, "delete");
    QTest::mouseClick(f.window->findChild<QPushButton*>("confirmButton"), Qt::LeftButton);
    QApplication::processEvents();
    QCOMPARE(toast(f), QString("✓ Opération financière supprimée"));
    QCOMPARE(store::read_collection(*f.kv, keys::finances).size(), size_t(1));
  }

  void tax_settings_dialog() {
    WindowFixture f;
    f.start();
    // Counts the callback, so the final check can tell which actions saved something.
    int changes = 0;
    ui::open_tax_settings_dialog(*f.window, [&] { ++changes; });
    QApplication::processEvents();
    auto* name = f.window->findChild<QLineEdit*>("field_nomTaxe");
    auto* rate = f.window->findChild<QLineEdit*>("field_taux");
    QCOMPARE(name->text(), QString("TVA"));
    // Just above 100, typed with a decimal comma. The name is already "TVA", so the rate is what
    // gets refused.
    rate->setText("100,01");
    QTest::mouseClick(f.window->findChild<QPushButton*>("addTax"), Qt::LeftButton);
    QCOMPARE(toast(f), QString("✓ Nom ou taux invalide"));
    QVERIFY(!f.kv->get(keys::fiscalite));
    rate->setText("18");
    QTest::mouseClick(f.window->findChild<QPushButton*>("addTax"), Qt::LeftButton);
    QApplication::processEvents();
    QCOMPARE(toast(f), QString("✓ Paramètres fiscaux enregistrés"));
    // A successful addition resets the inputs for the next tax: an empty name and a rate of 0.
    QCOMPARE(name->text(), QString());
    QCOMPARE(rate->text(), QString("0"));
    QVERIFY(f.texts().contains("TVA — 18 %"));
    auto settings = commerce::read_tax_settings(f.window->collections());
    QCOMPARE(settings.taxes.size(), size_t(1));
    QCOMPARE(settings.taxes[0].taux, 18.0);

    // Choosing a country saves at once, with no button to press: the next line already reads it
    // back from the collections.
    f.window->findChild<QComboBox*>("field_pays")->setCurrentText("Mali");
    QCOMPARE(commerce::read_tax_settings(f.window->collections()).pays, std::string("Mali"));
    QTest::mouseClick(f.window->findChild<QPushButton*>("removeTax"), Qt::LeftButton);
    QApplication::processEvents();
    QVERIFY(commerce::read_tax_settings(f.window->collections()).taxes.empty());
    QVERIFY(!f.texts().contains("TVA — 18 %"));
    QCOMPARE(changes, 3);  // the added tax, the country, the removed tax
  }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this .cpp and
// not in a header.
QTEST_MAIN(StocksFinancesTest)
#include "test_stocks_finances.moc"
