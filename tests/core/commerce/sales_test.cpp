/*
 * Drives sales and client registration from form input to stored records, and checks refusals,
 * failed writes and the texts shown on screen. Tests that save build a fresh SalesWorld, hand a
 * form and the world's data to save_sale or save_client, then read the outcome back with list as
 * records or with stored as raw text. Write failures are set per key on the world's kv, and a
 * refused or failed action must leave the stored texts unchanged. The display helpers take plain
 * collections, so the screen test feeds them handmade records without a world.
 */
#include "core/commerce/sales.h"

#include <gtest/gtest.h>

#include "core/commerce/clients.h"
#include "core/commerce/receipts.h"
#include "sales_world.h"

using namespace jardinor;
using namespace jardinor::commerce;
using jardinor::testing::SalesWorld;

namespace {

// Follows one sale through its three effects: the sale record, the lowered stock line and the
// movement that explains it. 2.5 kg at 150 gives ht 375, tax B adds 67.5 rounded to 68, and the
// total is 375 + 68 = 443.
TEST(ProductSale, TakesTheQuantityOutWithOneMovementAndFreezesTheTaxes) {
  SalesWorld w;
  // The comma is accepted as a decimal separator, so the quantity is 2.5.
  ActionResult r = save_sale(*w.data, SalesWorld::product("2,5", "150", {"B"}));
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "Vente VTE-0001 enregistrée");
  Collection sales = w.list(keys::ventes);
  ASSERT_EQ(sales.size(), 1u);
  const Record& s = sales[0];
  EXPECT_EQ(s["nature"], "Produit");
  EXPECT_EQ(s["stockCode"], "STK-0001");
  EXPECT_EQ(s["produit"], "Tomate");
  EXPECT_EQ(s["quantite"], 2.5);
  EXPECT_EQ(s["unite"], "kg");
  EXPECT_EQ(s["date"], s["createdAt"].get<std::string>().substr(0, 10));
  EXPECT_EQ(s["fiscal"]["ht"], 375);
  ASSERT_EQ(s["fiscal"]["taxes"].size(), 1u);
  EXPECT_EQ(s["fiscal"]["taxes"][0]["montant"], 68);  // 67.5 rounded up
  EXPECT_EQ(s["fiscal"]["identifiantFiscal"], "NIF-123");
  EXPECT_EQ(s["total"], 443);
  // The key is left out entirely for a product sale, whereas a standing sale keeps stockId as an
  // empty string.
  EXPECT_FALSE(s.contains("cultureId"));

  Collection lines = w.list(keys::stocks);
  EXPECT_EQ(lines[0]["quantite"], 97.5);
  Collection moves = w.list(keys::mouvements);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0]["type"], "Sortie");
  EXPECT_EQ(moves[0]["quantite"], 2.5);
  EXPECT_EQ(moves[0]["avant"], 100);
  EXPECT_EQ(moves[0]["apres"], 97.5);
  EXPECT_EQ(moves[0]["motif"], "Vente VTE-0001 · Marché de Katako");
  // The sale and its movement share one timestamp; reading the clock once for each could make them
  // differ.
  EXPECT_EQ(moves[0]["createdAt"], s["createdAt"]);

  // Tax settings changed afterwards leave the frozen sale as it was.
  store::write_object(*w.kv, keys::fiscalite, Record{{"taxes", Record::array()}});
  // The total is read from the record. Recomputing it with the emptied tax list would give 375.
  EXPECT_EQ(w.list(keys::ventes)[0]["total"], 443);
}

