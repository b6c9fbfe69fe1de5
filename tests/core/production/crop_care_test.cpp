// Crop care: observations, protection, irrigation, fertilisation and the
// growth curve, on a real store file.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <utility>

#include "../temp_store.h"
#include "core/demo/demo.h"
#include "core/production/dar_end_date.h"
#include "core/production/fertilisation.h"
#include "core/production/growth_curve.h"
#include "core/production/harvests.h"
#include "core/production/intervention_fields.h"
#include "core/production/irrigation.h"
#include "core/production/observations.h"
#include "core/production/protection.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"

using namespace jardinor;
using namespace jardinor::production;
using jardinor::testing::TempStore;

namespace {

// The day passed as today to the functions under test, so no result depends on the machine's
// clock. Dates in the tests are chosen by their distance from it: 2025-03-16 is the future,
// 2025-03-08 is seven days ago.
constexpr const char* kToday = "2025-03-15";

// A running cycle that passes the checks unless a test changes it. Several expected figures derive
// from its values: 100 m² at a target of 3 kg/m² gives 300 kg, and the start on 2025-02-01 makes
// 2025-01-31 the nearest date refused as too early.
Record cycle(std::string id = "c1", double plants = 250, std::string statut = "En cours") {
  return Record{{"id", id},
                {"code", "CUL-0001"},
                {"nom", "Tomate de contre-saison"},
                {"espece", "Tomate"},
                {"statut", statut},
                {"surface", 100},
                {"nombrePlants", plants},
                {"rendementObjectif", 3},
                {"dateMiseEnPlace", "2025-02-01"},
                {"dateRecoltePrevue", "2025-03-20"},
                {"parcelleId", "p1"}};
}

// The default id is the parcelleId of the default cycle, so the two belong together without
// further setup. A plot given another id has no cycle on it.
Record plot(std::string id = "p1", std::string irrigation = "Arrosoir / seau", double surface = 100) {
  return Record{{"id", id},       {"code", "PAR-0001"},        {"nom", "Planche A"},
                {"statut", "Actif"}, {"surface", surface}, {"irrigation", irrigation}};
}

// A store filled with the given lists and the held collections over it. The lists are written
// before the collections are created, so the first read finds them. The member order matters: data
// is destroyed before the store it was built on.
struct World {
  TempStore store;
  std::unique_ptr<store::Collections> data;
  World(const std::vector<std::pair<const char*, Collection>>& lists) {
    for (const auto& [key, list] : lists) store::write_collection(*store.kv, key, list);
    data = std::make_unique<store::Collections>(*store.kv);
  }
  // Gives a reference to what is held for the key at this moment. A save can bring a new version,
  // so the tests call this again after one instead of keeping the reference.
  const Collection& get(const char* key) { return *data->get(key); }
  // The stored text itself, bypassing the held collections. Comparing it before and after a
  // refused or failed save shows that not a byte changed; a key that was never written reads as an
  // empty text.
  std::string raw(const char* key) { return store.kv->get(key).value_or(""); }
};

// --- Observations ---------------------------------------------------------

TEST(Observations, ChecksInOrder) {
  // A cycle that exists but is finished must be refused with the same message as no cycle at all.
  const Collection cycles = {cycle(), cycle("ended", 10, "Terminée")};
  const Collection existing = {Record{{"id", "o1"}, {"cultureId", "c1"}, {"date", "2025-03-10"}}};
  auto form = [](std::string cycle_id, std::string date, std::string vigour, std::string estimate) {
    ObservationForm f;
    f.cultureId = cycle_id;
    f.date = date;
    f.vigueur = vigour;
    f.rendementEstime = estimate;
    return f;
  };
  // Most refused rows are wrong in several fields at once, so the message shows which check runs
  // first: cycle, then date, vigour, estimate and last the duplicate. The first row fails the
  // first four kinds of field and must still report the cycle. The accepted rows sit on the
  // limits: the starting day itself, vigour 1 and 5, an estimate of 50, and an estimate left
  // empty.
  struct Case {
    ObservationForm f;
    const char* expected;
  } cases[] = {
      {form("", "abc", "0", "x"), "Choisissez une culture."},
      {form("ended", kToday, "4", "0"), "Choisissez une culture."},
      {form("c1", "", "0", "x"), "Date d’observation invalide."},
      {form("c1", "2025-03-16", "0", "x"), "Date d’observation invalide."},
      {form("c1", "2025-01-31", "0", "x"), "Date d’observation invalide."},
      {form("c1", kToday, "0", "x"), "La vigueur va de 1 à 5."},
      {form("c1", kToday, "6", "x"), "La vigueur va de 1 à 5."},
      {form("c1", kToday, "3,5", "x"), "La vigueur va de 1 à 5."},
      {form("c1", kToday, "5", "50.5"), "Rendement estimé invalide (kg/m²)."},
      {form("c1", kToday, "5", "-1"), "Rendement estimé invalide (kg/m²)."},
      {form("c1", kToday, "5", "abc"), "Rendement estimé invalide (kg/m²)."},
      {form("c1", "2025-03-10", "1", "50"), "Une observation existe déjà pour cette culture à cette date."},
      {form("c1", "2025-02-01", "1", "50"), nullptr},
      {form("c1", kToday, "5", ""), nullptr},
  };
  for (const auto& c : cases) {
    auto r = check_observation(c.f, cycles, existing, kToday);
    // If a form is accepted by mistake there is no message to read, so the word accepted stands in
    // and the failure shows what happened.
    if (c.expected) EXPECT_EQ(r.value_or("accepted"), c.expected) << c.f.date << " " << c.f.vigueur;
    else EXPECT_FALSE(r) << *r;
  }
}

// Follows the expected harvest through three states: an estimate of 4 kg/m² on 100 m² gives 400
// kg, a later visit without an estimate leaves it there, and once both visits are deleted the
// cycle's own target of 3 kg/m² gives 300 kg.
TEST(Observations, EstimateDrivesExpectedHarvestAndDeletionRestoresIt) {
  World w({{keys::cultures, {cycle()}}});
  ObservationForm f = new_observation_form(w.get(keys::cultures), kToday);
  f.date = "2025-03-01";
  f.rendementEstime = "4";
  auto r = save_observation(*w.data, f, kToday);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "Observation OBS-0001 enregistrée · croissance végétative · récolte attendue ≈ 400 kg.");
  f.date = "2025-03-05";
  f.rendementEstime = "0";  // no estimate: the earlier one stays in force
  f.stade = "Floraison";
  r = save_observation(*w.data, f, kToday);
  EXPECT_EQ(r.message, "Observation OBS-0002 enregistrée · floraison · récolte attendue ≈ 400 kg.");

