// Crop care screens driven through their real widgets: monitoring, protection,
// irrigation and fertilisation, and what the other registers see of them.
#include <ctime>

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/model/clock.h"
#include "core/model/dates.h"
#include "core/store/collections.h"
#include "core/store/keys.h"
#include "test_territory_helpers.h"
#include "ui/kit/message_box.h"
#include "ui/kit/record_table.h"
#include "ui_test_support.h"

using namespace jardinor;
using namespace jardinor::testing;

namespace {

// Drives the crop care screens through their real widgets: it types in forms, clicks buttons and
// reads back the texts, the notification and the stored collections. Each test builds its own
// window fixture, fills the store with seed and only then starts the window. The seed holds one
// plot, one running tomato cycle of 60 m² and 150 plants, and 50 kg of compost, and the expected
// figures are worked out from these numbers. The tests share the pinned date of 15 March 2025,
// which one of them changes and puts back.
void seed(store::KvStore& kv) {
  store::write_collection(kv, keys::exploitations,
                          {Record{{"id", "f1"}, {"code", "EXP-0001"}, {"nom", "Jardin de Kollo"}, {"maraicherId", ""}}});
  store::write_collection(kv, keys::parcelles,
                          {Record{{"id", "p1"}, {"code", "PAR-0001"}, {"nom", "Planche A"}, {"type", "Planche"},
                                  {"surface", 100}, {"reposMinJours", 7}, {"statut", "Actif"},
                                  {"irrigation", "Goutte-à-goutte"}, {"exploitationId", "f1"}}});
  store::write_collection(kv, keys::cultures,
                          {Record{{"id", "c1"}, {"code", "CUL-0001"}, {"nom", "Tomate de saison"}, {"espece", "Tomate"},
                                  {"variete", ""}, {"mode", "Repiquage"}, {"exploitationId", "f1"}, {"parcelleId", "p1"},
                                  {"dateMiseEnPlace", "2025-02-01"}, {"surface", 60}, {"nombrePlants", 150},
                                  {"rendementObjectif", 3}, {"dateRecoltePrevue", "2025-04-20"}, {"statut", "En cours"},
                                  {"dateFin", ""}}});
  store::write_collection(kv, keys::stocks,
                          {Record{{"id", "s1"}, {"code", "STK-0001"}, {"produit", "Compost"}, {"categorie", "Intrant"},
                                  {"quantite", 50}, {"unite", "kg"}, {"emplacement", "Magasin à intrants"},
                                  {"seuilAlerte", 0}, {"observations", ""}}});
}

ui::FormDialog* form_named(ui::MainWindow& w, const char* name) { return open_dialog<ui::FormDialog>(w, name); }

// The screen's register table: the first one built (panel tables come after).
ui::RecordTable* screen_table(ui::MainWindow& w) {
  auto tables = w.current_screen()->findChildren<ui::RecordTable*>();
  return tables.isEmpty() ? nullptr : tables.front();
}

// A missing key and an empty text read the same here, so comparing with an empty QString checks
// that nothing was written.
QString stored(store::KvStore& kv, const char* key) { return QString::fromStdString(kv.get(key).value_or("")); }

// A time zone whose date is not the UTC date at this moment (fourteen hours
// east from 10:00 UTC, twelve hours west before), with the UTC date pinned:
// a screen that reads the local date where it must read the UTC one shows it.
struct DateAwayFromUtc {
  QByteArray saved = qgetenv("TZ");
  explicit DateAwayFromUtc(const std::string& utc_today) {
    // POSIX zone strings count hours west of UTC, so "-14" means fourteen hours east. At 10:00 UTC
    // that zone is at 24:00, already the next day; at 09:59 the other one is at 21:59 the day
    // before. Either way the two dates differ.
    qputenv("TZ", QDateTime::currentDateTimeUtc().time().hour() >= 10 ? "<+14>-14" : "<-12>+12");
    // The C library keeps the zone it has read, so it must be told to read TZ again.
    tzset();
    model::clock::pin_utc_today(utc_today);
  }
  // Puts back the zone only. The pinned date stays as it is, so the test pins it again afterwards.
  ~DateAwayFromUtc() {
    qputenv("TZ", saved);
    tzset();
  }
};

}  // namespace

