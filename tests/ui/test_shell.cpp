// The window frame: first start, structure form, notifications, navigation,
// and stored texts that cannot be read.
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "core/shell/structure.h"
#include "core/store/json_codec.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/modules.h"
#include "ui/kit/record_table.h"
#include "ui/kit/toast.h"
#include "ui/shell/side_bar.h"
#include "ui_test_support.h"

using namespace jardinor;
using jardinor::testing::WindowFixture;

// Checks the frame around the modules: what the first start shows, how the structure form saves or
// cancels, how long messages stay, and how modules are opened. Other tests damage the stored
// texts, refuse a write or change the store behind the window's back, then check that the frame
// still shows sound values. Some tests measure real time, so their waits are chosen to fall
// between two deadlines. The last one uses the record table alone, without a window.
class ShellTest : public QObject {
  Q_OBJECT

 private:
  // A missing label gives an empty string, so the comparison fails with a readable message instead
  // of a null access.
  static QString label_text(WindowFixture& f, const char* name) {
    auto* l = f.find<QLabel>(name);
    return l ? l->text() : QString();
  }
  // Each call returns the form just opened, so a test that reopens it must take the new pointer
  // and not keep the old one.
  static ui::FormDialog* open_form(WindowFixture& f) {
    f.window->open_structure_form();
    QApplication::processEvents();
    return f.window->findChild<ui::FormDialog*>("structureForm");
  }

 private slots:
  // The name, greeting and header line come from defaults computed for display, which the empty
  // store at the end proves.
  void first_start_on_empty_store() {
    WindowFixture f;
    auto& w = f.start();
    QCOMPARE(w.windowTitle(), QString("ZEKORA Jardinor"));
    QCOMPARE(w.size(), QSize(1440, 900));
    QCOMPARE(w.minimumSize(), QSize(1000, 700));
    QCOMPARE(label_text(f, "structureName"), QString("Coopérative maraîchère pilote"));
    QCOMPARE(label_text(f, "headerTitle"), QString("Bonjour, Administrateur"));
    QCOMPARE(label_text(f, "headerLine"), QString("Coopérative maraîchère pilote · votre espace ZEKORA Jardinor est prêt."));
    QCOMPARE(label_text(f, "versionLabel"), QString("v1.0.4"));
    QCOMPARE(w.current_module(), QString("dashboard"));
    QCOMPARE(f.find<QToolButton>("helpButton")->toolTip(), QString("Aide"));
    // Nothing is written at start.
    QVERIFY(f.kv->keys().empty());
    const QStringList texts = f.texts();
    // Each module of the table must have its label on screen, and the message names the one that
    // is missing.
    for (const auto& m : ui::module_table()) QVERIFY2(texts.contains(m.label), qPrintable(m.label));
    QCOMPARE(ui::module_table().size(), size_t(31));
  }

  void splash_goes_after_900_ms() {
    WindowFixture f;
    // The argument asks for the splash screen.
    auto& w = f.start(true);
    QVERIFY(w.splash());
    QCOMPARE(w.splash()->accessibleName(), QString("Chargement de ZEKORA Jardinor"));
    // The splash must be gone within 1.5 s, which leaves 600 ms of margin over its 900 ms.
    QTRY_VERIFY_WITH_TIMEOUT(!w.splash(), 1500);
  }

