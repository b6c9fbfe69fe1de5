/*
 * Checks that a recorded harvest enters stock exactly once, even when the program stops halfway.
 * An entry writes a journal first, then the stock line, its movement and a posting in the
 * register, and removes the journal last. The tests make the write of a chosen key fail, or plant
 * a journal by hand, then reopen the store and run the recovery. What counts is the stored state
 * afterwards: three records that point at each other and no journal, or an untouched store with
 * the right refusal message.
 */
#include "core/commerce/harvest_stock_entry.h"

#include <gtest/gtest.h>

#include "core/store/json_codec.h"
#include "harvest_world.h"

using namespace jardinor;
using namespace jardinor::commerce;
using jardinor::testing::HarvestWorld;
using jardinor::testing::kToday;
using jardinor::testing::treatment;

namespace {

// A world with one harvest (REC-0001, 40 kg of cycle c1) and one older
// stock line with its movement, so that new records must go to the front.
struct EntryWorld : HarvestWorld {
  // Id of the harvest that enter() posts; newest_id() finds it because the store holds no other
  // harvest yet.
  std::string harvest_id;
  // The checks here are EXPECT because a fatal gtest assertion needs a function returning void,
  // which a constructor is not.
  EntryWorld(production::HarvestForm f = HarvestWorld::form()) {
    auto r = save(f);
    EXPECT_TRUE(r.ok) << r.message;
    harvest_id = newest_id();
    // The code STK-0003 fixes the next one: the new line must be STK-0004, as
    // expect_in_stock_once() demands.
    store::write_collection(*kv, keys::stocks,
                            {Record{{"id", "s0"}, {"code", "STK-0003"}, {"produit", "NPK"}, {"quantite", 5}, {"unite", "sacs"}}});
    store::write_collection(*kv, keys::mouvements,
                            {Record{{"id", "m0"}, {"stockId", "s0"}, {"type", "Entrée"}, {"quantite", 5}, {"avant", 0},
                                    {"apres", 5}, {"motif", "Stock initial"}}});
  }

  // What the application does when it starts: recovery first, then reading.
  RecoveryOutcome restart() {
    // The recovery has to write the very key whose write was made to fail, so the tests count on
    // reopening to drop that failure.
    reopen();
    return recover_production_journal(*kv);
  }

  ActionResult enter() {
    // A new Collections for each call makes the entry work from what the store holds now, not from
    // lists held by an earlier call.
    store::Collections data(*kv);
    return enter_harvest_into_stock(data, harvest_id);
  }
  Collection list(const char* key) const { return store::read_collection_plain(*kv, key); }

  // The harvest is in stock exactly once: one line, one movement, one
  // posting, consistent with each other, and no journal left.
  void expect_in_stock_once() const {
    // Everything is read back from the store, so the checks see what would survive a restart. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    auto lines = store::read_collection_plain(*kv, keys::stocks);
    auto moves = store::read_collection_plain(*kv, keys::mouvements);
    auto postings = store::read_collection_plain(*kv, keys::productionEntrees);
    EXPECT_FALSE(kv->get(keys::productionJournal).has_value());
    ASSERT_EQ(postings.size(), 1u);
    const Record& p = postings[0];
    EXPECT_EQ(p["productionId"], harvest_id);
    EXPECT_EQ(p["productionCode"], "REC-0001");
    size_t from_harvest = 0;
    // rfind with position 0 is a "starts with" test. Only the prefix is compared, since the cycle,
    // quality and farm that follow differ between tests.
    for (const Record& l : lines)
      if (text_of(l, "observations").rfind("Issu de la récolte REC-0001", 0) == 0) ++from_harvest;
    EXPECT_EQ(from_harvest, 1u);
    // Two lines and two movements: the seeded s0 and m0 plus one of each for the harvest. A
    // doubled entry would give three.
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(moves.size(), 2u);
    // The line and the movement are looked up through the ids in the posting, so a posting that
    // points at the wrong record fails here even when the counts are right.
    const Record* line = find_by_id(lines, text_of(p, "stockId"));
    const Record* move = find_by_id(moves, text_of(p, "movementId"));
    ASSERT_TRUE(line && move);
    EXPECT_EQ((*line)["code"], "STK-0004");
    EXPECT_EQ(p["stockCode"], "STK-0004");
    EXPECT_EQ((*move)["stockId"], (*line)["id"]);
    // A new line starts empty: the movement runs from 0 to the harvested 40, and its end must
    // equal the quantity on the line.
    EXPECT_EQ((*move)["avant"], 0);
    EXPECT_EQ((*move)["apres"], (*line)["quantite"]);
    EXPECT_EQ((*line)["quantite"], 40);
    EXPECT_EQ((*move)["motif"], "Récolte REC-0001 — entrée initiale");
    EXPECT_EQ(lines[0]["id"], (*line)["id"]);  // newest first
  }
};

TEST(StockEntry, CreatesLineMovementAndPostingTogether) {
  EntryWorld w;
  auto hb = w.book();
  ASSERT_TRUE(can_offer_stock_entry(hb.production[0], hb.entrees, hb.protection));
  ActionResult r = w.enter();
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "Entrée en stock STK-0004 enregistrée");
  w.expect_in_stock_once();

