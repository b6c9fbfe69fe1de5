/*
 * Tests the finance ledger: the checks on typed operations, the lock on entries that belong to
 * other modules, the figures and rows displayed, and the journal that completes an interrupted
 * payment. Tests that save or delete through Collections use a TempStore of their own and look at
 * both the collection held in memory and the stored value. The journal tests use the key-value
 * store directly, because recovery also takes place when receipts or finances are read. The
 * display tests need no store and work on ledgers built in place.
 */
#include "core/commerce/finances.h"

#include <gtest/gtest.h>

#include "core/commerce/receipts_journal.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/json_codec.h"
#include "../temp_store.h"

using namespace jardinor;
using namespace jardinor::commerce;
using jardinor::testing::TempStore;

namespace {

// The amount is text, as typed in the form, so a test can pass "abc" or "100,5". The date is fixed
// to keep results independent of the day of the run.
FinanceForm op(const char* type, const char* libelle, const char* montant) {
  FinanceForm f = new_finance_form("2026-03-15");
  f.type = type;
  f.libelle = libelle;
  f.montant = montant;
  return f;
}

// Each case spoils one field of an otherwise valid expense, so the message shows which check
// refused it.
TEST(FinanceForm, BadInputIsRefusedAndStoresNothing) {
  TempStore s;
  store::Collections data(*s.kv);
  struct Case {
    FinanceForm form;
    const char* message;
  };
  FinanceForm no_date = op("Dépense", "Carburant", "5000");
  no_date.dateOperation = "";
  FinanceForm bad_date = op("Dépense", "Carburant", "5000");
  // Well formed but not a real day: a check of the pattern alone would let it through.
  bad_date.dateOperation = "2026-02-31";
  // Text that is no number and an empty amount share the message of zero and negative ones.
  // "100,5" is positive, so it gets past that check and fails on whole francs instead.
  for (const Case& c : {Case{op("Dépense", "   ", "5000"), "Libellé et montant positif obligatoires"},
                        Case{op("Dépense", "Carburant", "0"), "Libellé et montant positif obligatoires"},
                        Case{op("Dépense", "Carburant", "-200"), "Libellé et montant positif obligatoires"},
                        Case{op("Dépense", "Carburant", "abc"), "Libellé et montant positif obligatoires"},
                        Case{op("Dépense", "Carburant", ""), "Libellé et montant positif obligatoires"},
                        Case{op("Dépense", "Carburant", "100,5"), "Montant en francs entiers obligatoire"},
                        Case{no_date, "Date de l’opération invalide"},
                        Case{bad_date, "Date de l’opération invalide"}}) {
    ActionResult r = save_finance_operation(data, c.form);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, c.message) << c.form.montant << " " << c.form.dateOperation;
  }
  EXPECT_TRUE(data.get(keys::finances)->empty());
  // Stricter than an empty collection: a refused save must not write the key at all, not even with
  // an empty list.
  EXPECT_FALSE(s.kv->get(keys::finances).has_value());
}