  // Goes through refusal, cancel, save, an emptied field and a press outside the panel, then
  // restarts to show that the saved values come from the store.
  void structure_form_saves_and_cancels() {
    WindowFixture f;
    f.start();
    auto* form = open_form(f);
    QVERIFY(form);
    auto* nom = form->findChild<QLineEdit*>("field_nom");
    auto* responsable = form->findChild<QLineEdit*>("field_responsable");

    // An empty name is refused by the form: nothing is written.
    nom->clear();
    QTest::mouseClick(form->submit_button(), Qt::LeftButton);
    QVERIFY(form->isVisible());
    // The key must be absent, so the refusal came before any write.
    QVERIFY(!f.kv->get(keys::structure));

    // Cancel keeps the previous values.
    nom->setText("Nouvelle coop");
    QTest::mouseClick(form->cancel_button(), Qt::LeftButton);
    QApplication::processEvents();
    QCOMPARE(label_text(f, "structureName"), QString("Coopérative maraîchère pilote"));
    // Cancelling after a refused attempt still leaves nothing stored.
    QVERIFY(!f.kv->get(keys::structure));

    form = open_form(f);
    // The spaces around the name are deliberate: they are kept as typed on screen, in the store
    // and after the restart.
    form->findChild<QLineEdit*>("field_nom")->setText("  Union de Kollo ");
    form->findChild<QComboBox*>("field_type")->setCurrentText("ONG");
    form->findChild<QLineEdit*>("field_responsable")->setText("Aïssa Maïga");
    QTest::mouseClick(form->submit_button(), Qt::LeftButton);
    QApplication::processEvents();
    QCOMPARE(label_text(f, "structureName"), QString("  Union de Kollo "));
    QCOMPARE(label_text(f, "headerTitle"), QString("Bonjour, Aïssa Maïga"));
    QCOMPARE(f.window->toast()->text(), QString("✓ Configuration de la structure enregistrée"));
    // Compared as exact text, so the order of the fields, the empty ones and the unescaped accents
    // are part of the expected format.
    QCOMPARE(QString::fromStdString(*f.kv->get(keys::structure)),
             QString(R"({"nom":"  Union de Kollo ","type":"ONG","region":"","commune":"","responsable":"Aïssa Maïga"})"));

    // An empty person in charge brings back "Administrateur"; a press on
    // the backdrop closes without effect.
    form = open_form(f);
    form->findChild<QLineEdit*>("field_responsable")->clear();
    QTest::mouseClick(form->submit_button(), Qt::LeftButton);
    QApplication::processEvents();
    // The greeting falls back to its default when the field is empty, while the saved name is
    // kept.
    QCOMPARE(label_text(f, "headerTitle"), QString("Bonjour, Administrateur"));
    form = open_form(f);
    form->findChild<QLineEdit*>("field_nom")->setText("Autre nom");
    // The form widget covers more than its panel, and a point 5 pixels from its corner falls on
    // the backdrop.
    QTest::mouseClick(form, Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    QCOMPARE(label_text(f, "structureName"), QString("  Union de Kollo "));

    // Builds the window again on the same store, so the name can no longer come from memory.
    f.restart();
    QCOMPARE(label_text(f, "structureName"), QString("  Union de Kollo "));
    (void)responsable;
  }

  // When the store refuses the write, the form stays open with its error and the header keeps the
  // old name, so the screen does not show something that was not saved.
  void refused_structure_write_keeps_form_open() {
    WindowFixture f;
    f.start();
    f.kv->fail_writes_of(keys::structure);
    auto* form = open_form(f);
    form->findChild<QLineEdit*>("field_nom")->setText("Coop refusée");
    QTest::mouseClick(form->submit_button(), Qt::LeftButton);
    QApplication::processEvents();
    QVERIFY(form->isVisible());
    QVERIFY(form->findChild<QLabel*>("formError")->isVisible());
    QCOMPARE(label_text(f, "structureName"), QString("Coopérative maraîchère pilote"));
  }

  void toast_durations() {
    WindowFixture f;
    f.start();
    // The limit lies between 70 and 71 characters: up to 70 a message stays 2.6 s, and from 71 on
    // it stays 4.5 s.
    QCOMPARE(ui::Toast::duration_for(QString(70, 'a')), 2600);
    QCOMPARE(ui::Toast::duration_for(QString(71, 'a')), 4500);
    auto* toast = f.window->toast();
    QElapsedTimer clock;
    clock.start();
    f.window->show_toast(QString(70, 'a'));
    QVERIFY(toast->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!toast->isVisible(), 4000);
    // The wait above returns as soon as the message hides, so this lower bound catches one that
    // goes too early. 50 ms are allowed for timer precision.
    QVERIFY2(clock.elapsed() >= 2550, qPrintable(QString::number(clock.elapsed())));
    clock.restart();
    f.window->show_toast(QString(71, 'b'));
    // 2.7 s is past the short duration and well before the long one, so a message still visible
    // must have been given 4.5 s.
    QTest::qWait(2700);
    QVERIFY(toast->isVisible());  // a long message stays past 2.6 s
    QTRY_VERIFY_WITH_TIMEOUT(!toast->isVisible(), 3000);
    QVERIFY(clock.elapsed() >= 4450);

    // A second message shown 2 s after a first one stays its full time.
    f.window->show_toast("premier");
    QTest::qWait(2000);
    f.window->show_toast("second");
    // This is 3.5 s after the first message and 1.5 s after the second. A timer left over from the
    // first would have hidden the toast at 2.6 s, while the second is due until 4.6 s.
    QTest::qWait(1500);
    QVERIFY(toast->isVisible());
    QCOMPARE(toast->text(), QString("✓ second"));

    // The sticky message has no ✓ and stays until clicked.
    f.window->show_sticky("Enregistrement impossible");
    // Longer than the 2.6 s that a text this short would get as an ordinary message.
    QTest::qWait(2800);
    QCOMPARE(toast->text(), QString("Enregistrement impossible"));
    QTest::mouseClick(toast, Qt::LeftButton);
    QVERIFY(!toast->isVisible());
  }

  void navigation() {
    WindowFixture f;
    f.start();
    f.window->open_module("module-inconnu");
    // An unknown id leads to no empty screen: the dashboard is shown.
    QCOMPARE(f.window->current_module(), QString("dashboard"));
    QTest::mouseClick(f.window->side_bar()->button("semences"), Qt::LeftButton);
    QCOMPARE(f.window->current_module(), QString("semences"));
    QVERIFY(f.window->side_bar()->button("semences")->property("current").toBool());
    // The pointer is kept to prove by identity that pressing the open module again does not build
    // a new screen, which would lose what the user has typed.
    QWidget* screen = f.window->current_screen();
    QTest::mouseClick(f.window->side_bar()->button("semences"), Qt::LeftButton);
    QCOMPARE(f.window->current_screen(), screen);  // the open module is not redrawn
    // Leaving a screen drops its sticky message.
    f.window->show_sticky("Message du module");
    f.window->open_module("parametres");
    // The message belonged to the module just left and would make no sense over the next one.
    QVERIFY(!f.window->toast()->isVisible());
    // The alert badge is shown only above 0.
    f.window->set_alert_count(0);
    QVERIFY(!f.window->side_bar()->button("alertes")->badge()->isVisible());
    f.window->set_alert_count(3);
    QVERIFY(f.window->side_bar()->button("alertes")->badge()->isVisible());
    QCOMPARE(f.window->side_bar()->button("alertes")->badge()->text(), QString("3"));
  }

  void drawn_first_then_filled() {
    // The interactive start: the frame is painted before anything is parsed,
    // then the collections arrive and the dashboard is built; a module the
    // user opened in between stays open.
    for (bool user_opens_a_module : {false, true}) {
      WindowFixture f;
      store::write_collection(*f.kv, keys::maraichers, {Record{{"id", "m1"}, {"nom", "Awa"}}});
      // The record was just written, so the cache is emptied to make the window read it from the
      // store as on a real start.
      f.kv->clear_cache();
      // The window is built by hand instead of through the fixture's start, because both signals
      // have to be connected before the start begins.
      f.window = std::make_unique<ui::MainWindow>(*f.kv);
      auto& w = *f.window;
      QStringList order;
      connect(&w, &ui::MainWindow::first_painted, this, [&] {
        // An empty module name at the first paint proves that no screen had been built by then.
        order << (w.current_module().isEmpty() ? "painted, empty" : "painted, " + w.current_module());
        if (user_opens_a_module) w.open_module("semences");
      });
      connect(&w, &ui::MainWindow::filled, this, [&] { order << "filled, " + w.current_module(); });
      w.start_drawn_first(false);
      QVERIFY(w.splash());
      w.show();
      // Waits until both signals have arrived, and the two checks that follow then establish their
      // order.
      QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 5000);
      QCOMPARE(order.front(), QString("painted, empty"));
      // Filling opens the dashboard only when no module is open, so the user's choice made in
      // between is not overwritten.
      QCOMPARE(order.back(), QString(user_opens_a_module ? "filled, semences" : "filled, dashboard"));
      QCOMPARE(w.collections().get(keys::maraichers)->size(), size_t(1));
    }
  }