  auto board = observation_board(w.get(keys::cultures), {}, {}, w.get(keys::observations), {}, "", kToday);
  ASSERT_EQ(board.rows.size(), 1u);
  EXPECT_EQ(board.rows[0].state.stade, "Floraison");
  EXPECT_EQ(board.cards[0].value, "2");
  EXPECT_EQ(board.cards[1].value, "400 kg");

  for (const char* code : {"OBS-0001", "OBS-0002"}) {
    // The ids are generated at save time, so each observation is looked up by its code. The list
    // is fetched again on each turn because the previous deletion changed it.
    const Record* o = find_by(w.get(keys::observations), "code", code);
    ASSERT_TRUE(o);
    EXPECT_TRUE(delete_observation(*w.data, text_of(*o, "id")).ok);
  }
  board = observation_board(w.get(keys::cultures), {}, {}, w.get(keys::observations), {}, "", kToday);
  EXPECT_EQ(board.rows[0].state.stade, "Non observé");
  EXPECT_EQ(board.cards[1].value, "300 kg");
}

TEST(Observations, BoardFlagsUnvisitedAndLowVigour) {
  Record eleven = cycle("c11");
  eleven["dateMiseEnPlace"] = "2025-03-04";  // 11 days
  eleven["code"] = "CUL-0011";
  Record ten = cycle("c10");
  ten["dateMiseEnPlace"] = "2025-03-05";  // 10 days
  // Started 42 days ago, but visited yesterday: the date of the last visit, not the start, keeps
  // it out of the count of cycles without a round.
  Record low = cycle("low");
  low["code"] = "CUL-0003";
  const Collection observations = {
      Record{{"id", "o"}, {"cultureId", "low"}, {"date", "2025-03-14"}, {"vigueur", 2}, {"stade", "Floraison"}}};
  auto b = observation_board({eleven, ten, low}, {}, {}, observations, {}, "", kToday);
  EXPECT_EQ(b.cards[2].value, "1");
  EXPECT_EQ(b.cards[3].value, "1");  // eleven days without a round counts, ten do not
  EXPECT_EQ(b.low_vigour_warning,
            "⚠️ Vigueur faible : CUL-0003 · Tomate de contre-saison (2/5). Vérifiez l’arrosage, la fertilisation et "
            "la présence de ravageurs.");
  // The search matches no cycle: the rows disappear and the expected harvest falls to 0 kg, while
  // the first card still counts the one observation.
  auto none = observation_board({eleven, ten, low}, {}, {}, observations, {}, "poivron", kToday);
  EXPECT_TRUE(none.rows.empty());
  EXPECT_EQ(none.cards[0].value, "1");
  EXPECT_EQ(none.cards[1].value, "0 kg");
}

// --- Growth curve ----------------------------------------------------------

TEST(GrowthCurve, Geometry) {
  // The point with value 0 is not plotted. One usable point is left, and a curve needs two.
  auto one = growth_curve({{"a", "2025-03-01", 4}, {"b", "2025-03-02", 0}}, "/5");
  EXPECT_FALSE(one.drawable);
  EXPECT_EQ(one.message, kCurveNeedsTwo);

  // The points are given out of date order and must come back sorted. The 6th lies halfway between
  // the 1st and the 11th, so its dot lands halfway between the margins: (38 + 602) / 2 = 320.
  auto g = growth_curve({{"b", "2025-03-11", 4}, {"a", "2025-03-01", 2}, {"c", "2025-03-06", 3}}, "/5", 150);
  ASSERT_TRUE(g.drawable);
  ASSERT_EQ(g.dots.size(), 3u);
  EXPECT_DOUBLE_EQ(g.dots[0].x, 38);
  EXPECT_DOUBLE_EQ(g.dots[1].x, 320);
  EXPECT_DOUBLE_EQ(g.dots[2].x, 602);
  // vmin = 1.8, vmax = 4.4: the smallest value sits on the baseline's level + its share.
  EXPECT_DOUBLE_EQ(g.baseline_y, 122);
  // The vertical scale runs from a tenth below the smallest value to a tenth above the largest, a
  // span of 2.6 over 96.8 units of height. The value 2 is drawn at about 114.6 and the value 4 at
  // about 40.1; y grows downwards, so the larger value has the smaller y.
  EXPECT_NEAR(g.dots[0].y, 122 - (2 - 1.8) / 2.6 * (150 - 1.4 * 38), 1e-9);
  EXPECT_NEAR(g.dots[2].y, 122 - (4 - 1.8) / 2.6 * (150 - 1.4 * 38), 1e-9);
  EXPECT_EQ(g.dots[2].value_label, "4 /5");
  EXPECT_EQ(g.dots[0].date_label, "01/03/2025");
  EXPECT_DOUBLE_EQ(g.date_y, 142);

  // With both points on one day there is no span of days to spread them over, so the dot goes to
  // the middle. The label groups thousands with a narrow no-break space and uses a decimal comma.
  auto same_day = growth_curve({{"a", "2025-03-01", 1250.5}, {"b", "2025-03-01", 300}}, "L");
  EXPECT_DOUBLE_EQ(same_day.dots[0].x, 320);
  EXPECT_EQ(same_day.dots[0].value_label, "1\u202F250,5 L");
}

// --- Protection ------------------------------------------------------------

ProtectionForm treatment(std::string date = kToday) {
  ProtectionForm f;
  f.cultureId = "c1";
  f.date = date;
  return f;
}