// Qt Test runs the private slots in the order they are declared, after initTestCase. Stores and
// windows belong to each test; the pinned clock is what passes from one test to the next.
class TestCropCare : public QObject {
  Q_OBJECT

 private slots:
  // Default dates in the forms, the waiting periods and the limits on dates are all checked
  // against this day, so moving it changes most expected texts.
  void initTestCase() { model::clock::pin_today("2025-03-15"); }

  void observationEstimateChangesExpectedHarvestInCultures() {
    WindowFixture f;
    seed(*f.kv);
    auto& w = f.start();
    w.open_module("observations");
    QVERIFY(f.texts().contains("Jamais observée"));
    // The seeded objective of 3 kg/m² over 60 m² gives 180 kg, as long as no observation brings
    // its own estimate.
    QVERIFY(f.texts().contains("≈ 180 kg"));

    // Bad input: each refused with its message, nothing stored.
    struct Bad {
      const char* vigour;
      const char* estimate;
      const char* date;
      // The vigour rows sit just outside 1 to 5. The dates sit just outside the allowed span: one
      // day after the pinned today, and one day before the planting of 1 February. The other
      // fields of each row are valid, so the message can come only from the field under test.
      const char* message;
    } bad[] = {{"0", "0", "15/03/2025", "La vigueur va de 1 à 5."},
               {"6", "0", "15/03/2025", "La vigueur va de 1 à 5."},
               {"4", "abc", "15/03/2025", "Rendement estimé invalide (kg/m²)."},
               {"4", "0", "16/03/2025", "Date d’observation invalide."},
               {"4", "0", "31/01/2025", "Date d’observation invalide."}};
    for (const Bad& b : bad) {
      QTest::mouseClick(f.find<QPushButton>("addButton"), Qt::LeftButton);
      auto* form = form_named(w, "observationForm");
      QVERIFY(form);
      type_in(form, "vigueur", b.vigour);
      type_in(form, "rendementEstime", b.estimate);
      type_in(form, "date", b.date);
      submit(form);
      QCOMPARE(toast_text(w), QString(b.message));
      // A refusal leaves the form open with its input, so each turn closes it before the next one
      // opens its own.
      QVERIFY(form->isVisible());
      form->close_dialog();
      QApplication::processEvents();
    }
    // One look after the loop covers all five refusals, as nothing else in this test has written
    // the key so far.
    QCOMPARE(stored(*f.kv, keys::observations), QString());

    QTest::mouseClick(f.find<QPushButton>("addButton"), Qt::LeftButton);
    auto* form = form_named(w, "observationForm");
    choose(form, "stade", "Floraison");
    // Typed with a decimal comma. The estimate replaces the objective: 4.5 kg/m² over 60 m² gives
    // the 270 kg of the message.
    type_in(form, "rendementEstime", "4,5");
    submit(form);
    QCOMPARE(toast_text(w), QString("Observation OBS-0001 enregistrée · floraison · récolte attendue ≈ 270 kg."));
    QVERIFY(f.texts().contains("4,50 kg/m²"));
    QVERIFY(!screen_table(w)->model()->actions_for(0).empty());

    // The crop register must show the same 270 kg and the observed stage, though the entry was
    // made on another screen.
    w.open_module("cultures");
    QApplication::processEvents();
    QVERIFY(f.texts().contains("sur ≈ 270 kg"));
    QVERIFY(f.texts().contains("Floraison"));
  }

