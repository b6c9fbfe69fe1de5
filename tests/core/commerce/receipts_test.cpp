/*
 * Checks that a payment on a sale creates a receipt and an income that agree, and that the balance
 * is respected. A payment writes a journal, then the receipt, then the finance record, and removes
 * the journal last. After a stop, the next reading of the receipts completes what the journal
 * describes, once only. A journal that contradicts itself blocks payments and hides the receipts
 * instead of being repaired.
 */
#include "core/commerce/receipts.h"

#include <gtest/gtest.h>

#include "core/commerce/finances.h"
#include "core/commerce/receipts_journal.h"
#include "core/commerce/sales_documents.h"
#include "sales_world.h"

using namespace jardinor;
using namespace jardinor::commerce;
using jardinor::testing::SalesWorld;

namespace {

// A world with one product sale of 10 000 FCFA (VTE-0001).
struct PaymentWorld : SalesWorld {
  // Links the receipts to the sale; receipts_for_sale() counts by it.
  std::string sale_id;
  PaymentWorld() {
    EXPECT_TRUE(save_sale(*data, product("10", "1000")).ok);
    sale_id = text_of(list(keys::ventes)[0], "id");
  }
  PaymentForm pay(const char* montant, const char* date = "2026-03-15") const {
    return PaymentForm{montant, date, "Mobile Money"};
  }
  // Counted in the store rather than in the held lists, so a doubled receipt shows after a restart
  // as well.
  size_t receipts_for_sale() {
    size_t n = 0;
    for (const Record& r : list(keys::encaissements))
      if (text_of(r, "venteId") == sale_id) ++n;
    return n;
  }
  // Counts every income whatever its sale. That is enough here, because payments are the only
  // source of incomes in these tests.
  size_t incomes() {
    size_t n = 0;
    for (const Record& op : list(keys::finances))
      if (text_of(op, "type") == "Recette") ++n;
    return n;
  }
};

TEST(Payment, TwoInstalmentsMakeReceiptsAndProtectedIncomesThatAgree) {
  PaymentWorld w;
  const Record sale = w.list(keys::ventes)[0];
  // The form proposes the remaining balance: 10000 before any payment, 6000 after the first 4000.
  EXPECT_EQ(new_payment_form(*w.data, sale).montant, "10000");
  ActionResult r1 = confirm_payment(*w.data, w.pay("4000"), w.sale_id);
  ASSERT_TRUE(r1.ok) << r1.message;
  EXPECT_EQ(r1.message, "REC-0001 confirmé · 4\u202f000 FCFA");
  EXPECT_EQ(new_payment_form(*w.data, sale).montant, "6000");
  // The paid amounts kept for a held version follow the next version.
  EXPECT_EQ(paid_for(*paid_by_sale(*w.data), sale), 4000);
  // One franc above the remaining 6000.
  EXPECT_EQ(confirm_payment(*w.data, w.pay("6001"), w.sale_id).message, "Montant refusé : vérifiez le solde restant");
  ActionResult r2 = confirm_payment(*w.data, w.pay("6000", "2027-01-05"), w.sale_id);  // a future date is accepted
  ASSERT_TRUE(r2.ok) << r2.message;
  EXPECT_EQ(r2.message, "REC-0002 confirmé · 6\u202f000 FCFA");
  EXPECT_FALSE(w.kv->get(keys::journalEncaissement).has_value());

  Collection receipts = w.list(keys::encaissements);
  ASSERT_EQ(receipts.size(), 2u);
  EXPECT_EQ(receipts[0]["code"], "REC-0002");
  EXPECT_EQ(receipts[0]["venteCode"], "VTE-0001");
  EXPECT_EQ(receipts[0]["date"], "2027-01-05");
  Collection finances = w.list(keys::finances);
  ASSERT_EQ(finances.size(), 2u);
  // Both lists have the newest first, so receipt i and finance record i belong to the same
  // payment.
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(finances[i]["id"], receipts[i]["financeId"]);
    EXPECT_EQ(finances[i]["code"], receipts[i]["financeCode"]);
    EXPECT_EQ(finances[i]["montant"], receipts[i]["montant"]);
    EXPECT_EQ(finances[i]["createdAt"], receipts[i]["createdAt"]);
    EXPECT_EQ(finances[i]["type"], "Recette");
    EXPECT_EQ(finances[i]["categorie"], "Vente de légumes");
    EXPECT_EQ(finances[i]["modePaiement"], "Mobile Money");
    EXPECT_TRUE(is_protected(finances[i], receipts));
  }
  EXPECT_EQ(finances[1]["libelle"], "Encaissement REC-0001 · VTE-0001 · Marché de Katako");
  EXPECT_EQ(finances[1]["origine"], "Encaissement REC-0001");
  EXPECT_EQ(finances[1]["observations"], "Versement confirmé REC-0001 pour VTE-0001 — écriture protégée");