TEST(Protection, ChecksInOrder) {
  const Collection cycles = {cycle("c1", 100)};
  // 40 of the 100 plants are already lost, which leaves 60 for a new record. That is where the
  // limits of 60 and 61 in the table come from.
  const Collection existing = {Record{{"id", "loss"}, {"cultureId", "c1"}, {"statut", "Réalisé"}, {"plantsPerdus", 40}}};
  // Applies one change to a form that is otherwise acceptable, so the message can only come from
  // the fields the row touches.
  auto with = [](auto change) {
    ProtectionForm f = treatment();
    change(f);
    return f;
  };
  // An empty editing id means a new record. With an id, that record's own losses are given back
  // before the limit is checked: editing the loss of 40 allows 100 and refuses 101. Rows with two
  // faults fix the order, date before cycle and start date before plant count. A next pass on the
  // day of the intervention is refused, one day later is accepted.
  struct Case {
    ProtectionForm f;
    const char* editing;
    const char* expected;
  } cases[] = {
      {with([](auto& f) { f.date = ""; f.cultureId = ""; }), "", "Date obligatoire."},
      {with([](auto& f) { f.date = "2025-03-16"; f.cultureId = ""; }), "",
       "Une intervention réalisée ne peut pas être datée dans le futur : choisissez « Planifié »."},
      {with([](auto& f) { f.cultureId = "nope"; }), "", "Choisissez la culture concernée."},
      {with([](auto& f) { f.date = "2025-01-31"; f.plantsPerdus = "x"; }), "",
       "Date antérieure à la mise en place de la culture."},
      {with([](auto& f) { f.plantsPerdus = "2.5"; }), "", "Nombre de plants perdus invalide (entier positif)."},
      {with([](auto& f) { f.plantsPerdus = "-1"; }), "", "Nombre de plants perdus invalide (entier positif)."},
      {with([](auto& f) { f.type = "Pertes de plants"; f.plantsPerdus = ""; }), "", "Indiquez le nombre de plants perdus."},
      {with([](auto& f) { f.plantsPerdus = "61"; }), "", "Pertes supérieures aux plants en place (60 plants)."},
      {with([](auto& f) { f.plantsPerdus = "60"; }), "", nullptr},
      {with([](auto& f) { f.plantsPerdus = "100"; }), "loss", nullptr},  // its own 40 are not counted
      {with([](auto& f) { f.plantsPerdus = "101"; }), "loss", "Pertes supérieures aux plants en place (100 plants)."},
      {with([](auto& f) { f.statut = "Planifié"; f.date = "2025-04-01"; f.plantsPerdus = "1"; }), "",
       "Une perte se constate : elle ne peut pas être planifiée."},
      {with([](auto& f) { f.cout = "-5"; }), "", "Coût et délai avant récolte doivent être positifs."},
      {with([](auto& f) { f.darJours = "abc"; }), "", "Coût et délai avant récolte doivent être positifs."},
      {with([](auto& f) { f.prochainPassage = kToday; }), "", "Le prochain passage doit suivre l’intervention."},
      {with([](auto& f) { f.statut = "Planifié"; f.date = "2025-04-01"; f.prochainPassage = "2025-04-02"; }), "",
       nullptr},
  };
  for (const auto& c : cases) {
    auto r = check_protection(c.f, cycles, existing, c.editing, kToday);
    if (c.expected) EXPECT_EQ(r.value_or("accepted"), c.expected);
    else EXPECT_FALSE(r) << *r;
  }
}

// The end date is the treatment date plus the interval, and that day is still blocked: 1 March
// plus 7 days is 8 March, so the 9th is the first free day.
TEST(Protection, DarOfSevenDaysBlocksStockEntryOnTheEighthNotTheNinth) {
  World w({{keys::cultures, {cycle()}}});
  ProtectionForm f = treatment("2025-03-01");
  f.darJours = "7";
  f.produit = "Emamectine";
  ASSERT_TRUE(save_protection(*w.data, f, "", kToday).ok);
  const Collection& protection = w.get(keys::protection);
  EXPECT_EQ(dar_end_date(cycle(), protection, "2025-03-08"), "2025-03-08");
  EXPECT_EQ(dar_end_date(cycle(), protection, "2025-03-09"), "");
  // A harvest is judged by its own production date, not by today: the call takes no current date,
  // and moving production from the 8th to the 9th is enough to clear it.
  Record harvest{{"cultureId", "c1"}, {"dateProduction", "2025-03-08"}};
  EXPECT_EQ(harvest_dar_end(harvest, protection), "2025-03-08");
  harvest["dateProduction"] = "2025-03-09";
  EXPECT_EQ(harvest_dar_end(harvest, protection), "");
  // A planned record never starts an interval.
  ProtectionForm planned = treatment("2025-03-20");
  planned.statut = "Planifié";
  planned.darJours = "30";
  ASSERT_TRUE(save_protection(*w.data, planned, "", kToday).ok);
  EXPECT_EQ(dar_end_date(cycle(), w.get(keys::protection), "2025-03-09"), "");
}

