// The crop-cycle, seed-lot and nursery screens driven through their real widgets.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/model/catalogues.h"
#include "core/model/clock.h"
#include "core/model/dates.h"
#include "core/store/collections.h"
#include "test_territory_helpers.h"
#include "ui/kit/message_box.h"
#include "ui/kit/search_bar.h"
#include "ui/production/cycle_form.h"
#include "ui/production/cycles_screen.h"
#include "ui/production/nursery_screen.h"
#include "ui/production/seeds_screen.h"
#include "ui_test_support.h"

using namespace jardinor;
using namespace jardinor::testing;

namespace {

// Writes one farm and one plot linked to it, directly to the store and before the window starts.
// The numbers matter to the expectations: 100 m² leaves 40 free after a 60 m² cycle, and the seven
// days of rest set the date on which an ended plot is ready again.
void seed_land(store::KvStore& kv, double surface = 100) {
  store::write_collection(
      kv, keys::exploitations,
      {Record{{"id", "f1"}, {"code", "EXP-0001"}, {"nom", "Jardin de Kollo"}, {"maraicherId", ""}}});
  store::write_collection(kv, keys::parcelles,
                          {Record{{"id", "p1"},
                                  {"code", "PAR-0001"},
                                  {"nom", "Planche A"},
                                  {"type", "Planche"},
                                  {"surface", surface},
                                  {"reposMinJours", 7},
                                  {"statut", "Actif"},
                                  {"exploitationId", "f1"}}});
}

QString sticky(ui::MainWindow& w) { return toast_text(w); }

}  // namespace

