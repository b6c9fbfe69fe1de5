/*
 * Checks that saving a purchase also creates what follows from it: a protected expense, and
 * depending on its nature a stock movement or a seed lot. The tests save a form through the
 * world's held collections, then follow the ids and codes from the purchase to the other records.
 * They also verify that a refused form or a failed write leaves every key as it was.
 */
#include "core/commerce/purchases.h"

#include <gtest/gtest.h>

#include <map>

#include "core/commerce/finances.h"
#include "sales_world.h"

using namespace jardinor;
using namespace jardinor::commerce;
using jardinor::testing::SalesWorld;

namespace {

// The latest date a purchase accepts is the UTC date: pin that one, so the
// purchases dated "today" stay valid in the hour after local midnight.
struct PurchaseWorld : SalesWorld {
  // With this date fixed, 2026-03-15 is the last day accepted and 2026-03-16 is refused below.
  PurchaseWorld() { model::clock::pin_utc_today(jardinor::testing::kSalesToday); }
};

// A valid purchase of 10 units for line s2, which the other tests alter. The blanks around the
// supplier are there to show that names are trimmed.
PurchaseForm fertiliser(const char* montant = "12000") {
  PurchaseForm f;
  f.nature = "Engrais et amendements";
  f.fournisseur = " Agro-dealer Saga ";
  f.date = "2026-03-15";
  f.montant = montant;
  f.stockId = "s2";
  f.quantite = "10";
  return f;
}

TEST(Purchase, FertiliserEntersAnExistingLineWithItsProtectedExpense) {
  PurchaseWorld w;
  ActionResult r = save_purchase(*w.data, fertiliser("2500.5"));
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "Achat ACH-0001 enregistré · dépense FIN-0001 · entrée en stock");
  const Record p = w.list(keys::achats)[0];
  // Amounts are rounded to whole francs, here 2500.5 up to 2501, and the expense below must carry
  // the same rounded value.
  EXPECT_EQ(p["montant"], 2501);
  EXPECT_EQ(p["fournisseur"], "Agro-dealer Saga");
  EXPECT_EQ(p["libelle"], "NPK 15-15-15 (10 sacs)");
  EXPECT_EQ(p["quantite"], 10);
  EXPECT_EQ(p["unite"], "sacs");
  EXPECT_EQ(p["stockId"], "s2");
  EXPECT_EQ(p["semenceId"], "");
  // The line keeps its place in the list; only its quantity changes, from 3 to 3 + 10 = 13.
  Record line = w.list(keys::stocks)[1];
  EXPECT_EQ(line["quantite"], 13);
  const Record m = w.list(keys::mouvements)[0];
  EXPECT_EQ(m["id"], p["movementId"]);
  EXPECT_EQ(m["type"], "Entrée");
  EXPECT_EQ(m["avant"], 3);
  EXPECT_EQ(m["apres"], 13);
  EXPECT_EQ(m["motif"], "Achat ACH-0001 · Agro-dealer Saga");
  const Record e = w.list(keys::finances)[0];
  EXPECT_EQ(e["id"], p["financeId"]);
  EXPECT_EQ(e["type"], "Dépense");
  EXPECT_EQ(e["categorie"], "Engrais et amendements");
  EXPECT_EQ(e["montant"], 2501);
  EXPECT_EQ(e["libelle"], "Achat ACH-0001 · NPK 15-15-15 (10 sacs) · Agro-dealer Saga");
  EXPECT_EQ(e["origine"], "Achat ACH-0001");
  // The receipts list passed is empty, so the protection has to come from the expense record
  // itself.
  EXPECT_TRUE(is_protected(e, {}));
}

TEST(Purchase, NewArticleAndPlantProtectionLine) {
  PurchaseWorld w;
  PurchaseForm f = fertiliser();
  f.nature = "Produits phytosanitaires";
  f.stockId = "s2";  // an "Intrant" line is not a plant-protection line
  EXPECT_EQ(save_purchase(*w.data, f).message, "Choisissez un article existant ou nommez le nouvel article");
  // Naming a new article is enough: stockId is still s2, but a line is created and s2 is not used.
  f.nouvelArticle = "Huile de neem";
  f.uniteArticle = "litres";
  f.quantite = "2";
  ASSERT_TRUE(save_purchase(*w.data, f).ok);
  // A new line goes to the front, unlike a purchase for an existing one, which leaves the order
  // alone.
  const Record line = w.list(keys::stocks)[0];
  EXPECT_EQ(line["code"], "STK-0003");
  EXPECT_EQ(line["categorie"], "Phytosanitaire");
  EXPECT_EQ(line["emplacement"], "Armoire phytosanitaire fermée");
  EXPECT_EQ(line["observations"], "Créé par l'achat ACH-0001");
  EXPECT_EQ(line["quantite"], 2);
  EXPECT_EQ(w.list(keys::mouvements)[0]["avant"], 0);
  EXPECT_EQ(w.list(keys::finances)[0]["categorie"], "Produits phytosanitaires");
  // Once created, the line is the one proposed for the next purchase of this nature.
  EXPECT_EQ(proposed_purchase_line(*w.data->get(keys::stocks), "Produits phytosanitaires"), text_of(line, "id"));
}

