// The opening dashboard, the alerts and adviser screens, and the side-bar
// badge that follows every change.
#include <QComboBox>
#include <algorithm>
#include <QLabel>
#include <QPushButton>

#include "core/demo/demo.h"
#include "core/model/clock.h"
#include "core/model/dates.h"
#include "core/store/keys.h"
#include "ui/decision/alert_feed.h"
#include "ui/shell/side_bar.h"
#include "ui_test_support.h"

using namespace jardinor;
using jardinor::testing::WindowFixture;

namespace {

// Goes through f.window on every call, so the window must already be open. The key "alertes" is
// the same id that open_module() takes. The badge widget is there even when nothing is to be
// followed, so tests check isVisible() and not a null pointer.
QLabel* badge(WindowFixture& f) { return f.window->side_bar()->button("alertes")->badge(); }

// Returns the texts in the order findChildren() meets the labels, which is why callers can compare
// whole lists. Hidden labels are included, since findChildren() does not look at visibility.
QStringList labels_named(QWidget* root, const char* name) {
  QStringList out;
  for (auto* l : root->findChildren<QLabel*>(name)) out << l->text();
  return out;
}

// Dates are offsets from today, so that a sighting "four days ago" keeps its age whenever the test
// runs: day(-4) is past, day(0) is today, day(3) is still to come.
std::string day(int n) { return model::add_days(model::today_iso(), n); }

// Two running cycles on a watered plot: a pest sighted four days ago
// (Urgent), a planned treatment overdue (Attention) and a harvest due soon
// (Information).
void write_small_farm(store::KvStore& kv) {
  // The id p1 is what the cycle below names in parcelleId; the records of this store are tied
  // together by such ids.
  store::write_collection(kv, keys::parcelles,
                          {Record{{"id", "p1"}, {"nom", "Planche Nord"}, {"statut", "Actif"}, {"irrigation", "Pluvial"}, {"surface", 300}}});
  // Cycle c1 was set up five days ago and is due in three. That near due date is what raises the
  // Information alert "Récolte proche".
  store::write_collection(kv, keys::cultures,
                          {Record{{"id", "c1"}, {"code", "CUL-0001"}, {"nom", "Tomates"}, {"espece", "Tomate"}, {"mode", "Repiquage"},
                                  {"statut", "En cours"}, {"nombrePlants", 100}, {"surface", 50}, {"rendementObjectif", 3},
                                  {"parcelleId", "p1"}, {"dateMiseEnPlace", day(-5)}, {"dateRecoltePrevue", day(3)}}});
  // x1 is a sighting with no later treatment on c1, and x2 is still "Planifié" although its date
  // was yesterday. These two make the badge read 2.
  store::write_collection(kv, keys::protection,
                          {Record{{"id", "x1"}, {"cultureId", "c1"}, {"statut", "Réalisé"}, {"type", "Ravageur observé"},
                                  {"motif", "Chenilles"}, {"date", day(-4)}},
                           Record{{"id", "x2"}, {"cultureId", "c1"}, {"statut", "Planifié"}, {"type", "Désherbage"}, {"date", day(-1)}}});
  // The tests expect exactly three alerts, so the farm must not raise a fourth. Keep this record
  // and the backup date below when adding data here.
  store::write_collection(kv, keys::fertilisations, {Record{{"id", "f1"}, {"cultureId", "c1"}}});
  // Marks a backup as made today, because a missing one has an alert of its own that would upset
  // the counts.
  kv.set(keys::sauvegardeDerniere, model::today_iso() + "T08:00:00.000Z");
}

}  // namespace

// Every test builds its own WindowFixture, so no store is shared between tests. Data must be
// written before start() when the opening dashboard has to show it.
class DecisionTest : public QObject {
  Q_OBJECT

