// The reports module and the decision screens through the real window:
// exports written to Downloads (PDF read back, CSV byte for byte), the
// scenario sliders, the business-intelligence health table and the
// national filters.
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTableWidget>

#include "../core/reports/pdf_probe.h"
#include "core/model/clock.h"
#include "core/store/keys.h"
#include "host/commands.h"
#include "ui/reports/reports_screen.h"
#include "ui_test_support.h"

using namespace jardinor;
using jardinor::testing::WindowFixture;

namespace {

// Sends a real left click, then lets queued events run so that the caller's next check sees what
// the click changed. QVERIFY returns from this helper alone: on a null widget the failure is
// recorded, but the calling test carries on with its next statement.
void click(QWidget* w) {
  QVERIFY(w);
  QTest::mouseClick(w, Qt::LeftButton);
  QApplication::processEvents();
}

// Takes the first file the directory iterator meets, in no promised order, so a pattern should
// match one file at most. The search doesn't enter subfolders. When nothing matches, the empty
// path makes read_all return no bytes, and the caller's comparison fails.
QString downloaded(WindowFixture& f, const QString& pattern) {
  QDirIterator it(f.dir.filePath("Downloads"), {pattern}, QDir::Files);
  return it.hasNext() ? it.next() : QString();
}

// Opens without text mode, so line endings and the byte order mark arrive as stored. A file that
// can't be opened gives the same empty result as an empty file.
QByteArray read_all(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Flattens one row so that a single comparison covers all its columns. A cell without an item
// counts as empty text, which keeps the separators in place: an empty middle cell reads "a |  |
// c".
QString cells(QTableWidget* t, int row) {
  QStringList out;
  for (int c = 0; c < t->columnCount(); ++c) out << (t->item(row, c) ? t->item(row, c)->text() : QString());
  return out.join(" | ");
}

// Writes straight to the key-value store, past the application's own checks, which lets a test
// plant malformed registers. The tests here call it before start(), so the window opens on the
// seeded data.
void put(WindowFixture& f, const char* key, const char* json) { f.kv->set(key, json); }

}  // namespace

// Qt Test runs init() and cleanup() around each test slot, so every test gets its own store,
// window and Downloads folder, and nothing written by one is seen by the next.
class InsightTest : public QObject {
  Q_OBJECT
  WindowFixture* f_ = nullptr;

 private slots:
  // The date is pinned before the window exists. The reports test relies on it: its harvest of
  // 2026-03-01 counts in the figures labelled 2026.
  void init() {
    model::clock::pin_today("2026-12-16");
    f_ = new WindowFixture;
    // Answers success without starting a program, so an exported PDF can be reported as opened on
    // a machine that has no viewer.
    host::set_launcher([](const host::LaunchRequest&) { return host::LaunchResult{true, 0, {}}; });
  }
  // Runs after a failed test too. The window is destroyed while the date is still pinned, so its
  // teardown sees the same day as the test did.
  void cleanup() {
    host::set_launcher({});
    delete f_;
    model::clock::unpin();
  }