// Walks a paid treatment through its life: the expense is created with the record, cost and status
// are then frozen, other fields stay editable and deletion is refused. An unpaid record is tried
// last for contrast.
TEST(Protection, PaidTreatmentWritesItsExpenseInTheSameCommit) {
  // An entry numbered 7 is already there, so the new expense must continue the numbering with
  // FIN-0008 and must not start again at 1.
  World w({{keys::cultures, {cycle()}}, {keys::finances, {Record{{"id", "f0"}, {"code", "FIN-0007"}}}}});
  ProtectionForm f = treatment();
  f.cout = "1500";
  f.motif = "Pucerons";
  f.darJours = "3";
  auto r = save_protection(*w.data, f, "", kToday);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "Traitement phytosanitaire PRO-0001 enregistrée et dépense ajoutée dans Finances.");
  // New entries go to the front of the list, so the first one is the expense just written and not
  // the FIN-0007 stored beforehand.
  const Record& expense = w.get(keys::finances).front();
  EXPECT_EQ(expense["code"], "FIN-0008");
  EXPECT_EQ(expense["type"], "Dépense");
  EXPECT_EQ(expense["montant"], 1500);
  EXPECT_EQ(expense["libelle"], "Traitement phytosanitaire PRO-0001 · Pucerons");
  EXPECT_EQ(expense["categorie"], "Produits phytosanitaires");
  EXPECT_EQ(expense["origine"], "Protection PRO-0001");
  EXPECT_EQ(expense["observations"], "Écriture créée par le module Protection des cultures (intervenant non précisé)");
  const Record& record = w.get(keys::protection).front();
  // The treatment keeps the id of its expense. This link marks it as booked, which the refusals
  // below rely on.
  EXPECT_EQ(record["financeId"], expense["id"]);

  // Frozen: cost and status refused, other fields editable; no deletion.
  std::string id = text_of(record, "id");
  ProtectionForm edit = protection_form_from(record);
  edit.cout = "2000";
  EXPECT_EQ(save_protection(*w.data, edit, id, kToday).message,
            "Coût déjà comptabilisé dans Finances : montant et statut non modifiables.");
  edit = protection_form_from(record);
  edit.produit = "Neem";
  EXPECT_EQ(save_protection(*w.data, edit, id, kToday).message, "Intervention modifiée.");
  // Still the original entry and one expense: editing a booked treatment does not book it a second
  // time.
  EXPECT_EQ(w.get(keys::finances).size(), 2u);
  EXPECT_EQ(delete_protection(*w.data, id).message,
            "Intervention comptabilisée dans Finances : suppression refusée pour préserver la traçabilité.");

  // Categories by type; an unticked box creates nothing.
  struct Case {
    const char* type;
    const char* categorie;
  } cases[] = {{"Désherbage", "Main-d’œuvre"}, {"Visite technique", "Services"}, {"Traitement biologique", "Produits phytosanitaires"}};
  for (const auto& c : cases) {
    Record r{{"type", c.type}, {"code", "PRO-0009"}, {"cout", 10.5}, {"intervenant", "Awa"}};
    EXPECT_EQ(protection_expense(r)["categorie"], c.categorie);
    // Amounts are booked in whole units, rounded to the nearest: 10.5 becomes 11.
    EXPECT_EQ(protection_expense(r)["montant"], 11);
  }
  ProtectionForm unpaid = treatment();
  unpaid.cout = "800";
  // The box is ticked by default, as the first form shows by booking its cost without setting it.
  // It has to be cleared here for a cost to be recorded without an expense.
  unpaid.depense = false;
  r = save_protection(*w.data, unpaid, "", kToday);
  EXPECT_EQ(r.message, "Traitement phytosanitaire PRO-0002 enregistrée.");
  EXPECT_EQ(w.get(keys::finances).size(), 2u);
  // The newest record is in front, so this deletes the unpaid PRO-0002. It succeeds where PRO-0001
  // was refused because no expense is linked to it.
  EXPECT_TRUE(delete_protection(*w.data, text_of(w.get(keys::protection).front(), "id")).ok);
}

TEST(Protection, FailedSecondKeyStoresNeitherRecordNorExpense) {
  // The two lists are written empty first, so the texts compared later are real stored values and
  // not the empty text of an absent key.
  World w({{keys::cultures, {cycle()}}, {keys::finances, {}}, {keys::protection, {}}});
  std::string finances_before = w.raw(keys::finances), protection_before = w.raw(keys::protection);
  // The write of the treatment is the one that fails, yet the expense must not remain either: both
  // belong to one commit, which is stored whole or not at all.
  w.store.kv->fail_writes_of(keys::protection);
  ProtectionForm f = treatment();
  f.cout = "1500";
  auto r = save_protection(*w.data, f, "", kToday);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Écriture financière impossible : intervention non enregistrée.");
  EXPECT_EQ(w.raw(keys::finances), finances_before);
  EXPECT_EQ(w.raw(keys::protection), protection_before);
  // The held collections must agree with the store. If they kept the refused records, the screens
  // would show an intervention that was not saved.
  EXPECT_TRUE(w.get(keys::finances).empty());
  EXPECT_TRUE(w.get(keys::protection).empty());
}

TEST(Protection, LossesLowerPlantsAndFollowUp) {
  Record c = cycle("c1", 100);
  auto record = [](std::string id, std::string type, std::string date, double lost, std::string statut = "Réalisé",
                   std::string cycle_id = "c1") {
    return Record{{"id", id},       {"code", id},         {"type", type},        {"date", date},
                  {"cultureId", cycle_id}, {"plantsPerdus", lost}, {"statut", statut}, {"darJours", 0}};
  };
  // Of 100 plants, 25 lost is already the gravest level and 10 is already to be watched, while 9
  // stays low: both limits belong to the higher level. The date, seven days ago, is the oldest
  // that still counts as recent.
  struct Case {
    double lost;
    const char* level;
  } levels[] = {{30, "Grave : chercher la cause"}, {25, "Grave : chercher la cause"}, {10, "À surveiller"}, {9, "Faible"}};
  for (const auto& l : levels) {
    // Both lists are named variables because the follow-up keeps pointers into them. Passed as
    // temporaries, they would be gone before the next line reads the result.
    const Collection losses = {record("l", "Pertes de plants", "2025-03-08", l.lost)}, cycles = {c};
    auto f = protection_follow_up(losses, cycles, kToday);
    ASSERT_EQ(f.losses.size(), 1u);
    EXPECT_EQ(f.losses[0].level, l.level) << l.lost;
  }
  // A loss older than 7 days is no longer recent.
  EXPECT_TRUE(protection_follow_up({record("l", "Pertes de plants", "2025-03-07", 30)}, {c}, kToday).losses.empty());

  // Sightings: D − 7 untreated counts; a same-day treatment of the cycle clears it; another cycle's does not.
  Record sighting = record("s", "Ravageur observé", "2025-03-08", 0);
  // Here the lists may be temporaries: they live until the end of the full statement, and the
  // count is read within it.
  EXPECT_EQ(protection_follow_up({sighting}, {c}, kToday).sightings_to_treat, 1u);
  EXPECT_EQ(protection_follow_up({sighting, record("t", "Traitement biologique", "2025-03-08", 0)}, {c}, kToday)
                .sightings_to_treat,
            0u);
  EXPECT_EQ(protection_follow_up({sighting, record("t", "Traitement biologique", "2025-03-09", 0, "Réalisé", "c2")}, {c},
                                 kToday)
                .sightings_to_treat,
            1u);

  // Passes: a later completed record of the same type and cycle supersedes; planned ones are listed.
  Record with_pass = record("p", "Désherbage", "2025-03-01", 0);
  // Due yesterday and not followed by another weeding, hence late. The planned visit below bears
  // the same date and is listed separately, as planned and overdue.
  with_pass["prochainPassage"] = "2025-03-14";
  Record planned = record("q", "Visite technique", "2025-03-14", 0, "Planifié");
  // The follow-up points into the collections: keep them alive while it is read.
  const Collection records = {with_pass, planned}, cycles = {c};
  auto f = protection_follow_up(records, cycles, kToday);
  ASSERT_EQ(f.passes.size(), 1u);
  EXPECT_TRUE(f.passes[0].late);
  EXPECT_EQ(f.cards[1].caption, "1 en retard · 1 planifié(s)");
  auto calendar = protection_calendar(f, cycles, kToday);
  // One row for the pass and one for the planned visit: the calendar joins both lists.
  ASSERT_EQ(calendar.size(), 2u);
  EXPECT_EQ(calendar[0].intervention, "Passage désherbage · —");
  EXPECT_EQ(calendar[1].etat, "Planifiée, dépassée");
  // The weeding of 5 March replaces the pass announced on 1 March although it came before the due
  // date of the 14th. What counts is that it is later than the record that announced the pass.
  const Collection superseded = {record("later", "Désherbage", "2025-03-05", 0), with_pass};
  f = protection_follow_up(superseded, cycles, kToday);
  EXPECT_TRUE(f.passes.empty());

  // A visit carrying a DAR still counts.
  Record visit = record("v", "Visite technique", "2025-03-10", 0);
  // 10 March plus 7 days ends on the 17th, after today, so the warning must appear even though a
  // visit is not a treatment.
  visit["darJours"] = 7;
  const Collection visits = {visit};
  f = protection_follow_up(visits, cycles, kToday);
  EXPECT_EQ(f.dar_warning,
            "⚠️ Délai avant récolte en cours : CUL-0001 · Tomate de contre-saison (→ 17/03/2025). Ces légumes ne "
            "doivent être ni récoltés pour la consommation ni vendus.");
  EXPECT_EQ(protection_row(visit, Collection{c}).dar, "7 j → 17/03/2025");
  // The warning is also available as a list that can be shortened for display; written without a
  // limit it must give the same text.
  EXPECT_EQ(f.dar.text(), f.dar_warning);
}