 private slots:
  void empty_store_shows_every_empty_state() {
    WindowFixture f;
    auto& w = f.start();
    QCOMPARE(w.current_module(), QString("dashboard"));
    QVERIFY(w.findChild<QWidget*>("dashboardScreen"));
    const QStringList texts = f.texts();
    // The literals hold accents and signs in UTF-8, hence fromUtf8(). Passing t as the message
    // makes a failure name the text that was not found.
    for (const char* t : {"✓ ZEKORA Jardinor v1.0 · Pilotage", "Pilotez vos parcelles et vos cultures maraîchères",
                          "Indicateurs essentiels", "Aucune récolte", "à saisir dans Récoltes",
                          "Ajoutez des données sur deux années", "aucune mise en place cette année",
                          "0 à suivre", "Aucune alerte urgente", "Aucune culture enregistrée",
                          "Aucun maraîcher enregistré", "Ajouter un maraîcher", "Impact économique", "Comparaison annuelle"})
      QVERIFY2(texts.contains(QString::fromUtf8(t)), t);
    QVERIFY(!texts.contains("Cultures en place par espèce"));
    // findChild() also sees hidden widgets, so a null result means the button was not built at
    // all, whereas the badge below exists and is merely hidden.
    QVERIFY(!w.findChild<QPushButton*>("allAlertsButton"));
    QVERIFY(!badge(f)->isVisible());

    w.open_module("alertes");
    QVERIFY(f.texts().contains("Aucune alerte"));
    w.open_module("conseiller-intelligent");
    QVERIFY(f.texts().contains("Aucune donnée opérationnelle à analyser"));
    QVERIFY(f.texts().contains("Qualité : 0 enregistrement(s)"));
    // Checked last, once the dashboard, the alerts and the adviser have all been built on this
    // store.
    QVERIFY(f.kv->keys().empty());  // reading never writes
  }

  void alerts_screen_counts_filters_and_opens_modules() {
    WindowFixture f;
    write_small_farm(*f.kv);
    auto& w = f.start();
    // Urgent and Attention count, Information does not: 1 + 1 = 2, while the dashboard button
    // below announces all 3.
    QCOMPARE(badge(f)->text(), QString("2"));
    QCOMPARE(badge(f)->accessibleName(), QString("2 alerte(s) à suivre"));
    QVERIFY(f.texts().contains("2 à suivre"));
    QVERIFY(f.texts().contains("Voir toutes les alertes (3)"));
    // Only the first two titles are compared, the urgent one ahead of the overdue one; other rows
    // of the dashboard may use the same object name.
    QCOMPARE(labels_named(w.current_screen(), "rowTitle").mid(0, 2),
             (QStringList{"Ravageur observé non traité : Chenilles", "Désherbage planifié non réalisé"}));

    w.open_module("alertes");
    auto* screen = w.current_screen();
    QCOMPARE(labels_named(screen, "tileValue"), (QStringList{"1", "1", "1", "2"}));
    QCOMPARE(labels_named(screen, "cardOverline"),
             (QStringList{"URGENT · PROTECTION", "ATTENTION · PROTECTION", "INFORMATION · RÉCOLTES"}));
    auto* domain = screen->findChild<QComboBox*>("filter_domaine");
    // Three alerts come from two domains, Protection twice and Récoltes once. Each domain is
    // listed once after the entry at index 0, which gives 3 entries.
    QCOMPARE(domain->count(), 3);
    QCOMPARE(domain->itemText(1), QString("Protection"));
    domain->setCurrentText("Récoltes");
    QCOMPARE(labels_named(screen, "alertTitle"), QStringList{"Récolte proche : CUL-0001 · Tomates"});
    // The two filters add up. The domain is still Récoltes, whose one alert is Information, so
    // asking for Urgent leaves nothing.
    screen->findChild<QComboBox*>("filter_priorite")->setCurrentText("Urgent");
    QVERIFY(f.texts().contains("Aucune alerte dans ce filtre"));
    // One click must clear both filters, which brings back all three alerts.
    screen->findChild<QPushButton*>("resetFilters")->click();
    QCOMPARE(labels_named(screen, "alertTitle").size(), 3);
    // The buttons follow the order of the cards, so index 2 belongs to the harvest alert, and its
    // module is "production". The size check above also guards this access.
    screen->findChildren<QPushButton*>("openModule").at(2)->click();
    QCOMPARE(w.current_module(), QString("production"));

    w.open_module("conseiller-intelligent");
    const QStringList texts = f.texts();
    // The expected date goes through format_date() with the same day(-4) as the seeded sighting,
    // so the text stays right on any day.
    QVERIFY(texts.contains("Constat : CUL-0001 · Tomates · signalé le " + QString::fromStdString(model::format_date(day(-4)))));
    QVERIFY(texts.contains("Enregistrements analysés"));
  }