  // Fourteen cycles under DAR: the warning names twelve and counts the rest
  // until the button names them all.
  void longDarWarningNamesTheFirstCyclesUntilAsked() {
    WindowFixture f;
    seed(*f.kv);
    // These lists take the place of the seeded crop, so the screen has exactly fourteen cycles to
    // warn about.
    Collection cycles, protection;
    for (int i = 1; i <= 14; ++i) {
      const std::string n = std::to_string(i);
      cycles.push_back(Record{{"id", "c" + n}, {"code", "CUL-" + n}, {"nom", "Culture " + n}, {"espece", "Tomate"},
                              {"parcelleId", "p1"}, {"dateMiseEnPlace", "2025-02-01"}, {"statut", "En cours"}});
      // A treatment done on 14 March with seven days of waiting ends on 21 March, a week after it
      // and still ahead of the pinned day, so each cycle is under its delay.
      protection.push_back(Record{{"id", "t" + n}, {"cultureId", "c" + n}, {"type", "Traitement phytosanitaire"},
                                  {"statut", "Réalisé"}, {"date", "2025-03-14"}, {"darJours", 7}});
    }
    store::write_collection(*f.kv, keys::cultures, cycles);
    store::write_collection(*f.kv, keys::protection, protection);
    auto& w = f.start();
    w.open_module("protection");
    auto* label = f.find<QLabel>("darWarning");
    auto* more = f.find<QPushButton>("darWarningMore");
    QVERIFY(label && more);
    const QString shortened = label->text();
    QVERIFY(shortened.startsWith("⚠️ Délai avant récolte en cours : CUL-1 · Culture 1 (→ 21/03/2025) · "));
    // Twelve names, then the count of the others: 14 - 12 = 2.
    QVERIFY(shortened.contains("CUL-12 · Culture 12 (→ 21/03/2025) · … et 2 autre(s). Ces légumes"));
    QVERIFY(!shortened.contains("CUL-13"));
    // isVisibleTo asks whether the button is hidden within its screen, whatever the state of the
    // window around it.
    QVERIFY(more->isVisibleTo(w.current_screen()));
    QCOMPARE(more->text(), QString("Afficher les 14 cultures"));
    QTest::mouseClick(more, Qt::LeftButton);
    // The twelfth name is now followed directly by the thirteenth, where the count stood before.
    QVERIFY(label->text().contains("CUL-12 · Culture 12 (→ 21/03/2025) · CUL-13 · Culture 13 (→ 21/03/2025) · CUL-14"));
    QVERIFY(!label->text().contains("autre(s)"));
    QCOMPARE(more->text(), QString("Réduire la liste"));
    QTest::mouseClick(more, Qt::LeftButton);
    // Folding must bring back exactly the first text, not merely a shorter one.
    QCOMPARE(label->text(), shortened);
  }

  void paidTreatmentExpenseIsProtectedInFinances() {
    WindowFixture f;
    seed(*f.kv);
    auto& w = f.start();
    w.open_module("protection");
    QTest::mouseClick(f.find<QPushButton>("treatmentButton"), Qt::LeftButton);
    auto* form = form_named(w, "protectionForm");
    QVERIFY(form);
    // One more than the 150 plants of the seeded crop, the smallest loss that must be refused.
    type_in(form, "plantsPerdus", "151");
    submit(form);
    QCOMPARE(toast_text(w), QString("Pertes supérieures aux plants en place (150 plants)."));
    QCOMPARE(stored(*f.kv, keys::protection), QString());
    // The refused form is still open, so the same one is corrected and sent again.
    type_in(form, "plantsPerdus", "0");
    type_in(form, "motif", "Pucerons");
    type_in(form, "produit", "Extrait de neem");
    type_in(form, "darJours", "7");
    // A treatment with a cost is also booked as an expense, which the message, the mark in the row
    // and the finance register below each confirm.
    type_in(form, "cout", "1500");
    submit(form);
    QCOMPARE(toast_text(w),
             QString("Traitement phytosanitaire PRO-0001 enregistrée et dépense ajoutée dans Finances."));
    QStringList texts = f.texts();
    QVERIFY(texts.contains("✓ comptabilisé"));
    // The date was left as the form proposed it, the pinned 15 March; seven days later is 22
    // March.
    QVERIFY(texts.contains("7 j → 22/03/2025"));
    QVERIFY(texts.contains(
        "⚠️ Délai avant récolte en cours : CUL-0001 · Tomate de saison (→ 22/03/2025). Ces légumes ne doivent être ni "
        "récoltés pour la consommation ni vendus."));
    // Booked: deletion refused.
    click_action(screen_table(w), 0, "delete");
    QCOMPARE(toast_text(w),
             QString("Intervention comptabilisée dans Finances : suppression refusée pour préserver la traçabilité."));

    // The booked line names the intervention it comes from and carries a lock, since it belongs to
    // the other register.
    w.open_module("finances");
    QApplication::processEvents();
    auto* t = screen_table(w);
    QVERIFY(t);
    QStringList lines = t->model()->all_lines();
    QVERIFY(lines.contains("🔒 Protection PRO-0001"));
    QVERIFY(lines.contains("↘ Traitement phytosanitaire PRO-0001 · Pucerons"));
    // Protected: its edit action is drawn disabled.
    for (const auto& action : t->model()->actions())
      if (action.id == "edit") QVERIFY(!t->model()->action_enabled(0, action));
  }

