/*
 * Exercises the life of a nursery sowing: filling in the form, recording emergence, then
 * transplanting it into a culture, declaring it failed or deleting it. Tests that need no store
 * pass records, collections and a fixed day straight to functions that return a value, a message,
 * or std::nullopt when there is nothing to refuse. The others run actions through
 * store::Collections over a TempStore and read the store back to see what was written. The statut
 * field ties the steps together: a sowing starts as "En pépinière", and once it is "Repiquée" or
 * "Échec", repeating the step that ended it is refused.
 */
#include "core/production/nursery.h"

#include <gtest/gtest.h>

#include "../temp_store.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"

using namespace jardinor;
using namespace jardinor::production;
using jardinor::testing::TempStore;

namespace {

// Plays the part of the current day, so expected dates, ages and messages do not depend on the
// clock. 2025-03-16 is therefore the nearest future date, and the refusal cases use it.
constexpr const char* kToday = "2025-03-15";

// Builds a sowing still in the nursery. dateLevee is filled only when emerged is above zero, so
// the default sowing counts as not yet emerged. The planned date is 25 days after 2025-02-01, the
// nursery time for tomato. The farm is f9 while plot() uses f1, which lets the transplant test
// tell which of the two gives a new culture its farm.
Record sowing(std::string espece = "Tomate", double seeds = 500, double emerged = 0) {
  return Record{{"id", "s1"},
                {"code", "PEP-0003"},
                {"espece", espece},
                {"variete", "Mongal F1"},
                {"semenceId", "lot1"},
                {"exploitationId", "f9"},
                {"dateSemis", "2025-02-01"},
                {"grainesSemees", seeds},
                {"dateRepiquagePrevue", "2025-02-26"},
                {"dateLevee", emerged > 0 ? "2025-02-08" : ""},
                {"plantsLeves", emerged},
                {"plantsRepiques", 0},
                {"statut", "En pépinière"},
                {"cultureId", ""}};
}

// Builds a plot that can receive a transplant unless type or statut is changed. Its seven rest
// days matter to the "resting" case, where they are added to the end date of the last culture.
Record plot(std::string id, double surface, std::string type = "Planche", std::string statut = "Actif") {
  return Record{{"id", id},           {"code", "PAR-" + id}, {"nom", "Planche " + id}, {"type", type},
                {"surface", surface}, {"reposMinJours", 7},  {"statut", statut},       {"exploitationId", "f1"}};
}

TEST(Sowing, DefaultsCouplingAndChecks) {
  // With one farm in the list, the form opens with that farm already chosen.
  Record f = new_sowing_form({Record{{"id", "f1"}}}, "2025-03-01");
  EXPECT_EQ(f["dateRepiquagePrevue"], "2025-03-26");  // tomato: 25 nursery days
  EXPECT_EQ(f["exploitationId"], "f1");
  EXPECT_EQ(f["grainesSemees"], 500);
  on_sowing_species_changed(f, "Gombo");  // direct-sown: 25 days as well
  EXPECT_EQ(f["dateRepiquagePrevue"], "2025-03-26");
  // Changing the species or the sowing date rewrites the planned transplant date in the same form
  // record. Onion takes 45 days, so 2025-03-01 gives 2025-04-15. Moving the sowing one day later
  // then gives 2025-04-16, which shows that the date change still uses the onion duration.
  on_sowing_species_changed(f, "Oignon");
  EXPECT_EQ(f["dateRepiquagePrevue"], "2025-04-15");
  on_sowing_date_changed(f, "2025-03-02");
  EXPECT_EQ(f["dateRepiquagePrevue"], "2025-04-16");

  struct Case {
    const char* name;
    const char* field;
    Record value;
    std::optional<std::string> want;
  };
  // Each case alters one field of a form that is otherwise accepted, so the message can come from
  // that field alone. The form is dated 2025-03-01 and plans 2025-03-26, so a sowing on 2025-03-16
  // still precedes its transplant and fails just because it is after kToday. A transplant planned
  // on the sowing day itself is refused: it has to be later.
  const Case cases[] = {
      {"ok", "observations", "", std::nullopt},
      {"future", "dateSemis", "2025-03-16", "La date de semis ne peut pas être dans le futur."},
      {"noDate", "dateSemis", "", "La date de semis ne peut pas être dans le futur."},
      {"zeroSeeds", "grainesSemees", 0, "Nombre de graines (ou de poquets) semées invalide."},
      {"fractionSeeds", "grainesSemees", 1.5, "Nombre de graines (ou de poquets) semées invalide."},
      {"plannedSameDay", "dateRepiquagePrevue", "2025-03-01", "Le repiquage prévu doit suivre le semis."},
  };
  for (const auto& c : cases) {
    Record g = new_sowing_form({}, "2025-03-01");
    g[c.field] = c.value;
    EXPECT_EQ(check_sowing_save(g, kToday), c.want) << c.name;
  }
}

TEST(Sowing, VarietyFallsBackToTheLot) {
  Collection lots = {Record{{"id", "lot1"}, {"variete", "Violet de Galmi"}}};
  Record f = new_sowing_form({}, kToday);
  f["semenceId"] = "lot1";
  // The code is one above the PEP-0003 already in the list; with an empty list, further down,
  // numbering starts at PEP-0001. The planned date in the message is 2025-03-15 plus 25 days.
  Record s = build_new_sowing(f, {sowing()}, lots, "n", "2025-03-15T08:00:00.000Z");
  EXPECT_EQ(s["code"], "PEP-0004");
  EXPECT_EQ(s["variete"], "Violet de Galmi");
  EXPECT_EQ(s["statut"], "En pépinière");
  EXPECT_EQ(new_sowing_message(s), "Semis PEP-0004 enregistré · repiquage prévu le 09/04/2025.");
  // A variety typed in the form wins over the one of the lot, and is stored without its
  // surrounding spaces.
  f["variete"] = "  Xina ";
  EXPECT_EQ(build_new_sowing(f, {}, lots, "n", "t")["variete"], "Xina");
  EXPECT_EQ(build_new_sowing(f, {}, lots, "n", "t")["code"], "PEP-0001");
}

TEST(Emergence, ProposalChecksAndRate) {
  Record s = sowing();
  // Before any emergence is recorded the proposal is 85 % of the seeds: 500 × 0.85 = 425. Once a
  // count is stored, that count is proposed instead, as the 400 further down shows.
  EXPECT_EQ(proposed_emergence(s), 425);
  EXPECT_EQ(check_emergence(s, kToday, 501, kToday), "Nombre de plants levés invalide (au plus le nombre de graines).");
  EXPECT_EQ(check_emergence(s, kToday, -1, kToday), "Nombre de plants levés invalide (au plus le nombre de graines).");
  EXPECT_EQ(check_emergence(s, "2025-01-31", 400, kToday), "Date de levée invalide.");
  EXPECT_EQ(check_emergence(s, "2025-03-16", 400, kToday), "Date de levée invalide.");
  // Both limits are inclusive: emergence on the sowing day and as many plants as seeds are
  // accepted.
  EXPECT_EQ(check_emergence(s, "2025-02-01", 500, kToday), std::nullopt);
  // The update comes back as a new record and s is left alone, which is why emergence_cell(s)
  // still gives a dash at the end.
  Record up = apply_emergence(s, "2025-02-09", 400);
  EXPECT_EQ(emergence_message(up), "PEP-0003 : 400 plants levés (80 %).");
  EXPECT_EQ(emergence_rate_text(400, 500), "80 % des 500 graines");
  EXPECT_EQ(proposed_emergence(up), 400);
  EXPECT_EQ(emergence_cell(up), "80 % · 09/02/2025");
  EXPECT_EQ(emergence_cell(s), "—");
}

TEST(Transplant, ProposalCases) {
  struct Case {
    const char* name;
    Record sowing;
    Collection plots;
    const char* plot;
    double surface;
    long long plants;
  };
  // Tomato gets 0.4 m² per plant: 400 emerged plants ask for 160 m², and with no emergence
  // recorded the 500 seeds ask for 200 m². A 100 m² plot caps the surface but leaves the plant
  // count at 400. Plots that are inactive or of type "Pépinière" are passed over, and with no plot
  // at all the surface is not capped. Ten carrot seeds show the lower bound of 1 m².
  const Case cases[] = {
      {"400 emerged on a big plot", sowing("Tomate", 500, 400), {plot("p1", 500)}, "p1", 160, 400},
      {"capped at the free surface", sowing("Tomate", 500, 400), {plot("p1", 100)}, "p1", 100, 400},
      {"no emergence: seeds are the limit", sowing(), {plot("p1", 500)}, "p1", 200, 500},
      {"nursery and inactive plots skipped",
       sowing("Tomate", 500, 400),
       {plot("n", 500, "Pépinière"), plot("i", 500, "Planche", "Inactif"), plot("p2", 500)},
       "p2",
       160,
       400},
      {"no plot", sowing("Tomate", 500, 400), {}, "", 160, 400},
      {"at least one m²", sowing("Carotte", 10, 0), {}, "", 1, 10},
  };
  for (const auto& c : cases) {
    TransplantProposal p = propose_transplant(c.sowing, c.plots, {}, kToday);
    EXPECT_EQ(p.parcelleId, c.plot) << c.name;
    EXPECT_DOUBLE_EQ(p.surface, c.surface) << c.name;
    EXPECT_EQ(p.plants, c.plants) << c.name;
  }
  TransplantProposal p = propose_transplant(sowing(), {}, {}, kToday);
  EXPECT_EQ(p.nom, "Tomate Mongal F1 (PEP-0003)");
  EXPECT_EQ(p.date, kToday);
  EXPECT_DOUBLE_EQ(p.rendementObjectif, 3);
  // The harvest date is the transplant date plus 70 days for tomato: 2025-03-15 gives 2025-05-24.
  // The culture created by transplant() carries the same date.
  EXPECT_EQ(transplant_note("Tomate", kToday),
            "La culture est créée dans Cultures (mode « Repiquage »), liée à ce semis et à son lot de semences. "
            "Récolte prévue : 24/05/2025.");
}

// The default 100 m² is deliberately more than p1 has free in ChecksInOrder, so cases there that
// keep it break the surface rule as well as their own.
Record transplant_form_for(std::string plot_id, double plants = 400, double surface = 100) {
  return Record{{"nom", ""},        {"date", kToday},     {"parcelleId", plot_id},
                {"plants", plants}, {"surface", surface}, {"rendementObjectif", 3}};
}

TEST(Transplant, ChecksInOrder) {
  Record s = sowing("Tomate", 500, 400);
  Collection plots = {plot("p1", 200), plot("off", 200, "Planche", "Inactif"), plot("rest", 200)};
  // The plot "rest" ended its last culture on 2025-03-12 and needs 7 days, so it is ready on
  // 2025-03-19. On p1 a running culture holds 150 of the 200 m², which leaves 50 m² free.
  Collection cycles = {Record{{"id", "old"}, {"parcelleId", "rest"}, {"statut", "Terminée"}, {"dateFin", "2025-03-12"}},
                       Record{{"id", "run"}, {"parcelleId", "p1"}, {"statut", "En cours"}, {"surface", 150}}};
  // Takes the form by value, so each case changes its own copy.
  auto with = [](Record f, const char* k, Record v) {
    f[k] = v;
    return f;
  };
  struct Case {
    const char* name;
    Record form;
    std::optional<std::string> want;
  };
  // The order shows in the cases that break two rules at once. The date and plant cases keep 100
  // m² on p1, where 50 m² are free, yet they report the date or the plant count, so both are
  // checked before the surface. The limits themselves are allowed: 400 plants on 50 m² pass, while
  // 401 plants or 51 m² do not.
  const Case cases[] = {
      {"ok", transplant_form_for("p1", 400, 50), std::nullopt},
      {"noPlot", transplant_form_for(""), "Choisissez une parcelle active."},
      {"inactive", transplant_form_for("off"), "Choisissez une parcelle active."},
      {"beforeSowing", with(transplant_form_for("p1"), "date", "2025-01-31"), "Date de repiquage invalide."},
      {"future", with(transplant_form_for("p1"), "date", "2025-03-16"), "Date de repiquage invalide."},
      {"tooManyPlants", transplant_form_for("p1", 401), "Nombre de plants repiqués invalide (au plus 400)."},
      {"zeroPlants", transplant_form_for("p1", 0), "Nombre de plants repiqués invalide (au plus 400)."},
      {"resting", transplant_form_for("rest"), "Parcelle en repos : prête le 19/03/2025."},
      {"tooLarge", transplant_form_for("p1", 400, 51), "Surface invalide : 50 m² libres sur Planche p1."},
      {"zeroSurface", transplant_form_for("p1", 400, 0), "Surface invalide : 50 m² libres sur Planche p1."},
  };
  for (const auto& c : cases) EXPECT_EQ(check_transplant(s, c.form, plots, cycles, kToday), c.want) << c.name;
}

TEST(Transplant, CreatesTheCycleAndMarksTheSowing) {
  TempStore st;
  Collection plots = {plot("p1", 500)};
  Collection existing = {Record{{"id", "c7"}, {"code", "IMPORT-0007"}, {"nom", "x"}, {"parcelleId", "p9"}}};
  ASSERT_TRUE(store::write_collection(*st.kv, keys::cultures, existing));
  Collection sowings = {sowing("Tomate", 500, 400)};
  ASSERT_TRUE(store::write_collection(*st.kv, keys::pepiniere, sowings));

  ASSERT_TRUE(store::write_collection(*st.kv, keys::parcelles, plots));
  // The three collections are written before this object exists, so it cannot be holding an
  // earlier, empty read of them.
  store::Collections data(*st.kv);
  ActionResult out =
      transplant(data, "s1", transplant_form_for("p1", 380, 152), kToday, "new", "2025-03-15T08:00:00.000Z");
  ASSERT_TRUE(out.ok) << out.message;
  EXPECT_EQ(out.message, "PEP-0003 : culture CUL-0008 créée sur Planche p1 avec 380 plants.");
  Collection cycles = store::read_collection(*st.kv, keys::cultures);
  ASSERT_EQ(cycles.size(), 2u);
  // The new culture goes in at the head of the list, ahead of the imported one.
  const Record& c = cycles[0];
  EXPECT_EQ(c["code"], "CUL-0008");  // trailing digits of any code
  // This name is built from the species and the sowing code, without the variety that
  // propose_transplant puts in its suggestion.
  EXPECT_EQ(c["nom"], "Tomate (PEP-0003)");
  EXPECT_EQ(c["mode"], "Repiquage");
  EXPECT_EQ(c["statut"], "En cours");
  // The farm comes from the plot (f1), not from the sowing, whose farm is f9.
  EXPECT_EQ(c["exploitationId"], "f1");
  EXPECT_EQ(c["pepiniereId"], "s1");
  EXPECT_EQ(c["semenceId"], "lot1");
  EXPECT_EQ(c["variete"], "Mongal F1");
  EXPECT_EQ(c["nombrePlants"], 380);
  EXPECT_EQ(c["dateRecoltePrevue"], "2025-05-24");
  EXPECT_EQ(c["observations"], "Repiquée depuis la pépinière PEP-0003");
  Collection stored_sowings = store::read_collection(*st.kv, keys::pepiniere);
  EXPECT_EQ(stored_sowings[0]["statut"], "Repiquée");
  EXPECT_EQ(stored_sowings[0]["plantsRepiques"], 380);
  EXPECT_EQ(stored_sowings[0]["cultureId"], "new");
  // The held copy has to match the stored one, or later actions would still see the sowing as
  // being in the nursery.
  EXPECT_EQ(*data.get(keys::pepiniere), stored_sowings);

  // The same sowing cannot be transplanted twice.
  ActionResult again = transplant(data, "s1", transplant_form_for("p1", 10, 1), kToday, "n2", "t");
  // Ten plants on 1 m² fit within the 400 emerged and the free surface, so it is the status that
  // refuses. The 20 plants left over from the first transplant cannot be moved later.
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.message, "Ce semis n’est plus en pépinière.");
  EXPECT_EQ(store::read_collection(*st.kv, keys::cultures).size(), 2u);
}