// Rounding happens in steps: ht first, then each tax on the rounded ht, and the total adds the
// rounded amounts. For ht 1010, the taxes 50.5 and 181.8 become 51 and 182, total 1243; rounding
// their sum 232.3 once would give 1242.
TEST(ProductSale, TaxesRoundEachAmountHalvesUpInTheSettingsOrder) {
  struct Case {
    const char* quantite;
    const char* prix;
    std::set<std::string> taxes;
    double ht;
    std::vector<double> amounts;
    double ttc;
  };
  for (const Case& c : {Case{"2.5", "150", {"B"}, 375, {68}, 443},
                        Case{"0.5", "2001", {"B"}, 1001, {180}, 1181},  // 1000.5 → 1001; 180.18
                        Case{"0.5", "1", {}, 1, {}, 1},                  // ht 0.5 → 1
                        Case{"0.01", "100", {}, 1, {}, 1},               // the smallest quantity taken
                        Case{"1.5", "1", {"A"}, 2, {0}, 2},              // 1.5 → 2; 5 % of 2 = 0.1 → 0
                        Case{"1", "10", {"A"}, 10, {1}, 11},             // 0.5 → 1
                        Case{"1", "1010", {"B", "A"}, 1010, {51, 182}, 1243},  // 50.5 → 51, 181.8 → 182
                        Case{"4", "0", {"A", "B"}, 0, {0, 0}, 0}}) {
    // A fresh world per case makes this sale the first in the list and starts again from the full
    // balance.
    SalesWorld w;
    ActionResult r = save_sale(*w.data, SalesWorld::product(c.quantite, c.prix, c.taxes));
    ASSERT_TRUE(r.ok) << c.quantite << " × " << c.prix << ": " << r.message;
    const Record s = w.list(keys::ventes)[0];
    EXPECT_EQ(s["fiscal"]["ht"], c.ht) << c.prix;
    // Asserted before the loop, which indexes the stored taxes by the expected count.
    ASSERT_EQ(s["fiscal"]["taxes"].size(), c.amounts.size());
    for (size_t i = 0; i < c.amounts.size(); ++i) EXPECT_EQ(s["fiscal"]["taxes"][i]["montant"], c.amounts[i]) << c.prix;
    if (c.amounts.size() == 2) {
      EXPECT_EQ(s["fiscal"]["taxes"][0]["nom"], "Taxe locale");  // settings order, not ticking order
      EXPECT_EQ(s["fiscal"]["taxes"][1]["nom"], "TVA");
    }
    EXPECT_EQ(s["total"], c.ttc) << c.prix;
  }
}

// All cases share one world, because a refusal must leave nothing behind for the next one. The raw
// texts taken here are compared once after the loop and so cover every case. A bad client or price
// has its own message; a bad quantity or stock line gets the longer one.
TEST(ProductSale, BadInputGivesItsMessageAndChangesNothing) {
  SalesWorld w;
  const std::string stocks = w.stored(keys::stocks), moves = w.stored(keys::mouvements);
  auto blank_client = SalesWorld::product("1", "100");
  // Spaces alone count as no client.
  blank_client.client = "   ";
  auto no_line = SalesWorld::product("1", "100");
  no_line.stockId = "";
  auto gone_line = SalesWorld::product("1", "100");
  // An id that matches no line is refused with the same message as an empty one.
  gone_line.stockId = "zz";
  struct Case {
    SaleForm form;
    const char* message;
  };
  const char* kClientPrice = "Vente refusée : client ou prix invalide";
  const char* kStock = "Vente refusée : client, quantité, prix ou stock invalide";
  // The quantity 100.01 is just above the balance of 100, while the price 150.5 is refused because
  // it is not a whole number.
  for (const Case& c : {Case{blank_client, kClientPrice}, Case{SalesWorld::product("1", "-5"), kClientPrice},
                        Case{SalesWorld::product("1", "abc"), kClientPrice}, Case{SalesWorld::product("1", ""), kClientPrice},
                        Case{SalesWorld::product("abc", "100"), kStock}, Case{SalesWorld::product("0", "100"), kStock},
                        Case{SalesWorld::product("-1", "100"), kStock}, Case{SalesWorld::product("100.01", "100"), kStock},
                        // Prices are whole francs; quantities at least a hundredth.
                        Case{SalesWorld::product("1", "150.5"), kClientPrice},
                        Case{SalesWorld::product("0.001", "100"), kStock},
                        Case{SalesWorld::product("0.009", "100"), kStock},
                        Case{no_line, kStock}, Case{gone_line, kStock}}) {
    ActionResult r = save_sale(*w.data, c.form);
    EXPECT_FALSE(r.ok);
    // The form stays open after a refusal, so the entered values can be corrected.
    EXPECT_FALSE(r.close_form);
    EXPECT_EQ(r.message, c.message) << c.form.quantite << " / " << c.form.prix;
  }
  // The key was not written at all, not even as an empty list.
  EXPECT_EQ(w.stored(keys::ventes), "<absent>");
  EXPECT_EQ(w.stored(keys::stocks), stocks);
  EXPECT_EQ(w.stored(keys::mouvements), moves);
  // A sale is never edited.
  EXPECT_FALSE(save_sale(*w.data, SalesWorld::product("1", "100"), "some-id").ok);
}

