// The Récoltes screen: a harvest typed in the form, put into stock once,
// shown in Stocks; a last harvest ends its cycle; a journal that cannot be
// completed stops the start.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/store/json_codec.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/record_table.h"
#include "ui/kit/toast.h"
#include "ui_test_support.h"

using namespace jardinor;
using jardinor::testing::WindowFixture;

namespace {

// One chain of ids: grower g1 owns farm f1, which holds running cycle c1. No harvest or stock is
// written, so the tests can count from zero. The start date lies far back, so a harvest a few days
// old still falls within the cycle.
void seed(store::KvStore& kv) {
  store::write_collection(kv, keys::maraichers,
                          {Record{{"id", "g1"}, {"code", "MAR-0001"}, {"prenom", "Aïssa"}, {"nom", "Maïga"}}});
  store::write_collection(kv, keys::exploitations,
                          {Record{{"id", "f1"}, {"code", "EXP-0001"}, {"nom", "Jardin de Gamkallé"}, {"maraicherId", "g1"}}});
  store::write_collection(kv, keys::cultures,
                          {Record{{"id", "c1"}, {"code", "CUL-0001"}, {"nom", "Tomates"}, {"espece", "Tomate"},
                                  {"surface", 100}, {"exploitationId", "f1"}, {"statut", "En cours"},
                                  {"dateMiseEnPlace", "2020-01-10"}, {"dateFin", ""}}});
}

// Matches on the title and on visibility, since a closed dialog can remain a child of the window.
// Returns null when no such form is open.
ui::FormDialog* open_form(WindowFixture& f, const char* title) {
  for (auto* d : f.window->findChildren<ui::FormDialog*>())
    if (d->isVisible() && d->findChild<QLabel*>("dialogTitle")->text() == title) return d;
  return nullptr;
}

// Looked up afresh on each call, because opening a module or restarting changes the current
// screen.
ui::RecordTable* table(WindowFixture& f) { return f.window->current_screen()->findChild<ui::RecordTable*>(); }

// Clicks where the table says the action is drawn, on the viewport, which is the widget that
// receives an item view's mouse events. The action is given by its id, such as "stock", not by its
// label. Pending events then run so that the effects can be checked at once.
void click_action(ui::RecordTable* t, int row, const QString& action) {
  QTest::mouseClick(t->view()->viewport(), Qt::LeftButton, {}, t->action_point(row, action));
  QApplication::processEvents();
}

}  // namespace

// Each test seeds its own store before start(), then works through the visible controls and checks
// both the toast and what was stored.
class HarvestsTest : public QObject {
  Q_OBJECT

