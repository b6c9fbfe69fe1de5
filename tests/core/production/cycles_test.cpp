/*
 * Checks the rules that govern a crop cycle, from planting through harvest, ending and deletion.
 * Small builders make JSON-like records, and the tests change one or two fields to reach the rule
 * they want. Most tests call functions on in-memory collections and compare values or French
 * messages. The last test drives the save, finish and delete actions against a temporary store,
 * where each step depends on what the previous one left behind. The reference day is passed in as
 * an argument, so expected dates and day counts are fixed.
 */
#include "core/production/cycles.h"

#include <gtest/gtest.h>

#include "../temp_store.h"
#include "core/production/cycle_state.h"
#include "core/production/kept_facts.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"

using namespace jardinor;
using namespace jardinor::production;
using jardinor::testing::TempStore;

namespace {

// Expected values across the tests are worked out from this day: the planned harvest of
// tomato_cycle is 5 days later, and 2025-03-16 serves as the first day in the future. Moving it
// means recomputing them.
constexpr const char* kToday = "2025-03-15";

// The figures are chosen for easy arithmetic: 250 plants on 100 m² with a target of 3 kg/m² give
// 300 kg before any loss. Tests that vary the plant count rely on the surface staying at 100.
Record tomato_cycle(double plants = 250) {
  return Record{{"id", "c1"},
                {"code", "CUL-0001"},
                {"nom", "Tomate de contre-saison"},
                {"espece", "Tomate"},
                {"statut", "En cours"},
                {"surface", 100},
                {"nombrePlants", plants},
                {"rendementObjectif", 3},
                {"dateMiseEnPlace", "2025-02-01"},
                {"dateRecoltePrevue", "2025-03-20"},
                {"parcelleId", "p1"}};
}

// The id is built from the loss and the status only, so two records with the same pair share an
// id, as the two completed treatments in CycleDar do. Use other ids if a test has to tell them
// apart.
Record protection(std::string cycle, std::string statut, double lost, double dar = 0, std::string date = "") {
  return Record{{"id", "pr-" + std::to_string(lost) + statut},
                {"cultureId", cycle},
                {"statut", statut},
                {"plantsPerdus", lost},
                {"darJours", dar},
                {"date", date}};
}

// The vigour is taken as a Record rather than a number, so a test can pass any stored value, not
// just a numeric one.
Record observation(std::string date, double estimate, std::string stade = "Floraison", Record vigour = 4) {
  return Record{{"id", "o-" + date + std::to_string(estimate)},
                {"cultureId", "c1"},
                {"date", date},
                {"stade", stade},
                {"vigueur", vigour},
                {"rendementEstime", estimate}};
}

Record harvest(double quantity, std::string unit) {
  return Record{{"id", "h-" + unit}, {"cultureId", "c1"}, {"quantite", quantity}, {"unite", unit}};
}

TEST(CycleState, TableOfCases) {
  // Only completed records of the cycle itself count as losses: 30 + 20 = 50. The planned 40 and
  // the 99 of another cycle are there to be ignored, so every row below expects 50 lost plants.
  const Collection losses = {protection("c1", "Réalisé", 30), protection("c1", "Réalisé", 20),
                             protection("c1", "Planifié", 40), protection("other", "Réalisé", 99)};
  struct Case {
    const char* name;
    Record cycle;
    Collection observations;
    double vivants;
    // Empty when nothing was planted, since a survival percentage would divide by zero.
    std::optional<double> reprise;
    double rendement;
    double kg;
    std::string stade;
  };
  // Expected kg is surface × yield × survival. With 250 plants, 200 survive, or 80 %, so 100 × 3 ×
  // 0.8 = 240, and an observed estimate of 4 gives 320. The stage comes from the latest
  // observation by date, while a later estimate of 0 does not replace an earlier real one. With no
  // plants the yield is not reduced (300). With 40 planted and 50 lost, living plants stop at 0
  // instead of going negative.
  const Case cases[] = {
      {"noObservation", tomato_cycle(), {}, 200, 80, 3, 240, "Non observé"},
      {"estimateOf4", tomato_cycle(), {observation("2025-03-01", 4)}, 200, 80, 4, 320, "Floraison"},
      {"laterZeroKeepsEstimate",
       tomato_cycle(),
       {observation("2025-03-01", 4), observation("2025-03-10", 0, "Nouaison / formation")},
       200,
       80,
       4,
       320,
       "Nouaison / formation"},
      {"storedOrderDoesNotMatter",
       tomato_cycle(),
       {observation("2025-03-10", 5), observation("2025-03-01", 4)},
       200,
       80,
       5,
       400,
       "Floraison"},
      {"noPlants", tomato_cycle(0), {}, 0, std::nullopt, 3, 300, "Non observé"},
      {"moreLostThanPlanted", tomato_cycle(40), {}, 0, 0, 3, 0, "Non observé"},
  };
  for (const auto& c : cases) {
    CycleState s = cycle_state(c.cycle, losses, c.observations, {}, kToday);
    EXPECT_DOUBLE_EQ(s.plantsPerdus, 50) << c.name;
    EXPECT_DOUBLE_EQ(s.plantsVivants, c.vivants) << c.name;
    EXPECT_EQ(s.reprise, c.reprise) << c.name;
    EXPECT_DOUBLE_EQ(s.rendementAttendu, c.rendement) << c.name;
    EXPECT_DOUBLE_EQ(s.kgAttendus, c.kg) << c.name;
    EXPECT_EQ(s.stade, c.stade) << c.name;
    EXPECT_EQ(s.joursAvantRecolte, 5) << c.name;
    // The one-pass index gives the same state as the direct computation.
    CycleFactsIndex index = index_cycle_facts(losses, c.observations, Collection{});
    // The overload fed by the index must agree with the one that scans the collections, so a rule
    // changed in one path has to be changed in the other.
    CycleState t = cycle_state(c.cycle, index.of("c1"), kToday);
    EXPECT_DOUBLE_EQ(t.kgAttendus, s.kgAttendus) << c.name;
    EXPECT_EQ(t.stade, s.stade) << c.name;
    EXPECT_EQ(t.vigueur, s.vigueur) << c.name;
  }
}

TEST(CycleState, EndedCycleAndHarvests) {
  Record ended = tomato_cycle();
  ended["statut"] = "Terminée";
  // Tonnes convert to 2000 kg and 12.5 kg is added as is, giving 2012.5. The crates have no weight
  // conversion, so they raise the harvest count to 3 without adding kg. The harvest of c2 and the
  // entry that is not an object are skipped without an error.
  Collection harvests = {harvest(2, "tonnes"), harvest(30, "caisses"), harvest(12.5, "kg"),
                         Record{{"cultureId", "c2"}, {"quantite", 5}, {"unite", "kg"}}, Record("pas un objet")};
  HarvestSummary h = harvest_summary("c1", harvests);
  EXPECT_EQ(h.nombre, 3u);
  EXPECT_DOUBLE_EQ(h.kg, 2012.5);
  // Once a cycle has ended, its status takes the place of the observed stage and there is no
  // countdown to harvest. The real yield is the harvested weight over the surface: 2012.5 / 100 =
  // 20.125. Vigour stays empty because no observation was given.
  CycleState s = cycle_state(ended, {}, {}, harvests, kToday);
  EXPECT_EQ(s.stade, "Terminée");
  EXPECT_EQ(s.joursAvantRecolte, std::nullopt);
  EXPECT_DOUBLE_EQ(s.kgRecoltes, 2012.5);
  EXPECT_EQ(s.nbRecoltes, 3u);
  EXPECT_DOUBLE_EQ(s.rendementReel, 20.125);
  EXPECT_EQ(s.vigueur, std::nullopt);
  EXPECT_DOUBLE_EQ(index_cycle_facts(Collection{}, Collection{}, harvests).of("c1").harvests.kg, 2012.5);
}

TEST(CycleDar, RunsThroughTheLastDayOfTheInterval) {
  Record c = tomato_cycle();
  // The first treatment sets the end: 1 March + 7 days = 8 March. The planned one would reach 31
  // March if it counted, and the later one with a zero interval must not replace the running one.
  Collection treatments = {protection("c1", "Réalisé", 0, 7, "2025-03-01"),
                           protection("c1", "Planifié", 0, 30, "2025-03-01"),
                           protection("c1", "Réalisé", 0, 0, "2025-03-05")};
  struct Case {
    const char* reference;
    const char* want;
  };
  // The last day is included: on 8 March the interval still runs, and on 9 March the result is an
  // empty string.
  for (const Case& k : {Case{"2025-03-02", "2025-03-08"}, Case{"2025-03-08", "2025-03-08"}, Case{"2025-03-09", ""}})
    EXPECT_EQ(cycle_dar_end(c, treatments, k.reference), k.want) << k.reference;
  auto all = dar_end_by_cycle({c}, treatments, "2025-03-08");
  EXPECT_EQ(all["c1"], "2025-03-08");
  // A cycle with no running interval is left out of the map rather than stored with an empty date.
  EXPECT_TRUE(dar_end_by_cycle({c}, treatments, "2025-03-09").empty());
}

TEST(CycleCodes, BothNumberingRules) {
  // The two rules differ on IMPORT-0042. The first reads only numbers behind the CUL prefix,
  // whatever its case, so the highest is 7 and the next is 8. The second takes trailing digits
  // behind any prefix, so the highest is 42 and the next is 43. CUL-x has no number and adds
  // nothing to either.
  Collection cycles = {Record{{"id", "a"}, {"code", "cul-0007"}}, Record{{"id", "b"}, {"code", "IMPORT-0042"}},
                       Record{{"id", "c"}, {"code", "ANCIEN CUL-0003 bis"}}, Record{{"id", "d"}, {"code", "CUL-x"}}};
  EXPECT_EQ(next_cycle_code(cycles), "CUL-0008");
  EXPECT_EQ(next_cycle_code_by_trailing_digits(cycles), "CUL-0043");
  EXPECT_EQ(next_cycle_code({}), "CUL-0001");
  EXPECT_EQ(next_cycle_code_by_trailing_digits({}), "CUL-0001");
  // The label shows the code exactly as stored, lower case included, and a null pointer gives the
  // fallback text instead of being dereferenced.
  EXPECT_EQ(cycle_label(&cycles[0]), "cul-0007");
  EXPECT_EQ(cycle_label(nullptr), "Culture non retrouvée");
}

Record plot(std::string id, double surface, double rest = 7, std::string statut = "Actif") {
  return Record{{"id", id},
                {"code", "PAR-" + id},
                {"nom", "Planche " + id},
                {"surface", surface},
                {"reposMinJours", rest},
                {"statut", statut},
                {"exploitationId", "f1"}};
}

// The planned harvest falls 70 days after planting. No yield target is set, and the "fits" row of
// ChecksInOrder shows that a form without one is accepted.
Record running(std::string id, std::string plot_id, double surface) {
  return Record{{"id", id},
                {"code", "CUL-" + id},
                {"nom", "Culture " + id},
                {"espece", "Tomate"},
                {"parcelleId", plot_id},
                {"exploitationId", "f1"},
                {"surface", surface},
                {"nombrePlants", 100},
                {"statut", "En cours"},
                {"dateMiseEnPlace", "2025-02-01"},
                {"dateRecoltePrevue", "2025-04-12"}};
}

// Starts from a running cycle and removes the id, code and status, which are assigned when a new
// cycle is built or kept from the stored record on an edit.
Record form_for(std::string plot_id, double surface) {
  Record f = running("", plot_id, surface);
  f.erase("id");
  f.erase("code");
  f.erase("statut");
  return f;
}

TEST(CycleSave, ChecksInOrder) {
  // p1 has 40 m² free because c1 takes 60 of its 100. p2 is out of service. p3 is resting: its
  // last cycle ended on 12 March and it needs 7 days, so it is ready on 19 March, after the
  // reference day.
  Collection plots = {plot("p1", 100), plot("p2", 100, 7, "Inactif"), plot("p3", 100)};
  Collection cycles = {running("c1", "p1", 60), Record{{"id", "old"},
                                                       {"parcelleId", "p3"},
                                                       {"statut", "Terminée"},
                                                       {"dateFin", "2025-03-12"},
                                                       {"espece", "Tomate"}}};
  Collection losses = {protection("c1", "Réalisé", 30)};
  // The form is taken by value, so each row changes its own copy.
  auto with = [](Record f, const char* k, Record v) {
    f[k] = v;
    return f;
  };
  const std::string required = "Nom, exploitation et parcelle sont obligatoires.";
  const std::string numbers = "Surface positive, nombre de plants (entier) et rendement objectif valides obligatoires.";
  struct Case {
    const char* name;
    Record form;
    const char* editing;
    std::optional<std::string> want;
  };
  // An empty result means the save is accepted. A new 60 m² cycle on p1 is refused, yet editing c1
  // to 60 passes because its own surface is not counted against it; 40.001 on 40 free stays within
  // the tolerance. Plants may not drop below recorded losses, hence 29 against 30. Rest blocks a
  // new cycle but not an edit, even one that moves c1 to p3. "editGone" also names the resting p3,
  // and the missing cycle is what gets reported.
  const Case cases[] = {
      {"fits", form_for("p1", 40), "", std::nullopt},
      {"blankName", with(form_for("p1", 40), "nom", "  "), "", required},
      {"noFarm", with(form_for("p1", 40), "exploitationId", ""), "", required},
      {"noPlot", with(form_for("", 40), "nom", "x"), "", required},
      {"zeroSurface", form_for("p1", 0), "", numbers},
      {"fractionPlants", with(form_for("p1", 40), "nombrePlants", 2.5), "", numbers},
      {"negativeTarget", with(form_for("p1", 40), "rendementObjectif", -1), "", numbers},
      {"futureStart", with(form_for("p1", 40), "dateMiseEnPlace", "2025-03-16"), "", "Date de mise en place invalide."},
      {"harvestSameDay", with(form_for("p1", 40), "dateRecoltePrevue", "2025-02-01"), "",
       "La récolte prévue doit suivre la mise en place."},
      {"plotGone", form_for("p9", 40), "", "Parcelle introuvable."},
      {"secondSixtyRefused", form_for("p1", 60), "", "Surface supérieure à la surface libre de Planche p1 (40 m²)."},
      {"toleranceOfAThousandth", form_for("p1", 40.001), "", std::nullopt},
      {"editKeepsItsOwnSurface", form_for("p1", 60), "c1", std::nullopt},
      {"editGone", form_for("p3", 10), "zz", "Culture introuvable : modification refusée."},
      {"plantsBelowLosses", with(form_for("p1", 60), "nombrePlants", 29), "c1",
       "Nombre de plants inférieur aux pertes déjà enregistrées."},
      {"restingPlotRefusedForNew", form_for("p3", 10), "",
       "Parcelle en repos : prête le 19/03/2025. Choisissez une autre parcelle."},
      {"restingPlotAcceptedForEdit", form_for("p3", 10), "c1", std::nullopt},
      {"inactivePlotForNew", form_for("p2", 10), "", "Parcelle hors service."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(check_cycle_save(c.form, cycles, plots, losses, c.editing, kToday), c.want) << c.name;
}

TEST(CycleSave, NewAndEditedRecords) {
  Collection cycles = {running("c1", "p1", 60)};
  cycles[0]["code"] = "CUL-0004";
  Record form = form_for("p1", 40);
  form["nom"] = "  Tomates  ";
  form["variete"] = " Mongal F1 ";
  // Form fields can arrive as text; the built record must hold the number 40, not the string.
  form["surface"] = "40";
  // The code continues from the highest existing one, CUL-0004, so the new cycle gets CUL-0005.
  // Names are trimmed, and both timestamps start equal.
  Record made = build_new_cycle(form, cycles, "new", "2025-03-15T08:00:00.000Z");
  EXPECT_EQ(made["code"], "CUL-0005");
  EXPECT_EQ(made["nom"], "Tomates");
  EXPECT_EQ(made["variete"], "Mongal F1");
  EXPECT_EQ(made["surface"], 40.0);
  EXPECT_EQ(made["statut"], "En cours");
  EXPECT_EQ(made["dateFin"], "");
  EXPECT_EQ(made["createdAt"], made["updatedAt"]);
  EXPECT_EQ(new_cycle_message(made, "Planche A", nullptr),
            "Culture CUL-0005 mise en place sur Planche A · récolte prévue le 12/04/2025.");
  // Potato and tomato belong to the same family, so passing it as the previous cycle adds the
  // rotation warning to the message. A null pointer leaves the warning out.
  Record potato{{"code", "CUL-0001"}, {"espece", "Pomme de terre"}};
  EXPECT_EQ(new_cycle_message(made, "Planche A", &potato),
            "Culture CUL-0005 mise en place sur Planche A · récolte prévue le 12/04/2025 · attention : solanacées "
            "après pomme de terre.");

  Record stored = cycles[0];
  stored["statut"] = "Terminée";
  stored["dateFin"] = "2025-03-01";
  stored["createdAt"] = "2025-02-01T00:00:00.000Z";
  stored["pepiniereId"] = "s1";
  Record edit = edit_cycle_form(stored);
  edit["nom"] = "Renommée";
  edit["statut"] = "En cours";  // an edit never changes the status
  // The stored record supplies the identity, status, end date, nursery link and creation time; the
  // form supplies the new name. Only the update time comes from the timestamp argument.
  Record saved = build_edited_cycle(stored, edit, "2025-03-15T09:00:00.000Z");
  EXPECT_EQ(saved["id"], "c1");
  EXPECT_EQ(saved["code"], "CUL-0004");
  EXPECT_EQ(saved["statut"], "Terminée");
  EXPECT_EQ(saved["dateFin"], "2025-03-01");
  EXPECT_EQ(saved["pepiniereId"], "s1");
  EXPECT_EQ(saved["createdAt"], "2025-02-01T00:00:00.000Z");
  EXPECT_EQ(saved["updatedAt"], "2025-03-15T09:00:00.000Z");
  EXPECT_EQ(saved["nom"], "Renommée");
}

TEST(CycleForm, DefaultsAndCoupling) {
  Collection farms = {Record{{"id", "f0"}}};
  Collection plots = {plot("p0", 100, 7, "Inactif"), plot("p1", 100), plot("p2", 300)};
  // With no farm on the plot, the form falls back to the first farm in the list, f0.
  plots[2]["exploitationId"] = "";
  Collection cycles = {running("c1", "p1", 100)};
  // p2 has 300 m² free but the proposed surface stops at 100. Tomato density gives 2.5 × 100 = 250
  // plants, and 70 days after 15 March is 24 May.
  Record form = new_cycle_form(plots, farms, cycles, kToday);
  EXPECT_EQ(form["parcelleId"], "p2");  // p0 inactive, p1 full
  EXPECT_EQ(form["exploitationId"], "f0");
  EXPECT_EQ(form["surface"], 100.0);
  EXPECT_EQ(form["nombrePlants"], 250);
  EXPECT_EQ(form["mode"], "Repiquage");
  EXPECT_EQ(form["dateRecoltePrevue"], "2025-05-24");
  EXPECT_EQ(expected_harvest_text(form), "≈ 300 kg");

  // Now 260 of p2's 300 m² are taken, so the form proposes the remaining 40 m² and 40 × 2.5 = 100
  // plants.
  cycles.push_back(running("c2", "p2", 260));
  form = new_cycle_form(plots, farms, cycles, kToday);
  EXPECT_EQ(form["surface"], 40.0);
  EXPECT_EQ(form["nombrePlants"], 100);
  // With no plots at all the form still opens, with an empty plot and the default 100 m².
  form = new_cycle_form({}, {}, {}, kToday);
  EXPECT_EQ(form["parcelleId"], "");
  EXPECT_EQ(form["surface"], 100.0);

  // Changing species replaces mode, plant count, target and harvest date together. Okra gives 4
  // plants per m², so 400 on 100 m², and 50 days from 15 March is 4 May.
  on_species_changed(form, "Gombo");
  EXPECT_EQ(form["mode"], "Semis direct");
  EXPECT_EQ(form["nombrePlants"], 400);
  EXPECT_EQ(form["rendementObjectif"], 1.0);
  EXPECT_EQ(form["dateRecoltePrevue"], "2025-05-04");
  on_planting_date_changed(form, "2025-03-01", false);
  EXPECT_EQ(form["dateRecoltePrevue"], "2025-05-04");  // an edit keeps its planned date
  // The flag marks a new cycle, for which the date is recomputed: 1 March + 50 days = 20 April.
  on_planting_date_changed(form, "2025-03-01", true);
  EXPECT_EQ(form["dateRecoltePrevue"], "2025-04-20");
  // The same flag guards the plant count: an edit keeps 400, while a new cycle gets 10 × 4 = 40.
  on_surface_changed(form, 10, false);
  EXPECT_EQ(form["nombrePlants"], 400);
  on_surface_changed(form, 10, true);
  EXPECT_EQ(form["nombrePlants"], 40);
  on_plot_chosen(form, plots, "p1");
  EXPECT_EQ(form["exploitationId"], "f1");
  // The free surface is the 40 passed by the caller, not computed from the plot, whose full
  // surface is 100.
  EXPECT_EQ(plot_profile_note(plots[1], 40, "Tomate"),
            "Planche p1 : 40 m² libres. Profil indicatif tomate : 25 j de pépinière, 70 j jusqu’à la première "
            "récolte, 2.5 plants/m², 3 kg/m².");
  // An inactive plot is offered only when it is the one already selected, so a form that names p0
  // can still show it. With no selection, the two active plots remain.
  EXPECT_EQ(cycle_plot_choices(plots, "p0").size(), 3u);
  EXPECT_EQ(cycle_plot_choices(plots, "").size(), 2u);
}

TEST(CycleEnd, ReasonAppendedToObservations) {
  Record c = running("c1", "p1", 10);
  struct Case {
    const char* before;
    const char* motif;
    const char* after;
  };
  // The separator appears only when there is earlier text to join, and a reason made of spaces
  // leaves the observations untouched.
  const Case cases[] = {{"paillage", "inondation", "paillage · Fin : inondation"},
                        {"", "inondation", "Fin : inondation"},
                        {"paillage", "   ", "paillage"}};
  for (const auto& k : cases) {
    c["observations"] = k.before;
    Record ended = end_cycle(c, "Perdue", "2025-03-10", k.motif, "2025-03-15T08:00:00.000Z");
    EXPECT_EQ(ended["observations"], k.after);
    EXPECT_EQ(ended["statut"], "Perdue");
    EXPECT_EQ(ended["dateFin"], "2025-03-10");
  }
  // The message takes the status as an argument, so c can still be the running record here:
  // end_cycle returned the ended version separately.
  EXPECT_EQ(end_cycle_message(c, "Perdue"), "CUL-c1 déclarée perdue. La parcelle passe en repos.");
  EXPECT_EQ(end_cycle_message(c, "Terminée"), "CUL-c1 terminée. La parcelle passe en repos.");
  // The end must lie between planting and today, both included: the day before planting and
  // tomorrow are refused, the planting day itself is accepted.
  EXPECT_EQ(check_cycle_end(c, "", kToday), "Date de fin invalide.");
  EXPECT_EQ(check_cycle_end(c, "2025-03-16", kToday), "Date de fin invalide.");
  EXPECT_EQ(check_cycle_end(c, "2025-01-31", kToday), "Date de fin invalide.");
  EXPECT_EQ(check_cycle_end(c, "2025-02-01", kToday), std::nullopt);
}

TEST(Rotation, SameFamilyWarnsExceptAutre) {
  // Builds a finished cycle, since a running one is not considered as the previous crop.
  auto ended = [](std::string id, std::string species, std::string end, std::string plot_id = "p1") {
    return Record{
        {"id", id},      {"code", "CUL-" + id}, {"espece", species}, {"parcelleId", plot_id}, {"statut", "Terminée"},
        {"dateFin", end}};
  };
  struct Case {
    const char* name;
    Collection cycles;
    const char* species;
    const char* excluded;
    const char* want;  // code of the cycle returned, "" for none
  };
  // Only the most recent finished cycle on the plot is compared, so an onion harvested in February
  // hides the January potato. Species outside the known families fall under "Autre", which never
  // matches itself: manioc after manioc raises nothing. The excluded id lets a cycle being edited
  // avoid being compared with itself.
  const Case cases[] = {
      {"tomatoAfterPotato", {ended("1", "Pomme de terre", "2025-01-10")}, "Tomate", "", "CUL-1"},
      {"onlyTheLatestCounts",
       {ended("1", "Pomme de terre", "2025-01-10"), ended("2", "Oignon", "2025-02-10")},
       "Tomate",
       "",
       ""},
      {"carrotAfterAutre", {ended("1", "Autre", "2025-01-10")}, "Carotte", "", ""},
      {"autreAfterAutre", {ended("1", "Autre", "2025-01-10")}, "Autre", "", ""},
      {"unknownSpeciesIsAutre", {ended("1", "Manioc", "2025-01-10")}, "Manioc", "", ""},
      {"runningIgnored", {running("r", "p1", 10)}, "Tomate", "", ""},
      {"otherPlotIgnored", {ended("1", "Pomme de terre", "2025-01-10", "p2")}, "Tomate", "", ""},
      {"excludedIgnored", {ended("1", "Pomme de terre", "2025-01-10")}, "Tomate", "1", ""},
  };
  for (const auto& c : cases) {
    // Null means no warning, so the code is read only after that test.
    const Record* prev = rotation_check("p1", c.species, c.cycles, c.excluded);
    EXPECT_EQ(prev ? text_of(*prev, "code") : std::string(), c.want) << c.name;
  }
  Record potato = ended("1", "Pomme de terre", "2025-01-10");
  EXPECT_EQ(rotation_warning(potato),
            "Rotation : la culture précédente sur cette parcelle (CUL-1, pomme de terre) appartient à la même famille "
            "(Solanacées). Risque accru de maladies et de ravageurs du sol ; préférez une autre famille si possible.");
}

TEST(CycleDeletion, LinkedRecordsReadFromTheStore) {
  TempStore s;
  // Created before the writes below, yet the second call to cycle_links must count them, so this
  // object has to reflect changes made directly to the same store.
  store::Collections data(*s.kv);
  EXPECT_EQ(cycle_deletion_refusal(cycle_links(data, "c1")), std::nullopt);
  store::write_collection(*s.kv, keys::observations, {Record{{"id", "o"}, {"cultureId", "c1"}}});
  // The harvest without an id still counts as a link, giving 2, whereas the sale of c2 is not
  // counted against c1.
  store::write_collection(*s.kv, keys::production,
                          {Record{{"id", "h"}, {"cultureId", "c1"}}, Record{{"cultureId", "c1"}}});
  store::write_collection(*s.kv, keys::ventes, {Record{{"id", "v"}, {"cultureId", "c2"}}});
  EXPECT_EQ(cycle_deletion_refusal(cycle_links(data, "c1")),
            "Suppression refusée : 0 intervention(s), 1 observation(s), 0 apport(s), 2 récolte(s) et 0 vente(s) liés. "
            "Terminez la culture à la place.");
}

TEST(CycleList, SearchFilterAndTiles) {
  Collection plots = {plot("p1", 100)};
  Collection farms = {Record{{"id", "f1"}, {"nom", "Jardin Étoile"}}};
  Collection cycles = {running("c1", "p1", 60), running("c2", "gone", 20), running("c3", "p1", 10)};
  cycles[2]["statut"] = "Terminée";
  cycles[1]["dateRecoltePrevue"] = "";  // a missing date counts as far away
  // Results are positions in the collection passed in, not ids. The search ignores case, accented
  // letters included, and covers the farm name.
  EXPECT_EQ(filter_cycles(cycles, plots, farms, "ÉTOILE", "Tous"), (std::vector<std::size_t>{0, 1, 2}));
  // The surrounding spaces are trimmed before matching the plot name. c3 is on the same plot but
  // is finished, so the status filter drops it.
  EXPECT_EQ(filter_cycles(cycles, plots, farms, " planche p1 ", "En cours"), (std::vector<std::size_t>{0}));
  // A cycle whose plot no longer exists is found by the dash that stands in for the plot name.
  EXPECT_EQ(filter_cycles(cycles, plots, farms, "—", "Tous"), (std::vector<std::size_t>{1}));
  EXPECT_EQ(filter_cycles(cycles, plots, farms, "", "Terminée"), (std::vector<std::size_t>{2}));

  Collection harvests = {Record{{"cultureId", "c3"}, {"quantite", 1}, {"unite", "tonnes"}}};
  // Surface adds up running cycles only, 60 + 20 = 80, while harvested weight includes the
  // finished c3, whose tonne gives 1000 kg. c1 is due 6 days after the reference date and counts
  // as ready to harvest soon.
  CycleTiles t = cycle_tiles(cycles, index_cycle_facts(Collection{}, Collection{}, harvests), "2025-04-06");
  EXPECT_EQ(t.en_cours, 2u);
  EXPECT_DOUBLE_EQ(t.surface_en_cours, 80);
  EXPECT_DOUBLE_EQ(t.kg_recoltes, 1000);
  EXPECT_EQ(t.a_recolter, 1u);  // c1 due on the 12th; c2 has no date
  EXPECT_EQ(cycles_shown({cycles[0], Record{{"id", "x"}}}).size(), 1u);
  cycles.push_back(Record{{"id", "x"}, {"statut", "En cours"}});  // nameless: kept, never listed
  EXPECT_EQ(filter_cycles(cycles, plots, farms, "", "Tous"), (std::vector<std::size_t>{0, 1, 2}));
}

// The register's actions on a real store: a cycle set up, edited, ended and
// its deletion refused once a harvest names it; a nameless entry stays in the
// store until that first save, then goes.
TEST(CycleActions, SaveEditEndAndGuardedDelete) {
  TempStore s;
  store::write_collection(*s.kv, keys::parcelles, {plot("p1", 100)});
  store::write_collection(*s.kv, keys::cultures, {Record{{"id", "nameless"}, {"statut", "En cours"}}});
  store::Collections data(*s.kv);
  const char* today = "2025-03-15";
  // 140 m² does not fit on a 100 m² plot. The refusal must write nothing, so the nameless entry is
  // still the only one stored.
  ActionResult refusedSave = save_cycle(data, form_for("p1", 140), "", today);
  EXPECT_FALSE(refusedSave.ok);
  EXPECT_EQ(data.get(keys::cultures)->size(), 1u);
  ActionResult saved = save_cycle(data, form_for("p1", 40), "", today);
  // Stops the test here if the save failed, because the later steps need the stored cycle and its
  // id.
  ASSERT_TRUE(saved.ok) << saved.message;
  EXPECT_EQ(saved.message, "Culture CUL-0001 mise en place sur Planche p1 · récolte prévue le 12/04/2025.");
  Collection stored = store::read_collection_plain(*s.kv, keys::cultures);
  ASSERT_EQ(stored.size(), 1u);
  // The id is generated during the save, so it has to be read back from the store.
  const std::string id = text_of(stored[0], "id");
  Record edit = form_for("p1", 50);
  EXPECT_EQ(save_cycle(data, edit, id, today).message, "Culture modifiée.");
  // A refused end date leaves the cycle running, which is what lets the next call succeed.
  EXPECT_EQ(finish_cycle(data, id, "Terminée", "2025-03-16", "", today).message, "Date de fin invalide.");
  EXPECT_EQ(finish_cycle(data, id, "Perdue", "2025-03-10", "grêle", today).message,
            "CUL-0001 déclarée perdue. La parcelle passe en repos.");
  // 12 March would be a valid end date, so this refusal comes from the cycle having already ended.
  EXPECT_FALSE(finish_cycle(data, id, "Terminée", "2025-03-12", "", today).ok);
  store::write_collection(*s.kv, keys::production, {Record{{"id", "h"}, {"cultureId", id}}});
  EXPECT_FALSE(delete_cycle(data, id).ok);
  // Removing the harvest clears the last link, and the same deletion then goes through.
  store::write_collection(*s.kv, keys::production, {});
  EXPECT_EQ(delete_cycle(data, id).message, "Culture supprimée.");
  EXPECT_TRUE(store::read_collection_plain(*s.kv, keys::cultures).empty());
}

}  // namespace