  // Copied, because list() returns a temporary collection and a reference to its first element
  // would dangle.
  const Record line = w.list(keys::stocks)[0];
  EXPECT_EQ(line["produit"], "Tomate");
  EXPECT_EQ(line["categorie"], "Production");
  EXPECT_EQ(line["unite"], "kg");
  EXPECT_EQ(line["emplacement"], "Magasin / chambre fraîche");
  EXPECT_EQ(line["seuilAlerte"], 0);
  EXPECT_EQ(line["observations"], "Issu de la récolte REC-0001 (CUL-0001) · 1er choix — Jardin de Gamkallé");
  const Record move = w.list(keys::mouvements)[0];
  // The book read at the start predates the entry and has no posting in it, so it is read again
  // for the checks below.
  hb = w.book();
  EXPECT_EQ(move["type"], "Entrée");
  EXPECT_EQ(move["stockCode"], "STK-0004");
  // The three records of one entry carry the same creation time.
  EXPECT_EQ(move["createdAt"], line["createdAt"]);
  EXPECT_EQ(hb.entrees[0]["createdAt"], line["createdAt"]);
  EXPECT_EQ(hb.entrees[0]["quantity"], 40);
  EXPECT_EQ(hb.entrees[0]["unite"], "kg");
  // Asking again is refused.
  EXPECT_EQ(w.enter().message, "Entrée en stock déjà enregistrée");
  w.expect_in_stock_once();
  // With a posting in the register, the harvest row shows the stock code and can no longer be
  // edited.
  auto rows = production::harvest_rows(hb);
  EXPECT_EQ(rows[0].entry_text, "✓ STK-0004");
  EXPECT_FALSE(rows[0].editable);
}

TEST(StockEntry, KeepsWhatOthersStoredAndHowItWasWritten) {
  // lines_after includes the new line: the third case stores one line and expects 2.
  struct Case {
    const char* stocks;
    size_t lines_after;
  };
  for (const Case& c : {Case{" [ ] ", 1}, Case{"", 1}, Case{"[ {\"id\":\"x\",\"code\":\"STK-0009\",\"quantite\":3.0} ]", 2}}) {
    EntryWorld w;
    store::Collections data(*w.kv);
    ASSERT_EQ(data.get(keys::stocks)->size(), 1u);  // held before another module changes the store
    // Written behind the back of data, which still holds s0. An entry built on that held copy
    // would store 2 lines in the first case, where 1 is expected.
    w.kv->set(keys::stocks, c.stocks);
    ASSERT_TRUE(enter_harvest_into_stock(data, w.harvest_id).ok) << c.stocks;
    auto stored = w.list(keys::stocks);
    ASSERT_EQ(stored.size(), c.lines_after) << c.stocks;
    EXPECT_EQ(stored[0]["produit"], "Tomate");
    // The held copy is what the store now holds.
    EXPECT_EQ(*data.get(keys::stocks), stored);
    EXPECT_EQ(*data.get(keys::mouvements), w.list(keys::mouvements));
    if (c.lines_after == 2) {
      // Numbering follows the text just stored, so STK-0009 leads to STK-0010; the held copy would
      // have led to STK-0004.
      EXPECT_EQ(stored[0]["code"], "STK-0010");
      EXPECT_EQ(stored[1]["quantite"], 3.0);
    }
  }
}