// A transplant changes two collections, and saving just one would leave a culture whose sowing
// could be transplanted again, or a sowing marked as moved with no culture. Each key fails in
// turn, so whichever write comes first, one of the two passes covers a failure after the other
// collection may already have been saved.
TEST(Transplant, FailedWriteLeavesBothCollectionsUnchanged) {
  for (const char* failing : {keys::cultures, keys::pepiniere}) {
    TempStore st;
    Collection plots = {plot("p1", 500)};
    Collection sowings = {sowing("Tomate", 500, 400)};
    ASSERT_TRUE(store::write_collection(*st.kv, keys::cultures, {Record{{"id", "c1"}, {"code", "CUL-0001"}}}));
    ASSERT_TRUE(store::write_collection(*st.kv, keys::pepiniere, sowings));
    ASSERT_TRUE(store::write_collection(*st.kv, keys::parcelles, plots));
    store::Collections data(*st.kv);
    // The raw stored text is kept rather than parsed records, so a change in order or formatting
    // would show too.
    std::string cycles_before = *st.kv->get(keys::cultures), sowings_before = *st.kv->get(keys::pepiniere);
    st.kv->fail_writes_of(failing);
    ActionResult out = transplant(data, "s1", transplant_form_for("p1"), kToday, "n", "t");
    EXPECT_FALSE(out.ok) << failing;
    EXPECT_EQ(out.message, "Enregistrement impossible : aucune culture créée.") << failing;
    EXPECT_EQ(*st.kv->get(keys::cultures), cycles_before) << failing;
    EXPECT_EQ(*st.kv->get(keys::pepiniere), sowings_before) << failing;
    EXPECT_EQ(*data.get(keys::pepiniere), sowings) << failing;
  }
}