  // The window holds its own lists of some collections, and these writes go to the store without
  // passing through it.
  void shell_copies_follow_what_modules_write() {
    WindowFixture f;
    store::write_collection(*f.kv, keys::finances, {Record{{"id", "f1"}, {"type", "Recette"}, {"montant", 500}}});
    auto& w = f.start();
    QCOMPARE(w.collections().get(keys::finances)->size(), size_t(1));
    // Whatever writes the plots and the treasury, the held lists follow the store.
    store::write_collection(*f.kv, keys::parcelles, {Record{{"id", "p1"}}});
    store::write_collection(*f.kv, keys::finances, {});
    // Opening a module is the moment when the held lists catch up: the plot appears and the
    // emptied treasury drops from 1 to 0.
    w.open_module("semences");
    QCOMPARE(w.collections().get(keys::parcelles)->size(), size_t(1));
    QCOMPARE(w.collections().get(keys::finances)->size(), size_t(0));
  }

  // Feeds in several kinds of damage: text that is not JSON, a list where an object is expected,
  // an object where a list is expected, and a list mixing numbers, null and fields of the wrong
  // type.
  void unreadable_stored_texts_never_crash() {
    WindowFixture f;
    for (const char* key : {keys::maraichers, keys::exploitations, keys::production, keys::stocks, keys::finances,
                            keys::parcelles, keys::cultures, keys::mouvements})
      f.kv->set(key, "{ceci n'est pas du JSON");
    f.kv->set(keys::structure, "[1,2,3]");
    f.kv->set(keys::protection, R"({"id":"x"})");
    f.kv->set(keys::observations, R"([1,null,{"id":5},{"id":"a","nom":12}])");
    auto& w = f.start();
    QCOMPARE(label_text(f, "structureName"), QString("Coopérative maraîchère pilote"));
    QVERIFY(w.collections().get(keys::maraichers)->empty());
    // The list is empty but its state says unreadable, so it can be told apart from one that
    // really holds nothing. The valid JSON object stored for protection gets the same state,
    // because it is not a list.
    QCOMPARE(w.collections().state(keys::maraichers), store::StoredState::Unreadable);
    QCOMPARE(w.collections().state(keys::protection), store::StoredState::Unreadable);
    // Visits each module on the damaged store, since each may read other collections. The final
    // check expects the settings, the last entry of the table.
    for (const auto& m : ui::module_table()) {
      w.open_module(m.id);
      QApplication::processEvents();
    }
    QCOMPARE(w.current_module(), QString("parametres"));
    // The unreadable texts are left as they were.
    QCOMPARE(*f.kv->get(keys::maraichers), std::string("{ceci n'est pas du JSON"));
  }

