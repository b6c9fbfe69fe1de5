// The growers, farms and plots screens driven through their real widgets.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/model/clock.h"
#include "core/store/collections.h"
#include "test_territory_helpers.h"
#include "ui/kit/search_bar.h"
#include "ui/kit/widgets.h"
#include "ui/territory/farms_screen.h"
#include "ui/territory/growers_screen.h"
#include "ui/territory/plots_screen.h"
#include "ui_test_support.h"

using namespace jardinor;
using namespace jardinor::testing;

// Each slot has its own fixture and store, filled either through the forms or by writing
// collections directly. Records written before start() stand for existing data; those written
// later stand for changes made by another screen. Growers and farms report through the toast,
// plots through their status line and the form's error label.
class TestTerritoryScreens : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the other slots. A fixed date is needed because the watering figures of the
  // plots depend on how many days ago each watering took place.
  void initTestCase() { model::clock::pin_today("2025-03-15"); }

  // Carries one grower through its whole life, so the order matters: the edit sets the status to
  // Inactif, and the filter checks further down rely on it.
  void growersCreateEditSearchDelete() {
    WindowFixture f;
    auto& w = f.start();
    w.open_module("maraichers");
    auto* screen = qobject_cast<ui::GrowersScreen*>(w.current_screen());
    QVERIFY(screen);
    QVERIFY(f.texts().contains("Votre registre est vide"));

    QTest::mouseClick(f.find<QPushButton>("addButton"), Qt::LeftButton);
    auto* form = open_dialog(w, "growerForm");
    QVERIFY(form);
    submit(form);  // names missing: the form stays open, nothing is stored
    QVERIFY(form->isVisible());
    QVERIFY(store::read_collection(*f.kv, keys::maraichers).empty());
    type_in(form, "prenom", "Aïssa");
    type_in(form, "nom", "Maïga");
    choose(form, "sexe", "Femme");
    type_in(form, "telephone", "90 12 34 56");
    submit(form);
    QCOMPARE(toast_text(w), QString("✓ Maraîcher enregistré"));
    Collection stored = store::read_collection(*f.kv, keys::maraichers);
    QCOMPARE(stored.size(), size_t(1));
    QCOMPARE(text_of(stored[0], "code"), std::string("MAR-0001"));
    QCOMPARE(text_of(stored[0], "sexe"), std::string("Femme"));
    // The form was never given these values: the age category stays empty, while the species and
    // the status are stored with the form's defaults.
    QCOMPARE(text_of(stored[0], "categorieAge"), std::string(""));
    QCOMPARE(text_of(stored[0], "especePrincipale"), std::string("Tomate"));
    QCOMPARE(text_of(stored[0], "statut"), std::string("Actif"));

    click_action(screen->table(), 0, "edit");
    // Creation and edit forms share one object name; open_dialog returns the visible one, so the
    // pointer has to be fetched again.
    form = open_dialog(w, "growerForm");
    QVERIFY(form);
    type_in(form, "nom", "Maïga Touré");
    choose(form, "statut", "Inactif");
    submit(form);
    QCOMPARE(toast_text(w), QString("✓ Maraîcher modifié"));
    stored = store::read_collection(*f.kv, keys::maraichers);
    QCOMPARE(text_of(stored[0], "nom"), std::string("Maïga Touré"));
    // Editing keeps the code given at creation.
    QCOMPARE(text_of(stored[0], "code"), std::string("MAR-0001"));

    // French case rules: capitals with accents find the name.
    screen->search()->search_box()->insert("AÏSSA");
    QCOMPARE(screen->table()->row_count(), 1);
    // The search ignores case but not accents: "AÏSSA" finds Aïssa, "aissa" does not. setText
    // replaces the earlier search, whereas insert added to the empty box.
    screen->search()->search_box()->setText("aissa");
    QCOMPARE(screen->table()->row_count(), 0);
    QVERIFY(f.texts().contains("Aucun résultat"));
    // Without this reset "aissa" would stay in the search box and the Inactif filter would also
    // show 0 rows.
    QTest::mouseClick(f.find<QPushButton>("resetFilters"), Qt::LeftButton);
    screen->search()->filter_box("statut")->setCurrentText("Actif");
    QCOMPARE(screen->table()->row_count(), 0);
    screen->search()->filter_box("statut")->setCurrentText("Inactif");
    QCOMPARE(screen->table()->row_count(), 1);

    click_action(screen->table(), 0, "delete");
    confirm(w);
    QCOMPARE(toast_text(w), QString("✓ Maraîcher supprimé"));
    QVERIFY(store::read_collection(*f.kv, keys::maraichers).empty());
  }

  void growerWithFarmsCannotBeDeleted() {
    WindowFixture f;
    // The codes are deliberately out of order, 0012 before 0009, so the numbering check at the end
    // can tell the highest code from the last one. Moussa comes first and is the row that gets
    // deleted.
    store::write_collection(
        *f.kv, keys::maraichers,
        {Record{{"id", "g1"}, {"code", "MAR-0012"}, {"prenom", "Moussa"}, {"nom", "Issa"}, {"statut", "Actif"}},
         Record{{"id", "g0"}, {"code", "MAR-0009"}, {"prenom", "Hawa"}, {"nom", "Garba"}}});
    store::write_collection(*f.kv, keys::exploitations,
                            {Record{{"id", "f1"}, {"code", "EXP-0001"}, {"nom", "A"}, {"maraicherId", "g1"}},
                             Record{{"id", "f2"}, {"code", "EXP-0002"}, {"nom", "B"}, {"maraicherId", "g1"}}});
    auto& w = f.start();
    w.open_module("maraichers");
    auto* screen = qobject_cast<ui::GrowersScreen*>(w.current_screen());
    click_action(screen->table(), 0, "delete");
    confirm(w);
    // Both farms point to g1 through maraicherId, hence the count of 2.
    QCOMPARE(toast_text(w), QString("✓ Suppression refusée : 2 exploitation(s) rattachée(s) à ce maraîcher"));
    QCOMPARE(store::read_collection(*f.kv, keys::maraichers).size(), size_t(2));

    // A new grower follows the highest code, whatever the order.
    screen->open_form({});
    auto* form = open_dialog(w, "growerForm");
    type_in(form, "prenom", "Rakia");
    type_in(form, "nom", "Saley");
    submit(form);
    // The highest number is 12, so the next code is 0013; counting the records would give 0003 and
    // following the last one 0010. Reading index 0 also shows that a new grower is put at the
    // front of the collection.
    QCOMPARE(text_of(store::read_collection(*f.kv, keys::maraichers)[0], "code"), std::string("MAR-0013"));
  }

  // Covers both ends of the link: a farm cannot be entered while there is no grower, and it cannot
  // be deleted while a plot refers to it.
  void farmsNeedAGrowerAndGuardTheirPlots() {
    WindowFixture f;
    auto& w = f.start();
    w.open_module("exploitations");
    QVERIFY(f.texts().contains("Créez d’abord un maraîcher, puis son exploitation."));
    QTest::mouseClick(f.find<QPushButton>("addButton"), Qt::LeftButton);
    auto* form = open_dialog<ui::FormDialog>(w, "farmForm");
    QVERIFY(form);
    // With no grower to choose from, the form still opens but cannot be submitted.
    QVERIFY(!form->submit_button()->isEnabled());
    QVERIFY(f.texts().contains("Créez au moins un maraîcher avant d’enregistrer une exploitation."));
    form->close_dialog();

    store::write_collection(*f.kv, keys::maraichers,
                            {Record{{"id", "g1"}, {"code", "MAR-0001"}, {"prenom", "Aïssa"}, {"nom", "Maïga"}}});
    // The grower was written behind the running window, so the window is started again. The
    // window, screen and form are then all looked up anew instead of reusing the earlier pointers.
    f.restart();
    auto& w2 = *f.window;
    w2.open_module("exploitations");
    auto* screen = qobject_cast<ui::FarmsScreen*>(w2.current_screen());
    screen->open_form({});
    form = open_dialog<ui::FormDialog>(w2, "farmForm");
    QVERIFY(form->submit_button()->isEnabled());
    type_in(form, "nom", "Jardin de Kollo");
    type_in(form, "superficie", "1,5");
    submit(form);
    QCOMPARE(toast_text(w2), QString("✓ Exploitation enregistrée"));
    Collection farms = store::read_collection(*f.kv, keys::exploitations);
    QCOMPARE(farms.size(), size_t(1));
    // No grower was chosen in the form: the only one available is selected by default.
    QCOMPARE(text_of(farms[0], "maraicherId"), std::string("g1"));
    // The area was typed with a decimal comma, "1,5", and is stored as the number 1.5.
    QCOMPARE(number_of(farms[0], "superficie"), 1.5);
    QCOMPARE(text_of(farms[0], "code"), std::string("EXP-0001"));
    // The farm stores only the grower's id; the table looks up the name for display.
    QCOMPARE(screen->table()->model()->cell(0, 2).line1, QString("Aïssa Maïga"));

    // One plot attached: the deletion is refused with 1, 0 and 0.
    std::string farm_id = text_of(farms[0], "id");
    // Written straight to the store while the screen is open, with no reload before the deletion.
    // The refusal shows that the guard reads the current plots when the action is confirmed. The
    // farm's id is generated, so it has to be taken from the stored record.
    store::write_collection(*f.kv, keys::parcelles,
                            {Record{{"id", "p1"}, {"code", "PAR-0001"}, {"nom", "P"}, {"exploitationId", farm_id}}});
    click_action(screen->table(), 0, "delete");
    confirm(w2);
    QCOMPARE(toast_text(w2),
             QString("✓ Suppression refusée : 1 parcelle(s), 0 culture(s) et 0 semis de pépinière rattachés"));
    QCOMPARE(store::read_collection(*f.kv, keys::exploitations).size(), size_t(1));
    // With the plots emptied, the same action on the same row now succeeds.
    store::write_collection(*f.kv, keys::parcelles, {});
    click_action(screen->table(), 0, "delete");
    confirm(w2);
    QCOMPARE(toast_text(w2), QString("✓ Exploitation supprimée"));
    QVERIFY(store::read_collection(*f.kv, keys::exploitations).empty());
  }

  void farmWhoseGrowerIsGoneShowsNonRattache() {
    WindowFixture f;
    // The maraicherId matches no stored grower; the table must show a fallback text instead of
    // failing or leaving the cell empty.
    store::write_collection(
        *f.kv, keys::exploitations,
        {Record{{"id", "f1"}, {"code", "EXP-0001"}, {"nom", "Orpheline"}, {"maraicherId", "gone"}}});
    auto& w = f.start();
    w.open_module("exploitations");
    auto* screen = qobject_cast<ui::FarmsScreen*>(w.current_screen());
    QCOMPARE(screen->table()->model()->cell(0, 2).line1, QString("Non rattaché"));
  }

  // Builds on a single plot of 200 m²: it is created, cultivated over 80 m², then used to test the
  // limits on editing, deleting, saving and searching. Later figures depend on these two areas.
  void plotsSaveChecksStatusLineAndGuards() {
    WindowFixture f;
    store::write_collection(
        *f.kv, keys::exploitations,
        {Record{{"id", "f1"}, {"code", "EXP-0001"}, {"nom", "Jardin de Kollo"}, {"maraicherId", ""}}});
    auto& w = f.start();
    w.open_module("parcelles");
    auto* screen = qobject_cast<ui::PlotsScreen*>(w.current_screen());
    QVERIFY(screen);
    QVERIFY(f.texts().contains("Aucune parcelle enregistrée"));
    QTest::mouseClick(f.find<QPushButton>("addButton"), Qt::LeftButton);
    auto* form = open_dialog(w, "plotForm");
    // The surrounding spaces are trimmed before saving, as the stored name shows.
    type_in(form, "nom", "  Planche A ");
    type_in(form, "surface", "200");
    // Coordinates refuse the decimal comma that a farm's area accepts, so 13,5 is an error
    // although 13.5 is within range.
    type_in(form, "latitude", "13,5");
    type_in(form, "longitude", "2.1");
    choose(form, "exploitationId", "EXP-0001");
    submit(form);
    QCOMPARE(form_error(form), QString("Coordonnées GPS invalides : latitude -90 à 90, longitude -180 à 180."));
    QVERIFY(store::read_collection(*f.kv, keys::parcelles).empty());
    // The refused form keeps its other entries, so correcting the latitude is enough.
    type_in(form, "latitude", "13.5");
    submit(form);
    QVERIFY(!form->isVisible());
    QCOMPARE(screen->status()->text(), QString("Enregistrement effectué."));
    Collection plots = store::read_collection(*f.kv, keys::parcelles);
    QCOMPARE(plots.size(), size_t(1));
    QCOMPARE(text_of(plots[0], "nom"), std::string("Planche A"));
    QCOMPARE(text_of(plots[0], "code"), std::string("PAR-0001"));
    // The rest period was not typed: 7 days is the form's default.
    QCOMPARE(number_of(plots[0], "reposMinJours"), 7.0);
    // Both timestamps are equal on a record that has never been edited.
    QCOMPARE(text_of(plots[0], "createdAt"), text_of(plots[0], "updatedAt"));
    QCOMPARE(screen->table()->model()->cell(0, 7).badge, QString("Disponible"));
    QCOMPARE(screen->table()->model()->cell(0, 7).line2, QString("Jamais cultivée"));

    // Cultivated by another screen: reducing below the running cycles is refused.
    std::string id = text_of(plots[0], "id");
    store::write_collection(
        *f.kv, keys::cultures,
        {Record{{"id", "c1"}, {"code", "CUL-0001"}, {"parcelleId", id}, {"statut", "En cours"}, {"surface", 80}}});
    // Today is pinned to 2025-03-15. The watering of the 9th falls within the seven days ending
    // today (9 to 15), while that of the 8th is one day too old. Only 1500 of the 10500 is
    // counted, shown as 1,5 m³.
    store::write_collection(*f.kv, keys::irrigation,
                            {Record{{"id", "a1"}, {"parcelleId", id}, {"date", "2025-03-09"}, {"volume", 1500}},
                             Record{{"id", "a2"}, {"parcelleId", id}, {"date", "2025-03-08"}, {"volume", 9000}}});
    // Leaving the module and coming back makes the screen show the records just written; its
    // pointer is fetched again afterwards.
    w.open_module("dashboard");
    w.open_module("parcelles");
    screen = qobject_cast<ui::PlotsScreen*>(w.current_screen());
    ui::Cell water = screen->table()->model()->cell(0, 5);
    QCOMPARE(water.line1, QString("1,5 m³"));
    QCOMPARE(water.line2, QString("besoin ≈ 2,8 m³"));
    QCOMPARE(screen->table()->model()->cell(0, 4).line1, QString("80 / 200 m²"));
    // Free area is the plot minus its running crop: 200 - 80 = 120 m².
    QCOMPARE(screen->table()->model()->cell(0, 7).line2, QString("CUL-0001 · 120 m² libres"));
    click_action(screen->table(), 0, "edit");
    form = open_dialog(w, "plotForm");
    // One below the 80 m² under cultivation, the nearest whole value that must be refused.
    type_in(form, "surface", "79");
    submit(form);
    QCOMPARE(form_error(form), QString("Surface inférieure à la surface déjà cultivée (80 m²)."));
    choose(form, "statut", "Inactif");
    // The area goes back to a valid value so that the status alone causes the next refusal.
    type_in(form, "surface", "200");
    submit(form);
    QCOMPARE(form_error(form), QString("Parcelle en culture : terminez d’abord ses cultures (module Cultures)."));
    // Cancelling hides this form, so the next search for plotForm finds the new one.
    form->findChild<QPushButton*>("formCancel")->click();

    click_action(screen->table(), 0, "delete");
    // Both waterings count here, including the one too old for the weekly figure. The refusal
    // comes straight away, without a confirmation dialog.
    QCOMPARE(screen->status()->text(), QString("Suppression refusée : 1 culture(s) et 2 arrosage(s) liés."));
    QVERIFY(!open_dialog(w, "plotDeleteDialog"));

    // A refused write keeps the list and says so.
    f.kv->fail_writes_of(keys::parcelles);
    screen->open_form({});
    form = open_dialog(w, "plotForm");
    type_in(form, "nom", "Serre 1");
    type_in(form, "surface", "50");
    submit(form);
    QCOMPARE(screen->status()->text(),
             QString("Erreur : impossible de sauvegarder. Les modifications n’ont pas été appliquées."));
    // The new plot must be missing from the screen's own list as well as from the store, so that
    // the two still agree after a failed write.
    QCOMPARE(screen->list()->size(), size_t(1));
    QCOMPARE(store::read_collection(*f.kv, keys::parcelles).size(), size_t(1));
    f.kv->clear_write_failures();

    // Search by farm name, lower-cased.
    QTest::keyClicks(screen->search()->search_box(), "KOLLO");
    // The plot is named "Planche A", so the match comes from its farm, "Jardin de Kollo".
    QCOMPARE(screen->table()->row_count(), 1);
    // Key clicks add to the text already there, so the search becomes "KOLLOx".
    QTest::keyClicks(screen->search()->search_box(), "x");
    QCOMPARE(screen->table()->row_count(), 0);
  }

  void plotDeletedAfterConfirmation() {
    WindowFixture f;
    // No crop or watering refers to this plot, so its deletion reaches the confirmation step.
    store::write_collection(
        *f.kv, keys::parcelles,
        {Record{{"id", "p1"}, {"code", "PAR-0003"}, {"nom", "Vide"}, {"surface", 10}, {"statut", "Actif"}}});
    auto& w = f.start();
    w.open_module("parcelles");
    auto* screen = qobject_cast<ui::PlotsScreen*>(w.current_screen());
    click_action(screen->table(), 0, "delete");
    auto* dialog = open_dialog(w, "plotDeleteDialog");
    QVERIFY(dialog);
    QVERIFY(ui::dump_texts(dialog).contains("MODULE PARCELLES"));
    QVERIFY(ui::dump_texts(dialog).contains("Supprimer définitivement la parcelle PAR-0003 ?"));
    // The record is removed only after this click; opening the dialog deletes nothing by itself.
    confirm(w);
    QCOMPARE(screen->status()->text(), QString("Parcelle supprimée."));
    QVERIFY(store::read_collection(*f.kv, keys::parcelles).empty());
  }
};

// Supplies main() with the Qt application object that widgets need. The moc file is included below
// it because the test class is declared in a source file and not in a header.
QTEST_MAIN(TestTerritoryScreens)
#include "test_territory_screens.moc"