TEST(NurseryList, FailureDeletionTilesAndDue) {
  Record s = sowing();
  EXPECT_EQ(failure_question(s), "Déclarer le semis PEP-0003 en échec ?");
  Record failed = declare_failure(s);
  EXPECT_EQ(failed["statut"], "Échec");
  EXPECT_EQ(failure_message(failed), "PEP-0003 déclaré en échec.");
  EXPECT_EQ(sowing_deletion_refusal(failed), std::nullopt);
  // This copy differs from s in its statut alone, so it is the status that blocks the deletion. A
  // failed sowing may be deleted.
  Record done = s;
  done["statut"] = "Repiquée";
  EXPECT_EQ(sowing_deletion_refusal(done), "Semis lié à une culture : suppression refusée.");
  EXPECT_EQ(sowing_deletion_text(s), "Le semis de Tomate du 01/02/2025 sera supprimé de cet ordinateur.");

  auto make = [](std::string id, std::string statut, std::string sown, std::string planned, double seeds,
                 double emerged, double transplanted) {
    return Record{{"id", id},
                  {"code", id},
                  {"statut", statut},
                  {"dateSemis", sown},
                  {"dateRepiquagePrevue", planned},
                  {"grainesSemees", seeds},
                  {"plantsLeves", emerged},
                  {"plantsRepiques", transplanted}};
  };
  Collection sowings = {
      make("a", "Repiquée", "2024-12-28", "2025-01-22", 100, 90, 80),    // sown last year
      make("b", "En pépinière", "2025-03-01", "2025-03-22", 200, 0, 0),  // due in 7 days
      make("c", "Repiquée", "2025-01-05", "2025-01-30", 300, 150, 120),
      make("d", "En pépinière", "2025-02-10", "2025-03-10", 50, 40, 0),  // overdue
      make("e", "En pépinière", "2025-03-10", "2025-03-23", 10, 0, 0),   // in 8 days
      make("f", "Échec", "2025-03-05", "2025-03-30", 20, 0, 0),
  };
  // Seeds are summed over the sowings still in the nursery: 200 + 50 + 10 = 260. The seven-day
  // tile takes b, due in exactly 7 days, and the overdue d, but not e at 8 days. Plants of the
  // year come from c alone: a was planned for January 2025 but sown in 2024, and the sowing year
  // decides.
  NurseryTiles t = nursery_tiles(sowings, kToday);
  EXPECT_EQ(t.en_pepiniere, 3u);
  EXPECT_EQ(t.repiquages_7j, 2u);
  EXPECT_DOUBLE_EQ(t.graines, 260);
  EXPECT_DOUBLE_EQ(t.plants_repiques_annee, 120);
  // Sowings without recorded emergence stay out of both sums, otherwise young ones would pull the
  // rate down. Here a, c and d give 280 plants for 450 seeds, about 62.2 %. With nothing to
  // measure there is no rate, rather than a rate of zero.
  EXPECT_DOUBLE_EQ(*t.taux_levee, (90.0 + 150 + 40) / (100 + 300 + 50) * 100);
  EXPECT_FALSE(nursery_tiles({}, kToday).taux_levee.has_value());

  // The results are positions in sowings, not ids, ordered by planned date: the overdue d (3)
  // comes before b (1).
  EXPECT_EQ(transplantings_due(sowings, kToday), (std::vector<std::size_t>{3, 1}));
  EXPECT_EQ(due_badge(sowings[3], kToday).text, "dépassé de 5 j");
  EXPECT_FALSE(due_badge(sowings[3], kToday).green);
  EXPECT_EQ(due_badge(sowings[1], kToday).text, "dans 7 j");
  Record today_due = sowings[1];
  today_due["dateRepiquagePrevue"] = kToday;
  EXPECT_EQ(due_badge(today_due, kToday).text, "aujourd’hui");

  // Within a group the latest sowing comes first. "Terminées" covers transplanted and failed
  // sowings alike. "Toutes" puts the nursery group ahead of the finished one, so f, sown on
  // 2025-03-05, still follows d from 2025-02-10.
  EXPECT_EQ(filter_sowings(sowings, "En pépinière"), (std::vector<std::size_t>{4, 1, 3}));
  EXPECT_EQ(filter_sowings(sowings, "Terminées"), (std::vector<std::size_t>{5, 2, 0}));
  EXPECT_EQ(filter_sowings(sowings, "Toutes"), (std::vector<std::size_t>{4, 1, 3, 5, 2, 0}));
  EXPECT_EQ(nursery_durations_text(),
            "Durées indicatives de pépinière : tomate 25 j · oignon 45 j · chou 30 j · laitue 25 j · piment 45 j · "
            "poivron 45 j · aubergine 35 j.");
  // From 2025-02-01, 27 days lead to the end of February and 15 more to kToday.
  EXPECT_EQ(sowing_age_days(s, kToday), 42);
}