TEST(Purchase, SeedsCreateALotWithAGeneratedLabel) {
  PurchaseWorld w;
  PurchaseForm f = fertiliser("15000");
  f.nature = "Semences";
  f.espece = "Tomate";
  f.variete = " Roma VF ";
  f.quantite = "250";
  f.uniteSemence = "g";
  f.datePeremption = "2026-03-15";  // the purchase date itself is accepted
  ActionResult r = save_purchase(*w.data, f);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "Achat ACH-0001 enregistré · dépense FIN-0001 · lot de semences SEM-0001 créé");
  const Record p = w.list(keys::achats)[0];
  // Built from the species in lower case, the trimmed variety and the quantity with its unit; the
  // form gives no libelle.
  EXPECT_EQ(p["libelle"], "Semences de tomate Roma VF (250 g)");
  const Record lot = w.list(keys::semences)[0];
  EXPECT_EQ(lot["id"], p["semenceId"]);
  EXPECT_EQ(lot["statut"], "Disponible");
  EXPECT_EQ(lot["variete"], "Roma VF");
  // The form does not set a germination rate, so this is the default.
  EXPECT_EQ(lot["tauxGermination"], 85);
  EXPECT_EQ(lot["observations"], "Acheté (ACH-0001)");
  EXPECT_EQ(w.list(keys::finances)[0]["categorie"], "Semences et plants");
  // The form still carries stockId s2 from fertiliser(), but a seed purchase must not move any
  // stock.
  EXPECT_TRUE(w.list(keys::mouvements).empty());
}

TEST(Purchase, RefusalsInTheirOrderStoreNothing) {
  PurchaseWorld w;
  const std::string stocks = w.stored(keys::stocks);
  // Starts from a valid form and applies one change, so the fault under test is the only one.
  auto with = [](auto change) {
    PurchaseForm f = fertiliser();
    change(f);
    return f;
  };
  const char* kBase = "Achat refusé : fournisseur, date ou montant invalide";
  struct Case {
    PurchaseForm form;
    const char* message;
  };
  // The amount 0.4 is positive but rounds to 0 francs, so it is refused like a negative one.
  // Quantities as small as 0.009 are refused too. The seed cases get their own wording, and keep
  // the valid quantity 10 unless they change it.
  for (const Case& c : {
           Case{with([](PurchaseForm& f) { f.fournisseur = " "; }), kBase},
           Case{with([](PurchaseForm& f) { f.date = ""; }), kBase},
           Case{with([](PurchaseForm& f) { f.date = "2026-03-16"; }), kBase},
           Case{with([](PurchaseForm& f) { f.montant = "0.4"; }), kBase},
           Case{with([](PurchaseForm& f) { f.montant = "-100"; }), kBase},
           Case{with([](PurchaseForm& f) { f.montant = "abc"; }), kBase},
           Case{with([](PurchaseForm& f) { f.quantite = "abc"; }), "Indiquez la quantité achetée"},
           Case{with([](PurchaseForm& f) { f.quantite = "0"; }), "Indiquez la quantité achetée"},
           Case{with([](PurchaseForm& f) { f.quantite = "0.009"; }), "Indiquez la quantité achetée"},
           Case{with([](PurchaseForm& f) { f.nature = "Semences"; f.quantite = "-1"; }),
                "Indiquez la quantité de semences achetée"},
           Case{with([](PurchaseForm& f) { f.nature = "Semences"; f.quantite = "0.001"; }),
                "Indiquez la quantité de semences achetée"},
           Case{with([](PurchaseForm& f) { f.nature = "Semences"; f.tauxGermination = "101"; }),
                "Taux de germination invalide (0 à 100 %)"},
           Case{with([](PurchaseForm& f) { f.nature = "Semences"; f.tauxGermination = "85.5"; }),
                "Taux de germination invalide (0 à 100 %)"},
           Case{with([](PurchaseForm& f) { f.nature = "Semences"; f.datePeremption = "2026-03-14"; }),
                "Date de péremption antérieure à l’achat"},
           Case{with([](PurchaseForm& f) { f.nature = "Matériel"; f.libelle = "  "; }), "Décrivez l'objet de l'achat"},
       }) {
    ActionResult r = save_purchase(*w.data, c.form);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, c.message) << c.form.nature << " " << c.form.montant << " " << c.form.date;
  }
  // Even an empty list would show here: a refusal must not create the keys.
  for (const char* key : {keys::achats, keys::finances, keys::semences}) EXPECT_EQ(w.stored(key), "<absent>") << key;
  EXPECT_EQ(w.stored(keys::stocks), stocks);
}

