// "Ventes & achats" on the real window: the road of one harvest from the
// field to the treasury, the forms' refusals, the printable documents and a
// pending receipts journal.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>

#include "core/commerce/receipts.h"
#include "core/commerce/sales.h"
#include "core/model/dates.h"
#include "core/store/held.h"
#include "core/store/json_codec.h"
#include "host/commands.h"
#include "ui/commerce/sales_screen.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/host_call.h"
#include "ui/kit/record_table.h"
#include "ui/kit/toast.h"
#include "ui_test_support.h"

using namespace jardinor;
using jardinor::testing::WindowFixture;

namespace {

// Drives the real window through simulated clicks and typed fields, then checks three things: the
// toast text, the rows on screen and the records in the key-value store. Each test builds its own
// fixture, fills the store before the window starts, and then goes through the same helpers to
// open the module, find the visible dialog and submit it. The order matters, because the seeded
// crops and stock are what the dialogs offer, and a prepared answer has to be in place before the
// click that asks for it. The narrow no-break space below is what expected amounts need between
// groups of digits.
const QString kNnbsp = QString::fromUtf8("\u202f");

// Builds a linked chain: grower g1 owns farm f1, plot p1 belongs to f1, and both crops point to f1
// and p1. A changed id must be changed in the records that refer to it, or forms and labels lose
// the link. No stock is written here, so a test that sells goods either harvests first or adds its
// own stock line.
void seed(store::KvStore& kv) {
  store::write_collection(kv, keys::maraichers,
                          {Record{{"id", "g1"}, {"code", "MAR-0001"}, {"prenom", "Aïssa"}, {"nom", "Maïga"}}});
  store::write_collection(kv, keys::exploitations,
                          {Record{{"id", "f1"}, {"code", "EXP-0001"}, {"nom", "Jardin de Gamkallé"}, {"maraicherId", "g1"}}});
  store::write_collection(kv, keys::parcelles,
                          {Record{{"id", "p1"}, {"code", "PAR-0001"}, {"nom", "Bas-fond nord"}, {"exploitationId", "f1"}}});
  // Two crops under way are needed so that one can be sold standing while the other is held back
  // by its treatment. Their areas differ, 100 and 300, so a sale line showing 100 m² can come from
  // the first one alone.
  store::write_collection(
      kv, keys::cultures,
      {Record{{"id", "c1"}, {"code", "CUL-0001"}, {"nom", "Tomates"}, {"espece", "Tomate"}, {"surface", 100},
              {"exploitationId", "f1"}, {"parcelleId", "p1"}, {"statut", "En cours"}, {"dateMiseEnPlace", "2020-01-10"},
              {"dateFin", ""}},
       Record{{"id", "c2"}, {"code", "CUL-0002"}, {"nom", "Choux traités"}, {"espece", "Chou"}, {"surface", 300},
              {"exploitationId", "f1"}, {"parcelleId", "p1"}, {"statut", "En cours"}, {"dateMiseEnPlace", "2020-01-10"},
              {"dateFin", ""}}});
  // CUL-0002 was treated today with a 10-day interval.
  store::write_collection(kv, keys::protection,
                          {Record{{"id", "t1"}, {"cultureId", "c2"}, {"date", model::today_iso()}, {"darJours", 10},
                                  {"statut", "Réalisé"}}});
  // A single tax at 18 percent: the sale form then starts with one checkbox, and 3 750 taxed gives
  // 675.
  store::write_object(kv, keys::fiscalite,
                      Record{{"pays", "Niger"},
                             {"identifiantFiscal", ""},
                             {"taxes", {Record{{"id", "tva"}, {"nom", "TVA"}, {"taux", 18}}}}});
}

// Matches on the title because several form dialogs can be children of the window at once. The
// visibility test skips one that was closed but still exists, so a null result also serves as
// proof that a dialog has gone.
ui::FormDialog* dialog(WindowFixture& f, const char* title) {
  for (auto* d : f.window->findChildren<ui::FormDialog*>())
    if (d->isVisible() && d->findChild<QLabel*>("dialogTitle")->text() == title) return d;
  return nullptr;
}

// Yields null when the current screen is of another class, so the sales module has to be open
// before this is used.
ui::SalesScreen* screen(WindowFixture& f) { return qobject_cast<ui::SalesScreen*>(f.window->current_screen()); }

void open_sales(WindowFixture& f) {
  f.window->open_module("ventes-achats");
  QApplication::processEvents();
}

// Row actions are reached by position, not as button widgets: the table gives the point of the
// named action in that row, and the click goes to the viewport, whose coordinates that point uses.
// Events are then processed so that a dialog opened by the click can be found at once.
void click_action(ui::RecordTable* t, int row, const QString& action) {
  QTest::mouseClick(t->view()->viewport(), Qt::LeftButton, {}, t->action_point(row, action));
  QApplication::processEvents();
}

// Handles the queued events after the click, so that the next line of a test sees its effects.
void click(QWidget* w) {
  QTest::mouseClick(w, Qt::LeftButton);
  QApplication::processEvents();
}

// Gives the last message with its ✓. That mark stands before refusals and failures too, so the
// words decide the outcome, not the mark.
QString toast(WindowFixture& f) { return f.window->toast()->text(); }
// "3 750 FCFA" with the thin space French grouping uses between digits.
QString fcfa(const char* text) {
  // The text must end in " FCFA". The cut is made at the last occurrence, so the spaces before it
  // become thin ones while the one in front of the currency stays ordinary: "3 750 FCFA" changes
  // between 3 and 750 and nowhere else.
  QString s = QString::fromUtf8(text);
  const auto cut = s.lastIndexOf(" FCFA");
  return s.left(cut).replace(" ", kNnbsp) + s.mid(cut);
}

// Relies on line edits being named "field_" plus the key. Combo boxes and checkboxes are not line
// edits, so the tests look those up themselves.
void set(ui::FormDialog* d, const char* key, const QString& text) { d->findChild<QLineEdit*>(QString("field_") + key)->setText(text); }

}  // namespace

