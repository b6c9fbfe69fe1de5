/*
 * Pins down the rules for harvests: the waiting period after a treatment, the order of the save
 * checks, the effect of a save, edit or deletion on the harvest list and the crop cycle, and the
 * values shown on screen. The saving tests build a fresh HarvestWorld, adjust its ready-made form,
 * send it through save or remove, then read the outcome back through book(), cycle() or the raw
 * stored text. Boundary cases sit in parameter tables. Messages are compared whole, accents and
 * special spaces included, so a changed wording fails here too.
 */
#include "core/production/harvests.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/production/dar_end_date.h"
#include "../commerce/harvest_world.h"

using namespace jardinor;
using namespace jardinor::production;
using jardinor::testing::HarvestWorld;
using jardinor::testing::kToday;
using jardinor::testing::treatment;

namespace {

// --- Waiting period -----------------------------------------------------

struct DarCase {
  // Becomes the end of the generated test's name, so it must be unique in its suite and hold only
  // letters, digits and underscores.
  const char* name;
  Collection protection;
  // The day being asked about. It is compared inclusively: an interval that ends on this very day
  // still counts.
  const char* reference;
  // The last day of the waiting period, or "" when none is running on the reference day.
  const char* expected;
};

class DarEndDate : public ::testing::TestWithParam<DarCase> {};

// The cycle carries nothing but its id, so the answer can depend only on the treatments and the
// reference day.
TEST_P(DarEndDate, LatestIntervalEndOnOrAfterTheReference) {
  const auto& c = GetParam();
  Record cycle{{"id", "c1"}};
  EXPECT_EQ(dar_end_date(cycle, c.protection, c.reference), c.expected);
}

// The end is the treatment date plus its days: 1 March + 7 gives 8 March, which still runs, while
// 9 March is free. In latestOfTwo the ends are 4 March and 14 March, so the older treatment wins
// because it ends later. Zero days means no interval at all, even on the treatment day. Days
// stored as text count like numbers, and a treatment with an unreadable date is skipped.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, DarEndDate,
    ::testing::Values(
        DarCase{"lastDayStillRuns", {treatment("c1", "2026-03-01", 7)}, "2026-03-08", "2026-03-08"},
        DarCase{"dayAfterIsFree", {treatment("c1", "2026-03-01", 7)}, "2026-03-09", ""},
        DarCase{"treatmentDay", {treatment("c1", "2026-03-01", 7)}, "2026-03-01", "2026-03-08"},
        DarCase{"acrossMonthEnd", {treatment("c1", "2026-02-25", 7)}, "2026-03-04", "2026-03-04"},
        DarCase{"plannedNeverCounts", {treatment("c1", "2026-03-01", 7, "Planifié")}, "2026-03-05", ""},
        DarCase{"zeroDays", {treatment("c1", "2026-03-01", 0)}, "2026-03-01", ""},
        DarCase{"otherCycle", {treatment("c2", "2026-03-01", 7)}, "2026-03-05", ""},
        DarCase{"latestOfTwo", {treatment("c1", "2026-03-01", 3), treatment("c1", "2026-02-28", 14)}, "2026-03-02",
                "2026-03-14"},
        DarCase{"daysAsText", {Record{{"cultureId", "c1"}, {"statut", "Réalisé"}, {"date", "2026-03-01"}, {"darJours", "7"}}},
                "2026-03-05", "2026-03-08"},
        DarCase{"unreadableDate", {Record{{"cultureId", "c1"}, {"statut", "Réalisé"}, {"date", "bientôt"}, {"darJours", 7}}},
                "2026-03-05", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// harvest_dar_end takes both the cycle and the reference day from the harvest record itself, so
// the same 8 March boundary must hold here.
TEST(WaitingPeriod, HarvestOnTheEighthIsWithinOnTheNinthNot) {
  Collection protection{treatment("c1", "2026-03-01", 7)};
  Record on8{{"cultureId", "c1"}, {"dateProduction", "2026-03-08"}};
  Record on9{{"cultureId", "c1"}, {"dateProduction", "2026-03-09"}};
  // 2 March lies inside the interval of c1, so only the empty cultureId can explain the empty
  // result.
  Record outside{{"cultureId", ""}, {"dateProduction", "2026-03-02"}};
  EXPECT_EQ(harvest_dar_end(on8, protection), "2026-03-08");
  EXPECT_EQ(harvest_dar_end(on9, protection), "");
  EXPECT_EQ(harvest_dar_end(outside, protection), "");
}

// Records may lack type and quality. The type is then derived from the cycle link: "Récolte" with
// a cultureId, "Hors culture" without one. The quality falls back to "1er choix". The accessors,
// the filled record and the form must agree on these defaults.
TEST(HarvestRecord, LegacyRecordsReadWithTheirDefaults) {
  Record old_with_cycle{{"id", "h1"}, {"cultureId", "c1"}};
  Record old_without{{"id", "h2"}};
  EXPECT_EQ(harvest_type(old_with_cycle), "Récolte");
  EXPECT_EQ(harvest_type(old_without), "Hors culture");
  EXPECT_EQ(harvest_quality(old_without), "1er choix");
  Record filled = with_harvest_defaults(old_without);
  EXPECT_EQ(filled["cultureId"], "");
  EXPECT_EQ(filled["typeRecolte"], "Hors culture");
  EXPECT_EQ(filled["qualite"], "1er choix");
  HarvestForm f = harvest_form_from(old_with_cycle);
  EXPECT_EQ(f.typeRecolte, "Récolte");
  EXPECT_EQ(f.qualite, "1er choix");
}

TEST(HarvestForm, NewFormStartsOnTheFirstGrowerAndTheirFirstFarm) {
  HarvestWorld w;
  auto b = w.book();
  HarvestForm f = new_harvest_form(b.maraichers, b.exploitations, kToday);
  EXPECT_EQ(f.maraicherId, "g1");
  EXPECT_EQ(f.exploitationId, "f1");
  EXPECT_EQ(f.typeRecolte, "Récolte");
  EXPECT_EQ(f.produit, "Tomate");
  EXPECT_EQ(f.dateProduction, kToday);
  EXPECT_EQ(f.cultureId, "");
  // Cycles offered for farm f1: running ones only, plus the one already chosen.
  auto choices = cycle_choices(b.cultures, "f1", "");
  ASSERT_EQ(choices.size(), 1u);
  EXPECT_EQ(cycle_choice_label(*choices[0]), "CUL-0001 · Tomates CUL-0001 · 100 m²");
  // c3 is finished, so it is listed only because it is passed as the current choice; without that,
  // a form holding it could not show its own cycle.
  EXPECT_EQ(cycle_choices(b.cultures, "f1", "c3").size(), 2u);
  EXPECT_EQ(end_of_cycle_text("c1", b.cultures), "CUL-0001 sera terminée et la parcelle libérée");
  EXPECT_EQ(end_of_cycle_text("", b.cultures), "—");
  // The variant in brackets does not narrow the list: starting from "frais", the other onion
  // variants are still offered, and the catch-all "(autre)" comes last.
  auto suggestions = product_suggestions("Oignon (frais)");
  EXPECT_EQ(suggestions.back(), "Oignon (autre)");
  EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "Oignon (séché)"), suggestions.end());
}

// --- Save checks, in their order ----------------------------------------

struct CheckCase {
  const char* name;
  // Applied to a form that is accepted as it stands, so whatever message comes back is due to this
  // change alone.
  std::function<void(HarvestForm&)> change;
  const char* expected;  // "" when the harvest is accepted
};

// Shared by the quantity, price, date, product, grower and farm checks, so a row expecting it
// shows that the harvest is refused but not which of these checks refused it.
constexpr const char* kInvalid = "Récolte invalide : contrôlez les quantités et le rattachement maraîcher/exploitation";

class HarvestChecks : public ::testing::TestWithParam<CheckCase> {};

// Each row runs against its own world. An accepted form must add exactly one harvest; a refused
// one must leave both the harvests and the cycles untouched.
TEST_P(HarvestChecks, FirstFailingCheckWinsAndARefusalStoresNothing) {
  const auto& c = GetParam();
  HarvestWorld w;
  HarvestForm f = HarvestWorld::form();
  c.change(f);
  // Taken as raw text before the save, so that even a rewrite of the cycles with the same meaning
  // but other bytes would be noticed.
  const std::string cultures_before = w.stored(keys::cultures);
  ActionResult r = w.save(f);
  if (std::string(c.expected).empty()) {
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(w.book().production.size(), 1u);
    return;
  }
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, c.expected);
  // The form stays open after a refusal, so the entered values can be corrected.
  EXPECT_FALSE(r.close_form);
  EXPECT_TRUE(w.book().production.empty());
  // stored() gives this marker for a key that was never written: a refusal must not even leave an
  // empty list behind.
  EXPECT_EQ(w.stored(keys::production), "<absent>");
  EXPECT_EQ(w.stored(keys::cultures), cultures_before);
}