  void fertiliserApplicationShowsItsExitInStocks() {
    WindowFixture f;
    seed(*f.kv);
    auto& w = f.start();
    w.open_module("fertilisation");
    QVERIFY(f.texts().contains("Aucun apport enregistré."));
    QTest::mouseClick(f.find<QPushButton>("applyButton"), Qt::LeftButton);
    auto* form = form_named(w, "applicationForm");
    QVERIFY(form);
    // A negative quantity, a text that is no number, and half a kilogram more than the 50 kg in
    // stock: the three share one message.
    for (const char* bad : {"-2", "abc", "50,5"}) {
      type_in(form, "quantite", bad);
      submit(form);
      QCOMPARE(toast_text(w), QString("✓ Apport refusé : culture, intrant ou quantité invalide (stock insuffisant ?)"));
    }
    QCOMPARE(stored(*f.kv, keys::fertilisations), QString());
    type_in(form, "quantite", "12");
    // The hint follows the typed quantity before anything is sent: 12 kg over 60 m² is 0.2 kg/m²,
    // or 200 g/m².
    QCOMPARE(form->findChild<QLabel*>("doseHint")->text(),
             QString("Dose : <b>0,2 kg/m²</b> (200 g/m²) sur 60 m²."));
    submit(form);
    QCOMPARE(toast_text(w), QString("✓ Apport FER-0001 enregistré · sortie de stock enregistrée"));
    QStringList texts = f.texts();
    // The stock left after the exit: 50 - 12 = 38 kg.
    QVERIFY(texts.contains("38 kg"));
    QVERIFY(texts.contains("Apports enregistrés (1)"));
    QVERIFY(texts.contains("STK-0001 · Compost"));
    // "Apports par culture en cours": the cycle's code in bold before its name.
    auto* cycles = f.find<ui::RecordTable>("cyclesTable");
    QVERIFY(cycles);
    // The bold part has its own role, while the display text keeps code and name together, so the
    // code appears in both.
    QCOMPARE(cycles->model()->data(cycles->model()->index(0, 0), ui::BoldLeadRole).toString(), QString("CUL-0001"));
    QCOMPARE(cycles->model()->data(cycles->model()->index(0, 0), Qt::DisplayRole).toString(), QString("CUL-0001 · Tomate de saison"));

    // The exit must appear among the stock movements too, with the crop as its reason.
    w.open_module("stocks");
    QApplication::processEvents();
    texts = f.texts();
    QVERIFY(texts.contains("Sortie"));
    QVERIFY(texts.contains("Apport CUL-0001 · Tomate de saison"));
  }