// A sold-out line stays in the register with balance 0 but drops out of the choices, so the
// proposal moves from s1 to s2.
TEST(ProductSale, SellingTheWholeBalanceLeavesZeroAndTheLineIsNoLongerOffered) {
  SalesWorld w;
  ASSERT_EQ(proposed_stock_line(*w.data->get(keys::stocks)), "s1");  // a Production line first
  ASSERT_TRUE(save_sale(*w.data, SalesWorld::product("100", "50")).ok);
  EXPECT_EQ(w.list(keys::stocks)[0]["quantite"], 0);
  auto choices = sale_stock_choices(*w.data->get(keys::stocks));
  ASSERT_EQ(choices.size(), 1u);
  EXPECT_EQ(choices[0].label, "STK-0002 · NPK 15-15-15 · 3 sacs disponibles");
  EXPECT_EQ(proposed_stock_line(*w.data->get(keys::stocks)), "s2");
  // The form still names the emptied line, so save_sale must check the balance itself and cannot
  // rely on the choices offered.
  EXPECT_EQ(save_sale(*w.data, SalesWorld::product("1", "50")).message,
            "Vente refusée : client, quantité, prix ou stock invalide");
}

// A product sale writes three keys. Failing each in turn shows that the others are kept or
// restored whichever one breaks.
TEST(ProductSale, AFailedWriteLeavesStockMovementsAndSalesUntouched) {
  for (const char* failing : {keys::stocks, keys::mouvements, keys::ventes}) {
    SalesWorld w;
    // A first successful sale fills all three keys, so the snapshots below hold real data, and it
    // lowers the balance from 100 to 90.
    ASSERT_TRUE(save_sale(*w.data, SalesWorld::product("10", "100")).ok);
    const std::string stocks = w.stored(keys::stocks), moves = w.stored(keys::mouvements),
                      sales = w.stored(keys::ventes);
    auto held_sales = w.data->get(keys::ventes);
    w.kv->fail_writes_of(failing);
    ActionResult r = save_sale(*w.data, SalesWorld::product("5", "100"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Enregistrement impossible : aucune vente validée") << failing;
    EXPECT_EQ(w.stored(keys::stocks), stocks) << failing;
    EXPECT_EQ(w.stored(keys::mouvements), moves) << failing;
    EXPECT_EQ(w.stored(keys::ventes), sales) << failing;
    EXPECT_EQ(w.data->get(keys::ventes), held_sales);  // the held copy is the same list
    // The held balance must also stay at 90; 85 would mean that memory kept a sale the store
    // refused.
    EXPECT_EQ((*w.data->get(keys::stocks))[0]["quantite"], 90);
  }
}

// A standing sale takes no stock: it sells the surface of a running cycle for one agreed price,
// then ends the cycle on the day of the sale.
TEST(StandingSale, SellsTheWholeCycleAndClosesIt) {
  SalesWorld w;
  ActionResult r = save_sale(*w.data, SalesWorld::standing("c1", "100000"));
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "Vente VTE-0001 enregistrée · culture CUL-0001 vendue sur pied et terminée");
  const Record s = w.list(keys::ventes)[0];
  EXPECT_EQ(s["nature"], "Vente sur pied");
  EXPECT_EQ(s["produit"], "Tomate sur pied (Mongal F1)");
  EXPECT_EQ(s["quantite"], 400);
  EXPECT_EQ(s["unite"], "m²");
  // Derived from the agreed price: 100000 / 400 m² = 250. The total remains the agreed price.
  EXPECT_EQ(s["prixUnitaire"], 250);
  EXPECT_EQ(s["stockId"], "");
  EXPECT_EQ(s["cultureId"], "c1");
  EXPECT_EQ(s["total"], 100000);
  const Record cycle = w.list(keys::cultures)[0];
  EXPECT_EQ(cycle["statut"], "Terminée");
  EXPECT_EQ(cycle["dateFin"], s["date"]);
  // Sold once: the closed cycle cannot be sold again.
  EXPECT_EQ(save_sale(*w.data, SalesWorld::standing("c1", "100000")).message,
            "Vente refusée : choisissez une culture en cours");

  // The row finds its cycle through the lookups, which are filled after the sale, so a cycle that
  // has just ended must still be described.
  SaleLookups lookups;
  fill_sale_lookups(lookups, *w.data, false);
  SaleRow row = sale_row(lookups, s);
  EXPECT_EQ(row.cycle_line, "Culture CUL-0001 · Tomates du bas-fond · 400 m² · Bas-fond nord");
  EXPECT_EQ(row.etat, "À confirmer");
}

TEST(StandingSale, RefusalsAndSmallSurfaces) {
  SalesWorld w;
  const std::string cycles = w.stored(keys::cultures);
  EXPECT_EQ(save_sale(*w.data, SalesWorld::standing("c3", "50000")).message,
            "Vente refusée : délai avant récolte de CUL-0003 jusqu'au 19/03/2026");
  // A price of 0 has its own message here, although a product sale accepts it.
  EXPECT_EQ(save_sale(*w.data, SalesWorld::standing("c1", "0")).message,
            "Indiquez le prix convenu pour la récolte sur pied");
  // A cycle that is not running and an empty id are refused alike.
  EXPECT_EQ(save_sale(*w.data, SalesWorld::standing("c4", "1000")).message,
            "Vente refusée : choisissez une culture en cours");
  EXPECT_EQ(save_sale(*w.data, SalesWorld::standing("", "1000")).message,
            "Vente refusée : choisissez une culture en cours");
  EXPECT_EQ(save_sale(*w.data, SalesWorld::standing("c1", "-1")).message, "Vente refusée : client ou prix invalide");
  EXPECT_EQ(save_sale(*w.data, SalesWorld::standing("c1", "1000.5")).message, "Vente refusée : client ou prix invalide");
  EXPECT_EQ(w.stored(keys::ventes), "<absent>");
  EXPECT_EQ(w.stored(keys::cultures), cycles);

  // The form offers the treated cycle but not as a choice, and proposes the first free one.
  auto choices = standing_cycle_choices(*w.data, "2026-03-15");
  ASSERT_EQ(choices.size(), 3u);
  EXPECT_TRUE(choices[0].enabled);
  EXPECT_FALSE(choices[2].enabled);
  EXPECT_NE(choices[2].label.find(" — délai avant récolte jusqu’au 19/03/2026"), std::string::npos);
  EXPECT_EQ(proposed_cycle(choices), "c1");

  // A surface below 1 m² divides by 1.
  ActionResult r = save_sale(*w.data, SalesWorld::standing("c2", "7000"));
  ASSERT_TRUE(r.ok) << r.message;
  // The agreed price 7000 divided by 1 stays 7000, which also keeps a tiny or zero surface from
  // inflating the unit price or dividing by zero.
  EXPECT_EQ(w.list(keys::ventes)[0]["prixUnitaire"], 7000);
  EXPECT_EQ(w.list(keys::ventes)[0]["produit"], "Oignon sur pied");
}

// The sale and the closing of its cycle stand or fall together. No sale existed before, so after a
// failure the sales key must be absent again, not hold an empty list.
TEST(StandingSale, AFailedWriteKeepsTheCycleRunningAndStoresNoSale) {
  for (const char* failing : {keys::ventes, keys::cultures}) {
    SalesWorld w;
    const std::string cycles = w.stored(keys::cultures);
    w.kv->fail_writes_of(failing);
    EXPECT_EQ(save_sale(*w.data, SalesWorld::standing("c1", "1000")).message,
              "Enregistrement impossible : aucune vente validée");
    EXPECT_EQ(w.stored(keys::cultures), cycles);
    EXPECT_EQ(w.stored(keys::ventes), "<absent>");
  }
}

TEST(SaleScreen, CardsRowsAndPaymentStates) {
  EXPECT_EQ(payment_state(1000, 0), "À confirmer");
  EXPECT_EQ(payment_state(1000, 400), "Partiellement payée");
  EXPECT_EQ(payment_state(1000, 1000), "Soldée");
  // Zero paid on a zero total is not counted as settled, even though nothing is owed.
  EXPECT_EQ(payment_state(0, 0), "À confirmer");

  Collection sales{Record{{"id", "v1"}, {"code", "VTE-0001"}, {"nature", "Produit"}, {"total", 10000},
                          {"createdAt", "2026-03-14T23:30:00.000Z"}, {"client", "Awa"}, {"produit", "Oignon"},
                          {"quantite", 12.5}, {"unite", "kg"}},
                   Record{{"id", "v2"}, {"code", "VTE-0002"}, {"nature", "Vente sur pied"}, {"total", 5000}},
                   Record{{"id", "v3"}, {"code", "VTE-0003"}, {"total", 0}}};
  Collection purchases{Record{{"montant", 2500}}, Record{{"montant", 1500}}};
  auto cards = sale_cards(sales, purchases);
  ASSERT_EQ(cards.size(), 4u);
  EXPECT_EQ(cards[0].value, "3");
  EXPECT_EQ(cards[1].value, "15\u202f000 FCFA");
  EXPECT_EQ(cards[2].value, "1");
  EXPECT_EQ(cards[2].caption, "5\u202f000 FCFA · cultures cédées");
  EXPECT_EQ(cards[3].value, "4\u202f000 FCFA");
  EXPECT_EQ(cards[3].caption, "2 achat(s) · dépenses liées");

  // The receipt of 100.5 is left out of the paid sum, so v1 has 4000 paid and 10000 - 4000 = 6000
  // remaining, while v2 is paid in full.
  Collection receipts{Record{{"id", "r1"}, {"venteId", "v1"}, {"montant", 4000}, {"financeId", "f1"}},
                      Record{{"id", "r2"}, {"venteId", "v1"}, {"montant", 100.5}, {"financeId", "f2"}},  // not valid
                      Record{{"id", "r3"}, {"venteId", "v2"}, {"montant", 5000}, {"financeId", "f3"}}};
  SaleLookups lookups;
  // Only the paid index is filled; sale_row has to cope with the other lookups left at their
  // defaults.
  lookups.paid = std::make_shared<const PaidIndex>(paid_by_sale(receipts));
  SaleRow row = sale_row(lookups, sales[0]);
  // 23:30 UTC is 00:30 the next day at UTC+1, so the date moves from the 14th to the 15th.
  EXPECT_EQ(row.date, "15/03/2026");  // local date in Niamey
  EXPECT_EQ(row.quantite, "12,5 kg");
  EXPECT_EQ(row.encaisse, "4\u202f000 FCFA");
  EXPECT_EQ(row.reste, "Reste : 6\u202f000 FCFA");
  EXPECT_EQ(row.etat, "Partiellement payée");
  EXPECT_TRUE(row.can_pay);
  EXPECT_EQ(sale_row(lookups, sales[1]).etat, "Soldée");
  EXPECT_FALSE(sale_row(lookups, sales[1]).can_pay);
  EXPECT_EQ(sale_row(lookups, sales[1]).cycle_line, "");  // its cycle is gone
  EXPECT_FALSE(sale_row(lookups, sales[2]).can_pay);  // price 0: nothing to pay
  EXPECT_EQ(sale_row(lookups, sales[2]).etat, "À confirmer");
}

// Names are trimmed before they are stored and compared without case, accented letters included,
// so ÉLODIE TRAORÉ clashes with Élodie Traoré.
TEST(Clients, RegisterUniqueNamesWithoutRegardToCase) {
  SalesWorld w;
  ClientForm f{"  Élodie Traoré ", " 90 00 00 00 ", "Niamey", ""};
  ActionResult r = save_client(*w.data, f);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Client CLI-0001 enregistré");
  EXPECT_EQ(w.list(keys::clients)[0]["nom"], "Élodie Traoré");
  EXPECT_EQ(w.list(keys::clients)[0]["telephone"], "90 00 00 00");
  EXPECT_EQ(save_client(*w.data, ClientForm{"ÉLODIE TRAORÉ", "", "", ""}).message, "Ce nom de client existe déjà");
  EXPECT_EQ(save_client(*w.data, ClientForm{"  ", "", "", ""}).message, "Nom du client obligatoire");
  // The failure stays in force until it is cleared below; meanwhile the list must keep its single
  // client.
  w.kv->fail_writes_of(keys::clients);
  ActionResult failed = save_client(*w.data, ClientForm{"Hama", "", "", ""});
  EXPECT_EQ(failed.message, "Impossible d'enregistrer le client");
  EXPECT_FALSE(failed.close_form);
  EXPECT_EQ(w.list(keys::clients).size(), 1u);
  w.kv->clear_write_failures();
  ASSERT_TRUE(save_client(*w.data, ClientForm{"Hama", "", "Route de Tillabéri", "Grossiste"}).ok);

  const Collection& clients = *w.data->get(keys::clients);
  EXPECT_EQ(client_names(clients), (std::vector<std::string>{"Hama", "Élodie Traoré"}));
  // The filter returns positions in the client list, where the newest comes first: Hama is 0 and
  // Élodie is 1. It searches the address and the code as well as the name.
  EXPECT_EQ(client_filter(clients, "TILLABÉRI"), (std::vector<size_t>{0}));
  EXPECT_EQ(client_filter(clients, "cli-0001"), (std::vector<size_t>{1}));
  EXPECT_EQ(client_filter(clients, "  hama").size(), 0u);  // the query is not trimmed

  // A sale to a name of the register counts for it, whatever the case; others count for nobody.
  auto sale = SalesWorld::product("1", "10");
  sale.client = "élodie traoré";
  ASSERT_TRUE(save_sale(*w.data, sale).ok);
  // A sale may name a client who is not in the register; it is saved but adds to no row.
  sale.client = "Inconnu";
  ASSERT_TRUE(save_sale(*w.data, sale).ok);
  auto index = sales_by_client(*w.data->get(keys::ventes));
  EXPECT_EQ(client_row(index, clients[1]).ventes, "1");
  ClientRow hama = client_row(index, clients[0]);
  EXPECT_EQ(hama.ventes, "0");
  // An empty phone number is shown as a dash.
  EXPECT_EQ(hama.telephone, "—");
  EXPECT_EQ(hama.observations, "Grossiste");
}

}  // namespace