// The scan kept beside the held records reuses what it read of the records
// the previous version shares and reads again the added and changed ones:
// the fields equal a fresh reading and point into the version held.
TEST(Protection, ScanOfANextVersionEqualsAFreshScan) {
  World w({});
  // Interval and losses are derived from n, so values read from the wrong record show up as a
  // difference. The day 1 + n % 9 stays between 1 and 9, which keeps the date well formed behind
  // the fixed zero: n = 20 gives day 3.
  auto record = [](int n, const char* statut) {
    return Record{{"id", "p" + std::to_string(n)}, {"cultureId", "c" + std::to_string(n % 3)},
                  {"type", "Traitement"}, {"statut", statut}, {"date", "2026-03-0" + std::to_string(1 + n % 9)},
                  {"darJours", n}, {"plantsPerdus", n * 2}};
  };
  Collection first;
  for (int n = 0; n < 8; ++n) first.push_back(record(n, "Planifié"));
  struct Case {
    const char* name;
    std::function<void(Collection&)> change;
  };
  // Each change shifts or alters positions differently: an insertion at the front moves all the
  // records, a removal moves those behind it, an edit moves none. The combined case goes from 8
  // records to 7, 8 and then 9, so a reuse that matched records by position would be caught.
  for (const Case& c : {Case{"added at the front", [&](Collection& l) { l.insert(l.begin(), record(20, "Réalisé")); }},
                        Case{"edited in place", [&](Collection& l) { l[3]["statut"] = "Réalisé"; }},
                        Case{"removed", [](Collection& l) { l.erase(l.begin() + 5); }},
                        Case{"several at once",
                             [&](Collection& l) {
                               l.erase(l.begin() + 1);
                               l[0]["cultureId"] = "c9";
                               l.insert(l.begin() + 4, record(21, "Réalisé"));
                               l.push_back(record(22, "Planifié"));
                             }},
                        Case{"emptied", [](Collection& l) { l = Collection(); }}}) {
    // Each case starts from the first version, scanned.
    ASSERT_TRUE(w.data->commit({store::change(keys::protection, first)}));
    // Reads the first version so that the next scan has something to reuse. Without this call both
    // scans would start from nothing and the comparison would prove little.
    scan_interventions(*w.data);
    Collection next = first;
    c.change(next);
    ASSERT_TRUE(w.data->commit({store::change(keys::protection, next)}));
    const auto scanned_held = scan_interventions(*w.data);
    const auto& scanned = *scanned_held;
    EXPECT_EQ(scan_interventions(*w.data), scanned_held) << c.name << ": the same version is read once";
    const Collection& held = w.get(keys::protection);
    Collection copy;  // the same values in records never read before
    for (const Record& r : next) copy.push_back(Record(r));
    const auto fresh_held = scan_interventions(copy);
    const auto& fresh = *fresh_held;
    ASSERT_EQ(scanned.size(), fresh.size()) << c.name;
    for (size_t i = 0; i < scanned.size(); ++i) {
      // Compares addresses, not values: a reused entry must point at the record in the version now
      // held. Pointing into the previous version would give the same values until that version was
      // released.
      EXPECT_EQ(scanned[i].r, &held[i]) << c.name << " " << i;
      EXPECT_EQ(scanned[i].id, fresh[i].id) << c.name << " " << i;
      EXPECT_EQ(scanned[i].culture, fresh[i].culture) << c.name << " " << i;
      EXPECT_EQ(scanned[i].statut, fresh[i].statut) << c.name << " " << i;
      EXPECT_EQ(scanned[i].date, fresh[i].date) << c.name << " " << i;
      EXPECT_EQ(scanned[i].dar_days, fresh[i].dar_days) << c.name << " " << i;
      EXPECT_EQ(scanned[i].lost_plants, fresh[i].lost_plants) << c.name << " " << i;
    }
  }
}