  void fertilisationDatesFollowTheUtcDay() {
    WindowFixture f;
    seed(*f.kv);
    // 30 and 31 days before the UTC day: only the first is recent.
    store::write_collection(
        *f.kv, keys::fertilisations,
        {Record{{"id", "a1"}, {"code", "FER-0001"}, {"date", "2025-02-13"}, {"cultureId", "c1"}, {"stockId", "s1"},
                {"stockCode", "STK-0001"}, {"intrant", "Compost"}, {"quantite", 5}, {"unite", "kg"}},
         Record{{"id", "a2"}, {"code", "FER-0002"}, {"date", "2025-02-12"}, {"cultureId", "c1"}, {"stockId", "s1"},
                {"stockCode", "STK-0001"}, {"intrant", "Compost"}, {"quantite", 7}, {"unite", "kg"}}});
    {
      DateAwayFromUtc zone("2025-03-15");
      // Checks the zone itself: if both dates were equal, the rest could not tell a screen reading
      // the local day from one reading the UTC day.
      QVERIFY(model::today_iso() != model::today_utc());
      auto& w = f.start();
      w.open_module("fertilisation");
      // Only the 5 kg of 13 February count. Were the one of 12 February taken in, the screen would
      // show two applications and 12 kg.
      QVERIFY(f.texts().contains("1 apport(s)"));
      QVERIFY(f.texts().contains("5 kg"));
      QTest::mouseClick(f.find<QPushButton>("applyButton"), Qt::LeftButton);
      auto* form = form_named(w, "applicationForm");
      QVERIFY(form);
      // The proposed date is the UTC day, though the local date is another one.
      QCOMPARE(qobject_cast<QLineEdit*>(form->field("date"))->text(), QString("15/03/2025"));
      type_in(form, "quantite", "2");
      // The day after the UTC day is refused; the UTC day itself is then accepted in the same
      // form.
      type_in(form, "date", "16/03/2025");
      submit(form);
      QCOMPARE(toast_text(w), QString("✓ Date d’apport invalide"));
      type_in(form, "date", "15/03/2025");
      submit(form);
      QCOMPARE(toast_text(w), QString("✓ Apport FER-0003 enregistré · sortie de stock enregistrée"));
      // The fixture outlives this block, so the window is closed here, while the shifted zone
      // still holds.
      f.window.reset();
    }
    // Puts back the day set in initTestCase for the tests that follow.
    model::clock::pin_today("2025-03-15");
  }

  // Status tags in the text colours their registers give, not only their background.
  void statusTagsUseTheirTextColours() {
    WindowFixture f;
    seed(*f.kv);
    store::write_collection(*f.kv, keys::protection,
                            {Record{{"id", "l1"}, {"code", "PRO-0001"}, {"cultureId", "c1"}, {"date", "2025-03-14"},
                                    {"type", "Pertes de plants"}, {"plantsPerdus", 50}, {"statut", "Réalisé"}}});
    auto& w = f.start();
    // The register's own table, or the table inside a named panel.
    auto text_colour = [&](const char* panel, int column) {
      ui::RecordTable* t = nullptr;
      if (!panel) t = screen_table(w);
      else if (auto* p = w.current_screen()->findChild<QWidget*>(panel)) t = p->findChild<ui::RecordTable*>();
      // With no table found the colour is an invalid one, which matches no expected value: the
      // case fails without a null pointer being followed.
      return t ? t->model()->data(t->model()->index(0, column), ui::BadgeTextColourRole).value<QColor>() : QColor();
    };
    struct Case {
      const char* module;
      const char* panel;
      int column;
      const char* colour;
    };
    for (const Case& c : {Case{"protection", nullptr, 2, "#25372d"},         // the intervention type
                          Case{"protection", "lossesPanel", 3, "#a43929"},   // 50 of 150 plants: serious
                          Case{"irrigation", nullptr, 6, "#a43929"}}) {      // never watered
      w.open_module(c.module);
      QApplication::processEvents();
      QCOMPARE(text_colour(c.panel, c.column), QColor(c.colour));
    }
  }