  auto view = read_receipts_view(*w.data);
  const auto paid_index = paid_by_sale(*w.data);
  const PaidIndex& paid = *paid_index;
  // 4000 + 6000 equals the total of 10000, so the sale is settled and even 1 franc more is
  // refused.
  EXPECT_EQ(payment_state(10000, paid_for(paid, sale)), "Soldée");
  EXPECT_FALSE(can_take_payment(sale, paid));
  EXPECT_EQ(confirm_payment(*w.data, w.pay("1"), w.sale_id).message, "Montant refusé : vérifiez le solde restant");

  // Each receipt document shows the balance after its own payment, whatever the printing order.
  const std::string second = receipt_html(receipts[0], sale, receipts, "");
  const std::string first = receipt_html(receipts[1], sale, receipts, "");
  // Worked out from the whole list: 10000 - 4000 = 6000 after the first receipt, then 6000 - 6000
  // = 0 after the second.
  EXPECT_NE(first.find("Solde après ce versement</td><td>6\u202f000 FCFA"), std::string::npos);
  EXPECT_NE(second.find("Solde après ce versement</td><td>0 FCFA"), std::string::npos);
  EXPECT_NE(first.find("<b>ZEKORA Jardinor</b>"), std::string::npos);
}

// With equal creation times only the position in the list can order the receipts. The one further
// down is older, so 4000 counts first and leaves 6000.
TEST(Payment, ReceiptsOfTheSameMillisecondTakeTheirBalanceInListOrder) {
  const Record sale{{"id", "v1"}, {"code", "VTE-0001"}, {"total", 10000}};
  auto receipt = [](const char* id, double montant) {
    return Record{{"id", id},         {"code", id},         {"venteId", "v1"},
                  {"financeId", "f"}, {"montant", montant}, {"createdAt", "2026-03-15T08:00:00.000Z"}};
  };
  const Collection receipts{receipt("newer", 6000), receipt("older", 4000)};  // newest first
  EXPECT_NE(receipt_html(receipts[1], sale, receipts, "").find("Solde après ce versement</td><td>6\u202f000 FCFA"),
            std::string::npos);
  EXPECT_NE(receipt_html(receipts[0], sale, receipts, "").find("Solde après ce versement</td><td>0 FCFA"),
            std::string::npos);
}

