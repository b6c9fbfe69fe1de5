// The settings screen: structure tiles, backups made, checked and restored
// through the real buttons, the file chooser and the confirmation box.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/model/dates.h"
#include "core/consolidation/package.h"
#include "core/store/backup.h"
#include "core/store/identity.h"
#include "ui/decision/national_session.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/host_call.h"
#include "ui/shell/backup_section.h"
#include "ui/shell/settings_screen.h"
#include "ui_test_support.h"

using namespace jardinor;
using jardinor::testing::WindowFixture;

// Drives the settings screen through its real widgets: buttons are found by object name and
// clicked, then the labels are compared with what reached the store or the disk. Each test builds
// its own WindowFixture, so its store and folder start fresh. Records or dates a test needs at
// start-up are written to the store before f.start(), and the screen is looked up only after
// open_module. Results that may arrive later are polled with QTRY macros before anything that
// depends on them is read.
class SettingsTest : public QObject {
  Q_OBJECT

  static QStringList tile_values(QWidget* w) {
    // The search covers the whole subtree, so the widget passed in sets the scope: the full
    // screen, the identity tiles or the backup section. Callers compare by position, so the order
    // in which tiles are created matters.
    QStringList out;
    for (auto* l : w->findChildren<QLabel*>("tileValue")) out << l->text();
    return out;
  }
  // Manual, automatic and pre-restore copies share this folder; the tests tell them apart by file
  // name prefix alone.
  static QString backup_folder(WindowFixture& f) {
    return f.dir.filePath("Documents/ZEKORA Sauvegardes/Jardinor");
  }

 private slots:
  // Qt Test runs this slot once, before the test slots, so the setting is in place before a window
  // starts.
  void initTestCase() { ui::set_host_calls_synchronous(true); }

  void structure_tiles_follow_the_form() {
    WindowFixture f;
    auto& w = f.start();
    w.open_module("parametres");
    auto* screen = qobject_cast<ui::SettingsScreen*>(w.current_screen());
    QVERIFY(screen);
    QStringList values = tile_values(screen);
    // Only the first five values are compared, because the same screen also holds the identity and
    // backup tiles.
    QCOMPARE(values.mid(0, 5), (QStringList{"Coopérative maraîchère pilote", "Coopérative", "Non renseigné",
                                            "Non renseigné", "Non renseigné"}));
    QTest::mouseClick(screen->findChild<QPushButton*>("editStructure"), Qt::LeftButton);
    // The form is looked up from the window, not from the screen that opened it.
    auto* form = w.findChild<ui::FormDialog*>("structureForm");
    QVERIFY(form);
    form->findChild<QLineEdit*>("field_nom")->setText("Groupement de Say");
    QTest::mouseClick(form->submit_button(), Qt::LeftButton);
    QApplication::processEvents();
    QCOMPARE(tile_values(screen).first(), QString("Groupement de Say"));
    QVERIFY(f.texts().contains("v1.0.4"));
  }