// Planned for the 20th and carried out on the 15th: a completed intervention may not lie in the
// future, so the date is brought back to today together with the change of status.
TEST(Protection, MarkDoneMovesAFutureDateBackToToday) {
  World w({{keys::cultures, {cycle()}}});
  ProtectionForm f = treatment("2025-03-20");
  f.statut = "Planifié";
  ASSERT_TRUE(save_protection(*w.data, f, "", kToday).ok);
  std::string id = text_of(w.get(keys::protection).front(), "id");
  auto r = mark_protection_done(*w.data, id, kToday);
  EXPECT_EQ(r.message, "PRO-0001 marquée comme réalisée. Le coût éventuel peut être saisi dans Finances.");
  EXPECT_EQ(w.get(keys::protection).front()["date"], kToday);
  EXPECT_EQ(w.get(keys::protection).front()["statut"], "Réalisé");
  EXPECT_TRUE(w.get(keys::finances).empty());
}

// --- Irrigation ------------------------------------------------------------

TEST(Irrigation, LevelsAtTheirBoundaries) {
  // The rows follow the order of the rules. Rain-fed comes first, then no cultivated area, then
  // never watered or three days without water, and coverage last. That is why 200 % coverage still
  // needs watering at three days, while at two days 59.9 is a deficit and 60.0 is enough.
  struct Case {
    const char* irrigation;
    double cultivated;
    std::optional<long long> age;
    std::optional<double> coverage;
    const char* level;
  } cases[] = {
      {"Pluvial", 100, std::nullopt, std::nullopt, "Pluvial"},
      {"Goutte-à-goutte", 0, 0, std::nullopt, "Sans culture"},
      {"Goutte-à-goutte", 100, std::nullopt, std::nullopt, "À arroser"},
      {"Goutte-à-goutte", 100, 3, 200.0, "À arroser"},
      {"Goutte-à-goutte", 100, 2, 59.9, "Déficit"},
      {"Goutte-à-goutte", 100, 2, 60.0, "Bon"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(irrigation_level(c.irrigation, c.cultivated, c.age, c.coverage), c.level) << c.level;

  // 100 m² cultivated, last watered two days ago: 2000 L is 57 %, 2100 L is exactly 60 %.
  // The board's rows point into the plots and waterings: they outlive every board.
  const Collection plots = {plot()}, cycles = {cycle()};
  // A list and not a vector: adding an element to a list leaves the others in place, whereas a
  // growing vector would move them and cut off the board kept in b while further boards are built.
  std::list<Collection> kept;
  auto board_with = [&plots, &cycles, &kept](double litres, std::string last_date) {
    // The need is 5 L/m² a day over seven days on 100 m², that is 3500 L: 2000 L covers 57 % and
    // 2100 L exactly 60 %. The second watering of 5000 L is seven days old; if it were counted,
    // coverage would rise far above the limit and the levels below would change.
    kept.push_back({Record{{"id", "w1"}, {"parcelleId", "p1"}, {"date", last_date}, {"heure", "07:00"}, {"volume", litres}},
                    Record{{"id", "old"}, {"parcelleId", "p1"}, {"date", "2025-03-08"}, {"heure", "07:00"}, {"volume", 5000}}});
    return irrigation_board(plots, cycles, kept.back(), kToday);
  };
  auto b = board_with(2000, "2025-03-13");
  EXPECT_EQ(b.rows[0].level, "Déficit");
  EXPECT_EQ(irrigation_row(b.rows[0]).couverture, "57 %");
  EXPECT_EQ(board_with(2100, "2025-03-13").rows[0].level, "Bon");
  // The same 2100 L given one day earlier: three days have passed, and age decides before the
  // coverage of 60 %.
  EXPECT_EQ(board_with(2100, "2025-03-12").rows[0].level, "À arroser");
  // D − 6 is in the window, D − 7 (the "old" one) is not.
  EXPECT_DOUBLE_EQ(board_with(100, "2025-03-09").rows[0].given, 100);
  // The card adds up the window alone: 2000 L is 2,0 m³ from one watering, with the older 5000 L
  // left out.
  EXPECT_EQ(b.cards[0].value, "2,0 m³");
  EXPECT_EQ(b.cards[0].caption, "1 arrosage(s)");
  EXPECT_EQ(b.cards[3].value, "5 L/m²/j");
}

TEST(Irrigation, SaveChecksAndMessage) {
  Record small = plot("p1");
  Record bare = plot("p2");
  bare["code"] = "PAR-0002";
  Record c = cycle();
  // The cycle covers 60 of the plot's 100 m². The message must divide by the cultivated area: 300
  // / 60 = 5,0 L/m², where the whole plot would give 3,0. The second plot has no cycle, so its
  // message gives no dose.
  c["surface"] = 60;
  World w({{keys::parcelles, {small, bare}}, {keys::cultures, {c}}});
  auto form = [](std::string plot_id, std::string date, std::string time, std::string volume, std::string duree) {
    WateringForm f;
    f.parcelleId = plot_id;
    f.date = date;
    f.heure = time;
    f.volume = volume;
    f.duree = duree;
    return f;
  };
  // Each row corrects the field refused before it and leaves later ones empty or wrong, which
  // fixes the order: plot, date, time, volume, duration. An hour without its leading zero is
  // refused, and so is a volume of 0.
  struct Case {
    WateringForm f;
    const char* expected;
  } cases[] = {
      {form("", "", "", "", ""), "Choisissez une parcelle."},
      {form("p1", "2025-03-16", "", "", ""), "La date d’arrosage ne peut pas être dans le futur."},
      {form("p1", kToday, "7:00", "", ""), "Heure invalide."},
      {form("p1", kToday, "07:00", "abc", ""), "Indiquez le volume d’eau apporté (litres)."},
      {form("p1", kToday, "07:00", "0", "x"), "Indiquez le volume d’eau apporté (litres)."},
      {form("p1", kToday, "07:00", "10", "-1"), "Durée invalide."},
  };
  for (const auto& c : cases) {
    auto r = save_watering(*w.data, c.f, kToday);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, c.expected);
  }
  // None of the refusals left a record, which is also why the first accepted watering is numbered
  // ARR-0001.
  EXPECT_TRUE(w.get(keys::irrigation).empty());
  auto r = save_watering(*w.data, form("p1", kToday, "07:00", "300", "20"), kToday);
  EXPECT_EQ(r.message, "Arrosage ARR-0001 enregistré · 300 L soit 5,0 L/m² cultivé.");
  r = save_watering(*w.data, form("p2", kToday, "18:00", "300", ""), kToday);
  EXPECT_EQ(r.message, "Arrosage ARR-0002 enregistré · 300 L.");
  auto history = plot_waterings(w.get(keys::irrigation), "p1");
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(watering_history_row(*history[0]).duree, "20 min");
}

// --- Fertilisation ---------------------------------------------------------

Record input_line(double balance, std::string unit = "kg") {
  return Record{{"id", "s1"}, {"code", "STK-0001"}, {"produit", "Compost"}, {"categorie", "Intrant"},
                {"quantite", balance}, {"unite", unit}, {"seuilAlerte", 0}};
}

TEST(Fertilisation, ApplicationAboveBalanceRefusedAndNothingWritten) {
  Record c = cycle();
  // The area is set to 40 m² so that using up the whole balance gives a round dose: 12 / 40 = 0,3
  // kg/m², or 300 g/m².
  c["surface"] = 40;
  World w({{keys::cultures, {c}}, {keys::stocks, {input_line(12)}}, {keys::mouvements, {}}});
  std::string stocks_before = w.raw(keys::stocks);
  ApplicationForm f = new_application_form(w.get(keys::cultures), w.get(keys::stocks), kToday);
  EXPECT_EQ(f.stockId, "s1");
  // The quantity rows are over the balance of 12, negative, unreadable or too small. The date rows
  // carry a valid quantity, so the refusal can only come from the date: tomorrow, and the day
  // before the cycle started.
  struct Case {
    const char* quantity;
    const char* date;
    const char* expected;
  } cases[] = {{"12.5", kToday, kApplicationRefused},
               {"-1", kToday, kApplicationRefused},
               {"abc", kToday, kApplicationRefused},
               {"0.009", kToday, kApplicationRefused},  // under the field's hundredth
               {"5", "2025-03-16", kApplicationDateInvalid},
               {"5", "2025-01-31", kApplicationDateInvalid}};
  for (const auto& k : cases) {
    f.quantite = k.quantity;
    f.date = k.date;
    EXPECT_EQ(save_application(*w.data, f, kToday).message, k.expected);
  }
  EXPECT_EQ(w.raw(keys::stocks), stocks_before);
  // The key was never created: refused applications do not even write an empty list.
  EXPECT_EQ(w.raw(keys::fertilisations), "");

  // Both limits are allowed together: the quantity equals the balance and the date is the cycle's
  // first day. Afterwards the balance is exactly 0.
  f.quantite = "12";
  f.date = "2025-02-01";
  EXPECT_EQ(dose_hint(f, w.get(keys::cultures), w.get(keys::stocks)), "Dose : 0,3 kg/m² (300 g/m²) sur 40 m².");
  auto r = save_application(*w.data, f, kToday);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "Apport FER-0001 enregistré · sortie de stock enregistrée");
  EXPECT_EQ(w.get(keys::stocks)[0]["quantite"], 0);
  const Record& m = w.get(keys::mouvements).front();
  EXPECT_EQ(m["type"], "Sortie");
  EXPECT_EQ(m["avant"], 12);
  EXPECT_EQ(m["apres"], 0);
  EXPECT_EQ(m["motif"], "Apport CUL-0001 · Tomate de contre-saison");
  const Record& a = w.get(keys::fertilisations).front();
  // The application keeps the id of its stock movement and shares its creation time, so the two
  // can be traced to the same save.
  EXPECT_EQ(a["movementId"], m["id"]);
  EXPECT_EQ(a["createdAt"], m["createdAt"]);
  // An input with nothing left is no longer offered, so the next form cannot select it.
  EXPECT_TRUE(application_input_choices(w.get(keys::stocks)).empty());
  auto rows = fertilisation_by_cycle(w.get(keys::cultures), w.get(keys::fertilisations));
  EXPECT_EQ(rows[0].total, "12 kg");
  EXPECT_EQ(rows[0].dose, "0,3 kg/m²");
}