  // One spy counts the exports of the whole test, so each step waits for the next total: 1, 2, 3,
  // then 4. A new export added in the middle shifts all the later counts.
  void reports_are_written_as_pdf_and_csv() {
    put(*f_, keys::structure, R"({"nom":"Coopérative de Saga"})");
    // The second grower has no phone, region, commune, village or crop, to show that missing
    // fields export as empty cells. Its surname starts with "=", but the export joins first name
    // and surname, so the sign lands inside the cell as "Moussa =Issa".
    put(*f_, keys::maraichers,
        R"([{"id":"g1","code":"MAR-0001","prenom":"Aïssa","nom":"Maïga","telephone":"90 00 00 01","region":"Niamey",)"
        R"("commune":"Niamey IV","village":"Saga","especePrincipale":"Tomate","statut":"Actif"},)"
        R"({"id":"g2","code":"MAR-0002","prenom":"Moussa","nom":"=Issa","statut":"Inactif"}])");
    // The half kilo tells rounding for display from rounding before the sum: 1250.5 kg is shown as
    // 1 251 kg, yet the value is 1250.5 × 300 = 375 150 FCFA. Multiplying the rounded weight would
    // give 375 300.
    put(*f_, keys::production,
        R"([{"id":"h1","code":"REC-0001","produit":"Tomate","dateProduction":"2026-03-01","quantite":1250.5,"unite":"kg","prixUnitaire":300}])");
    f_->start();
    f_->window->open_module("rapports");
    auto* screen = f_->find<ui::ReportsScreen>("reportsScreen");
    QVERIFY(screen);
    QStringList texts = f_->texts();
    QVERIFY(texts.contains("Rapports & exports"));
    QVERIFY(texts.contains("2 fiche(s) enregistrée(s)."));
    QVERIFY(texts.contains("1 récolte(s)."));
    QVERIFY(texts.contains("Solde : 0 FCFA."));
    QVERIFY(texts.contains("lignes disponibles"));

    QSignalSpy finished(screen, &ui::ReportsScreen::export_finished);
    // The answer is set before the click because a message box opened during the export has no
    // user to close it.
    ui::message_box::set_next_answer(true);
    click(f_->find<QPushButton>("exportGeneral"));  // the header button exports the general report as PDF
    // The export may still be running when the click returns, or may already have ended while
    // events were processed; both are accepted. The next line polls until the signal has arrived.
    QVERIFY(screen->exporting() || finished.count() == 1);
    QTRY_COMPARE(finished.count(), 1);
    // The signal's first argument carries the success flag. On failure the text of the last
    // message box is printed, which usually says more than a bare false.
    QVERIFY2(finished.at(0).at(0).toBool(), qPrintable(ui::message_box::last_message()));
    QVERIFY(ui::message_box::last_message().startsWith("PDF enregistré et ouvert : "));
    QVERIFY(!f_->find<QWidget>("exportProgress")->isVisible());
    QString general = downloaded(*f_, "rapport-general-jardinor*.pdf");
    QVERIFY(!general.isEmpty());
    {
      jardinor::testing::PdfProbe pdf(read_all(general).toStdString());
      QString text = QString::fromStdString(pdf.text());
      // Each expected text pairs a label with its value, so a figure printed beside the wrong
      // label fails. With no crop seeded, the breakdown by vegetable reads "aucune".
      for (const char* expected : {"Rapport général ZEKORA Jardinor", "Coopérative de Saga",
                                   "Structure : Coopérative de Saga", "Indicateur", "Valeur", "Maraîchers 2",
                                   "Légumes récoltés 2026 1 251 kg", "Valeur estimée des récoltes 375 150 FCFA",
                                   "Répartition par légume aucune", "Solde 0 FCFA"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    }

    ui::message_box::set_next_answer(true);
    // The number in the button name selects the report: 0 is the general one, 1 the growers and 14
    // the finances. Reordering the reports breaks these lookups.
    click(f_->find<QPushButton>("reportPdf_1"));
    QTRY_COMPARE(finished.count(), 2);
    QString growers_pdf = downloaded(*f_, "maraichers-jardinor*.pdf");
    QVERIFY(growers_pdf.endsWith(".pdf"));
    {
      jardinor::testing::PdfProbe pdf(read_all(growers_pdf).toStdString());
      QString text = QString::fromStdString(pdf.text());
      for (const char* expected : {"Rapport des maraîchers", "Total : 2", "MAR-0001 Aïssa Maïga 90 00 00 01 Niamey",
                                   "MAR-0002 Moussa =Issa"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    }

    ui::message_box::set_next_answer(true);
    click(f_->find<QPushButton>("reportCsv_0"));
    QTRY_COMPARE(finished.count(), 3);
    QVERIFY(ui::message_box::last_message().startsWith("CSV enregistré : "));
    // The narrow no-break space that groups thousands, in UTF-8. It can't be typed directly before
    // the digits in one literal: a \x escape takes every hex digit that follows, so \xAF251 would
    // be read as a single escape.
    const QByteArray nnbsp = "\xE2\x80\xAF";
    // Fixes the whole format byte for byte: a UTF-8 byte order mark, semicolons between fields,
    // quotes around every field including numbers, CRLF between rows and no line ending after the
    // last one.
    QByteArray expected_general =
        "\xEF\xBB\xBF\"Indicateur\";\"Valeur\"\r\n"
        "\"Maraîchers\";\"2\"\r\n"
        "\"Exploitations maraîchères\";\"0\"\r\n"
        "\"Parcelles actives\";\"0 (0 m²)\"\r\n"
        "\"Cultures en cours\";\"0\"\r\n"
        "\"Surface en culture\";\"0 m²\"\r\n"
        "\"Répartition par légume\";\"aucune\"\r\n"
        "\"Récolte attendue (cultures en cours)\";\"0 kg\"\r\n"
        "\"Légumes récoltés 2026\";\"1" + nnbsp + "251 kg\"\r\n"
        "\"Plants perdus 2026\";\"0\"\r\n"
        "\"Interventions de protection\";\"0\"\r\n"
        "\"Valeur estimée des récoltes\";\"375" + nnbsp + "150 FCFA\"\r\n"
        "\"Produits en stock\";\"0\"\r\n"
        "\"Recettes\";\"0 FCFA\"\r\n"
        "\"Dépenses\";\"0 FCFA\"\r\n"
        "\"Solde\";\"0 FCFA\"";
    QCOMPARE(read_all(downloaded(*f_, "rapport-general-jardinor*.csv")), expected_general);

    ui::message_box::set_next_answer(true);
    click(f_->find<QPushButton>("reportCsv_1"));
    QTRY_COMPARE(finished.count(), 4);
    QCOMPARE(read_all(downloaded(*f_, "maraichers-jardinor*.csv")),
             QByteArray("\xEF\xBB\xBF\"Code\";\"Nom\";\"Téléphone\";\"Région\";\"Commune\";\"Village\";\"Légume "
                        "principal\";\"Statut\"\r\n"
                        "\"MAR-0001\";\"Aïssa Maïga\";\"90 00 00 01\";\"Niamey\";\"Niamey IV\";\"Saga\";\"Tomate\";"
                        "\"Actif\"\r\n"
                        "\"MAR-0002\";\"Moussa =Issa\";\"\";\"\";\"\";\"\";\"\";\"Inactif\""));
    // The module only reads.
    QCOMPARE(QString::fromStdString(f_->kv->get(keys::production).value_or("")).left(8), QString("[{\"id\":\""));
  }

  // Nothing is seeded, so the finance register doesn't exist in the store. The CSV is then the
  // byte order mark and the header row, with no line ending, while the PDF carries a notice in
  // place of rows.
  void an_empty_register_exports_its_header_alone() {
    f_->start();
    f_->window->open_module("rapports");
    auto* screen = f_->find<ui::ReportsScreen>("reportsScreen");
    QSignalSpy finished(screen, &ui::ReportsScreen::export_finished);
    ui::message_box::set_next_answer(true);
    click(f_->find<QPushButton>("reportCsv_14"));
    QTRY_COMPARE(finished.count(), 1);
    QDirIterator it(f_->dir.filePath("Downloads"), {"finances-jardinor*.csv"}, QDir::Files);
    QVERIFY(it.hasNext());
    QCOMPARE(read_all(it.next()), QByteArray("\xEF\xBB\xBF\"Code\";\"Date\";\"Type\";\"Libellé\";\"Catégorie\";"
                                             "\"Montant\";\"Paiement\""));
    ui::message_box::set_next_answer(true);
    click(f_->find<QPushButton>("reportPdf_14"));
    QTRY_COMPARE(finished.count(), 2);
    QDirIterator pdfs(f_->dir.filePath("Downloads"), {"finances-jardinor*.pdf"}, QDir::Files);
    QVERIFY(pdfs.hasNext());
    jardinor::testing::PdfProbe pdf(read_all(pdfs.next()).toStdString());
    // The notice wraps in the narrow first column.
    QVERIFY(QString::fromStdString(pdf.text()).simplified().contains("Aucune donnée enregistrée"));
  }

  // The seeds cover units as well as sliders. Tomatoes in kg and in tonnes stay on two rows
  // instead of being added up, and the onion harvest in "g" gets no row, hence two rows from three
  // records.
  void forecasts_follow_the_sliders_and_views() {
    put(*f_, keys::production,
        R"([{"produit":"Tomate","quantite":100,"unite":"kg"},{"produit":"Tomate","quantite":1,"unite":"tonnes"},)"
        R"({"produit":"Oignon","quantite":5,"unite":"g"}])");
    put(*f_, keys::stocks, R"([{"produit":"Oignon","quantite":10,"unite":"sacs","seuilAlerte":9}])");
    // Valid JSON of the wrong shape: an object where a list is expected. The screen must name this
    // source as ignored and still compute the others.
    put(*f_, keys::transformation, R"({"not":"a list"})");
    f_->start();
    f_->window->open_module("previsions");
    auto* table = f_->find<QTableWidget>("forecastTable");
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    // After product, unit and recorded quantity come the pessimistic, stable and optimistic
    // figures. Both sliders start at 20 %, so 100 gives 80, 100 and 120.
    QCOMPARE(cells(table, 0), QString("Tomate | kg | 100 | 80 | 100 | 120"));
    QCOMPARE(cells(table, 1), QString("Tomate | tonnes | 1 | 0,8 | 1 | 1,2"));
    QStringList texts = f_->texts();
    QVERIFY(texts.contains("Données illisibles pour : transformation. Ces sources sont ignorées."));
    QVERIFY(texts.contains("Récoltes enregistrés"));
    QVERIFY(texts.contains("🔻 Pessimiste : baisse de 20 %"));
    QVERIFY(texts.contains("Tomate"));
    auto* drop = f_->find<QSlider>("dropSlider");
    QCOMPARE(drop->accessibleName(), QString("Baisse pessimiste"));
    // The table is recomputed within setValue, so no event processing is needed before the check.
    // A drop of 80 % leaves 100 × 0.2 = 20, and a rise of 100 % doubles 100 to 200.
    drop->setValue(80);
    f_->find<QSlider>("riseSlider")->setValue(100);
    QCOMPARE(cells(table, 0), QString("Tomate | kg | 100 | 20 | 100 | 200"));
    drop->setValue(0);
    QCOMPARE(cells(table, 0), QString("Tomate | kg | 100 | 100 | 100 | 200"));
    QVERIFY(f_->texts().contains("🔻 Pessimiste : baisse de 0 %"));

    // Slider values carry over when the view changes. The rise is still at 100 %, which is why 10
    // bags of stock become 20 below, while the drop is put back to 20 %.
    drop->setValue(20);
    click(f_->find<QPushButton>("view_stocks"));
    QCOMPARE(table->rowCount(), 1);
    // The warning belongs to the projected figure: 10 × 0.8 = 8 is under the threshold of 9 and is
    // marked, while today's 10 isn't.
    QCOMPARE(cells(table, 0), QString("Oignon\nSeuil : 9 sacs | sacs | 10 | 8 ⚠️ | 10 | 20"));
    QCOMPARE(table->item(0, 3)->toolTip(), QString("Stock au seuil d'alerte ou en dessous"));
    click(f_->find<QPushButton>("view_transformation"));
    QVERIFY(!table->isVisible());
    QVERIFY(f_->texts().contains("Aucune donnée exploitable pour cette simulation. Vérifiez les quantités et leurs "
                                 "unités dans le module d'origine."));
    // The headers follow the chosen view even while the table is hidden for lack of rows.
    QCOMPARE(table->horizontalHeaderItem(2)->text(), QString("Rendement"));
  }

  void business_intelligence_names_flagged_sources() {
    put(*f_, keys::cultures, R"([{"statut":"En cours"},{"statut":"Terminée"}])");
    // The quantity is text with a decimal comma. It must be read as 1.5 and converted from tonnes,
    // giving the 1 500 kg checked below.
    put(*f_, keys::production, R"([{"quantite":"1,5","unite":"tonnes"}])");
    put(*f_, keys::equipements, R"({"code":"EQP-0001"})");
    f_->start();
    f_->window->open_module("decision");
    QStringList texts = f_->texts();
    QVERIFY(texts.contains("Business Intelligence"));
    QVERIFY(texts.contains("1 culture(s) terminée(s) · 1\u202F500 kg récoltés"));
    QVERIFY(texts.contains("Attention : Équipements — format de stockage non reconnu. Ces sources sont exclues des "
                           "calculs."));
    auto* sources = f_->find<QTableWidget>("sourceTable");
    QCOMPARE(sources->rowCount(), 18);
    // A flagged source keeps its row with a count of 0, so its absence from the calculations stays
    // visible. Rows are addressed by position: a source inserted earlier in the list shifts these
    // indexes.
    QCOMPARE(cells(sources, 12), QString("Équipements | Organisation | 0 | Format à vérifier"));
    QCOMPARE(cells(sources, 3), QString("Cultures | Production maraîchère | 2 | Données disponibles"));
    QCOMPARE(f_->find<QTableWidget>("indicatorTable")->rowCount(), 8);
    auto* domain = f_->find<QComboBox>("filter_domaine");
    auto* activity = f_->find<QTableWidget>("activityTable");
    QCOMPARE(activity->rowCount(), 18);
    // Selecting the domain filters at once: the activity table falls from 18 rows to the 3 of that
    // domain, and the flagged equipment source remains among them.
    domain->setCurrentText("Organisation");
    QCOMPARE(activity->rowCount(), 3);
    QCOMPARE(cells(activity, 0), QString("Équipements | 0"));
  }

  void national_filters_and_local_data_notice() {
    // The region is spelled "Tillaberi" here and "TILLABÉRI" on the farm below. Both must be
    // counted under "Tillabéri", so matching has to ignore case and accents.
    put(*f_, keys::maraichers, R"([{"id":"g1","region":"Tillaberi","commune":"Kollo"},{"id":"g2","region":"Niamey"}])");
    put(*f_, keys::exploitations, R"([{"id":"f1","region":"TILLABÉRI","departement":"Kollo","commune":"Kollo","superficie":2}])");
    put(*f_, keys::cultures, R"([{"id":"c1","exploitationId":"f1","espece":"Tomate","surface":300,"statut":"En cours"}])");
    // Only the first harvest names a farm, and a harvest gets its region through that farm. "T"
    // and "tonnes" are one unit, so the unfiltered total is 2 + 3 = 5, and 2 once a region is
    // chosen.
    put(*f_, keys::production, R"([{"produit":"Oignon","quantite":2,"unite":"T","exploitationId":"f1"},)"
                               R"({"produit":"Oignon","quantite":3,"unite":"tonnes"}])");
    put(*f_, keys::stocks, R"([{"produit":"Oignon","quantite":4,"unite":"sacs","seuilAlerte":5}])");
    f_->start();
    f_->window->open_module("national");
    QStringList texts = f_->texts();
    QVERIFY(texts.contains("Périmètre : données enregistrées dans cette installation ZEKORA Jardinor. Aucun chiffre "
                           "présenté ici ne constitue une statistique nationale officielle."));
    QVERIFY(texts.contains("⚠️ Oignon — 4 sacs · Seuil : 5 sacs"));
    QCOMPARE(cells(f_->find<QTableWidget>("harvestTable"), 0), QString("Oignon · tonnes | 5"));
    auto* regions = f_->find<QTableWidget>("regionTable");
    QCOMPARE(regions->rowCount(), 8);
    // One grower, one farm and 300 of cultivated surface. The 300 comes from the crop, linked to
    // the region through its farm, and not from the farm's own area of 2.
    QCOMPARE(cells(regions, 6), QString("Tillabéri | 1 | 1 | 300 | Données locales"));
    QCOMPARE(cells(regions, 0), QString("Agadez | 0 | 0 | 0 | Non renseigné"));

    auto* region = f_->find<QComboBox>("filter_region");
    region->setCurrentText("Tillabéri");
    QApplication::processEvents();  // new tiles show on the next turn of the event loop
    QCOMPARE(f_->find<QComboBox>("filter_departement")->count(), 2);  // "Tous les départements", Kollo
    texts = f_->texts();
    QVERIFY(texts.contains("Non ventilables par territoire"));
    QVERIFY(texts.contains("—"));
    // A stock record carries no place, so under a region filter its alert disappears and a dash
    // stands in for the figure, instead of national stock being shown as regional.
    QVERIFY(!texts.contains("⚠️ Oignon — 4 sacs · Seuil : 5 sacs"));
    QCOMPARE(cells(f_->find<QTableWidget>("harvestTable"), 0), QString("Oignon · tonnes | 2"));
    // The region table keeps its other regions while the filter is on. It is read through the
    // pointer taken before filtering, so the screen must update this table in place and not
    // rebuild it.
    QCOMPARE(cells(regions, 4), QString("Niamey | 1 | 0 | 0 | Données locales"));

    click(f_->find<QPushButton>("sector_transformation"));
    QApplication::processEvents();
    QVERIFY(f_->texts().contains("0 opération(s) de transformation présentes dans le registre local (non ventilés "
                                 "géographiquement)."));
    click(f_->find<QPushButton>("resetFilters"));
    QCOMPARE(region->currentIndex(), 0);
  }
};

// The class with Q_OBJECT lives in this source file, so the generated .moc has to be included
// after it; without that include the program doesn't link.
QTEST_MAIN(InsightTest)
#include "test_insight.moc"