  void identity_shown_and_package_exported() {
    WindowFixture f;
    store::write_collection(*f.kv, keys::maraichers, {Record{{"id", "m1"}, {"code", "MAR-0001"}, {"nom", "Maïga"}}});
    auto& w = f.start();
    w.open_module("parametres");
    auto* screen = w.current_screen();
    // Read after the module is opened, since opening it is what creates the identity in a new
    // store.
    auto identity = store::read_identity(*f.kv);
    QVERIFY(identity);
    const QStringList shown = tile_values(screen->findChild<QWidget*>("identityTiles"));
    QCOMPARE(shown, (QStringList{QString::fromStdString(identity->id),
                                 QString::fromStdString(store::key_fingerprint(identity->public_key))}));
    // The secret key is nowhere on the screen.
    const std::string secret = text_of(*store::read_object(*f.kv, keys::identiteCle), "cleSecrete");
    for (const QString& t : f.texts()) QVERIFY(!t.contains(QString::fromStdString(secret)));

    QTest::mouseClick(screen->findChild<QPushButton*>("exportPackage"), Qt::LeftButton);
    auto* message = screen->findChild<QLabel*>("exportMessage");
    QTRY_VERIFY(message->isVisible());
    QVERIFY2(message->text().startsWith("Paquet de consolidation enregistré : 1 enregistrement(s) dans « "),
             qPrintable(message->text()));
    const QStringList files = QDir(f.dir.filePath("Documents/ZEKORA Consolidation")).entryList({"*.zekora"});
    QCOMPARE(files.size(), 1);
    // The written file is read back and verified, so the test rests on its content and not only on
    // the success message; the structure id then ties it to this store.
    auto check = consolidation::verify_package_at(
        QDir(f.dir.filePath("Documents/ZEKORA Consolidation")).filePath(files.first()).toStdString());
    QVERIFY2(check.package, check.error.c_str());
    QCOMPARE(check.package->header.structure_id, identity->id);

    // The national server's connection: never with a password.
    auto* server = screen->findChild<QLineEdit*>("nationalServer");
    auto* server_message = screen->findChild<QLabel*>("nationalServerMessage");
    server->setText("host=serveur dbname=national password=secret");
    QTest::mouseClick(screen->findChild<QPushButton*>("saveNationalServer"), Qt::LeftButton);
    QVERIFY(server_message->text().contains("jamais enregistré"));
    // A refused entry must leave nothing behind: the whole text is rejected, not saved with the
    // password cut out.
    QVERIFY(ui::NationalSession::saved_conninfo().empty());
    server->setText("host=serveur dbname=national");
    QTest::mouseClick(screen->findChild<QPushButton*>("saveNationalServer"), Qt::LeftButton);
    QCOMPARE(ui::NationalSession::saved_conninfo(), std::string("host=serveur dbname=national"));
    // Saving also starts the session at once, with no restart. Saving an empty field ends it,
    // which also keeps this shared session from reaching the next test.
    QVERIFY(ui::NationalSession::current());
    server->setText("");
    QTest::mouseClick(screen->findChild<QPushButton*>("saveNationalServer"), Qt::LeftButton);
    QVERIFY(!ui::NationalSession::current());
  }

  void backup_restore_round_trip_through_the_screen() {
    WindowFixture f;
    store::write_collection(*f.kv, keys::maraichers,
                            {Record{{"id", "m1"}, {"code", "MAR-0001"}, {"nom", "Maïga"}, {"prenom", "Aïssa"}}});
    // The pattern "sauvegarde-*.json" used below also matches "sauvegarde-auto-*.json", so an
    // automatic backup at start would make the count 2 instead of 1.
    f.kv->set(keys::sauvegardeDerniereAuto, model::today_iso());  // today's automatic backup is done
    auto& w = f.start();
    w.open_module("parametres");
    auto* section = w.current_screen()->findChild<ui::BackupSection*>();
    QVERIFY(section);
    QCOMPARE(tile_values(section), (QStringList{"Aucune sauvegarde", "1 enregistrement(s)"}));

    // Unticking stores "non"; the automatic backup is then never due.
    auto* automatic = section->findChild<QCheckBox*>("automaticBackup");
    QVERIFY(automatic->isChecked());
    automatic->click();
    QCOMPARE(*f.kv->get(keys::sauvegardeAutoActive), std::string("non"));
    automatic->click();
    QCOMPARE(*f.kv->get(keys::sauvegardeAutoActive), std::string("oui"));

    QTest::mouseClick(section->findChild<QPushButton*>("backupNow"), Qt::LeftButton);
    auto* message = section->findChild<QLabel*>("backupMessage");
    QTRY_VERIFY(message->isVisible());
    QVERIFY2(message->text().startsWith("Sauvegarde terminée : 1 enregistrement(s) dans « "), qPrintable(message->text()));
    // The folder is listed only once the message is visible, when the backup has ended.
    QStringList files = QDir(backup_folder(f)).entryList({"sauvegarde-*.json"});
    QCOMPARE(files.size(), 1);
    QVERIFY(tile_values(section).first() != "Aucune sauvegarde");
    const QString file = QDir(backup_folder(f)).filePath(files.first());

    // Change the data, then restore the file: the grower comes back.
    store::write_collection(*f.kv, keys::maraichers, {});
    // This key is added after the backup, so the file does not hold it. Its absence after the
    // restore proves that the store is replaced, not merged.
    f.kv->set("zekora-mar-nouvelle-cle", "[]");
    // The chooser's answer is set before the click that opens it.
    ui::message_box::set_next_file_name(file);
    QTest::mouseClick(section->findChild<QPushButton*>("restoreBackup"), Qt::LeftButton);
    auto* details = section->findChild<QLabel*>("restoreDetails");
    QTRY_VERIFY(details->isVisible());
    QVERIFY(details->text().contains("Logiciel : ZEKORA Jardinor (version 1.0.4)"));
    // The growers, and the structure's identity made when Paramètres opened (two keys).
    QVERIFY(details->text().contains("Contenu : 1 enregistrement(s) dans 3 registre(s)"));
    QVERIFY(details->text().contains("Contrôle d'intégrité : ✓ fichier complet et non modifié"));
    QVERIFY(section->findChild<QLabel*>("restoreWarning")->text().contains("<b>remplacées</b>"));
    auto* confirm = section->findChild<QPushButton*>("restoreConfirm");
    QVERIFY(confirm->isEnabled() && confirm->isVisible());
    confirm->click();
    QTRY_COMPARE(message->text(), QString("Restauration terminée. Le logiciel redémarre avec les données de la sauvegarde…"));
    // The safety copy was made first.
    QCOMPARE(QDir(backup_folder(f)).entryList({"avant-restauration-*.json"}).size(), 1);
    QVERIFY(!f.kv->get("zekora-mar-nouvelle-cle"));
    // 1.5 s later the interface restarts from the store: the dashboard, and
    // the shell's growers are the restored ones.
    QTRY_COMPARE_WITH_TIMEOUT(w.current_module(), QString("dashboard"), 3000);
    // Read through the window's collections, not the store: the list was emptied above, so a size
    // of 1 shows that the shell reloaded the restored data.
    QCOMPARE(w.collections().get(keys::maraichers)->size(), size_t(1));
  }