// Interrupt the entry after each of its writes; the next start completes it
// exactly once and no further entry is possible.
struct InterruptCase {
  // Becomes the last part of the test's name, so it must be unique in the list and use only
  // letters, digits and underscores.
  const char* name;
  const char* failing_key;  // the write that fails, so everything before it stays
};

// Carries only the parameter; each test builds its own EntryWorld, so no state passes from one
// case to the next.
class InterruptedEntry : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptedEntry, RestartCompletesTheSameEntryOnce) {
  EntryWorld w;
  store::Collections data(*w.kv);
  // Copies rather than references, so that they still show the old lists after the failed entry.
  const Collection stocks_before = *data.get(keys::stocks);
  const Collection moves_before = *data.get(keys::mouvements);
  // Set only after the world is built, because its constructor writes stocks and mouvements
  // itself.
  w.kv->fail_writes_of(GetParam().failing_key);
  ActionResult r = enter_harvest_into_stock(data, w.harvest_id);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Enregistrement incomplet : ne recommencez pas, redémarrez pour reprise");
  // The three lists are written together or not at all.
  EXPECT_TRUE(data.get(keys::productionEntrees)->empty());
  EXPECT_EQ(*data.get(keys::stocks), stocks_before);
  EXPECT_EQ(*data.get(keys::mouvements), moves_before);
  // The store is checked as well as the held copy: in the afterStocks case the write of stocks
  // comes before the failing one and must still leave no trace.
  EXPECT_EQ(w.list(keys::stocks), stocks_before);
  // The journal stays outside that all-or-nothing group. It is the only record of the entry at
  // this point, and the restart rebuilds all three records from it.
  ASSERT_TRUE(w.kv->get(keys::productionJournal).has_value());
  // The pending journal blocks any new entry until a restart.
  EXPECT_EQ(enter_harvest_into_stock(data, w.harvest_id).message,
            "Opération précédente en attente : redémarrez ZEKORA Jardinor");

  // data belongs to the store as it was opened before this call, so from here on the test goes
  // through w only.
  RecoveryOutcome rec = w.restart();
  ASSERT_TRUE(rec.ok) << rec.error;
  w.expect_in_stock_once();
  // The answer changes from "pending" to "already recorded": the journal is gone and the posting
  // is now found.
  EXPECT_EQ(w.enter().message, "Entrée en stock déjà enregistrée");
  // A second start finds nothing to do.
  ASSERT_TRUE(w.restart().ok);
  w.expect_in_stock_once();
}

// Each name tells the last write that went through and each key the one that fails next, so the
// list follows the order of the writes. A new write in the entry needs a case here.
INSTANTIATE_TEST_SUITE_P(AfterEachWrite, InterruptedEntry,
                         ::testing::Values(InterruptCase{"afterJournal", keys::stocks},
                                           InterruptCase{"afterStocks", keys::mouvements},
                                           InterruptCase{"afterMovements", keys::productionEntrees}),
                         [](const auto& info) { return std::string(info.param.name); });

// This test and the two after it share the suite name but not the fixture. The parameterized ones
// run as AfterEachWrite/InterruptedEntry, which matters when filtering by name.
TEST(InterruptedEntry, AfterTheRegisterWriteTheJournalLeftBehindIsHarmless) {
  // The fourth write went through but the journal could not be removed: the
  // three collections hold the entry and the journal still describes it.
  EntryWorld w;
  ASSERT_TRUE(w.enter().ok);
  auto lines = store::read_collection_plain(*w.kv, keys::stocks);
  auto moves = store::read_collection_plain(*w.kv, keys::mouvements);
  auto postings = store::read_collection_plain(*w.kv, keys::productionEntrees);
  // The journal is rebuilt from the stored records under the names posting, stock and movement,
  // the same ones journal_text() uses.
  Record journal{{"posting", postings[0]}, {"stock", lines[0]}, {"movement", moves[0]}};
  ASSERT_TRUE(w.kv->set(keys::productionJournal, store::dump_json(journal)));
  // With both a posting and a journal present, the posting decides the message; otherwise the
  // pending-operation refusal would appear here.
  EXPECT_EQ(w.enter().message, "Entrée en stock déjà enregistrée");

  // The recovery finds all three records by now, must add none of them, and still has to remove
  // the journal.
  ASSERT_TRUE(w.restart().ok);
  w.expect_in_stock_once();
}