// Each private slot is run by Qt Test as a separate test with its own fixture and store, which is
// why codes such as VTE-0001 start again from one in each.
class SalesTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before each test. Host calls made synchronous let a check follow a click
  // directly, without waiting for a reply.
  void init() { ui::set_host_calls_synchronous(true); }

  // The tax settings are held from start-up: a refused save leaves them as
  // they were, and the sale form offers what is held.
  void tax_settings_held_and_kept_on_a_failed_save() {
    // The fixture is seeded before the window starts because the tax settings are taken up at
    // start.
    WindowFixture f;
    seed(*f.kv);
    f.start();
    open_sales(f);
    // Opens the settings, adds one tax and closes again. QVERIFY leaves its function with a bare
    // return, so this lambda has to return nothing.
    auto add_tax = [&f](const char* name, const char* rate) {
      click(screen(f)->findChild<QPushButton*>("taxSettingsButton"));
      ui::Overlay* settings = nullptr;
      // The settings panel is searched as an overlay with a form id, since the dialog helper looks
      // for form dialogs by title.
      for (auto* o : f.window->findChildren<ui::Overlay*>())
        if (o->isVisible() && o->property("formId").toString() == "taxSettings") settings = o;
      QVERIFY(settings);
      settings->findChild<QLineEdit*>("field_nomTaxe")->setText(name);
      settings->findChild<QLineEdit*>("field_taux")->setText(rate);
      click(settings->findChild<QPushButton*>("addTax"));
      settings->close_dialog();
      QApplication::processEvents();
    };
    // Counts the checkboxes of a freshly opened sale form, one per tax offered. It returns a
    // number, so a missing dialog is reported as -1, which no comparison below accepts.
    auto offered = [&f] {
      click(screen(f)->add_button());
      auto* sale = dialog(f, "Vente de produit");
      const int n = sale ? static_cast<int>(sale->findChildren<QCheckBox*>().size()) : -1;
      if (sale) sale->close_dialog();
      QApplication::processEvents();
      return n;
    };
    QCOMPARE(offered(), 1);
    // From here writes to the tax settings fail, until the failures are cleared further down.
    f.kv->fail_writes_of(keys::fiscalite);
    add_tax("Taxe communale", "2");
    QCOMPARE(toast(f), QString("✓ Échec de sauvegarde des paramètres fiscaux"));
    // Still one checkbox: the tax that could not be stored must not linger in the held settings,
    // or sales could use a rate that is lost at the next start.
    QCOMPARE(offered(), 1);
    f.kv->clear_write_failures();
    add_tax("Taxe communale", "2");
    QCOMPARE(toast(f), QString("✓ Paramètres fiscaux enregistrés"));
    // The same entry, once stored, brings the count from 1 to 2 without a restart.
    QCOMPARE(offered(), 2);
  }

  // Follows 40 kg from harvest to stock, sells 12.5 kg of it with tax, collects the price in two
  // payments, and then checks that sale, receipts, treasury and stock movements give the same
  // figures. Each step uses what the previous one stored, so the steps cannot be reordered.
  void road_of_one_harvest_to_the_treasury() {
    WindowFixture f;
    seed(*f.kv);
    f.start();

    // The harvest, then into stock.
    f.window->open_module("production");
    QApplication::processEvents();
    click(f.window->current_screen()->findChild<QPushButton*>("addButton"));
    auto* harvest = dialog(f, "Nouvelle récolte");
    QVERIFY(harvest);
    // Entry 1 is the tomato crop, which the stock line offered for sale later confirms by its
    // name.
    harvest->findChild<QComboBox*>("field_cultureId")->setCurrentIndex(1);
    set(harvest, "quantite", "40");
    click(harvest->submit_button());
    QCOMPARE(toast(f), QString("✓ Récolte enregistrée"));
    // The answer is prepared before the click, since the box asks while that click is being
    // handled.
    ui::message_box::set_next_answer(true);
    click_action(f.window->current_screen()->findChild<ui::RecordTable*>(), 0, "stock");
    QCOMPARE(toast(f), QString("✓ Entrée en stock STK-0001 enregistrée"));

    // Sold with a tax.
    open_sales(f);
    // Looks for a whole text of the screen: the list form of contains compares complete entries,
    // not parts of them.
    QVERIFY(f.texts().contains("Aucune vente enregistrée"));
    click(screen(f)->add_button());
    auto* sale = dialog(f, "Vente de produit");
    QVERIFY(sale);
    auto* line = sale->findChild<QComboBox*>("field_stockId");
    // Nothing was selected here: the form opens on the one stock line there is, with the 40 kg
    // just harvested.
    QCOMPARE(line->currentText(), QString("STK-0001 · Tomate · 40 kg disponibles"));
    set(sale, "client", "Marché de Katako");
    set(sale, "quantite", "12,5");
    set(sale, "prix", "300");
    // The quantity is typed with a decimal comma: 12,5 × 300 = 3 750.
    QCOMPARE(sale->findChild<QLabel*>("field_totalHT")->text(), fcfa("3 750 FCFA"));
    // Equal to the amount before tax because no tax is ticked yet.
    QCOMPARE(sale->findChild<QLabel*>("field_totalTTC")->text(), fcfa("3 750 FCFA"));
    sale->findChild<QCheckBox*>("tax_tva")->setChecked(true);
    // Ticking the box recomputes the total at once: 18 percent of 3 750 is 675, and 3 750 + 675 =
    // 4 425.
    QCOMPARE(sale->findChild<QLabel*>("field_totalTTC")->text(), fcfa("4 425 FCFA"));
    click(sale->submit_button());
    QCOMPARE(toast(f), QString("✓ Vente VTE-0001 enregistrée"));
    QVERIFY(!dialog(f, "Vente de produit"));
    auto* sales = screen(f)->table();
    QCOMPARE(sales->row_count(), 1);
    // Saving a sale does not count as being paid: it waits for a confirmed receipt.
    QVERIFY(sales->model()->all_lines().contains("À confirmer"));

    // Paid in two instalments.
    click_action(sales, 0, "pay");
    auto* pay = dialog(f, "Confirmer un versement");
    QVERIFY(pay);
    // The form proposes the whole balance, tax included, and as plain digits, because this is an
    // input field and not a formatted label.
    QCOMPARE(pay->findChild<QLineEdit*>("field_montant")->text(), QString("4425"));
    set(pay, "montant", "2000");
    click(pay->submit_button());
    QCOMPARE(toast(f), "✓ REC-0001 confirmé · " + fcfa("2 000 FCFA"));
    QVERIFY(sales->model()->all_lines().contains("Partiellement payée"));
    // 4 425 − 2 000 = 2 425, shown on the same row without reopening the module.
    QVERIFY(sales->model()->all_lines().contains("Reste : " + fcfa("2 425 FCFA")));
    click_action(sales, 0, "pay");
    pay = dialog(f, "Confirmer un versement");
    // The second form starts from the new balance, so submitting it unchanged settles the sale.
    QCOMPARE(pay->findChild<QLineEdit*>("field_montant")->text(), QString("2425"));
    click(pay->submit_button());
    QCOMPARE(toast(f), "✓ REC-0002 confirmé · " + fcfa("2 425 FCFA"));
    QVERIFY(sales->model()->all_lines().contains("Soldée"));
    // Taken by position, then confirmed by its id on the next line, so a reordering of the actions
    // fails there rather than testing the wrong button.
    const auto& pay_action = sales->model()->actions()[1];
    QCOMPARE(pay_action.id, QString("pay"));
    // A settled sale has no balance left, so its payment action is switched off.
    QVERIFY(!sales->model()->action_enabled(0, pay_action));
    QCOMPARE(screen(f)->receipts_table()->row_count(), 2);
    QVERIFY(f.texts().contains("Reçus des encaissements confirmés (2)"));

    // Receipts, treasury and sale agree.
    const Record stored_sale = store::read_collection_plain(*f.kv, keys::ventes)[0];
    // The stored total includes the tax, and the tax amount is kept inside the sale itself.
    QVERIFY(stored_sale["total"] == Record(4425));
    QVERIFY(stored_sale["fiscal"]["taxes"][0]["montant"] == Record(675));
    const Collection receipts = store::read_collection_plain(*f.kv, keys::encaissements);
    const Collection finances = store::read_collection_plain(*f.kv, keys::finances);
    QCOMPARE(receipts.size(), size_t(2));
    double paid = 0, income = 0;
    // Joins each receipt to its treasury operation through financeId. Each must have one whose
    // origin names the receipt's code. Both sums are taken in the same loop, so an amount that
    // differs between the two registers shows up in the totals.
    for (const Record& r : receipts) {
      paid += r["montant"].get<double>();
      const Record* op = find_by_id(finances, text_of(r, "financeId"));
      QVERIFY(op);
      QCOMPARE(text_of(*op, "origine"), "Encaissement " + text_of(r, "code"));
      QCOMPARE(text_of(*op, "categorie"), std::string("Vente de légumes"));
      income += (*op)["montant"].get<double>();
    }
    // 2 000 + 2 425 on both sides, equal to the sale's total with tax.
    QCOMPARE(paid, 4425.0);
    QCOMPARE(income, 4425.0);

    // The stock line's movements tell the story: in with the harvest, out with the sale.
    const Record stock = store::read_collection_plain(*f.kv, keys::stocks)[0];
    // 40 − 12.5 = 27.5: the stock goes down when the sale is made, and the two payments do not
    // touch it.
    QVERIFY(stock["quantite"] == Record(27.5));
    const Collection moves = store::read_collection_plain(*f.kv, keys::mouvements);
    QCOMPARE(moves.size(), size_t(2));
    // Movements are stored newest first, so the sale is at 0 and the harvest's entry at 1.
    QCOMPARE(text_of(moves[0], "type"), std::string("Sortie"));
    QCOMPARE(text_of(moves[0], "motif"), std::string("Vente VTE-0001 · Marché de Katako"));
    QVERIFY(moves[0]["avant"] == Record(40) && moves[0]["apres"] == Record(27.5));
    QCOMPARE(text_of(moves[1], "type"), std::string("Entrée"));

    // The older screens see the new records at the next change of module.
    f.window->open_module("finances");
    QApplication::processEvents();
    // The texts are joined so that the search can match part of one. A search in the list itself
    // would need the complete entry.
    QVERIFY(f.texts().join("\n").contains("🔒 Encaissement REC-0002"));
    f.window->open_module("stocks");
    QApplication::processEvents();
    QVERIFY(f.texts().join("\n").contains("Vente VTE-0001 · Marché de Katako"));
  }

  // Sends wrong quantities, prices, amounts and a wrong date through the real forms. After each
  // refusal the dialog must stay open for correction, and the store must show no trace of the
  // attempt.
  void bad_input_changes_nothing() {
    WindowFixture f;
    seed(*f.kv);
    store::write_collection(*f.kv, keys::stocks,
                            {Record{{"id", "s1"}, {"code", "STK-0001"}, {"produit", "Oignon"}, {"categorie", "Production"},
                                    {"quantite", 10}, {"unite", "kg"}}});
    f.start();
    open_sales(f);
    // The raw stored text is kept, so the later comparison catches any rewrite of the stock, even
    // one with equal values.
    const std::string stocks = f.kv->get(keys::stocks).value();
    click(screen(f)->add_button());
    auto* sale = dialog(f, "Vente de produit");
    set(sale, "client", "Awa");
    struct Case {
      const char* quantite;
      const char* prix;
      const char* message;
    };
    // With 10 kg in stock, 10,5 is half a kilo too much, "abc" is no number and 0 sells nothing.
    // The last case has a valid quantity, so its shorter message comes from the negative price.
    // The same dialog serves the four cases, which works because a refusal leaves it open.
    for (const Case& c : {Case{"abc", "100", "✓ Vente refusée : client, quantité, prix ou stock invalide"},
                          Case{"10,5", "100", "✓ Vente refusée : client, quantité, prix ou stock invalide"},
                          Case{"0", "100", "✓ Vente refusée : client, quantité, prix ou stock invalide"},
                          Case{"2", "-50", "✓ Vente refusée : client ou prix invalide"}}) {
      set(sale, "quantite", c.quantite);
      set(sale, "prix", c.prix);
      click(sale->submit_button());
      QCOMPARE(toast(f), QString::fromUtf8(c.message));
      QVERIFY(sale->isVisible());
    }
    // The key itself must be absent: even an empty list of sales would mean that something was
    // written.
    QVERIFY(!f.kv->get(keys::ventes));
    QCOMPARE(f.kv->get(keys::stocks).value(), stocks);

    set(sale, "quantite", "2");
    set(sale, "prix", "1 000");
    // The price is typed as "1 000" with an ordinary space and must be read as 1000. The payment
    // form proves it below, with 2 × 1 000 = 2 000.
    click(sale->submit_button());
    QCOMPARE(toast(f), QString("✓ Vente VTE-0001 enregistrée"));
    click_action(screen(f)->table(), 0, "pay");
    auto* pay = dialog(f, "Confirmer un versement");
    // The label holds rich text, so the opening bold tag is part of the searched string.
    QVERIFY(f.texts().join("\n").contains("Total facture : <b>" + fcfa("2 000 FCFA")));
    // Against a balance of 2 000, 2001 is one too many. 100,5 is well below the balance and still
    // refused, so a payment does not take the decimals that a quantity does.
    for (const char* amount : {"2001", "100,5", "abc", "0"}) {
      set(pay, "montant", amount);
      click(pay->submit_button());
      QCOMPARE(toast(f), QString("✓ Montant refusé : vérifiez le solde restant"));
      QVERIFY(pay->isVisible());
    }
    set(pay, "montant", "500");
    set(pay, "date", "31/02/2026");
    // The amount, 500, is acceptable here, so the date is the one reason left to refuse: 31
    // February does not exist.
    click(pay->submit_button());
    QCOMPARE(toast(f), QString("✓ Date de paiement invalide"));
    // Neither half of a payment may be stored after a refusal, neither the receipt nor its
    // treasury operation.
    QVERIFY(!f.kv->get(keys::encaissements));
    QVERIFY(!f.kv->get(keys::finances));
  }

  // A client name holding markup, an apostrophe and an ampersand has to reach both printed pages
  // as plain text. The files are read back from the paths that would have been opened for
  // printing.
  void invoice_and_receipt_documents_show_text_not_markup() {
    WindowFixture f;
    seed(*f.kv);
    store::write_collection(*f.kv, keys::stocks,
                            {Record{{"id", "s1"}, {"code", "STK-0001"}, {"produit", "Oignon"}, {"categorie", "Production"},
                                    {"quantite", 10}, {"unite", "kg"}}});
    {
      // The sale and payment are made straight through the commerce functions, before the window
      // starts. The block ends the life of this collections object before the window loads the
      // same store.
      store::Collections data(*f.kv);
      commerce::SaleForm form;
      form.client = "<b>O'Neil & fils</b>";
      form.stockId = "s1";
      form.quantite = "4";
      form.prix = "250";
      QVERIFY(commerce::save_sale(data, form).ok);
      // The payment is tied to the sale by its id, which is created on saving and so has to be
      // read back.
      auto id = text_of((*data.get(keys::ventes))[0], "id");
      // 4 × 250 = 1 000, and 400 paid leaves 600, the balance expected on the receipt.
      QVERIFY(commerce::confirm_payment(data, commerce::PaymentForm{"400", "2026-03-15", "Espèces"}, id).ok);
    }
    std::vector<std::string> opened;
    // Replaces the opening of documents by a function that notes the path and reports success, so
    // no outside program starts during the test. It refers to the local list, hence the reset at
    // the end.
    host::set_launcher([&opened](const host::LaunchRequest& r) {
      opened.push_back(r.path);
      return host::LaunchResult{true, 0, {}};
    });
    f.start();
    open_sales(f);
    ui::message_box::set_next_answer(true);
    click_action(screen(f)->table(), 0, "invoice");
    QCOMPARE(opened.size(), size_t(1));
    QFile file(QString::fromStdString(opened[0]));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    // Angle brackets, apostrophe and ampersand must each appear as an entity. The next check makes
    // sure that the raw form is not present elsewhere in the page.
    QVERIFY(html.contains("&lt;b&gt;O&#039;Neil &amp; fils&lt;/b&gt;"));
    QVERIFY(!html.contains("<b>O'Neil"));
    QVERIFY(ui::message_box::last_message().startsWith("Document ouvert pour impression."));

    click_action(screen(f)->receipts_table(), 0, "receipt");
    // One more path than before: the receipt is a document of its own, found at index 1.
    QCOMPARE(opened.size(), size_t(2));
    QFile receipt(QString::fromStdString(opened[1]));
    QVERIFY(receipt.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(receipt.readAll());
    QVERIFY(page.contains("REÇU D’ENCAISSEMENT"));
    QVERIFY(page.contains("&lt;b&gt;O&#039;Neil &amp; fils&lt;/b&gt;"));
    QVERIFY(page.contains("Solde après ce versement</td><td>" + fcfa("600 FCFA")));
    // Removes the function that refers to this test's local list before that list goes out of
    // scope.
    host::set_launcher({});
  }

  // Starts with a receipts journal left half done and impossible to finish. The screen must
  // announce it and refuse new payments, since another one could overwrite or contradict the
  // pending entry.
  void pending_journal_refuses_payments() {
    WindowFixture f;
    seed(*f.kv);
    store::write_collection(*f.kv, keys::stocks,
                            {Record{{"id", "s1"}, {"code", "STK-0001"}, {"produit", "Oignon"}, {"categorie", "Production"},
                                    {"quantite", 10}, {"unite", "kg"}}});
    {
      // The sale is saved before the journal is planted, so that there is something to pay. No
      // quantity is given: the form's default has to be a valid one, as the check on the result
      // shows.
      store::Collections data(*f.kv);
      commerce::SaleForm form;
      form.client = "Awa";
      form.stockId = "s1";
      form.prix = "1000";
      QVERIFY(commerce::save_sale(data, form).ok);
    }
    // A journal that cannot be completed (its two halves do not match).
    f.kv->set(keys::journalEncaissement, R"({"paiement":{"id":"r1","financeId":"x"},"operation":{"id":"y"}})");
    f.start();
    open_sales(f);
    QVERIFY(f.texts().contains("Reçus des encaissements confirmés (0)"));
    QVERIFY(f.find<QLabel>("receiptsJournalAlert")->text().startsWith(
        "Journal d'encaissement invalide : intervention requise"));
    // The payment form still opens: the refusal comes on submitting it.
    click_action(screen(f)->table(), 0, "pay");
    auto* pay = dialog(f, "Confirmer un versement");
    QVERIFY(pay);
    click(pay->submit_button());
    QCOMPARE(toast(f), QString("✓ Reprise en attente : redémarrez avant un autre paiement"));
    // The refused payment leaves the register without even an empty list.
    QVERIFY(!f.kv->get(keys::encaissements));
  }

  // Takes the other forms of the screen in turn: clients, a crop sold standing, a purchase for
  // stock and a purchase of seeds. Later parts lean on earlier ones: the standing sale is made to
  // the client created first, and the second purchase follows the codes of the first.
  void clients_standing_sales_and_purchases() {
    WindowFixture f;
    seed(*f.kv);
    f.start();
    open_sales(f);
    const QStringList texts = f.texts();
    // These are complete texts, counters included, so they hold for an empty store only.
    for (const char* t : {"GESTION COMMERCIALE", "Ventes & achats", "⚙ Fiscalité", "+ Nouveau client", "+ Nouvel achat",
                          "+ Vendre un produit", "+ Vendre sur pied", "Vendre un produit", "Achats (0)", "Registre des clients (0)",
                          "Aucune fiche client. Les clients des ventes restent visibles dans l'historique des ventes."})
      QVERIFY2(texts.contains(QString::fromUtf8(t)), t);

    QStringList tiles;
    for (auto* l : screen(f)->findChildren<QLabel*>("tileLabel")) tiles << l->text();
    QCOMPARE(tiles.size(), 4);
    // Compared without regard to case, since a tile may show its label in another case.
    for (const char* label : {"Ventes", "Chiffre d'affaires", "Ventes sur pied", "Achats"})
      QVERIFY2(tiles.join("|").contains(QString::fromUtf8(label), Qt::CaseInsensitive), label);

    // Clients: one name once, whatever its case.
    click(f.window->current_screen()->findChild<QPushButton*>("newClientButton"));
    auto* client = dialog(f, "Nouveau client");
    set(client, "nom", "Hôtel Gaweye");
    set(client, "telephone", "+227 20 72 34 00");
    click(client->submit_button());
    QCOMPARE(toast(f), QString("✓ Client CLI-0001 enregistré"));
    click(f.window->current_screen()->findChild<QPushButton*>("newClientButton"));
    client = dialog(f, "Nouveau client");
    set(client, "nom", "HÔTEL GAWEYE");
    click(client->submit_button());
    // The second name differs in capitals, with Ô against ô, so the comparison has to fold
    // accented letters and not just A to Z.
    QCOMPARE(toast(f), QString("✓ Ce nom de client existe déjà"));
    client->close_dialog();
    QApplication::processEvents();
    QCOMPARE(screen(f)->clients_table()->row_count(), 1);

    // A standing sale: the treated cycle is shown but cannot be chosen.
    click(f.window->current_screen()->findChild<QPushButton*>("standingSaleButton"));
    auto* sale = dialog(f, "Vente sur pied");
    QVERIFY(sale);
    auto* cycles = sale->findChild<QComboBox*>("field_cultureId");
    // Two crops plus one entry at index 0 that is not a crop. The form starts on index 1, the crop
    // that may be sold.
    QCOMPARE(cycles->count(), 3);
    QCOMPARE(cycles->currentIndex(), 1);
    // The end of the interval depends on the day the test runs, so the text is checked up to the
    // date and not beyond.
    QVERIFY(cycles->itemText(2).contains(" — délai avant récolte jusqu’au "));
    // Whether a combo box entry can be chosen is a flag of its item, so the model has to be
    // reached.
    auto* items = qobject_cast<QStandardItemModel*>(cycles->model());
    QVERIFY(!items->item(2)->isEnabled());
    QVERIFY(sale->findChild<QLineEdit*>("field_client")->completer());
    set(sale, "client", "Hôtel Gaweye");
    set(sale, "prix", "0");
    click(sale->submit_button());
    // A price of 0 is refused for a standing sale, and the dialog stays open for the corrected
    // price.
    QCOMPARE(toast(f), QString("✓ Indiquez le prix convenu pour la récolte sur pied"));
    set(sale, "prix", "50000");
    click(sale->submit_button());
    QCOMPARE(toast(f), QString("✓ Vente VTE-0001 enregistrée · culture CUL-0001 vendue sur pied et terminée"));
    QVERIFY(screen(f)->table()->model()->all_lines().contains("Culture CUL-0001 · Tomates · 100 m² · Bas-fond nord"));
    // The sale also ends the crop: it is taken whole, so it must not remain under way and be
    // offered again.
    QCOMPARE(text_of(store::read_collection_plain(*f.kv, keys::cultures)[0], "statut"), std::string("Terminée"));
    // The client's row counts this one sale, found through the name typed in the form.
    QVERIFY(screen(f)->clients_table()->model()->all_lines().contains("1"));

    // A fertiliser bought as a new article.
    click(f.window->current_screen()->findChild<QPushButton*>("newPurchaseButton"));
    auto* purchase = dialog(f, "Nouvel achat");
    QVERIFY(purchase);
    // Asks about the container of the field relative to the dialog, since a field and its label
    // are hidden together. A stock purchase shows the new article and hides the species.
    QVERIFY(purchase->findChild<QLineEdit*>("field_nouvelArticle")->parentWidget()->isVisibleTo(purchase));
    QVERIFY(!purchase->findChild<QComboBox*>("field_espece")->parentWidget()->isVisibleTo(purchase));
    set(purchase, "fournisseur", "Agro-dealer Kollo");
    set(purchase, "montant", "12 500");
    set(purchase, "quantite", "5");
    click(purchase->submit_button());
    // Supplier, amount and quantity are filled in, but there is neither an existing article nor a
    // new name, so the purchase has nothing to put into stock.
    QCOMPARE(toast(f), QString("✓ Choisissez un article existant ou nommez le nouvel article"));
    set(purchase, "nouvelArticle", "NPK 15-15-15");
    purchase->findChild<QComboBox*>("field_uniteArticle")->setCurrentText("sacs");
    click(purchase->submit_button());
    QCOMPARE(toast(f), QString("✓ Achat ACH-0001 enregistré · dépense FIN-0001 · entrée en stock"));
    QCOMPARE(screen(f)->purchases_table()->row_count(), 1);
    // The purchase row names both records it created, the expense and the stock line.
    QVERIFY(screen(f)->purchases_table()->model()->all_lines().contains("FIN-0001 · STK-0001"));
    QVERIFY(f.texts().contains("Achats (1)"));

    // Seeds: the seed fields replace the stock fields.
    click(f.window->current_screen()->findChild<QPushButton*>("newPurchaseButton"));
    purchase = dialog(f, "Nouvel achat");
    purchase->findChild<QComboBox*>("field_nature")->setCurrentText("Semences");
    // Choosing seeds changes the visible fields at once, before anything is submitted.
    QVERIFY(!purchase->findChild<QComboBox*>("field_stockId")->parentWidget()->isVisibleTo(purchase));
    set(purchase, "fournisseur", "Semencier du Sahel");
    set(purchase, "montant", "3000");
    set(purchase, "variete", "Roma VF");
    set(purchase, "quantiteSemences", "250");
    click(purchase->submit_button());
    // Seeds go to a seed lot instead of a stock entry, while the expense is recorded as for the
    // first purchase, under the next code.
    QCOMPARE(toast(f), QString("✓ Achat ACH-0002 enregistré · dépense FIN-0002 · lot de semences SEM-0001 créé"));
    // Purchases are stored newest first, so index 0 is the seeds. The label is built from the
    // species the form started with, the typed variety and the 250 grams.
    QCOMPARE(text_of(store::read_collection_plain(*f.kv, keys::achats)[0], "libelle"),
             std::string("Semences de tomate Roma VF (250 g)"));
  }
};

// Supplies the main function with a QApplication. The class is declared in a .cpp, so its
// generated meta-object code has to be included after it, or the Q_OBJECT class does not link.
QTEST_MAIN(SalesTest)
#include "test_sales.moc"