// The rows follow the order of the checks: basic fields, future date, cycle present and known,
// cycle on the same farm, cycle still running, date not before planting. Both date limits are
// inclusive: planting day 2026-01-10 and today pass, 2026-01-09 and 2026-03-16 do not. 2026-02-30
// has the right shape but is no calendar day, so it counts as an invalid field.
INSTANTIATE_TEST_SUITE_P(
    InOrder, HarvestChecks,
    ::testing::Values(
        CheckCase{"quantityNotANumber", [](HarvestForm& f) { f.quantite = "abc"; }, kInvalid},
        CheckCase{"quantityZero", [](HarvestForm& f) { f.quantite = "0"; }, kInvalid},
        CheckCase{"quantityNegative", [](HarvestForm& f) { f.quantite = "-3"; }, kInvalid},
        CheckCase{"quantityEmpty", [](HarvestForm& f) { f.quantite = ""; }, kInvalid},
        CheckCase{"priceNegative", [](HarvestForm& f) { f.prixUnitaire = "-1"; }, kInvalid},
        CheckCase{"priceNotANumber", [](HarvestForm& f) { f.prixUnitaire = "cher"; }, kInvalid},
        CheckCase{"noDate", [](HarvestForm& f) { f.dateProduction = ""; }, kInvalid},
        CheckCase{"notARealDate", [](HarvestForm& f) { f.dateProduction = "2026-02-30"; }, kInvalid},
        CheckCase{"blankProduct", [](HarvestForm& f) { f.produit = "   "; }, kInvalid},
        CheckCase{"noGrower", [](HarvestForm& f) { f.maraicherId = ""; }, kInvalid},
        CheckCase{"farmOfAnotherGrower", [](HarvestForm& f) { f.exploitationId = "f2"; }, kInvalid},
        CheckCase{"unknownFarm", [](HarvestForm& f) { f.exploitationId = "nowhere"; }, kInvalid},
        CheckCase{"tomorrow", [](HarvestForm& f) { f.dateProduction = "2026-03-16"; },
                  "La date de récolte ne peut pas être dans le futur"},
        CheckCase{"badQuantityBeforeFuture",
                  [](HarvestForm& f) {
                    // On its own this date would give the message about the future. With the bad
                    // quantity as well, the general message must win, which fixes the order of the
                    // two checks.
                    f.dateProduction = "2027-01-01";
                    f.quantite = "abc";
                  },
                  kInvalid},
        CheckCase{"noCycle", [](HarvestForm& f) { f.cultureId = ""; }, "Choisissez la culture récoltée"},
        CheckCase{"unknownCycle", [](HarvestForm& f) { f.cultureId = "gone"; }, "Choisissez la culture récoltée"},
        CheckCase{"cycleOfAnotherFarm", [](HarvestForm& f) { f.cultureId = "c2"; },
                  "Culture rattachée à une autre exploitation"},
        CheckCase{"finishedCycle", [](HarvestForm& f) { f.cultureId = "c3"; }, "Cette culture est déjà terminée"},
        CheckCase{"dayBeforePlanting", [](HarvestForm& f) { f.dateProduction = "2026-01-09"; },
                  "Récolte antérieure à la mise en place de la culture"},
        CheckCase{"plantingDay", [](HarvestForm& f) { f.dateProduction = "2026-01-10"; }, ""},
        CheckCase{"today", [](HarvestForm& f) { f.dateProduction = kToday; }, ""},
        CheckCase{"frenchDecimalComma", [](HarvestForm& f) { f.quantite = "12,5"; }, ""},
        CheckCase{"emptyPriceIsNone", [](HarvestForm& f) { f.prixUnitaire = ""; }, ""},
        CheckCase{"outsideAnyCycle",
                  [](HarvestForm& f) {
                    // This type bypasses the cycle checks: the same c2 is refused as belonging to
                    // another farm when the harvest is tied to a cycle.
                    f.typeRecolte = "Hors culture";
                    f.cultureId = "c2";  // ignored for a harvest outside any cycle
                  },
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HarvestSave, NewRecordHasItsFieldsCodeAndNumbers) {
  HarvestWorld w;
  HarvestForm f = HarvestWorld::form();
  // Typed with a French decimal comma, it must be stored as the number 12.5 and not as text.
  f.quantite = "12,5";
  f.produit = "  Tomate  ";
  ActionResult r = w.save(f);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Récolte enregistrée");
  EXPECT_TRUE(r.close_form);
  auto stored = store::read_collection_plain(*w.kv, keys::production);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["code"], "REC-0001");
  EXPECT_EQ(stored[0]["quantite"], 12.5);
  EXPECT_EQ(stored[0]["prixUnitaire"], 350);
  EXPECT_EQ(stored[0]["produit"], "Tomate");
  EXPECT_EQ(stored[0]["cultureId"], "c1");
  // The book must hold what a direct read of the store gives, with no field added or changed on
  // the way.
  EXPECT_EQ(stored, w.book().production);

  // The form still names c1; the type alone must empty the stored cultureId. Otherwise the harvest
  // would count towards a cycle it does not belong to.
  f.typeRecolte = "Hors culture";
  ASSERT_TRUE(w.save(f).ok);
  EXPECT_EQ(w.book().production[0]["code"], "REC-0002");  // newest first
  EXPECT_EQ(w.book().production[0]["cultureId"], "");
}

TEST(HarvestSave, RefusedWriteLeavesListAndStoreAsTheyWere) {
  HarvestWorld w;
  ASSERT_TRUE(w.save(HarvestWorld::form()).ok);
  const std::string before = w.stored(keys::production);
  // Set only after the first save, so there is a stored harvest that the failed writes could
  // damage.
  w.kv->fail_writes_of(keys::production);

  ActionResult r = w.save(HarvestWorld::form());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Enregistrement impossible : espace local indisponible");
  EXPECT_FALSE(r.close_form);  // a new harvest keeps its form open
  // The new harvest must not linger in the book when its write failed.
  EXPECT_EQ(w.book().production.size(), 1u);

  HarvestForm edit = HarvestWorld::form();
  edit.quantite = "99";
  r = w.save(edit, w.newest_id());
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.close_form);  // an edit closes anyway
  // 40 is the quantity first saved; the refused 99 must not show, in the book or in the store.
  EXPECT_EQ(w.book().production[0]["quantite"], 40);
  EXPECT_EQ(w.stored(keys::production), before);
}