// The register's own actions on a real store: a sowing saved, its emergence,
// its failure and its deletion; a refusal writes nothing.
TEST(NurseryActions, SaveEmergeFailDelete) {
  TempStore st;
  store::Collections data(*st.kv);
  Record form = new_sowing_form({}, "2025-03-01");
  form["grainesSemees"] = 0;
  EXPECT_EQ(save_sowing(data, form, kToday).message, "Nombre de graines (ou de poquets) semées invalide.");
  // A key that does not exist, as opposed to an empty list, shows that the refused save never
  // reached the store.
  EXPECT_EQ(st.kv->get(keys::pepiniere), std::nullopt);
  form["grainesSemees"] = 200;
  ActionResult saved = save_sowing(data, form, kToday);
  ASSERT_TRUE(saved.ok) << saved.message;
  // save_sowing takes no id from the test, so the one it gave the record is read back for the
  // actions that follow.
  const std::string id = text_of(data.get(keys::pepiniere)->front(), "id");
  EXPECT_EQ(record_emergence(data, id, "2025-03-16", 150, kToday).message, "Date de levée invalide.");
  EXPECT_EQ(record_emergence(data, id, "2025-03-10", 150, kToday).message, "PEP-0001 : 150 plants levés (75 %).");
  EXPECT_EQ(store::read_collection(*st.kv, keys::pepiniere)[0]["plantsLeves"], 150);
  EXPECT_EQ(declare_sowing_failure(data, id).message, "PEP-0001 déclaré en échec.");
  EXPECT_FALSE(declare_sowing_failure(data, id).ok);  // no longer in the nursery
  EXPECT_EQ(delete_sowing(data, id).message, "Semis supprimé.");
  EXPECT_TRUE(store::read_collection(*st.kv, keys::pepiniere).empty());
}

}  // namespace