 private slots:
  void harvest_typed_then_put_into_stock_once() {
    WindowFixture f;
    seed(*f.kv);
    f.start();
    f.window->open_module("production");
    QApplication::processEvents();
    QTest::mouseClick(f.window->current_screen()->findChild<QPushButton*>("addButton"), Qt::LeftButton);
    auto* form = open_form(f, "Nouvelle récolte");
    QVERIFY(form);
    // The first grower and farm are chosen; choosing the cycle sets the product.
    QCOMPARE(form->findChild<QComboBox*>("field_maraicherId")->currentText(), QString("MAR-0001 · Aïssa Maïga"));
    auto* cycle = form->findChild<QComboBox*>("field_cultureId");
    // An entry for no choice and c1 make 2, so index 1 is the cycle.
    QCOMPARE(cycle->count(), 2);
    cycle->setCurrentIndex(1);
    // The product comes from the cycle's espece "Tomate", not from its nom "Tomates".
    QCOMPARE(form->findChild<QLineEdit*>("field_produit")->text(), QString("Tomate"));
    QVERIFY(form->findChild<QLabel*>("harvestCycleHint")->text().startsWith("Culture CUL-0001 : "));

    // A quantity that is not a number is refused, the form stays open.
    form->findChild<QLineEdit*>("field_quantite")->setText("beaucoup");
    QTest::mouseClick(form->submit_button(), Qt::LeftButton);
    // The toast carries the same "✓" for a refusal as for a success, so it is the wording that
    // tells them apart.
    QCOMPARE(f.window->toast()->text(),
             QString("✓ Récolte invalide : contrôlez les quantités et le rattachement maraîcher/exploitation"));
    QVERIFY(form->isVisible());
    // The key itself must be absent: a refused form writes nothing, not even an empty list.
    QVERIFY(!f.kv->get(keys::production));

    // French typing with a decimal comma; the text "42,5" has to be stored as the number 42.5.
    form->findChild<QLineEdit*>("field_quantite")->setText("42,5");
    QTest::mouseClick(form->submit_button(), Qt::LeftButton);
    QApplication::processEvents();
    QCOMPARE(f.window->toast()->text(), QString("✓ Récolte enregistrée"));
    auto stored = store::read_collection_plain(*f.kv, keys::production);
    QCOMPARE(stored.size(), size_t(1));
    QVERIFY(stored[0]["quantite"] == Record(42.5));

    auto* t = table(f);
    QCOMPARE(t->row_count(), 1);
    QVERIFY(t->model()->all_lines().contains("+ Entrer en stock"));
    // The button sits in the "Entrée stock" column, with its tooltip.
    const QModelIndex entry = t->model()->index(0, 7);
    QCOMPARE(t->model()->headerData(7, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Entrée stock"));
    QCOMPARE(entry.data(Qt::DisplayRole).toString(), QString("+ Entrer en stock"));
    QCOMPARE(entry.data(Qt::ToolTipRole).toString(), QString("Créer un article de stock traçable"));
    // Ties the drawing to the click: the point that click_action() uses must fall inside the cell
    // of column 7.
    QVERIFY(t->view()->visualRect(entry).contains(t->action_point(0, "stock")));
    // The answer is set before the click because the confirmation is asked during it; the question
    // is recorded for the check that follows.
    ui::message_box::set_next_answer(true);
    click_action(t, 0, "stock");
    QCOMPARE(ui::message_box::last_message(),
             QString("Entrer 42,5 kg de REC-0001 dans un nouvel article de stock ? Cette opération est irréversible."));
    QCOMPARE(f.window->toast()->text(), QString("✓ Entrée en stock STK-0001 enregistrée"));
    QVERIFY(t->model()->all_lines().contains("✓ STK-0001"));
    // In stock: no more entry; edit and delete drawn, disabled.
    QVERIFY(!t->model()->all_lines().contains("+ Entrer en stock"));
    // Once in stock the harvest is locked: every action of the row other than "stock" must be
    // disabled.
    for (const auto& a : t->model()->actions())
      if (a.id != "stock") QVERIFY(!t->model()->action_enabled(0, a));
    // One posting for one harvest is the rule that keeps the same quantity from entering stock
    // twice.
    QCOMPARE(store::read_collection_plain(*f.kv, keys::productionEntrees).size(), size_t(1));

    // The Stocks screen shows the new line and its entry movement.
    f.window->open_module("stocks");
    QApplication::processEvents();
    const QStringList texts = f.texts();
    QVERIFY(texts.contains("STK-0001"));
    QVERIFY(texts.contains("42,5 kg"));
    QVERIFY(texts.contains("Récolte REC-0001 — entrée initiale"));
    // The new stock line starts with a single movement, its initial entry of 42,5 kg.
    QVERIFY(texts.contains("Historique des mouvements (1)"));

    // After a restart the harvest is still in stock once.
    f.restart();
    f.window->open_module("production");
    QApplication::processEvents();
    // The table is fetched again, since t pointed into a screen that was left before the restart.
    // The mark "✓ STK-0001" must now come from the stored data.
    QVERIFY(table(f)->model()->all_lines().contains("✓ STK-0001"));
  }

  void last_harvest_ends_its_cycle() {
    WindowFixture f;
    seed(*f.kv);
    f.start();
    f.window->open_module("production");
    QApplication::processEvents();
    QTest::mouseClick(f.window->current_screen()->findChild<QPushButton*>("addButton"), Qt::LeftButton);
    auto* form = open_form(f, "Nouvelle récolte");
    // The type is chosen before the cycle, and the end-of-cycle text must still name the cycle
    // picked afterwards.
    form->findChild<QComboBox*>("field_typeRecolte")->setCurrentText("Dernière récolte");
    form->findChild<QComboBox*>("field_cultureId")->setCurrentIndex(1);
    QCOMPARE(form->findChild<QLineEdit*>("field_finDeCulture")->text(),
             QString("CUL-0001 sera terminée et la parcelle libérée"));
    form->findChild<QLineEdit*>("field_quantite")->setText("10");
    // A date in the future is refused.
    auto* date = form->findChild<QLineEdit*>("field_dateProduction");
    // Two days ahead remains in the future even if midnight passes during the test.
    date->setText(QDate::currentDate().addDays(2).toString("dd/MM/yyyy"));
    QTest::mouseClick(form->submit_button(), Qt::LeftButton);
    QCOMPARE(f.window->toast()->text(), QString("✓ La date de récolte ne peut pas être dans le futur"));
    // This date must be accepted, and it must also become the end date of the cycle.
    const QDate when = QDate::currentDate().addDays(-3);
    date->setText(when.toString("dd/MM/yyyy"));
    QTest::mouseClick(form->submit_button(), Qt::LeftButton);
    QApplication::processEvents();
    QCOMPARE(f.window->toast()->text(), QString("✓ Récolte enregistrée · culture CUL-0001 terminée, parcelle en repos"));
    auto cycles = store::read_collection(*f.kv, keys::cultures);
    QVERIFY(cycles[0]["statut"] == Record("Terminée"));
    // The field takes dd/MM/yyyy but the store keeps ISO dates: 12/03/2025 typed is 2025-03-12
    // stored.
    QVERIFY(cycles[0]["dateFin"] == Record(when.toString(Qt::ISODate).toStdString()));

    // Deleting it reopens the cycle.
    click_action(table(f), 0, "delete");
    // The confirmation here is a dialog inside the window with a real button, unlike the stock
    // entry, which asks through message_box. Deleting is possible because this harvest was never
    // put into stock.
    QTest::mouseClick(f.window->findChild<QPushButton*>("confirmButton"), Qt::LeftButton);
    QApplication::processEvents();
    QCOMPARE(f.window->toast()->text(), QString("✓ Récolte supprimée"));
    // Read from the store again: removing the last harvest has to undo the status it had set on
    // c1.
    QVERIFY(store::read_collection(*f.kv, keys::cultures)[0]["statut"] == Record("En cours"));
    QCOMPARE(table(f)->row_count(), 0);
  }

  void pending_entry_completed_or_start_stopped() {
    WindowFixture f;
    seed(*f.kv);
    // The three records make up one stock entry, joined by ids: the posting names line s1 and
    // movement m1. The quantities agree, from avant 0 plus 5 to apres 5.
    Record line{{"id", "s1"}, {"code", "STK-0001"}, {"produit", "Tomate"}, {"quantite", 5}, {"unite", "kg"}};
    Record move{{"id", "m1"}, {"stockId", "s1"}, {"type", "Entrée"}, {"quantite", 5}, {"avant", 0}, {"apres", 5}};
    Record posting{{"productionId", "h1"}, {"stockId", "s1"}, {"movementId", "m1"}, {"stockCode", "STK-0001"}};
    // Puts the journal in place before start(), as if an entry had been interrupted. None of its
    // three parts is in its own collection yet, and no harvest h1 is seeded, so the start has to
    // work from the journal alone.
    f.kv->set(keys::productionJournal, store::dump_json(Record{{"posting", posting}, {"stock", line}, {"movement", move}}));
    auto& w = f.start();
    QVERIFY(w.startup_error().isEmpty());
    QCOMPARE(w.collections().get(keys::stocks)->size(), size_t(1));
    QCOMPARE(w.collections().get(keys::productionEntrees)->size(), size_t(1));
    // The journal must be gone once its records are stored; left behind, it would be met again at
    // the next start.
    QVERIFY(!f.kv->get(keys::productionJournal));

    // Text that cannot be parsed, set while the window is open, so that it is met by the restart.
    f.kv->set(keys::productionJournal, "{pas du json");
    f.restart();
    QCOMPARE(f.window->startup_error(), QString("Journal de production invalide"));
    QVERIFY(f.texts().contains("Journal de production invalide"));
    // The unreadable journal must stay exactly as it was: the start stops and neither deletes nor
    // rewrites it.
    QCOMPARE(*f.kv->get(keys::productionJournal), std::string("{pas du json"));
  }
};

QTEST_MAIN(HarvestsTest)
#include "test_harvests.moc"