TEST(Payment, BadAmountsAndDatesAreRefusedAndNothingIsWritten) {
  PaymentWorld w;
  struct Case {
    const char* montant;
    const char* date;
    const char* message;
  };
  // Covers both sides of the allowed range and amounts that are not whole numbers. 2026-02-30 has
  // the right form but is not a real day.
  for (const Case& c : {Case{"0", "2026-03-15", "Montant refusé : vérifiez le solde restant"},
                        Case{"-5", "2026-03-15", "Montant refusé : vérifiez le solde restant"},
                        Case{"100.5", "2026-03-15", "Montant refusé : vérifiez le solde restant"},
                        Case{"abc", "2026-03-15", "Montant refusé : vérifiez le solde restant"},
                        Case{"", "2026-03-15", "Montant refusé : vérifiez le solde restant"},
                        Case{"10001", "2026-03-15", "Montant refusé : vérifiez le solde restant"},
                        Case{"100", "2026-02-30", "Date de paiement invalide"},
                        Case{"100", "15/03/2026", "Date de paiement invalide"},
                        Case{"100", "", "Date de paiement invalide"}}) {
    ActionResult r = confirm_payment(*w.data, w.pay(c.montant, c.date), w.sale_id);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, c.message) << c.montant << " " << c.date;
  }
  EXPECT_EQ(w.stored(keys::encaissements), "<absent>");
  EXPECT_EQ(w.stored(keys::finances), "<absent>");
  EXPECT_EQ(w.stored(keys::journalEncaissement), "<absent>");
  // The upper limit itself is accepted, which also shows that the refusals left the sale open.
  ASSERT_TRUE(confirm_payment(*w.data, w.pay("10000"), w.sale_id).ok);  // exactly the balance
}

TEST(Payment, InterruptedAfterEachWriteIsCompletedOnceAtTheNextStart) {
  // The store refuses the n-th write of the payment; the program then stops.
  for (const char* failing : {keys::journalEncaissement, keys::encaissements, keys::finances}) {
    PaymentWorld w;
    // With one finished payment in the lists, a recovery that replaced them instead of adding to
    // them would be noticed.
    ASSERT_TRUE(confirm_payment(*w.data, w.pay("1000"), w.sale_id).ok);  // an earlier payment, already complete
    w.kv->fail_writes_of(failing);
    ActionResult r = confirm_payment(*w.data, w.pay("4000"), w.sale_id);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Enregistrement incomplet : fermez puis rouvrez ZEKORA Jardinor pour reprise, sans revalider");
    // If the journal itself could not be written, no trace of the payment exists and the restart
    // has nothing to complete.
    const bool journal_written = std::string(failing) != keys::journalEncaissement;
    EXPECT_EQ(w.kv->get(keys::journalEncaissement).has_value(), journal_written) << failing;
    // The failure is lifted first, so the refusal can only come from the pending journal and not
    // from another failed write.
    if (journal_written) {
      // While the journal is pending, no new payment.
      w.kv->clear_write_failures();
      EXPECT_EQ(confirm_payment(*w.data, w.pay("100"), w.sale_id).message,
                "Reprise en attente : redémarrez avant un autre paiement");
    }

    w.reopen_all();  // restart: the recovery runs at the first reading
    auto view = read_receipts_view(*w.data);
    EXPECT_FALSE(view.blocked);
    EXPECT_FALSE(w.kv->get(keys::journalEncaissement).has_value()) << failing;
    // The earlier payment, plus the interrupted one when its journal was stored: 1000 + 4000 =
    // 5000 paid, otherwise 1000.
    const size_t expected = journal_written ? 2 : 1;
    EXPECT_EQ(w.receipts_for_sale(), expected) << failing;
    EXPECT_EQ(w.incomes(), expected) << failing;
    EXPECT_EQ(paid_for(paid_by_sale(*view.all), w.list(keys::ventes)[0]), journal_written ? 5000 : 1000) << failing;
    // A second reading adds nothing.
    read_receipts_view(*w.data);
    // The finances are read as well, so neither of the two readers may add the payment again.
    read_finances(*w.kv);
    EXPECT_EQ(w.receipts_for_sale(), expected);
    EXPECT_EQ(w.incomes(), expected);
  }
}