// New operations go to the front, so the first one saved moves from index 0 to index 1 once the
// second is stored.
TEST(FinanceForm, CreateThenEditKeepsIdentity) {
  TempStore s;
  store::Collections data(*s.kv);
  // Returns a copy on each call, so created and before below are snapshots that later saves cannot
  // alter.
  auto held = [&] { return *data.get(keys::finances); };
  FinanceForm f = op("Recette", " Vente au marché ", "15 000");
  ActionResult r = save_finance_operation(data, f);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Opération financière enregistrée");
  EXPECT_EQ(held()[0]["code"], "FIN-0001");
  // The space typed in "15 000" is dropped and the amount is stored as a number, not as text.
  EXPECT_EQ(held()[0]["montant"], 15000);
  EXPECT_EQ(held()[0]["libelle"], " Vente au marché ");  // stored as typed
  ASSERT_TRUE(save_finance_operation(data, op("Dépense", "Carburant", "2500")).ok);
  EXPECT_EQ(held()[0]["code"], "FIN-0002");

  const Record created = held()[1];
  // The form gets the amount back as plain digits, without a grouping space, ready to be saved
  // again.
  FinanceForm edit = finance_form_from(created);
  EXPECT_EQ(edit.montant, "15000");
  edit.montant = "16000";
  // Passing the id makes this an edit; the calls without one create a new operation.
  r = save_finance_operation(data, edit, text_of(created, "id"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Opération financière modifiée");
  EXPECT_EQ(held()[1]["montant"], 16000);
  for (const char* kept : {"id", "code", "createdAt"}) EXPECT_EQ(held()[1][kept], created[kept]);
  EXPECT_EQ(store::read_collection(*s.kv, keys::finances), held());

  // From here on writes of the finances fail. Save and delete must both report it and leave the
  // held collection as it was; otherwise memory would show a change that the store does not have.
  s.kv->fail_writes_of(keys::finances);
  const Collection before = held();
  EXPECT_EQ(save_finance_operation(data, op("Dépense", "Eau", "100")).message, "Erreur : impossible de sauvegarder.");
  EXPECT_FALSE(delete_finance_operation(data, text_of(before[0], "id")).ok);
  EXPECT_EQ(held(), before);
}

// Covers both ways an entry becomes locked: "a" through its origine text, "b" because a receipt's
// financeId names it. "c" has neither and stays free.
TEST(FinanceProtection, OperationsOfOtherModulesCannotBeEditedOrDeleted) {
  TempStore s;
  const Collection finances{
      Record{{"id", "a"}, {"code", "FIN-0003"}, {"type", "Dépense"}, {"montant", 5000}, {"origine", "Achat ACH-0001"}},
      Record{{"id", "b"}, {"code", "FIN-0002"}, {"type", "Recette"}, {"montant", 8000}, {"origine", ""}},
      Record{{"id", "c"}, {"code", "FIN-0001"}, {"type", "Dépense"}, {"montant", 1000}, {"libelle", "Corde"}},
  };
  const Collection receipts{Record{{"id", "r1"}, {"financeId", "b"}, {"venteId", "v"}, {"montant", 8000}}};
  ASSERT_TRUE(store::commit(*s.kv, {store::change(keys::finances, finances), store::change(keys::encaissements, receipts)}));
  store::Collections data(*s.kv);

  EXPECT_EQ(check_finance_edit(finances[0], receipts), "Écriture liée à un autre module : modification interdite");
  EXPECT_TRUE(is_protected(finances[1], receipts));  // named by a receipt, origine empty
  EXPECT_FALSE(is_protected(finances[2], receipts));
  FinanceForm f = op("Dépense", "Tentative", "1");
  // The form itself is valid, so the refusal can come only from the protection of "a".
  EXPECT_EQ(save_finance_operation(data, f, "a").message, "Écriture liée à un autre module : modification interdite");
  for (const char* id : {"a", "b"}) {
    ActionResult r = delete_finance_operation(data, id);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Écriture liée à un autre module : suppression interdite");
  }
  EXPECT_EQ(data.get(keys::finances)->size(), 3u);
  EXPECT_EQ(finance_deletion_text(finances[2]), "L’opération FIN-0001 · Corde sera supprimée de cet ordinateur.");
  ActionResult r = delete_finance_operation(data, "c");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Opération financière supprimée");
  // Read back from the store, to show that the deletion was written and not just made in memory.
  EXPECT_EQ(store::read_collection(*s.kv, keys::finances).size(), 2u);

  // The receipts must be passed in here too: without them "b", whose origine is empty, would
  // appear unlocked.
  auto rows = finance_rows(*data.get(keys::finances), receipts);
  EXPECT_TRUE(rows[0].locked);
  EXPECT_EQ(rows[0].detail, "🔒 Achat ACH-0001");
  EXPECT_TRUE(rows[1].locked);
  EXPECT_EQ(rows[1].arrow, "↗");
}

// The third record has an unreadable amount on purpose: it must not upset the totals, yet it still
// counts as an operation.
TEST(FinanceScreen, CardsCoverTheWholeLedgerWhateverTheFilter) {
  Collection ledger{
      Record{{"id", "1"}, {"code", "FIN-0001"}, {"type", "Recette"}, {"montant", 10000}, {"libelle", "Vente tomates"},
             {"dateOperation", "2026-03-01"}, {"categorie", "Vente de légumes"}},
      Record{{"id", "2"}, {"code", "FIN-0002"}, {"type", "Dépense"}, {"montant", 25000}, {"libelle", "Motopompe"},
             {"categorie", "Matériel"}, {"origine", "Achat ACH-0002"}},
      Record{{"id", "3"}, {"code", "FIN-0003"}, {"type", "Dépense"}, {"montant", "abc"}, {"libelle", "Bizarre"}},
  };
  // Income is 10 000 and spending 25 000 + 0 for "abc", so the balance is 10 000 - 25 000 = -15
  // 000. The count is 3, and the one protected entry is the pump, through its origine.
  auto cards = finance_cards(ledger, {});
  // The thousands separator is the narrow no-break space U+202F; an ordinary space would make the
  // comparison fail.
  EXPECT_EQ(cards[0].value, "10\u202F000 FCFA");
  EXPECT_EQ(cards[1].value, "25\u202F000 FCFA");
  EXPECT_EQ(cards[2].value, "-15\u202F000 FCFA");
  EXPECT_EQ(cards[3].value, "3");
  EXPECT_EQ(cards[3].caption, "1 protégée(s)");

  EXPECT_EQ(finance_rows(ledger, {}, "", "Recette").size(), 1u);
  EXPECT_EQ(finance_rows(ledger, {}, "", "Dépense").size(), 2u);
  // The search ignores case, accented letters included, and reaches the category. "Toutes" lets
  // both types through.
  EXPECT_EQ(finance_rows(ledger, {}, "MATÉRIEL", "Toutes").size(), 1u);
  // The text matches the origine of the pump, but that is an expense: search and type must both
  // agree, so nothing is left.
  EXPECT_EQ(finance_rows(ledger, {}, "ach-0002", "Recette").size(), 0u);
  // The date is found in its stored form, although the row displays it as 01/03/2026.
  EXPECT_EQ(finance_rows(ledger, {}, "2026-03-01").size(), 1u);
  auto rows = finance_rows(ledger, {});
  EXPECT_EQ(rows[0].date, "01/03/2026");
  EXPECT_EQ(rows[0].montant, "10\u202F000 FCFA");
  EXPECT_EQ(rows[1].arrow, "↘");
  // This record has neither origine nor observation, so the standard text fills the detail.
  EXPECT_EQ(rows[2].detail, "Sans observation");
}

// The id supplied by the caller is replaced by a new one of 36 characters, the length of a UUID in
// text form. The code follows the existing FIN-0007 and becomes FIN-0008; counting the records
// would have given FIN-0002.
TEST(SharedAdd, GivesIdentityAndGoesAtTheFront) {
  const Collection finances{Record{{"id", "x"}, {"code", "FIN-0007"}, {"type", "Recette"}}};
  Record expense{{"id", "ignored"}, {"type", "Dépense"}, {"libelle", "Traitement PRO-0001"}, {"montant", 3500},
                 {"origine", "Protection PRO-0001"}};
  Record stored;
  Collection next = with_finance_operation(finances, expense, "2026-03-15T08:00:00.000Z", &stored);
  EXPECT_EQ(stored["code"], "FIN-0008");
  EXPECT_EQ(text_of(stored, "id").size(), 36u);
  EXPECT_EQ(stored["createdAt"], "2026-03-15T08:00:00.000Z");
  EXPECT_EQ(stored["origine"], "Protection PRO-0001");
  ASSERT_EQ(next.size(), 2u);
  EXPECT_EQ(next[0], stored);
  EXPECT_EQ(next[1], finances[0]);
}

// --- Receipts journal ---------------------------------------------------

Record receipt(const char* id, const char* finance_id, Record montant = 4000) {
  // The amount is a Record rather than a number so that a test can also pass a fraction or text.
  return Record{{"id", id}, {"code", "REC-0001"}, {"venteId", "v1"}, {"montant", montant}, {"financeId", finance_id}};
}
// Pairs with a receipt whose financeId equals this id; the amount matches the default of
// receipt().
Record income(const char* id) {
  return Record{{"id", id}, {"code", "FIN-0001"}, {"type", "Recette"}, {"montant", 4000}, {"origine", "Encaissement REC-0001"}};
}

// Sets up a payment stopped halfway: the receipt is stored, the income is not, and the journal
// still holds both. Reading the finances must add the missing income, leave the receipt single and
// remove the journal.
TEST(ReceiptsJournal, ReadingTheFinancesCompletesAPendingPayment) {
  TempStore s;
  store::write_collection(*s.kv, keys::encaissements, {receipt("r1", "f1")});
  s.kv->set(keys::journalEncaissement, store::dump_json(Record{{"paiement", receipt("r1", "f1")}, {"operation", income("f1")}}));
  auto finances = read_finances(*s.kv);
  ASSERT_EQ(finances.size(), 1u);
  EXPECT_EQ(finances[0]["id"], "f1");
  EXPECT_EQ(store::read_collection_plain(*s.kv, keys::encaissements).size(), 1u);  // not added twice
  EXPECT_FALSE(s.kv->get(keys::journalEncaissement).has_value());
  EXPECT_EQ(read_receipts(*s.kv).size(), 1u);
}

TEST(ReceiptsJournal, InvalidJournalStaysAndHidesTheReceipts) {
  TempStore s;
  store::write_collection(*s.kv, keys::encaissements, {receipt("r0", "f0")});
  // The receipt names "other" while the operation is "f1", so the two do not belong together and
  // the journal cannot be applied.
  const std::string journal = store::dump_json(Record{{"paiement", receipt("r1", "other")}, {"operation", income("f1")}});
  s.kv->set(keys::journalEncaissement, journal);
  RecoveryOutcome r = recover_receipts_journal(*s.kv);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Journal d'encaissement invalide : intervention requise");
  // Even "r0", stored before and unrelated to the journal, is withheld while the journal is
  // unresolved. Neither read may change or drop the journal.
  EXPECT_TRUE(read_receipts(*s.kv).empty());
  EXPECT_TRUE(read_finances(*s.kv).empty());
  EXPECT_EQ(*s.kv->get(keys::journalEncaissement), journal);
  EXPECT_FALSE(s.kv->get(keys::finances).has_value());

  // Now the journal is valid but the finances hold an object instead of a list. Recovery must stop
  // and leave that value in place, since writing a new list over it would destroy it.
  s.kv->set(keys::journalEncaissement, store::dump_json(Record{{"paiement", receipt("r1", "f1")}, {"operation", income("f1")}}));
  s.kv->set(keys::finances, "{}");
  EXPECT_EQ(recover_receipts_journal(*s.kv).error, "Registre invalide : reprise interrompue");
  EXPECT_EQ(*s.kv->get(keys::finances), "{}");
}

// Each rejected entry breaks one rule: a fractional amount, zero, digits held as text, no
// financeId, and a value that is not an object at all.
TEST(ReceiptsJournal, OnlyValidReceiptsAreRead) {
  TempStore s;
  store::write_collection(*s.kv, keys::encaissements,
                          {receipt("ok", "f"), receipt("half", "f", 100.5), receipt("zero", "f", 0), receipt("text", "f", "400"),
                           Record{{"id", "nofinance"}, {"venteId", "v"}, {"montant", 5}}, Record(42)});
  auto list = read_receipts(*s.kv);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], "ok");
}

}  // namespace