TEST(InterruptedEntry, JournalThatCouldNotBeWrittenLeavesNothingAndTheEntryCanBeRetried) {
  EntryWorld w;
  const std::string stocks_before = w.stored(keys::stocks);
  // The first write of the entry fails, so nothing is left to resume from. The message is the same
  // as for the later failures.
  w.kv->fail_writes_of(keys::productionJournal);
  EXPECT_EQ(w.enter().message, "Enregistrement incomplet : ne recommencez pas, redémarrez pour reprise");
  EXPECT_EQ(w.stored(keys::stocks), stocks_before);
  // stored() gives this marker for a key with no value: the register was not even created empty.
  EXPECT_EQ(w.stored(keys::productionEntrees), "<absent>");

  // A start without any journal counts as a successful recovery, and the retry then works like a
  // first entry.
  ASSERT_TRUE(w.restart().ok);
  ASSERT_TRUE(w.enter().ok);
  w.expect_in_stock_once();
}

TEST(InterruptedEntry, RecoveryInterruptedItselfCompletesOnTheNextStart) {
  EntryWorld w;
  w.kv->fail_writes_of(keys::stocks);  // only the journal is written
  ASSERT_FALSE(w.enter().ok);
  w.reopen();
  // The second stop hits the recovery itself, at the register. The journal must outlive that
  // failure, because the third start has nothing else to work from.
  w.kv->fail_writes_of(keys::productionEntrees);
  RecoveryOutcome rec = recover_production_journal(*w.kv);
  EXPECT_FALSE(rec.ok);
  EXPECT_TRUE(w.kv->get(keys::productionJournal).has_value());
  ASSERT_TRUE(w.restart().ok);
  w.expect_in_stock_once();
}

// --- Refusals before anything is written --------------------------------

TEST(StockEntry, RefusalsInTheirOrderWriteNothing) {
  EntryWorld w;
  // Joins the raw texts of the three keys, so a mere change of formatting would show too. A
  // missing key adds its "<absent>" marker.
  auto snapshot = [&] { return w.stored(keys::stocks) + w.stored(keys::mouvements) + w.stored(keys::productionEntrees); };
  const std::string before = snapshot();
  const Collection harvests = w.list(keys::production);
  const Collection moves = w.list(keys::mouvements);

  // Within the waiting period.
  store::write_collection(*w.kv, keys::protection, {treatment("c1", "2026-03-05", 5)});
  auto hb = w.book();
  EXPECT_FALSE(can_offer_stock_entry(hb.production[0], hb.entrees, hb.protection));
  // 2026-03-05 plus 5 days gives 2026-03-10, which is also the date of the harvest: the last day
  // of the period still refuses the entry.
  EXPECT_EQ(w.enter().message, "Entrée refusée : délai d'attente sanitaire jusqu'au 10/03/2026");
  // The quantity is checked before the waiting period.
  for (Record quantity : {Record("abc"), Record(0)}) {
    // The bad quantity goes straight into the store, past the checks of the harvest form.
    Record bad = harvests[0];
    bad["quantite"] = quantity;
    store::write_collection(*w.kv, keys::production, {bad});
    EXPECT_EQ(w.enter().message, "Quantité récoltée invalide");
  }
  // Both earlier reasons are removed, so that the refusals below can only come from the damaged
  // texts.
  store::write_collection(*w.kv, keys::production, harvests);
  store::write_collection(*w.kv, keys::protection, {});

  // An unreadable entry register stops the entry.
  w.kv->set(keys::productionEntrees, "[{\"productionId\":");
  EXPECT_EQ(w.enter().message, "Registre des entrées de production illisible : ne pas poursuivre");
  EXPECT_EQ(w.stored(keys::productionEntrees), "[{\"productionId\":");
  // Unreadable texts give way only to a restore.
  ASSERT_TRUE(w.kv->apply_restore({{keys::productionEntrees, std::nullopt}}));

  // Stock lines that cannot be read are never written over.
  w.kv->set(keys::mouvements, "pas une liste");
  EXPECT_FALSE(w.enter().ok);
  EXPECT_EQ(w.stored(keys::mouvements), "pas une liste");
  // No journal may remain either: one left behind would make the next start try to resume an entry
  // that was refused.
  EXPECT_FALSE(w.kv->get(keys::productionJournal).has_value());
  ASSERT_TRUE(w.kv->apply_restore({{keys::mouvements, store::dump_json_list(moves)}}));

  // The restore with nullopt has taken the register key away again, and the movements come back in
  // the text write_collection had given them, so the joined texts match exactly.
  EXPECT_EQ(snapshot(), before);
  // The same harvest is accepted once the causes are gone, so the refusals left nothing behind
  // that blocks it.
  ASSERT_TRUE(w.enter().ok);
}