TEST(Payment, InterruptedBeforeTheJournalWasRemovedAddsNothing) {
  PaymentWorld w;
  ASSERT_TRUE(confirm_payment(*w.data, w.pay("2500"), w.sale_id).ok);
  // Both records are stored; the journal's removal is what was lost.
  Record journal{{"paiement", w.list(keys::encaissements)[0]}, {"operation", w.list(keys::finances)[0]}};
  // Both records named in the journal are already stored, so the next reading only has to remove
  // it.
  w.kv->set(keys::journalEncaissement, store::dump_json(journal));
  w.reopen_all();
  auto view = read_receipts_view(*w.data);
  EXPECT_EQ(view.valid.size(), 1u);
  EXPECT_EQ(w.incomes(), 1u);
  EXPECT_FALSE(w.kv->get(keys::journalEncaissement).has_value());
}

TEST(Payment, AnInvalidJournalBlocksEveryPaymentAndHidesTheReceipts) {
  PaymentWorld w;
  ASSERT_TRUE(confirm_payment(*w.data, w.pay("2500"), w.sale_id).ok);
  // The receipt names finance record "other" while the operation is f9, so the two halves do not
  // belong together.
  const std::string journal = R"({"paiement":{"id":"r9","financeId":"other"},"operation":{"id":"f9"}})";
  w.kv->set(keys::journalEncaissement, journal);
  const std::string receipts = w.stored(keys::encaissements), finances = w.stored(keys::finances);
  auto view = read_receipts_view(*w.data);
  EXPECT_TRUE(view.blocked);
  EXPECT_EQ(view.error, "Journal d'encaissement invalide : intervention requise");
  // The valid receipt of 2500 is hidden too, since the list cannot be relied on while the journal
  // is unresolved.
  EXPECT_TRUE(view.valid.empty());
  EXPECT_EQ(confirm_payment(*w.data, w.pay("100"), w.sale_id).message,
            "Reprise en attente : redémarrez avant un autre paiement");
  EXPECT_EQ(w.stored(keys::encaissements), receipts);
  EXPECT_EQ(w.stored(keys::finances), finances);
  // The journal stays as it was, because it is the only evidence of the payment in question.
  EXPECT_EQ(w.stored(keys::journalEncaissement), journal);
}

TEST(Payment, AnUnreadableReceiptsTextIsNeverWrittenOver) {
  PaymentWorld w;
  w.kv->set(keys::encaissements, "{not a list");
  ActionResult r = confirm_payment(*w.data, w.pay("100"), w.sale_id);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(w.stored(keys::encaissements), "{not a list");
  EXPECT_EQ(w.stored(keys::finances), "<absent>");
  // The refusal comes before the journal is written; otherwise the next start would try to resume
  // this payment.
  EXPECT_EQ(w.stored(keys::journalEncaissement), "<absent>");
}

TEST(Payment, CategoryFollowsTheSaleNatureAndProduct) {
  struct Case {
    Record sale;
    const char* category;
  };
  // The nature of the sale decides before the product name. The words in the name are matched
  // whatever their case, accents included, as "PURÉE" shows, and a name with no known word falls
  // back to vegetables.
  for (const Case& c : {Case{Record{{"nature", "Vente sur pied"}, {"produit", "Tomate sur pied"}}, "Vente sur pied"},
                        Case{Record{{"produit", "Tomate (séché)"}}, "Vente de produits transformés"},
                        Case{Record{{"produit", "PURÉE de tomate"}}, "Vente de produits transformés"},
                        Case{Record{{"produit", "Plants de piment"}}, "Vente de plants"},
                        Case{Record{{"produit", "Oignon"}}, "Vente de légumes"}})
    EXPECT_EQ(receipt_category(c.sale), c.category) << c.sale.dump();
}

TEST(Payment, ReceiptNumberingCountsOnlyReceipts) {
  PaymentWorld w;
  // Harvest codes use the same REC- prefix. REC-0042 must not push the first receipt to REC-0043.
  store::write_collection(*w.kv, keys::production, {Record{{"id", "h1"}, {"code", "REC-0042"}}});
  ActionResult r = confirm_payment(*w.data, w.pay("10"), w.sale_id);
  EXPECT_EQ(r.message, "REC-0001 confirmé · 10 FCFA");
}

}  // namespace