  // Uses a table on its own to check the empty state, a large number of rows and a row that is not
  // an object.
  void record_table_model_and_dump() {
    ui::RecordTable table;
    // The cell function is called with whatever the row holds, so reading a name has to cope with
    // a row that has no fields.
    table.set_columns({ui::Column{"Nom", [](const Record& r) {
                                    return ui::Cell{QString::fromStdString(text_of(r, "nom")), "ligne 2", "Actif"};
                                  }}},
                      {ui::RowAction{"edit", "Modifier"}});
    table.set_empty_text("Aucun enregistrement");
    // Before any rows are set, the table shows its empty page in place of the grid.
    QCOMPARE(table.currentWidget()->objectName(), QString("emptyState"));
    Collection rows;
    for (int i = 0; i < 500; ++i) rows.push_back(Record{{"nom", "n" + std::to_string(i)}});
    // The 501st row is a plain string. It must be counted and drawn like the others, not skipped.
    rows.push_back(Record("pas un objet"));
    table.set_rows(rows);
    QCOMPARE(table.row_count(), 501);
    QStringList lines = table.model()->all_lines();
    QVERIFY(lines.contains("n499"));  // every row, not only those in view
    // 500 objects and the plain string each give one "Modifier" and one second line, so both
    // counts reach 501.
    QCOMPARE(lines.count("Modifier"), 501);
    QCOMPARE(lines.count("ligne 2"), 501);
  }
};

// Supplies main with a QApplication, which the widgets above need before they can be created.
QTEST_MAIN(ShellTest)
#include "test_shell.moc"