TEST(HarvestSave, WithinTheWaitingPeriodIsSavedWithAWarning) {
  HarvestWorld w;
  store::write_collection(*w.kv, keys::protection, {treatment("c1", "2026-03-01", 7)});
  auto book = w.book();
  // 8 March is the last day of the interval. The waiting period does not block a harvest, it only
  // adds a warning to the success message.
  ActionResult r = w.save(HarvestWorld::form("2026-03-08"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Récolte enregistrée · délai avant récolte jusqu'au 08/03/2026 : légumes à écarter de la vente");
  // The form shows its own wording before saving, with a curved apostrophe where the save message
  // has a straight one, so the two texts are not interchangeable.
  EXPECT_EQ(dar_warning(form_dar_end(HarvestWorld::form("2026-03-08"), book.protection)),
            "Délai avant récolte en cours jusqu’au 08/03/2026 (traitement récent) : ces légumes devront être écartés de la vente.");
  EXPECT_EQ(form_dar_end(HarvestWorld::form("2026-03-09"), book.protection), "");
}

TEST(HarvestEdit, KeepsTypeAndCycleAndIsRefusedOnceInStock) {
  HarvestWorld w;
  HarvestForm f = HarvestWorld::form();
  // Saving this type closes c1, which lets the test check below that a later edit does not touch
  // the cycle again.
  f.typeRecolte = "Dernière récolte";
  ASSERT_TRUE(w.save(f).ok);
  const std::string id = text_of(w.book().production[0], "id");
  const Record created = w.book().production[0];

  HarvestForm edit = harvest_form_from(w.book().production[0]);
  // The edit tries to detach the harvest from its cycle. Both changes are dropped without an
  // error, while the new date and quantity are taken.
  edit.typeRecolte = "Hors culture";
  edit.cultureId = "";
  edit.dateProduction = "2026-03-12";
  edit.quantite = "41";
  // c1 is already finished by now, by this very harvest. The check that refuses finished cycles
  // must not stop an edit, or a last harvest could never be corrected.
  ActionResult r = w.save(edit, id);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "Récolte modifiée");
  EXPECT_EQ(w.book().production[0]["typeRecolte"], "Dernière récolte");
  EXPECT_EQ(w.book().production[0]["cultureId"], "c1");
  EXPECT_EQ(w.book().production[0]["quantite"], 41);
  for (const char* kept : {"id", "code", "createdAt"}) EXPECT_EQ(w.book().production[0][kept], created[kept]);
  // The cycle keeps the date it was closed on.
  EXPECT_EQ(w.cycle("c1")["dateFin"], "2026-03-10");

  // One posting with this productionId is enough to lock the harvest against both editing and
  // deletion. The stock line it names need not exist.
  store::write_collection(*w.kv, keys::productionEntrees, {Record{{"productionId", id}, {"stockCode", "STK-0001"}}});
  EXPECT_EQ(check_harvest_edit_open(w.book().production[0], w.book().entrees),
            "Récolte entrée en stock : modification bloquée pour préserver la traçabilité");
  r = w.save(edit, id);
  // A save is refused even if the form was opened before the stock entry, with a different text
  // from the one shown on opening.
  EXPECT_EQ(r.message, "Modification refusée : récolte déjà entrée en stock");
  r = w.remove(id);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Suppression refusée : récolte liée à une entrée en stock");
  EXPECT_EQ(w.book().production.size(), 1u);
}

// --- "Dernière récolte" and its undo ------------------------------------

struct ReopenCase {
  const char* name;
  std::function<void(Record&)> change_cycle;  // what happened to the cycle after the harvest
  const char* statut_after;
  // Empty when the cycle is reopened, since a running cycle has no end date.
  const char* date_fin_after;
};

class LastHarvestDeletion : public ::testing::TestWithParam<ReopenCase> {};

// Saves a last harvest, lets the row alter the closed cycle, then deletes the harvest and looks at
// what became of the cycle.
TEST_P(LastHarvestDeletion, ReopensTheCycleOnlyWhenItWasClosedOnTheHarvestDate) {
  const auto& c = GetParam();
  HarvestWorld w;
  HarvestForm f = HarvestWorld::form("2026-03-10");
  f.typeRecolte = "Dernière récolte";
  ActionResult r = w.save(f);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Récolte enregistrée · culture CUL-0001 terminée, parcelle en repos");
  Record closed = w.cycle("c1");
  EXPECT_EQ(closed["statut"], "Terminée");
  EXPECT_EQ(closed["dateFin"], "2026-03-10");
  // The compared value is the cycle's earlier timestamp: closing must mark the record as changed.
  EXPECT_NE(closed["updatedAt"], "2026-01-10T08:00:00.000Z");
  EXPECT_EQ(text_of(*find_by_id(w.book().cultures, "c1"), "statut"), "Terminée");  // the held copy follows

  auto cultures = store::read_collection(*w.kv, keys::cultures);
  // The pointer leads into the local, non-const list, so writing through the cast is allowed. The
  // change counts only once the list is written back below.
  c.change_cycle(*const_cast<Record*>(find_by_id(cultures, "c1")));
  store::write_collection(*w.kv, keys::cultures, cultures);

  r = w.remove(w.newest_id());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Récolte supprimée");
  EXPECT_TRUE(w.book().production.empty());
  EXPECT_EQ(w.cycle("c1")["statut"], c.statut_after);
  EXPECT_EQ(w.cycle("c1")["dateFin"], c.date_fin_after);
}

// Reopening needs both marks of the closure: status "Terminée" and an end date equal to the
// harvest date. A date moved to 11 March, or a status of "Perdue" with the date still 10 March,
// means the cycle was changed since, and the deletion leaves it alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, LastHarvestDeletion,
    ::testing::Values(ReopenCase{"closedOnThatDate", [](Record&) {}, "En cours", ""},
                      ReopenCase{"closedOnAnotherDate", [](Record& c) { c["dateFin"] = "2026-03-11"; }, "Terminée",
                                 "2026-03-11"},
                      ReopenCase{"declaredLost", [](Record& c) { c["statut"] = "Perdue"; }, "Perdue", "2026-03-10"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LastHarvest, CycleThatCannotBeClosedLeavesTheHarvestSaved) {
  HarvestWorld w;
  // Only the cycles refuse writing. The harvest itself goes through and is not rolled back when
  // closing the cycle fails; the message reports the half-done result.
  w.kv->fail_writes_of(keys::cultures);
  HarvestForm f = HarvestWorld::form();
  f.typeRecolte = "Dernière récolte";
  ActionResult r = w.save(f);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Récolte enregistrée, mais la culture n’a pas pu être terminée");
  EXPECT_EQ(store::read_collection_plain(*w.kv, keys::production).size(), 1u);
  EXPECT_EQ(w.cycle("c1")["statut"], "En cours");
}

TEST(LastHarvest, UnreadableCyclesAreNeverWrittenOver) {
  HarvestWorld w;
  HarvestForm f = HarvestWorld::form();
  f.typeRecolte = "Dernière récolte";
  ASSERT_TRUE(w.save(f).ok);
  // Broken only after the first save, because the deletion below needs a harvest that once closed
  // a cycle.
  w.kv->set(keys::cultures, "{pas du json");
  // No cycle can be read to close: the harvest is refused.
  EXPECT_EQ(w.save(f).message, "Choisissez la culture récoltée");
  // Deleting the last harvest cannot reopen its cycle: the deletion stands.
  EXPECT_TRUE(w.remove(w.newest_id()).ok);
  // Writing back a list read from broken text would replace it and lose whatever could still be
  // recovered, so the text must stay byte for byte.
  EXPECT_EQ(w.stored(keys::cultures), "{pas du json");
  EXPECT_TRUE(w.book().production.empty());
}

// --- Screen values ------------------------------------------------------

TEST(HarvestScreen, CardsCountRejectsAndOtherUnits) {
  // Three units on purpose: tonnes convert to kilograms, crates do not, and each unit must still
  // appear in the totals per unit.
  Collection production{
      Record{{"id", "1"}, {"produit", "Tomate"}, {"quantite", 2}, {"unite", "tonnes"}, {"prixUnitaire", 100},
             {"qualite", "1er choix"}, {"typeRecolte", "Dernière récolte"}, {"cultureId", "c1"}},
      Record{{"id", "2"}, {"produit", "Tomate"}, {"quantite", 500}, {"unite", "kg"}, {"prixUnitaire", 0},
             {"qualite", "Écart de tri"}},
      Record{{"id", "3"}, {"produit", "Oignon"}, {"quantite", 20}, {"unite", "caisses"}, {"prixUnitaire", 2500}},
  };
  auto cards = harvest_cards(production);
  EXPECT_EQ(cards[0].value, "3");
  EXPECT_EQ(cards[0].caption, "1 culture(s) terminée(s) par récolte");
  // 2 tonnes are 2,000 kg, plus 500 kg makes 2,500 kg; the 20 crates have no weight and stay out.
  // The escapes are narrow no-break spaces between thousands.
  EXPECT_EQ(cards[1].value, "2\u202F500 kg");
  EXPECT_EQ(cards[1].caption, "2\u202F000 kg commercialisables");
  // The share of rejects by weight: 500 of 2,500 kg.
  EXPECT_EQ(cards[2].value, "20 %");
  EXPECT_EQ(cards[2].caption, "500 kg non commercialisables");
  // Each price applies to the record's own unit, not to kilograms: 2 × 100 + 500 × 0 + 20 × 2,500
  // = 50,200.
  EXPECT_EQ(cards[3].value, "50\u202F200 FCFA");
  EXPECT_EQ(cards[3].caption, "2 légume(s) · 2 tonnes · 500 kg · 20 caisses");
  // With no harvests the total weight is zero, and the share must read 0 % instead of coming from
  // a division by zero.
  auto empty = harvest_cards({});
  EXPECT_EQ(empty[2].value, "0 %");
  EXPECT_EQ(empty[3].caption, "0 légume(s) · 0");
}

TEST(HarvestScreen, RowsShowEntryStateAndSearch) {
  HarvestWorld w;
  auto book = w.book();
  // The book is altered in memory only: the rows are built from the book they are given, not from
  // the store.
  book.protection = {treatment("c1", "2026-03-01", 7)};
  book.production = {
      Record{{"id", "h1"}, {"code", "REC-0001"}, {"produit", "Tomate"}, {"cultureId", "c1"}, {"maraicherId", "g1"},
             {"exploitationId", "f1"}, {"typeRecolte", "Récolte"}, {"qualite", "1er choix"},
             {"dateProduction", "2026-03-05"}, {"quantite", 50}, {"unite", "kg"}, {"prixUnitaire", 0}},
      Record{{"id", "h2"}, {"code", "REC-0002"}, {"produit", "Tomate"}, {"cultureId", "c1"}, {"maraicherId", "g1"},
             {"exploitationId", "f1"}, {"typeRecolte", "Récolte"}, {"qualite", "Écart de tri"},
             {"dateProduction", "2026-03-12"}, {"quantite", 5}, {"unite", "kg"}},
      Record{{"id", "h3"}, {"code", "REC-0003"}, {"produit", "Oignon"}, {"maraicherId", "gone"},
             {"dateProduction", "2026-03-12"}, {"quantite", 20}, {"unite", "caisses"}, {"prixUnitaire", 1500},
             {"observations", "marché de Katako"}},
      Record{{"id", "h4"}, {"code", "REC-0004"}, {"produit", "Chou"}, {"typeRecolte", "Hors culture"},
             {"qualite", "2e choix"}, {"maraicherId", "g2"}, {"exploitationId", "f2"}, {"dateProduction", "2026-03-12"},
             {"quantite", 10}, {"unite", "kg"}},
  };
  book.entrees = {Record{{"productionId", "h4"}, {"stockCode", "STK-0007"}}};
  auto rows = harvest_rows(book);
  ASSERT_EQ(rows.size(), 4u);
  // Harvested on 5 March, inside the interval that ends on 8 March, so it must be discarded
  // although its quality is first choice.
  EXPECT_EQ(rows[0].entry, EntryState::Discard);
  EXPECT_EQ(rows[0].entry_tooltip, "Délai avant récolte jusqu'au 08/03/2026");
  // 50 kg over the 100 m² of cycle c1.
  EXPECT_EQ(rows[0].rendement, "0,5 kg/m²");
  EXPECT_EQ(rows[0].prix, "—");
  EXPECT_EQ(rows[0].maraicher, "Aïssa Maïga");
  EXPECT_EQ(rows[0].culture, "CUL-0001 · Tomates CUL-0001");
  EXPECT_EQ(rows[0].detail, "Récolte · 1er choix");
  // 12 March is past the waiting period, so here it is the quality "Écart de tri" that bars the
  // entry.
  EXPECT_EQ(rows[1].entry, EntryState::NotMarketable);
  EXPECT_EQ(rows[1].icon, "🗑️");
  EXPECT_EQ(rows[2].entry, EntryState::CanEnter);
  EXPECT_EQ(rows[2].maraicher, "Non rattaché");
  EXPECT_EQ(rows[2].exploitation, "Non rattaché");
  // This record has neither type nor quality, and the row shows only its note rather than the
  // default values.
  EXPECT_EQ(rows[2].detail, "marché de Katako");
  EXPECT_EQ(rows[2].rendement, "");
  EXPECT_EQ(rows[2].prix, "1\u202F500 FCFA");
  // The posting in entrees makes the difference: it supplies the stock code shown and makes the
  // row read-only.
  EXPECT_EQ(rows[3].entry, EntryState::InStock);
  EXPECT_EQ(rows[3].entry_text, "✓ STK-0007");
  EXPECT_EQ(rows[3].detail, "2e choix");
  EXPECT_FALSE(rows[3].editable);

  // The search text is trimmed and matched regardless of case.
  EXPECT_EQ(harvest_rows(book, "  saga ").size(), 1u);       // farm name
  // Lower-casing must handle accented letters: if Ï were left as it is, "MAÏGA" would miss both
  // harvests of this grower.
  EXPECT_EQ(harvest_rows(book, "MAÏGA").size(), 2u);         // grower, French case rules
  EXPECT_EQ(harvest_rows(book, "2026-03-12").size(), 3u);    // stored date
  EXPECT_EQ(harvest_rows(book, "introuvable").size(), 0u);
  // With 4 harvests on record, an empty list means that the search found nothing, and the title
  // says so.
  EXPECT_EQ(harvest_empty_state(4).title, "Aucun résultat");
  EXPECT_EQ(stock_entry_question(book.production[2]),
            "Entrer 20 caisses de REC-0003 dans un nouvel article de stock ? Cette opération est irréversible.");
}

}  // namespace