  void refused_files_show_their_message() {
    WindowFixture f;
    auto& w = f.start();
    w.open_module("parametres");
    auto* section = w.current_screen()->findChild<ui::BackupSection*>();
    const QString path = f.dir.filePath("autre.json");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The format is the expected one and only the product differs, so the refusal comes from the
    // product id "autre"; the message quotes the product's "nom".
    out.write(R"({"format":"zekora-sauvegarde","produit":{"id":"autre","nom":"ZEKORA Élevage"},"donnees":{}})");
    // Closing flushes the buffered text to disk before the screen reads the file.
    out.close();
    ui::message_box::set_next_file_name(path);
    QTest::mouseClick(section->findChild<QPushButton*>("restoreBackup"), Qt::LeftButton);
    auto* message = section->findChild<QLabel*>("backupMessage");
    QTRY_VERIFY(message->isVisible());
    QCOMPARE(message->text(),
             QString("Cette sauvegarde vient de ZEKORA Élevage : elle ne peut pas être restaurée dans ZEKORA Jardinor."));
    // The confirmation panel stays hidden, so a refused file offers no button to restore it.
    QVERIFY(!section->findChild<QWidget*>("restoreConfirmation")->isVisible());
  }

  void automatic_backup_once_a_day_at_start() {
    WindowFixture f;
    // The folder is listed below without polling, so the backup must be finished when start
    // returns.
    ui::set_host_calls_synchronous(true);
    store::write_collection(*f.kv, keys::maraichers, {Record{{"id", "m1"}}});
    f.start();
    // The second start uses the same store and finds today's date there. Exactly one file shows
    // both that the first start made a backup and that the second did not.
    f.restart();
    QCOMPARE(QDir(backup_folder(f)).entryList({"sauvegarde-auto-*.json"}).size(), 1);
    // Ten characters is the length of a date such as 2026-03-01, with no time after it.
    QCOMPARE(QString::fromStdString(*f.kv->get(keys::sauvegardeDerniereAuto)).size(), 10);
  }
};

// Supplies main with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(SettingsTest)
#include "test_settings.moc"