TEST(StockEntry, ObservationsNameTheCycleOrSayItIsGone) {
  {
    // The form still has cultureId c1, yet a harvest of type "Hors culture" gets no cycle in its
    // observations.
    production::HarvestForm f = HarvestWorld::form();
    f.typeRecolte = "Hors culture";
    f.qualite = "2e choix";
    f.quantite = "20";
    f.unite = "caisses";
    EntryWorld w(f);
    ASSERT_TRUE(w.enter().ok);
    const Record line = w.list(keys::stocks)[0];
    EXPECT_EQ(line["observations"], "Issu de la récolte REC-0001 · 2e choix — Jardin de Gamkallé");
    EXPECT_EQ(line["quantite"], 20);
    EXPECT_EQ(line["unite"], "caisses");
  }
  {
    EntryWorld w;
    // The cycles and farms are removed after the harvest was saved, as if deleted later. The entry
    // still succeeds, with "(culture)" in place of the code and "Non rattaché" in place of the
    // farm.
    store::write_collection(*w.kv, keys::cultures, {});
    store::write_collection(*w.kv, keys::exploitations, {});
    ASSERT_TRUE(w.enter().ok);
    EXPECT_EQ(w.list(keys::stocks)[0]["observations"], "Issu de la récolte REC-0001 (culture) · 1er choix — Non rattaché");
  }
}

// --- Start-up recovery --------------------------------------------------

struct JournalParts {
  // The posting ties the others together: its stockId must be the id of the line and its
  // movementId the id of the movement, or the recovery rejects the journal.
  Record posting, line, movement;
};

// A consistent set for one entry of 10 kg. Tests change a single field to break it, or pass an
// empty harvest id.
JournalParts parts(const char* harvest = "h1") {
  JournalParts p;
  p.line = Record{{"id", "s1"}, {"code", "STK-0001"}, {"produit", "Tomate"}, {"quantite", 10}, {"unite", "kg"}};
  p.movement = Record{{"id", "m1"}, {"stockId", "s1"}, {"type", "Entrée"}, {"quantite", 10}, {"avant", 0}, {"apres", 10}};
  p.posting = Record{{"productionId", harvest}, {"stockId", "s1"}, {"movementId", "m1"}, {"quantity", 10}};
  return p;
}

std::string journal_text(const JournalParts& p) {
  return store::dump_json(Record{{"posting", p.posting}, {"stock", p.line}, {"movement", p.movement}});
}

TEST(Recovery, AddsOnlyWhatIsMissing) {
  // A bare store without any harvest: the recovery works from the journal alone and does not need
  // h1 to exist.
  jardinor::testing::TempStore s;
  JournalParts p = parts();
  // Only the line is stored beforehand, as if the stop came right after it. It must not be
  // doubled, while the movement and the posting are added.
  store::write_collection(*s.kv, keys::stocks, {p.line});
  s.kv->set(keys::productionJournal, journal_text(p));
  ASSERT_TRUE(recover_production_journal(*s.kv).ok);
  EXPECT_EQ(store::read_collection_plain(*s.kv, keys::stocks).size(), 1u);
  EXPECT_EQ(store::read_collection_plain(*s.kv, keys::mouvements), Collection{p.movement});
  EXPECT_EQ(store::read_collection_plain(*s.kv, keys::productionEntrees), Collection{p.posting});
  EXPECT_FALSE(s.kv->get(keys::productionJournal).has_value());
}