TEST(Purchase, AFailedWriteStoresNothingOfTheFiveKeys) {
  // A fertiliser purchase adds no seed lot, yet a failing write of semences must still make it
  // fail: that key is part of the same group of writes.
  for (const char* failing : {keys::mouvements, keys::semences, keys::finances, keys::achats}) {
    PurchaseWorld w;
    // A first purchase succeeds, so the comparison below starts from lists that already have
    // content.
    ASSERT_TRUE(save_purchase(*w.data, fertiliser()).ok);
    std::map<std::string, std::string> before;
    for (const char* key : {keys::stocks, keys::mouvements, keys::semences, keys::finances, keys::achats})
      before[key] = w.stored(key);
    w.kv->fail_writes_of(failing);
    ActionResult r = save_purchase(*w.data, fertiliser());
    EXPECT_EQ(r.message, "Enregistrement impossible : aucun achat validé") << failing;
    for (const auto& [key, text] : before) EXPECT_EQ(w.stored(key.c_str()), text) << failing << " → " << key;
    // The held copy must not keep the failed purchase either, or the screen would show one that is
    // not stored.
    EXPECT_EQ(w.data->get(keys::achats)->size(), 1u);
  }
}

TEST(Purchase, EquipmentTouchesNeitherStockNorSeedsAndRowsShowTheLinks) {
  PurchaseWorld w;
  PurchaseForm f = fertiliser("35000");
  f.nature = "Matériel";
  f.libelle = "Pulvérisateur à dos";
  ASSERT_TRUE(save_purchase(*w.data, f).ok);
  const Record p = w.list(keys::achats)[0];
  // The quantity 10 and line s2 left in the form are dropped for equipment, so the record does not
  // suggest a stock entry.
  EXPECT_EQ(p["quantite"], 0);
  EXPECT_EQ(p["unite"], "");
  EXPECT_EQ(p["stockId"], "");
  EXPECT_EQ(w.list(keys::stocks)[1]["quantite"], 3);
  EXPECT_EQ(w.list(keys::finances)[0]["categorie"], "Matériel");
  // This second purchase takes position 0 and moves the equipment to 1, which is why the rows
  // below are read in that order.
  ASSERT_TRUE(save_purchase(*w.data, fertiliser()).ok);

  PurchaseLookups lookups;
  fill_purchase_lookups(lookups, *w.data->get(keys::stocks), *w.data->get(keys::semences));
  PurchaseRow fert = purchase_row(lookups, (*w.data->get(keys::achats))[0]);
  EXPECT_EQ(fert.liens, "FIN-0002 · STK-0002");
  EXPECT_EQ(fert.montant, "12\u202f000 FCFA");
  EXPECT_EQ(fert.date, "15/03/2026");
  EXPECT_EQ(purchase_row(lookups, (*w.data->get(keys::achats))[1]).liens, "FIN-0001");
  // Neither id exists in the lookups. The row then shows the plain words "stock" and "semence" in
  // place of codes.
  Record orphan{{"financeCode", "FIN-0009"}, {"stockId", "gone"}, {"semenceId", "gone"}};
  EXPECT_EQ(purchase_row(lookups, orphan).liens, "FIN-0009 · stock · semence");
  EXPECT_EQ(purchase_form_warning("Semences"),
            "L’achat est considéré comme payé : il crée une dépense protégée dans Finances et un lot dans le registre "
            "Semences.");
  EXPECT_EQ(purchase_form_warning("Autre"), "L’achat est considéré comme payé : il crée une dépense protégée dans Finances.");
}

}  // namespace