class TestProductionScreens : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this once before the first test. Proposed dates, remaining days, expiry states
  // and future-date refusals below are all counted from this pinned day, so another day would
  // change the expected texts.
  void initTestCase() { model::clock::pin_today("2025-03-15"); }

  // One long scenario in which each stage builds on the store and the plot left by the one before,
  // so steps cannot be reordered or removed on their own.
  void cyclesCreateRefuseEndDelete() {
    WindowFixture f;
    seed_land(*f.kv);
    // An ended cycle that serves three checks: its potato crop triggers the rotation warning, its
    // code makes the next one CUL-0004, and its end on 10 January plus seven days of rest leaves
    // the plot free by 15 March.
    store::write_collection(*f.kv, keys::cultures,
                            {Record{{"id", "old"},
                                    {"code", "CUL-0003"},
                                    {"nom", "Pommes de terre"},
                                    {"espece", "Pomme de terre"},
                                    {"parcelleId", "p1"},
                                    {"statut", "Terminée"},
                                    {"dateMiseEnPlace", "2024-10-01"},
                                    {"dateFin", "2025-01-10"},
                                    {"surface", 100}}});
    auto& w = f.start();
    w.open_module("cultures");
    auto* screen = qobject_cast<ui::CyclesScreen*>(w.current_screen());
    QVERIFY(screen);
    QTest::mouseClick(f.find<QPushButton>("addButton"), Qt::LeftButton);
    auto* form = open_dialog<ui::CycleForm>(w, "cycleForm");
    QVERIFY(form);
    // The free plot is proposed; tomato after potato warns (same family).
    QCOMPARE(qobject_cast<QComboBox*>(form->field("parcelleId"))->currentData().toString(), QString("p1"));
    auto* warning = form->findChild<QLabel*>("rotationWarning");
    // The warning is there before anything is typed, so it comes from the proposed plot and the
    // proposed species. It does not block: the same cycle is saved below and the toast repeats the
    // caution.
    QVERIFY(warning->isVisible());
    QVERIFY(
        warning->text().startsWith("Rotation : la culture précédente sur cette parcelle (CUL-0003, pomme de terre)"));
    type_in(form, "nom", "Tomates de saison");
    type_in(form, "surface", "60");
    // The number of plants follows the surface: 60 m² gives 150, or 2.5 plants per m².
    QCOMPARE(form->text("nombrePlants"), QString("150"));
    submit(form);
    // The planned harvest is 70 days after the pinned day: 16 days to the end of March, 30 in
    // April and 24 in May.
    QCOMPARE(sticky(w), QString("Culture CUL-0004 mise en place sur Planche A · récolte prévue le 24/05/2025 · "
                                "attention : solanacées après pomme de terre."));
    Collection cycles = store::read_collection(*f.kv, keys::cultures);
    QCOMPARE(cycles.size(), size_t(2));
    // The new cycle is stored first, ahead of the old one. Its farm, status and start date were
    // not typed in this test, so they come from the form's proposals and the plot.
    QCOMPARE(text_of(cycles[0], "statut"), std::string("En cours"));
    QCOMPARE(text_of(cycles[0], "exploitationId"), std::string("f1"));
    QCOMPARE(number_of(cycles[0], "surface"), 60.0);
    QCOMPARE(text_of(cycles[0], "dateMiseEnPlace"), std::string("2025-03-15"));

    // A second 60 m² cycle does not fit in the 40 m² left.
    screen->open_form({});
    form = open_dialog<ui::CycleForm>(w, "cycleForm");
    type_in(form, "nom", "Deuxième");
    type_in(form, "surface", "60");
    submit(form);
    // Unlike the rotation, a lack of space is a refusal: 100 − 60 leaves 40 m², less than the 60
    // asked for, and the form stays open with its input.
    QCOMPARE(sticky(w), QString("Surface supérieure à la surface libre de Planche A (40 m²)."));
    QVERIFY(form->isVisible());
    // The checks run in their own order, with their own texts, never the kit's hint.
    type_in(form, "nom", "");
    // The 31st of February has a readable shape but does not exist. With the name empty as well,
    // the first refusal must be about the name, which fixes the order of the checks.
    type_in(form, "dateMiseEnPlace", "31/02/2025");
    submit(form);
    QCOMPARE(sticky(w), QString("Nom, exploitation et parcelle sont obligatoires."));
    type_in(form, "nom", "Deuxième");
    // 20 m² fits in the 40 m² left, so with the name restored the impossible date is the one
    // remaining reason to refuse.
    type_in(form, "surface", "20");
    submit(form);
    QCOMPARE(sticky(w), QString("Date de mise en place invalide."));
    QVERIFY(form->isVisible());
    type_in(form, "surface", "60");
    type_in(form, "dateMiseEnPlace", "15/03/2025");
    // Closing without submitting drops the input, even though the date is valid again: the store
    // still holds two cycles.
    form->close_dialog();
    QCOMPARE(store::read_collection(*f.kv, keys::cultures).size(), size_t(2));

    // Editing the first keeps its own surface available to itself.
    click_action(screen->table(), 0, "edit");
    form = open_dialog<ui::CycleForm>(w, "cycleForm");
    type_in(form, "nom", "Tomates renommées");
    submit(form);
    QCOMPARE(sticky(w), QString("Culture modifiée."));

    // End with a reason: appended to the observations, plot at rest.
    click_action(screen->table(), 0, "end");
    auto* end = open_dialog<ui::FormDialog>(w, "cycleEndDialog");
    QVERIFY(end);
    choose(end, "issue", "Perdue");
    // One day after the pinned today, so the end lies in the future and is refused. The 15th is
    // accepted next, although it is also the day the cycle began.
    type_in(end, "date", "16/03/2025");
    submit(end);
    QCOMPARE(sticky(w), QString("Date de fin invalide."));
    QVERIFY(end->isVisible());
    type_in(end, "date", "15/03/2025");
    type_in(end, "motif", "inondation");
    submit(end);
    QCOMPARE(sticky(w), QString("CUL-0004 déclarée perdue. La parcelle passe en repos."));
    cycles = store::read_collection(*f.kv, keys::cultures);
    // The observations were empty, so the reason stands there alone behind its "Fin : " prefix.
    QCOMPARE(text_of(cycles[0], "observations"), std::string("Fin : inondation"));
    QCOMPARE(text_of(cycles[0], "dateFin"), std::string("2025-03-15"));
    QCOMPARE(screen->table()->row_count(), 0);  // the filter starts on "En cours"

    // A new cycle on the resting plot is refused with its "prête le" detail.
    screen->open_form({});
    form = open_dialog<ui::CycleForm>(w, "cycleForm");
    // The plot is chosen explicitly because it is now resting. The cycle ended on 15 March, and
    // seven days of rest make it ready on the 22nd.
    choose(form, "parcelleId", "PAR-0001");
    type_in(form, "nom", "Trop tôt");
    type_in(form, "surface", "10");
    submit(form);
    QCOMPARE(sticky(w), QString("Parcelle en repos : prête le 22/03/2025. Choisissez une autre parcelle."));
    form->close_dialog();

    // A cycle with an observation cannot be deleted.
    store::write_collection(*f.kv, keys::observations, {Record{{"id", "o1"}, {"cultureId", "old"}}});
    // Both cycles have ended by now, one lost and one finished, so neither shows under the
    // starting filter. "Tous" brings them back, with the older one on row 1.
    screen->search()->filter_box("statut")->setCurrentText("Tous");
    QCOMPARE(screen->table()->row_count(), 2);
    // For cycles the question comes first and the links are checked after confirming, so the
    // refusal arrives with the dialog still open. The single observation written above is the 1 in
    // the message.
    click_action(screen->table(), 1, "delete");
    confirm(w);
    QCOMPARE(sticky(w), QString("Suppression refusée : 0 intervention(s), 1 observation(s), 0 apport(s), 0 "
                                "récolte(s) et 0 vente(s) liés. Terminez la culture à la place."));
    auto* refused_dialog = open_dialog<ui::ConfirmDialog>(w, "cycleDeleteDialog");
    QVERIFY(refused_dialog);  // stays open with the refusal until dismissed
    // The refused dialog has to go before the next deletion opens its own, so that the
    // confirmation reaches the right one.
    refused_dialog->close_dialog();
    // Row 0 is CUL-0004. The observation belongs to the other cycle, so nothing is linked to this
    // one and the deletion goes through.
    click_action(screen->table(), 0, "delete");
    confirm(w);
    QCOMPARE(sticky(w), QString("Culture supprimée."));
    QCOMPARE(store::read_collection(*f.kv, keys::cultures).size(), size_t(1));
  }

  // Fills the store before the window starts and then reads the table and the card, so the derived
  // figures are checked against records whose numbers are known.
  void cycleTableShowsStateAndDar() {
    WindowFixture f;
    seed_land(*f.kv);
    store::write_collection(*f.kv, keys::cultures,
                            {Record{{"id", "c1"},
                                    {"code", "CUL-0001"},
                                    {"nom", "Tomates"},
                                    {"espece", "Tomate"},
                                    {"mode", "Repiquage"},
                                    {"parcelleId", "p1"},
                                    {"exploitationId", "f1"},
                                    {"statut", "En cours"},
                                    {"surface", 100},
                                    {"nombrePlants", 250},
                                    {"rendementObjectif", 3},
                                    {"dateMiseEnPlace", "2025-01-10"},
                                    {"dateRecoltePrevue", "2025-03-20"}}});
    // The treatment of 10 March with seven days to wait ends on the 17th, two days after the
    // pinned today, so the table still shows the waiting date. Its 50 lost plants also lower the
    // count in place.
    store::write_collection(*f.kv, keys::protection,
                            {Record{{"id", "t1"},
                                    {"cultureId", "c1"},
                                    {"statut", "Réalisé"},
                                    {"plantsPerdus", 50},
                                    {"darJours", 7},
                                    {"date", "2025-03-10"}}});
    // One harvest in tonnes and one in crates. The tonnes convert to 2,000 kg, while the crates
    // have no weight here and add nothing to the kilograms, though they still count as a harvest.
    store::write_collection(*f.kv, keys::production,
                            {Record{{"id", "h1"},
                                    {"code", "REC-0001"},
                                    {"cultureId", "c1"},
                                    {"quantite", 2},
                                    {"unite", "tonnes"},
                                    {"dateProduction", "2025-03-12"}},
                             Record{{"id", "h2"},
                                    {"code", "REC-0002"},
                                    {"cultureId", "c1"},
                                    {"quantite", 30},
                                    {"unite", "caisses"},
                                    {"dateProduction", "2025-03-13"}}});
    auto& w = f.start();
    w.open_module("cultures");
    auto* screen = qobject_cast<ui::CyclesScreen*>(w.current_screen());
    auto* model = screen->table()->model();
    // 250 plants less 50 lost leaves 200, and 200 / 250 is the 80 % in the second line.
    QCOMPARE(model->cell(0, 3).line1, QString("200"));
    QCOMPARE(model->cell(0, 3).line2, QString("80,0 % en place"));  // one decimal, always
    // From 15 March to the planned harvest on the 20th.
    QCOMPARE(model->cell(0, 5).line2, QString("dans 5 j"));
    // The thousands are separated by a narrow no-break space, written as an escape because it
    // looks like an ordinary space and a plain one would not compare equal.
    QCOMPARE(model->cell(0, 6).line1, QString("2\u202F000 kg"));
    // The target is lowered with the plants in place: 3 kg per m² over 100 m² is 300 kg, and 80 %
    // of that is 240 kg.
    QCOMPARE(model->cell(0, 6).line2, QString("sur ≈ 240 kg"));
    QCOMPARE(model->cell(0, 7).line2, QString("DAR → 17/03/2025"));
    click_action(screen->table(), 0, "card");
    auto* card = open_dialog(w, "cycleCard");
    QVERIFY(card);
    QStringList texts = ui::dump_texts(card);
    QVERIFY(texts.contains("Protection et pertes (1)"));
    QVERIFY(texts.contains("Fertilisation (0) et récoltes (2)"));
    // Both harvests are counted, but the yield rests on the weighed one: 2,000 kg over 100 m² is
    // 20 kg/m².
    QVERIFY(texts.contains("2 récolte(s) · 20 kg/m²"));
  }

  void seedLotsChecksStatusAndGuard() {
    WindowFixture f;
    auto& w = f.start();
    w.open_module("semences");
    auto* screen = qobject_cast<ui::SeedsScreen*>(w.current_screen());
    QVERIFY(screen);
    QTest::mouseClick(f.find<QPushButton>("addButton"), Qt::LeftButton);
    auto* form = open_dialog(w, "seedForm");
    // The spaces around the variety are deliberate: the stored value checked further down has lost
    // them.
    type_in(form, "variete", " Roma VF ");
    type_in(form, "numeroLot", "A12");
    type_in(form, "quantite", "250");
    type_in(form, "tauxGermination", "101");
    submit(form);
    QCOMPARE(sticky(w), QString("Le taux de germination va de 0 à 100 %."));
    QVERIFY(form->isVisible());
    // 101 was just refused and 100 is the highest rate accepted, so the upper limit is inclusive.
    type_in(form, "tauxGermination", "100");
    // No purchase date is typed, so the form's proposal counts. The 14th lies before it and is
    // refused, while the 15th, the same day, is accepted.
    type_in(form, "datePeremption", "14/03/2025");
    submit(form);
    QCOMPARE(sticky(w), QString("La péremption doit suivre l’achat."));
    type_in(form, "datePeremption", "15/03/2025");
    submit(form);
    QCOMPARE(sticky(w), QString("Lot de semences SEM-0001 enregistré."));
    Collection lots = store::read_collection(*f.kv, keys::semences);
    QCOMPARE(text_of(lots[0], "variete"), std::string("Roma VF"));
    QCOMPARE(text_of(lots[0], "datePeremption"), std::string("2025-03-15"));
    // A lot that expires today is still announced as expiring soon, not as expired.
    QCOMPARE(screen->table()->model()->cell(0, 5).line2, QString("bientôt"));

    click_action(screen->table(), 0, "spent");
    QCOMPARE(sticky(w), QString("SEM-0001 marqué épuisé."));
    QCOMPARE(screen->table()->row_count(), 0);  // filter "Disponibles"
    // The spent lot has left the starting view, so the filter must be widened before row 0 exists
    // again.
    screen->search()->filter_box("statut")->setCurrentText("Tous");
    // Written straight to the store while the screen is open, so the deletion has to see the link
    // as it stands at the click. The cycle is finished on purpose: an ended cycle still holds on
    // to its seed lot.
    store::write_collection(*f.kv, keys::cultures,
                            {Record{{"id", "c1"}, {"semenceId", text_of(lots[0], "id")}, {"statut", "Terminée"}}});
    click_action(screen->table(), 0, "delete");
    // Here the refusal comes straight from the row action, with no question asked first, unlike
    // the deletion of a cycle.
    QCOMPARE(sticky(w), QString("Lot utilisé par une culture ou une pépinière : suppression refusée (traçabilité)."));
    store::write_collection(*f.kv, keys::cultures, {});
    click_action(screen->table(), 0, "delete");
    confirm(w);
    QCOMPARE(sticky(w), QString("Lot supprimé."));
    QVERIFY(store::read_collection(*f.kv, keys::semences).empty());
  }

  void nurserySowEmergeTransplant() {
    WindowFixture f;
    // The transplant below needs 160 m², more than the default plot of 100 m² offers.
    seed_land(*f.kv, 500);
    auto& w = f.start();
    w.open_module("pepiniere");
    auto* screen = qobject_cast<ui::NurseryScreen*>(w.current_screen());
    QVERIFY(screen);
    QTest::mouseClick(f.find<QPushButton>("addButton"), Qt::LeftButton);
    auto* form = open_dialog(w, "sowingForm");
    // Checks in their order: the seeds come before an unreadable planned date.
    type_in(form, "grainesSemees", "0");
    type_in(form, "dateRepiquagePrevue", "99/99/2025");
    submit(form);
    QCOMPARE(sticky(w), QString("Nombre de graines (ou de poquets) semées invalide."));
    QVERIFY(form->isVisible());
    // Changing the sowing date works the planned transplant out again, 25 days later, and replaces
    // the unreadable date typed before. That is why the form can now be submitted without
    // correcting that field by hand.
    type_in(form, "grainesSemees", "500");
    type_in(form, "dateSemis", "01/03/2025");
    QCOMPARE(qobject_cast<QLineEdit*>(form->findChild<QWidget*>("field_dateRepiquagePrevue"))->text(),
             QString("26/03/2025"));
    submit(form);
    QCOMPARE(sticky(w), QString("Semis PEP-0001 enregistré · repiquage prévu le 26/03/2025."));
    QCOMPARE(screen->table()->row_count(), 1);

    click_action(screen->table(), 0, "emergence");
    auto* emergence = open_dialog<ui::FormDialog>(w, "emergenceDialog");
    // The proposal is 85 % of the 500 seeds. One plant more than the seeds sown is refused below,
    // and 400 gives the 80 % shown while typing.
    QCOMPARE(emergence->text("plantsLeves"), QString("425"));
    type_in(emergence, "plantsLeves", "501");
    submit(emergence);
    QCOMPARE(sticky(w), QString("Nombre de plants levés invalide (au plus le nombre de graines)."));
    QVERIFY(emergence->isVisible());
    type_in(emergence, "plantsLeves", "400");
    QCOMPARE(emergence->text("taux"), QString("80 % des 500 graines"));
    submit(emergence);
    QCOMPARE(sticky(w), QString("PEP-0001 : 400 plants levés (80 %)."));

    // A failed write of the sowings leaves both collections as they were.
    std::string cycles_before = f.kv->get(keys::cultures).value_or("");
    std::string sowings_before = *f.kv->get(keys::pepiniere);
    // A transplant changes two collections. Making the sowings fail checks the harder half: a
    // cycle must not remain in the store when its sowing could not be marked as transplanted.
    f.kv->fail_writes_of(keys::pepiniere);
    click_action(screen->table(), 0, "transplant");
    auto* dialog = open_dialog<ui::FormDialog>(w, "transplantDialog");
    // 400 plants at 2.5 per m² need 160 m², the same density as in the cycle form.
    QCOMPARE(dialog->text("surface"), QString("160"));
    // The expected harvest follows the date as it is typed.
    auto* note = dialog->findChild<QLabel*>("transplantNote");
    const QString proposed = note->text();
    const QString proposed_date = dialog->text("date");
    type_in(dialog, "date", "01/03/2025");
    QVERIFY(note->text() != proposed);
    // The expected date is computed from the crop profile of the stored sowing, so the check
    // follows the catalogue's cycle length instead of repeating it here.
    QVERIFY(note->text().endsWith(QString::fromStdString(
        "Récolte prévue : " +
        model::format_date(model::add_days("2025-03-01", model::crop_profile_or_other(text_of(
                                                             store::read_collection(*f.kv, keys::pepiniere)[0], "espece"))
                                                             .cycle)) +
        ".")));
    // Putting the proposed date back must also bring back the proposed note, and it leaves the
    // dialog with the date that is submitted next.
    type_in(dialog, "date", proposed_date);
    QCOMPARE(note->text(), proposed);
    submit(dialog);
    QCOMPARE(sticky(w), QString("Enregistrement impossible : aucune culture créée."));
    QVERIFY(dialog->isVisible());
    QCOMPARE(f.kv->get(keys::cultures).value_or(""), cycles_before);
    QCOMPARE(*f.kv->get(keys::pepiniere), sowings_before);
    // The dialog stayed open with its input, so the same submit can be repeated once writing
    // works. The cycle gets CUL-0001, so the failed attempt used up no code.
    f.kv->clear_write_failures();
    submit(dialog);
    QCOMPARE(sticky(w), QString("PEP-0001 : culture CUL-0001 créée sur Planche A avec 400 plants."));
    Collection cycles = store::read_collection(*f.kv, keys::cultures);
    QCOMPARE(cycles.size(), size_t(1));
    QCOMPARE(text_of(cycles[0], "mode"), std::string("Repiquage"));
    QCOMPARE(number_of(cycles[0], "surface"), 160.0);
    Collection sowings = store::read_collection(*f.kv, keys::pepiniere);
    QCOMPARE(text_of(sowings[0], "statut"), std::string("Repiquée"));
    // The sowing keeps the id of the cycle it became, which lets the table show that cycle's code
    // below.
    QCOMPARE(text_of(sowings[0], "cultureId"), text_of(cycles[0], "id"));
    screen->filter()->setCurrentText("Toutes");
    QCOMPARE(screen->table()->model()->cell(0, 6).line2, QString("✓ CUL-0001"));
    // A null point means that the row does not offer the action: a transplanted sowing cannot be
    // deleted from the table.
    QVERIFY(screen->table()->action_point(0, "delete").isNull());

    // A second sowing declared failed can be deleted.
    screen->open_form();
    // The form is submitted as it opens, so its proposed values must be valid by themselves.
    submit(open_dialog(w, "sowingForm"));
    screen->filter()->setCurrentText("En pépinière");
    // The answer has to be set before the click, because the question is asked and answered while
    // the click is being handled. Row 0 is PEP-0002, since the transplanted sowing is no longer in
    // the nursery.
    ui::message_box::set_next_answer(true);
    click_action(screen->table(), 0, "failure");
    QCOMPARE(sticky(w), QString("PEP-0002 déclaré en échec."));
    screen->filter()->setCurrentText("Terminées");
    click_action(screen->table(), 0, "delete");
    confirm(w);
    QCOMPARE(sticky(w), QString("Semis supprimé."));
    // The one left is the transplanted sowing, which its cycle still goes back to.
    QCOMPARE(store::read_collection(*f.kv, keys::pepiniere).size(), size_t(1));
  }
};

QTEST_MAIN(TestProductionScreens)
#include "test_production_screens.moc"