TEST(Recovery, PostingAlreadyThereWithTheSameMovementStillCompletesTheRest) {
  jardinor::testing::TempStore s;
  JournalParts p = parts();
  // A posting in the register does not prove that the entry is complete. As it names the same
  // movement m1, the recovery goes on and adds the line and the movement.
  store::write_collection(*s.kv, keys::productionEntrees, {p.posting});
  s.kv->set(keys::productionJournal, journal_text(p));
  ASSERT_TRUE(recover_production_journal(*s.kv).ok);
  EXPECT_EQ(store::read_collection_plain(*s.kv, keys::productionEntrees).size(), 1u);
  EXPECT_EQ(store::read_collection_plain(*s.kv, keys::stocks), Collection{p.line});
  EXPECT_EQ(store::read_collection_plain(*s.kv, keys::mouvements), Collection{p.movement});
}

struct BadJournalCase {
  const char* name;
  // A function, so the text is built when the test runs and not when the cases are registered.
  std::function<std::string()> journal;
  // Puts the rest of the store into the state the case needs; nullptr when the journal alone is
  // enough.
  std::function<void(store::KvStore&)> prepare;
  const char* error;
};

class RecoveryStops : public ::testing::TestWithParam<BadJournalCase> {};

TEST_P(RecoveryStops, WritesNothingAndKeepsTheJournal) {
  const auto& c = GetParam();
  jardinor::testing::TempStore s;
  const std::string text = c.journal();
  // Stored as raw text, because some cases are not valid JSON.
  s.kv->set(keys::productionJournal, text);
  if (c.prepare) c.prepare(*s.kv);
  // Taken after prepare, so the comparison covers the planted journal and the damaged lists as
  // well.
  auto keys_before = s.kv->keys();
  std::vector<std::string> values_before;
  for (const auto& k : keys_before) values_before.push_back(*s.kv->get(k));

  RecoveryOutcome r = recover_production_journal(*s.kv);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, c.error);
  // Must hold before the loop runs, since the loop pairs keys and values by index.
  ASSERT_EQ(s.kv->keys(), keys_before);
  for (size_t i = 0; i < keys_before.size(); ++i) EXPECT_EQ(*s.kv->get(keys_before[i]), values_before[i]);
}

// The first six cases are faults in the journal itself and share one message. In the last four the
// journal is sound and the lists around it stop the recovery.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecoveryStops,
    ::testing::Values(
        BadJournalCase{"notJson", [] { return std::string("{\"posting\":"); }, nullptr, "Journal de production invalide"},
        BadJournalCase{"emptyText", [] { return std::string(); }, nullptr, "Journal de production invalide"},
        BadJournalCase{"array", [] { return std::string("[]"); }, nullptr, "Journal de production invalide"},
        BadJournalCase{"movementMismatch",
                       [] {
                         auto p = parts();
                         // The movement in the journal is m1, so the posting now points at a
                         // movement the journal does not contain.
                         p.posting["movementId"] = "other";
                         return journal_text(p);
                       },
                       nullptr, "Journal de production invalide"},
        BadJournalCase{"stockMismatch",
                       [] {
                         auto p = parts();
                         p.posting["stockId"] = "other";
                         return journal_text(p);
                       },
                       nullptr, "Journal de production invalide"},
        BadJournalCase{"emptyHarvest", [] { return journal_text(parts("")); }, nullptr, "Journal de production invalide"},
        BadJournalCase{"unreadableRegister", [] { return journal_text(parts()); },
                       [](store::KvStore& kv) { kv.set(keys::productionEntrees, "{}"); },
                       "Registre des entrées de production illisible : ne pas poursuivre"},
        BadJournalCase{"conflictingEntry", [] { return journal_text(parts()); },
                       [](store::KvStore& kv) {
                         // Harvest h1 already has a posting, but with line s9 and movement m9.
                         // Completing the journal would put the same harvest into stock twice.
                         store::write_collection(
                             kv, keys::productionEntrees,
                             {Record{{"productionId", "h1"}, {"stockId", "s9"}, {"movementId", "m9"}}});
                       },
                       "Conflit d'entrée en stock"},
        BadJournalCase{"unreadableStock", [] { return journal_text(parts()); },
                       [](store::KvStore& kv) { kv.set(keys::stocks, "oups"); },
                       "Stocks illisibles : reprise de l'entrée en stock interrompue"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