TEST(Fertilisation, FailedWriteLeavesAllThreeKeys) {
  World w({{keys::cultures, {cycle()}}, {keys::stocks, {input_line(50)}}, {keys::mouvements, {}}});
  std::string stocks_before = w.raw(keys::stocks), moves_before = w.raw(keys::mouvements);
  // Stock, movement and application are saved together. With the application's write failing, the
  // balance must not go down and no movement may remain, in the store or in the held collections.
  w.store.kv->fail_writes_of(keys::fertilisations);
  ApplicationForm f = new_application_form(w.get(keys::cultures), w.get(keys::stocks), kToday);
  f.quantite = "5";
  EXPECT_EQ(save_application(*w.data, f, kToday).message, kApplicationWriteFailed);
  EXPECT_EQ(w.raw(keys::stocks), stocks_before);
  EXPECT_EQ(w.raw(keys::mouvements), moves_before);
  EXPECT_EQ(w.get(keys::stocks)[0]["quantite"], 50);
}

TEST(Fertilisation, AutonomyAndRecentWindow) {
  auto app = [](std::string date, double q) {
    return Record{{"id", date}, {"stockId", "s1"}, {"cultureId", "c1"}, {"date", date}, {"quantite", q}, {"unite", "kg"}};
  };
  // 13 February is exactly 30 days before today and still counts, the 12th does not. That makes 60
  // kg in 30 days, or 2 kg a day: 29 kg lasts 14.5 days, cut to 14, and 30 kg lasts 15.
  Collection apps = {app("2025-02-13", 30), app("2025-03-10", 30), app("2025-02-12", 99)};
  EXPECT_EQ(input_autonomy(input_line(29), apps, kToday), 14);
  EXPECT_EQ(input_autonomy(input_line(30), apps, kToday), 15);
  // Without a recent application there is no daily use to divide by, so the result is empty and
  // not zero or endless.
  EXPECT_FALSE(input_autonomy(input_line(30), {app("2025-02-12", 99)}, kToday));
  // The warning starts below 15 days: 14 raises it, 15 does not.
  EXPECT_EQ(input_row(input_line(29), 14).autonomie_warning, true);
  EXPECT_EQ(input_row(input_line(30), 15).autonomie_warning, false);
  auto cards = fertilisation_cards({input_line(29)}, {}, apps, {cycle()}, kToday);
  EXPECT_EQ(cards[1].value, "60 kg");  // the 31-day-old one is not recent
  EXPECT_EQ(cards[1].caption, "2 apport(s)");
  EXPECT_EQ(cards[2].value, "1 / 1");
  Record bags = app("2025-03-10", 3);
  // Sacks have no known weight, so they are left out of the total in kg instead of being added as
  // if 3 sacks were 3 kg.
  bags["unite"] = "sacs";
  EXPECT_EQ(fertilisation_cards({}, {}, {bags}, {}, kToday)[1].value, "0 kg");
}