  void badge_follows_a_save_after_the_click() {
    WindowFixture f;
    write_small_farm(*f.kv);
    auto& w = f.start();
    w.open_module("stocks");
    // The badge belongs to the side bar, so it reads 2 while the stocks screen is open as well.
    QCOMPARE(badge(f)->text(), QString("2"));
    // A save made by a screen: the treatment that handles the sighting.
    auto list = *w.collections().get(keys::protection);
    // The treatment is on the same cycle c1, is "Réalisé" and is dated after the sighting (day 0
    // against day -4). That settles x1 and leaves x2, so the count goes from 2 to 1.
    list.insert(list.begin(), Record{{"id", "x3"}, {"cultureId", "c1"}, {"statut", "Réalisé"},
                                     {"type", "Traitement biologique"}, {"date", day(0)}});
    // Saved through the window's own collections, as a screen does, and not written straight into
    // the store.
    QVERIFY(w.collections().commit({store::change(keys::protection, list)}));
    // The click is the cue for a new count. The result comes a little later, so QTRY_COMPARE keeps
    // the event loop turning until the text is right.
    QTest::mouseClick(w.side_bar(), Qt::LeftButton);
    QTRY_COMPARE(badge(f)->text(), QString("1"));
    // Handling the last one hides the badge.
    erase_if(list, [](const Record& r) { return text_of(r, "id") == "x2"; });
    // The list now holds x3 and x1 without the overdue x2. The harvest alert remains, but as
    // Information it does not keep the badge visible.
    QVERIFY(w.collections().commit({store::change(keys::protection, list)}));
    // A key press must serve as the cue just as a click does; Shift types nothing and so changes
    // nothing else.
    QTest::keyClick(w.side_bar(), Qt::Key_Shift);
    QTRY_VERIFY(!badge(f)->isVisible());
  }

  void demo_store_fills_the_dashboard() {
    WindowFixture f;
    // The demo data is written before start(), with fixed arguments apart from today's date. The
    // exact counts below rest on that data, so a change in the generator can move them.
    QVERIFY(demo::generate_demo(*f.kv, 1, model::today_iso()));
    auto& w = f.start();
    auto* screen = w.current_screen();
    QVERIFY(screen->findChild<QWidget*>("speciesSection"));
    QCOMPARE(screen->findChildren<QPushButton*>("priorityAlert").size(), 5);
    QCOMPARE(screen->findChildren<QPushButton*>("activityItem").size(), 5);
    QCOMPARE(screen->findChildren<QPushButton*>("growerItem").size(), 4);
    QVERIFY(badge(f)->isVisible());
    // The daily backup made at start on its own connection may have removed
    // the backup alert meanwhile: the next click brings the badge up to date.
    QTest::mouseClick(w.side_bar(), Qt::LeftButton);
    // The expected value is counted from the window's current alerts instead of being a fixed
    // number, because the backup may finish before or after the dashboard is built.
    QTRY_COMPARE(badge(f)->text().toInt(), decision::priority_alert_count(ui::current_alerts(w)));
    screen->findChild<QPushButton*>("allAlertsButton")->click();
    QCOMPARE(w.current_module(), QString("alertes"));
  }
};

// The .moc include that follows is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(DecisionTest)
#include "test_decision.moc"
