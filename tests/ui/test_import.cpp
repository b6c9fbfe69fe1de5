// "Importer (CSV)" on the growers and plots screens, driven through the
// real dialog: file, column correction, preview, import, report.
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "core/model/clock.h"
#include "core/store/collections.h"
#include "test_territory_helpers.h"
#include "ui/kit/host_call.h"
#include "ui/territory/plots_screen.h"
#include "ui_test_support.h"

using namespace jardinor;
using namespace jardinor::testing;

namespace {

QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  QString path = dir.filePath(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  return path;
}

QStringList files_under(const QString& folder, const QString& pattern) {
  QStringList out;
  QDirIterator it(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) out << it.next();
  return out;
}

QWidget* open_import(WindowFixture& f, const QString& file) {
  QTest::mouseClick(f.find<QPushButton>("importButton"), Qt::LeftButton);
  QWidget* d = open_dialog<QWidget>(*f.window, "importDialog");
  if (!d) return nullptr;
  ui::message_box::set_next_file_name(file);
  QTest::mouseClick(d->findChild<QPushButton*>("importChooseFile"), Qt::LeftButton);
  QApplication::processEvents();
  return d;
}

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

class TestImport : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    model::clock::pin_today("2025-03-15");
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
    QCOMPARE(summary->text(), QString("Maraîchers : 2 à créer, 0 doublon(s) ignoré(s), 1 refusé(s) sur 3 ligne(s)."));
    QCOMPARE(rows_of(d), QStringList{"Ligne 3 : Refusée — Prénom et nom obligatoires."});
    QVERIFY(d->findChild<QLabel*>("importFileInfo")->text().contains("windows-1252"));

    // The user takes "Prénom" out of the import: nothing can be imported.
    auto* first = d->findChild<QComboBox*>("importMap_0");
    QCOMPARE(first->currentData().toString(), QString("prenom"));
    first->setCurrentIndex(0);
    auto* error = d->findChild<QLabel*>("importError");
    QVERIFY(error->isVisible());
    QVERIFY(error->text().startsWith("Aucune colonne du fichier ne correspond à « Prénom »"));
    QVERIFY(!d->findChild<QPushButton*>("importRun")->isEnabled());
    first->setCurrentIndex(first->findData("prenom"));
    QVERIFY(!error->isVisible());

    QTest::mouseClick(d->findChild<QPushButton*>("importRun"), Qt::LeftButton);
    QCOMPARE(toast_text(w), QString("✓ Maraîchers : 2 créé(s), 0 doublon(s) ignoré(s), 1 refusé(s) sur 3 ligne(s)."));
    Collection stored = store::read_collection(*f.kv, keys::maraichers);
    QCOMPARE(stored.size(), size_t(2));
    QCOMPARE(text_of(stored[0], "village"), std::string("Goudel; nord"));
    QCOMPARE(text_of(stored[1], "code"), std::string("MAR-0001"));
    QCOMPARE(files_under(f.dir.path() + "/Documents", "sauvegarde-*.json").size(), 1);
    QVERIFY(f.texts().contains("Aïssa Maïga") || f.texts().join("\n").contains("Aïssa Maïga"));

    QTest::mouseClick(d->findChild<QPushButton*>("importSaveReport"), Qt::LeftButton);
    QStringList reports = files_under(f.dir.path() + "/Downloads", "import-jardinor-*.csv");
    QCOMPARE(reports.size(), 1);
    QFile report(reports.front());
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(report.readAll());
    QVERIFY(text.contains("\"3\";\"Refusée\";\"\";\"Hamani\";\"Prénom et nom obligatoires.\""));
    QVERIFY(text.contains("\"2\";\"Créée\";\"MAR-0001\";\"Aïssa Maïga\""));
  }

  void aFailedWriteStoresNothingAndSaysSo() {
    WindowFixture f;
    auto& w = f.start();
    w.open_module("maraichers");
    f.kv->fail_writes_of(keys::maraichers);
    QWidget* d = open_import(f, write_file(f.dir, "membres.csv", kGrowers));
    QVERIFY(d);
    QTest::mouseClick(d->findChild<QPushButton*>("importRun"), Qt::LeftButton);
    auto* error = d->findChild<QLabel*>("importError");
    QVERIFY(error->isVisible());
    QVERIFY(error->text().startsWith("Erreur : impossible de sauvegarder. Rien n’a été importé"));
    f.kv->clear_write_failures();
    QVERIFY(store::read_collection(*f.kv, keys::maraichers).empty());
  }

  void plotsImportedIntoTheScreenWithTheirFarms() {
    WindowFixture f;
    Collection growers = {Record{{"id", "g1"}, {"code", "MAR-0001"}, {"prenom", "Aïssa"}, {"nom", "Maïga"}}};
    Collection farms = {Record{{"id", "f1"}, {"code", "EXP-0001"}, {"nom", "Jardin de Kollo"}, {"maraicherId", "g1"}}};
    store::write_collection(*f.kv, keys::maraichers, growers);
    store::write_collection(*f.kv, keys::exploitations, farms);
    auto& w = f.start();
    w.open_module("parcelles");
    auto* screen = qobject_cast<ui::PlotsScreen*>(w.current_screen());
    QVERIFY(screen);
    QWidget* d = open_import(
        f, write_file(f.dir, "parcelles.txt",
                      "Nom\tExploitation\tSurface cultivable (m\xC2\xB2)\tIrrigation\n"
                      "Planche A\tJARDIN DE KOLLO\t1 200,5\tGoutte-\xC3\xA0-goutte\n"
                      "Planche B\tEXP-0001\t0\tAspersion\n"
                      "Planche C\tJardin inconnu\t50\tAspersion\n"));
    QVERIFY(d);
    QCOMPARE(rows_of(d), (QStringList{"Ligne 3 : Refusée — Nom et surface cultivable positive obligatoires.",
                                      "Ligne 4 : Refusée — Exploitation inconnue."}));
    QTest::mouseClick(d->findChild<QPushButton*>("importRun"), Qt::LeftButton);
    QCOMPARE(screen->list()->size(), size_t(1));
    QCOMPARE(column_lines(screen->table(), 2), QStringList{"Jardin de Kollo"});
    Collection plots = store::read_collection(*f.kv, keys::parcelles);
    QCOMPARE(plots.size(), size_t(1));
    QCOMPARE(number_of(plots[0], "surface"), 1200.5);
    QCOMPARE(text_of(plots[0], "irrigation"), std::string("Goutte-à-goutte"));
  }
};

QTEST_MAIN(TestImport)
#include "test_import.moc"