// --- Demo store ------------------------------------------------------------

TEST(CropCareDemo, RecordsAreConsistentWithTheirRules) {
  TempStore s;
  ASSERT_TRUE(demo::generate_demo(*s.kv, 1, kToday));
  store::Collections data(*s.kv);
  const Collection& cycles = *data.get(keys::cultures);
  const Collection& stocks = *data.get(keys::stocks);
  const Collection& moves = *data.get(keys::mouvements);
  const Collection& apps = *data.get(keys::fertilisations);
  const Collection& protection = *data.get(keys::protection);
  // Stops here if the generator made no records, since the loops below would otherwise pass
  // without checking anything.
  ASSERT_FALSE(apps.empty());
  ASSERT_FALSE(protection.empty());
  EXPECT_FALSE(data.get(keys::irrigation)->empty());
  EXPECT_FALSE(data.get(keys::observations)->empty());
  for (const Record& line : stocks) EXPECT_GE(number_of(line, "quantite"), 0) << text_of(line, "code");
  for (const Record& a : apps) {
    // An application whose movement is absent would leave the stock reduced without a trace, or
    // not reduced at all. The quantities must match as well.
    const Record* m = find_by_id(moves, text_of(a, "movementId"));
    ASSERT_TRUE(m) << text_of(a, "code");
    EXPECT_EQ(text_of(*m, "type"), "Sortie");
    EXPECT_EQ(number_of(*m, "quantite"), number_of(a, "quantite"));
  }
  // Losses never exceed the plants set in place; some intervals run on today; paid records are booked.
  size_t under_dar = 0, booked = 0;
  const Collection& finances = *data.get(keys::finances);
  for (const Record& c : cycles) {
    // A negative or unreadable plant count is treated as 0, so such a cycle may not carry losses
    // at all.
    EXPECT_LE(lost_plants(text_of(c, "id"), protection), std::max(0.0, number_of(c, "nombrePlants")));
    if (text_of(c, "statut") == "En cours" && !dar_end_date(c, protection, kToday).empty()) ++under_dar;
  }
  for (const Record& p : protection) {
    if (text_of(p, "financeId").empty()) continue;
    ++booked;
    const Record* e = find_by_id(finances, text_of(p, "financeId"));
    ASSERT_TRUE(e);
    EXPECT_EQ(text_of(*e, "origine"), "Protection " + text_of(p, "code"));
  }
  // The two counts prove that the demo contains a running interval and a booked treatment. Without
  // them, the link check in the loop could pass by skipping each record.
  EXPECT_GT(under_dar, 0u);
  EXPECT_GT(booked, 0u);
}

// The screens' one-pass computations agree with the per-record rules on a
// whole demo store: DAR end dates per running cycle, the last watering of each
// plot, and the calendar rows built one at a time.
TEST(CropCareDemo, BoardsAgreeWithTheRulesPerRecord) {
  TempStore s;
  ASSERT_TRUE(demo::generate_demo(*s.kv, 1, kToday));
  store::Collections data(*s.kv);
  const Collection& cycles = *data.get(keys::cultures);
  const Collection& protection = *data.get(keys::protection);
  auto f = protection_follow_up(protection, cycles, kToday);
  // Built by the slow rule, one cycle at a time in stored order. The comparison below covers the
  // order too, and the addresses must match, so the follow-up has to point into this same list.
  std::vector<std::pair<const Record*, std::string>> expected;
  for (const Record& c : cycles)
    if (text_of(c, "statut") == "En cours")
      if (std::string end = dar_end_date(c, protection, kToday); !end.empty()) expected.emplace_back(&c, end);
  EXPECT_EQ(f.under_dar, expected);
  auto calendar = protection_calendar(f, cycles, kToday);
  // The size is computed without building the rows, so it must agree with the full calendar. It is
  // an ASSERT because the loop then asks for each row by its position.
  ASSERT_EQ(calendar.size(), calendar_size(f));
  auto index = index_cycles(cycles);
  for (size_t i = 0; i < calendar.size(); ++i) {
    // Builds a single row from its position, with the cycles indexed once beforehand. It must be
    // the row the full calendar has there, otherwise a screen that builds rows on demand would
    // differ from the whole list.
    CalendarRow one = calendar_row(f, i, index, kToday);
    EXPECT_EQ(one.record, calendar[i].record);
    EXPECT_EQ(one.culture, calendar[i].culture);
    EXPECT_EQ(one.intervention, calendar[i].intervention);
  }

  const Collection& plots = *data.get(keys::parcelles);
  const Collection& waterings = *data.get(keys::irrigation);
  auto board = irrigation_board(plots, cycles, waterings, kToday);
  ASSERT_FALSE(board.rows.empty());
  for (const auto& row : board.rows) {
    auto list = plot_waterings(waterings, text_of(*row.plot, "id"));
    // Finds the latest watering by comparing date and time joined as one text, which follows time
    // order because both are written with the largest unit first and a fixed width. A plot without
    // waterings leaves it null, and the board must then say the same.
    const Record* latest = nullptr;
    for (const Record* w : list)
      if (!latest || text_of(*w, "date") + " " + text_of(*w, "heure") > text_of(*latest, "date") + " " + text_of(*latest, "heure"))
        latest = w;
    EXPECT_EQ(row.last, latest) << text_of(*row.plot, "code");
    // The history is sorted with the newest first, so its first entry must be that same record, by
    // address.
    EXPECT_EQ(list.empty() ? nullptr : list.front(), latest);
  }
}

}  // namespace
