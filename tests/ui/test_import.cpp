// "Importer (CSV)" on the growers and plots screens, driven through the
// real dialog: file, column correction, preview, import, report.
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include "core/model/clock.h"
#include "core/store/collections.h"
#include "test_territory_helpers.h"
#include "ui/kit/host_call.h"
#include "ui/territory/import_dialog.h"
#include "ui/territory/plots_screen.h"
#include "ui_test_support.h"

using namespace jardinor;
using namespace jardinor::testing;

namespace {

// Writes the bytes unchanged, which matters because the tests depend on the encoding and line
// ends. The QFile closes as it goes out of scope, so the content is complete on disk when the
// caller uses the path.
QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  QString path = dir.filePath(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  return path;
}

// Searches subfolders too and returns full paths. An empty list means that nothing matched, so
// callers check the size before taking the first.
QStringList files_under(const QString& folder, const QString& pattern) {
  QStringList out;
  QDirIterator it(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) out << it.next();
  return out;
}

// Reading, checking and importing run off the interface thread: the event
// loop turns until the dialog has its answer.
bool settled(QWidget* d) {
  // A widget that is not an ImportDialog gives false at once, without waiting.
  auto* dialog = qobject_cast<ui::ImportDialog*>(d);
  // Turns the event loop until the dialog is idle, for at most 20 seconds; running out of time
  // also gives false.
  return dialog && QTest::qWaitFor([dialog] { return !dialog->busy(); }, 20000);
}

// Brings the dialog to the point where the preview of the file is ready. Returns null if the
// dialog did not open or did not settle, so every caller checks the result before using it.
QWidget* open_import(WindowFixture& f, const QString& file) {
  QTest::mouseClick(f.find<QPushButton>("importButton"), Qt::LeftButton);
  QWidget* d = open_dialog<QWidget>(*f.window, "importDialog");
  if (!d) return nullptr;
  // The chosen file is set before the click, because the file question is answered during it.
  ui::message_box::set_next_file_name(file);
  QTest::mouseClick(d->findChild<QPushButton*>("importChooseFile"), Qt::LeftButton);
  return settled(d) ? d : nullptr;
}

// For tests that need just the end result. A failed QVERIFY leaves this helper and not its caller,
// so tests go on to check the toast, the error or the store themselves.
void run_import(QWidget* d) {
  QTest::mouseClick(d->findChild<QPushButton*>("importRun"), Qt::LeftButton);
  QVERIFY(settled(d));
}

// The texts in list order. Rows that are ready to be created are not listed, so a file without
// refusals or duplicates gives an empty result.
QStringList rows_of(QWidget* d) {
  QStringList out;
  auto* list = d->findChild<QListWidget*>("importRows");
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// Excel in French settings: Windows-1252, ";", CRLF, a quoted field with a ";".
const QByteArray kGrowers =
    "Pr\xE9nom;Nom;Sexe;T\xE9l\xE9phone;Localit\xE9\r\n"
    "A\xEFssa;Ma\xEFga;F;90 11 22 33;Kollo\r\n"
    ";Hamani;H;96 44 55 66;Saga\r\n"
    "Hadiza;Issoufou;Femme;;\"Goudel; nord\"\r\n";

}  // namespace

// Settings for the whole class are made once in initTestCase(); stores, windows and files belong
// to the fixture that each test creates.
class TestImport : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // A fixed day keeps whatever the import takes from the clock the same on every run.
    model::clock::pin_today("2025-03-15");
    // Saving the report then finishes within the click. The import is not covered by this setting
    // and still has to be awaited with settled().
    ui::set_host_calls_synchronous(true);
  }

  void growersImportedWithCorrectedColumnsBackupAndReport() {
    WindowFixture f;
    auto& w = f.start();
    w.open_module("maraichers");
    const QString path = write_file(f.dir, "membres.csv", kGrowers);
    QWidget* d = open_import(f, path);
    QVERIFY(d);
    auto* summary = d->findChild<QLabel*>("importSummary");
    // The three counts add up to the lines of data: 2 + 0 + 1 = 3, the header not included.
    QCOMPARE(summary->text(), QString("Maraîchers : 2 à créer, 0 doublon(s) ignoré(s), 1 refusé(s) sur 3 ligne(s)."));
    QCOMPARE(rows_of(d), QStringList{"Ligne 3 : Refusée — Prénom et nom obligatoires."});
    QVERIFY(d->findChild<QLabel*>("importFileInfo")->text().contains("windows-1252"));

    // The user takes "Prénom" out of the import: nothing can be imported.
    auto* first = d->findChild<QComboBox*>("importMap_0");
    // The entry's data holds the field id, while its text is what the user reads; tests go by the
    // id.
    QCOMPARE(first->currentData().toString(), QString("prenom"));
    // Index 0 is the entry that leaves the column out. "Prénom" is required, so the import button
    // must go dead until it is mapped again.
    first->setCurrentIndex(0);
    auto* error = d->findChild<QLabel*>("importError");
    QVERIFY(error->isVisible());
    QVERIFY(error->text().startsWith("Aucune colonne du fichier ne correspond à « Prénom »"));
    QVERIFY(!d->findChild<QPushButton*>("importRun")->isEnabled());
    // Found by id and not by position, so the order of the fields in the box does not matter. The
    // change starts a new check of the file, hence the wait.
    first->setCurrentIndex(first->findData("prenom"));
    QVERIFY(settled(d));
    QVERIFY(!error->isVisible());

    run_import(d);
    QCOMPARE(toast_text(w), QString("✓ Maraîchers : 2 créé(s), 0 doublon(s) ignoré(s), 1 refusé(s) sur 3 ligne(s)."));
    Collection stored = store::read_collection(*f.kv, keys::maraichers);
    QCOMPARE(stored.size(), size_t(2));
    // New records sit in front, so Hadiza from the last line is stored[0] and Aïssa is stored[1].
    // Codes still follow the file, which gives Aïssa MAR-0001. The quoted village keeps its
    // semicolon and is not cut in two.
    QCOMPARE(text_of(stored[0], "village"), std::string("Goudel; nord"));
    QCOMPARE(text_of(stored[1], "code"), std::string("MAR-0001"));
    // One import makes one backup, whatever the number of growers created.
    QCOMPARE(files_under(f.dir.path() + "/Documents", "sauvegarde-*.json").size(), 1);
    QVERIFY(f.texts().contains("Aïssa Maïga") || f.texts().join("\n").contains("Aïssa Maïga"));

    QTest::mouseClick(d->findChild<QPushButton*>("importSaveReport"), Qt::LeftButton);
    QStringList reports = files_under(f.dir.path() + "/Downloads", "import-jardinor-*.csv");
    QCOMPARE(reports.size(), 1);
    QFile report(reports.front());
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(report.readAll());
    // The report gives the line, outcome, code, name and reason. A refused line has an empty code,
    // and its name is just the part the file supplied.
    QVERIFY(text.contains("\"3\";\"Refusée\";\"\";\"Hamani\";\"Prénom et nom obligatoires.\""));
    QVERIFY(text.contains("\"2\";\"Créée\";\"MAR-0001\";\"Aïssa Maïga\""));
  }

  void aFailedWriteStoresNothingAndSaysSo() {
    WindowFixture f;
    auto& w = f.start();
    w.open_module("maraichers");
    // Makes writes of the growers collection fail while the rest works, so the preview succeeds
    // and the error appears when the import is run.
    f.kv->fail_writes_of(keys::maraichers);
    QWidget* d = open_import(f, write_file(f.dir, "membres.csv", kGrowers));
    QVERIFY(d);
    run_import(d);
    auto* error = d->findChild<QLabel*>("importError");
    QVERIFY(error->isVisible());
    QVERIFY(error->text().startsWith("Erreur : impossible de sauvegarder. Rien n’a été importé"));
    f.kv->clear_write_failures();
    // A failed write must leave no partial result, although two of the three growers were valid.
    QVERIFY(store::read_collection(*f.kv, keys::maraichers).empty());
  }

  void plotsImportedIntoTheScreenWithTheirFarms() {
    WindowFixture f;
    Collection growers = {Record{{"id", "g1"}, {"code", "MAR-0001"}, {"prenom", "Aïssa"}, {"nom", "Maïga"}}};
    // The farm must exist beforehand: this file names farms but carries no details from which to
    // create them.
    Collection farms = {Record{{"id", "f1"}, {"code", "EXP-0001"}, {"nom", "Jardin de Kollo"}, {"maraicherId", "g1"}}};
    store::write_collection(*f.kv, keys::maraichers, growers);
    store::write_collection(*f.kv, keys::exploitations, farms);
    auto& w = f.start();
    w.open_module("parcelles");
    auto* screen = qobject_cast<ui::PlotsScreen*>(w.current_screen());
    QVERIFY(screen);
    // This time the file is tab-separated UTF-8. In a C++ literal a hex escape takes in any hex
    // digits that follow it, so when editing these texts, split the literal if a digit or a letter
    // from a to f comes right after one.
    QWidget* d = open_import(
        f, write_file(f.dir, "parcelles.txt",
                      "Nom\tExploitation\tSurface cultivable (m\xC2\xB2)\tIrrigation\n"
                      "Planche A\tJARDIN DE KOLLO\t1 200,5\tGoutte-\xC3\xA0-goutte\n"
                      "Planche B\tEXP-0001\t0\tAspersion\n"
                      "Planche C\tJardin inconnu\t50\tAspersion\n"));
    QVERIFY(d);
    // Planche B names its farm by code, which is accepted, but its surface of 0 is refused.
    // Planche C has a valid surface and an unknown farm. Planche A matches its farm in spite of
    // the capitals and so is not listed.
    QCOMPARE(rows_of(d), (QStringList{"Ligne 3 : Refusée — Nom et surface cultivable positive obligatoires.",
                                      "Ligne 4 : Refusée — Exploitation inconnue."}));
    run_import(d);
    // The screen that was already open must show the new plot without being opened again.
    QCOMPARE(screen->list()->size(), size_t(1));
    // Shows the farm's own name and not the file's "JARDIN DE KOLLO", so the plot was linked to
    // the stored farm.
    QCOMPARE(column_lines(screen->table(), 2), QStringList{"Jardin de Kollo"});
    Collection plots = store::read_collection(*f.kv, keys::parcelles);
    QCOMPARE(plots.size(), size_t(1));
    // "1 200,5" has a space between thousands and a decimal comma, and must be read as 1200.5.
    QCOMPARE(number_of(plots[0], "surface"), 1200.5);
    QCOMPARE(text_of(plots[0], "irrigation"), std::string("Goutte-à-goutte"));
  }

  // A plot file carrying its farms and growers: the dialog offers to create
  // them, counts them, and the import runs through the event loop with the
  // dialog held open until the write is done.
  void plotsFileCreatesItsGrowersAndFarms() {
    WindowFixture f;
    auto& w = f.start();
    w.open_module("parcelles");
    auto* screen = qobject_cast<ui::PlotsScreen*>(w.current_screen());
    QVERIFY(screen);
    // The folder macro is joined to the text that follows by literal concatenation, so it has to
    // expand to a string literal.
    QFile fixture(QStringLiteral(JARDINOR_TEST_FIXTURES "/import/parcelles-maraichers-exploitations-excel-fr.csv"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    // The fixture is copied into the temporary folder first, so the dialog never works on the
    // source file.
    QWidget* d = open_import(f, write_file(f.dir, "parcelles.csv", fixture.readAll()));
    QVERIFY(d);
    auto* create = d->findChild<QCheckBox*>("importCreateMissing");
    QVERIFY(create->isVisible());
    QVERIFY(create->isChecked());
    auto* summary = d->findChild<QLabel*>("importSummary");
    // Six plots share 4 farms and 3 growers: one that is named on several lines is counted, and
    // later created, once.
    QCOMPARE(summary->text(), QString("Parcelles & planches : 6 à créer, 0 doublon(s) ignoré(s), 0 refusé(s) sur 6 "
                                      "ligne(s). 3 maraîcher(s), 4 exploitation(s) et 6 parcelle(s) seront créés."));
    // Unticked: the farms are unknown, every row is refused.
    create->setChecked(false);
    QVERIFY(settled(d));
    // The same file now gives 0 + 0 + 6 = 6, so the box alone decides between creating the farms
    // and refusing the rows.
    QVERIFY(summary->text().startsWith("Parcelles & planches : 0 à créer, 0 doublon(s) ignoré(s), 6 refusé(s)"));
    QVERIFY(!d->findChild<QPushButton*>("importRun")->isEnabled());
    create->setChecked(true);
    QVERIFY(settled(d));

    // Clicked directly and not through run_import(), which would wait for the end; the checks
    // below need the dialog while it is still busy.
    QTest::mouseClick(d->findChild<QPushButton*>("importRun"), Qt::LeftButton);
    auto* dialog = qobject_cast<ui::ImportDialog*>(d);
    QVERIFY(dialog->busy());
    QVERIFY(d->findChild<QProgressBar*>("importProgress")->isVisible());
    QVERIFY(!d->findChild<QPushButton*>("importClose")->isEnabled());
    // Both ways out, the title button and Escape, must do nothing while the import runs.
    QTest::mouseClick(d->findChild<QToolButton*>("dialogClose"), Qt::LeftButton);
    QTest::keyClick(d, Qt::Key_Escape);
    QVERIFY(d->isVisible());
    // Must stay ahead of the settled() call below, after which the plots are stored.
    QVERIFY(store::read_collection(*f.kv, keys::parcelles).empty());  // written once the checks are done
    QVERIFY(settled(d));
    // The counts match those of the preview, with "ont été créés" in place of "seront créés".
    QCOMPARE(toast_text(w), QString("✓ Parcelles & planches : 6 créé(s), 0 doublon(s) ignoré(s), 0 refusé(s) sur 6 "
                                    "ligne(s). 3 maraîcher(s), 4 exploitation(s) et 6 parcelle(s) ont été créés."));
    QVERIFY(d->findChild<QPushButton*>("importClose")->isEnabled());
    QCOMPARE(store::read_collection(*f.kv, keys::maraichers).size(), size_t(3));
    QCOMPARE(store::read_collection(*f.kv, keys::exploitations).size(), size_t(4));
    QCOMPARE(screen->list()->size(), size_t(6));
    QStringList farms = column_lines(screen->table(), 2);
    // Sorted so that the check does not depend on the order of the rows. Capitals sort before
    // small letters, which puts "Jardin Goudel" ahead of "Jardin de Kollo". The names add up to 1
    // + 2 + 2 + 1 = 6 plots on 4 farms.
    farms.sort();
    QCOMPARE(farms, (QStringList{"Jardin Goudel", "Jardin de Kollo", "Jardin de Kollo", "Périmètre de Saga",
                                 "Périmètre de Saga", "Verger de Saga"}));
  }

  // Each likely duplicate has its own box: the ticked ones are created.
  void duplicatesAreKeptOneByOne() {
    WindowFixture f;
    // The grower that two of the file's lines will resemble, one by name and village, the other by
    // telephone.
    store::write_collection(*f.kv, keys::maraichers,
                            Collection{Record{{"id", "g1"}, {"code", "MAR-0001"}, {"prenom", "Aïssa"}, {"nom", "Maïga"},
                                              {"telephone", "90 11 22 33"}, {"village", "Kollo"}}});
    auto& w = f.start();
    w.open_module("maraichers");
    // AISSA maiga matches in spite of case and accents. Awa Diallo has another name, but +227
    // 90112233 is the stored 90 11 22 33 with a prefix and without spaces. Ali Sani resembles
    // nobody.
    QWidget* d = open_import(f, write_file(f.dir, "membres.csv",
                                           "Pr\xC3\xA9nom;Nom;T\xC3\xA9l\xC3\xA9phone;Village\n"
                                           "AISSA;maiga;;kollo\n"
                                           "Awa;Diallo;+227 90112233;\n"
                                           "Ali;Sani;;Say\n"));
    QVERIFY(d);
    auto* list = d->findChild<QListWidget*>("importRows");
    // Just the two likely duplicates are listed; Ali, who is ready to be created, is not.
    QCOMPARE(list->count(), 2);
    for (int i = 0; i < 2; ++i) {
      // A duplicate can be ticked but starts unticked, so it is ignored unless the user decides
      // otherwise.
      QVERIFY(list->item(i)->flags() & Qt::ItemIsUserCheckable);
      QCOMPARE(list->item(i)->checkState(), Qt::Unchecked);
    }
    auto* summary = d->findChild<QLabel*>("importSummary");
    QCOMPARE(summary->text(), QString("Maraîchers : 1 à créer, 2 doublon(s) ignoré(s), 0 refusé(s) sur 3 ligne(s)."));
    list->item(1)->setCheckState(Qt::Checked);  // Awa Diallo, same telephone: kept
    // A tick starts a new check, and the new counts can be read once it is done.
    QVERIFY(settled(d));
    // One line moves from ignored to created and the total holds: 2 + 1 + 0 = 3.
    QCOMPARE(summary->text(), QString("Maraîchers : 2 à créer, 1 doublon(s) ignoré(s), 0 refusé(s) sur 3 ligne(s)."));
    // The item is asked for again after the check, and its tick must have survived; otherwise the
    // user's choice would be lost before the import.
    QCOMPARE(list->item(1)->checkState(), Qt::Checked);
    QVERIFY(list->item(1)->text().startsWith("Ligne 3 : À créer (doublon gardé)"));
    run_import(d);
    Collection stored = store::read_collection(*f.kv, keys::maraichers);
    // The existing grower plus Ali and Awa. With new records in front the order is Ali, Awa,
    // Aïssa, which puts Awa at index 1.
    QCOMPARE(stored.size(), size_t(3));
    QCOMPARE(text_of(stored[1], "prenom"), std::string("Awa"));
    // After the import the choice is over, so even the duplicate that was left out can no longer
    // be ticked.
    QVERIFY(!(list->item(0)->flags() & Qt::ItemIsUserCheckable));
  }
};

QTEST_MAIN(TestImport)
#include "test_import.moc"