  // A plot's waterings and a cycle's observations: each history asks its
  // own question before a deletion, keeps everything on "Non", and on "Oui"
  // deletes the entry asked about and closes.
  void historiesDeleteAnEntryAfterTheirQuestion() {
    // The entries run from older to newer, while the question names the second of them: the
    // history lists the newest first, so its row 0 is entries[1].
    struct Case {
      const char* module;
      const char* key;
      const char* history;
      Collection entries;
      QString question;
      QString message;
    };
    const std::vector<Case> cases{
        {"irrigation", keys::irrigation, "wateringHistory",
         {Record{{"id", "w1"}, {"code", "ARR-0001"}, {"parcelleId", "p1"}, {"date", "2025-03-10"}, {"heure", "07:00"},
                 {"volume", 300}, {"mode", "Goutte-à-goutte"}},
          Record{{"id", "w2"}, {"code", "ARR-0002"}, {"parcelleId", "p1"}, {"date", "2025-03-12"}, {"heure", "07:00"},
                 {"volume", 200}, {"mode", "Goutte-à-goutte"}}},
         "Supprimer l’arrosage ARR-0002 du 12/03/2025 ?", "Arrosage supprimé."},
        {"observations", keys::observations, "observationHistory",
         {Record{{"id", "o1"}, {"code", "OBS-0001"}, {"cultureId", "c1"}, {"date", "2025-03-01"}, {"stade", "Levée / reprise"},
                 {"vigueur", 3}},
          Record{{"id", "o2"}, {"code", "OBS-0002"}, {"cultureId", "c1"}, {"date", "2025-03-10"}, {"stade", "Floraison"},
                 {"vigueur", 4}}},
         "Supprimer l’observation OBS-0002 du 10/03/2025 ?", "Observation supprimée."}};
    for (const Case& c : cases) {
      WindowFixture f;
      seed(*f.kv);
      store::write_collection(*f.kv, c.key, c.entries);
      auto& w = f.start();
      w.open_module(c.module);
      // Row 0 of the register is the seeded plot or the seeded crop, whose history then opens.
      click_action(screen_table(w), 0, "history");
      auto* history = open_dialog(w, c.history);
      QVERIFY2(history, c.history);
      auto* table = history->findChild<ui::RecordTable*>("historyTable");
      QCOMPARE(table->row_count(), 2);

      // The answer must be given before the click, because the question is asked while the click
      // is being handled.
      ui::message_box::set_next_answer(false);
      click_action(table, 0, "delete");
      QCOMPARE(ui::message_box::last_message(), c.question);
      // The same pointer, so the history stayed open and was not merely opened again.
      QCOMPARE(open_dialog(w, c.history), history);
      QCOMPARE(f.window->collections().get(c.key)->size(), size_t(2));

      ui::message_box::set_next_answer(true);
      click_action(table, 0, "delete");
      QVERIFY2(!open_dialog(w, c.history), c.history);
      QCOMPARE(toast_text(w), c.message);
      auto left = f.window->collections().get(c.key);
      QCOMPARE(left->size(), size_t(1));
      // The older entry is the one left, which shows that the deletion took the entry named in the
      // question.
      QCOMPARE(text_of((*left)[0], "id"), text_of(c.entries[0], "id"));
    }
  }

  // The rate is counted on the cultivated area, not the plot: 300 L over the 60 m² of the crop is
  // 5.0 L/m², where the plot's 100 m² would give 3.0.
  void wateringRefusesBadVolumeAndReportsLitresPerSquareMetre() {
    WindowFixture f;
    seed(*f.kv);
    auto& w = f.start();
    w.open_module("irrigation");
    QVERIFY(f.texts().contains("À arroser"));
    QTest::mouseClick(f.find<QPushButton>("addButton"), Qt::LeftButton);
    auto* form = form_named(w, "wateringForm");
    QVERIFY(form);
    // Taken from the irrigation mode of the seeded plot, without any choice in the form.
    QCOMPARE(form->text("mode"), QString("Goutte-à-goutte"));
    type_in(form, "volume", "abc");
    submit(form);
    QCOMPARE(toast_text(w), QString("Indiquez le volume d’eau apporté (litres)."));
    type_in(form, "volume", "300");
    // The hour needs its two digits: "7:00" is refused where "07:00" passes below.
    type_in(form, "heure", "7:00");
    submit(form);
    QCOMPARE(toast_text(w), QString("Heure invalide."));
    // Neither the bad volume nor the bad hour has left an entry, which is also why the accepted
    // one gets number 0001.
    QCOMPARE(stored(*f.kv, keys::irrigation), QString());
    type_in(form, "heure", "07:00");
    submit(form);
    QCOMPARE(toast_text(w), QString("Arrosage ARR-0001 enregistré · 300 L soit 5,0 L/m² cultivé."));
    QStringList texts = f.texts();
    QVERIFY(texts.contains("Déficit"));  // 300 L of the 2 100 L needed this week
    // The same 300 L, shown in cubic metres.
    QVERIFY(texts.contains("0,30 m³"));
  }
};

QTEST_MAIN(TestCropCare)
#include "test_crop_care.moc"
