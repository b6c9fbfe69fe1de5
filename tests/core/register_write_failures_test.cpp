// Every register's actions on the held collections, with the store refusing
// the write of one key: the save-failed message, and nothing changed in
// memory or on disk.
#include <gtest/gtest.h>

#include <functional>

#include "core/commerce/finances.h"
#include "core/commerce/stocks.h"
#include "core/production/nursery.h"
#include "core/production/seeds.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"
#include "core/territory/growers.h"
#include "temp_store.h"

using namespace jardinor;
using jardinor::testing::TempStore;

namespace {

// Pairs one register action with the store key whose write is refused while it runs. An empty
// prepare means the action needs no earlier data. The keys list can go beyond failing_key, because
// an action that changes two collections must leave both as they were when either write fails.
struct FailureCase {
  const char* name;
  const char* failing_key;
  std::function<void(store::Collections&)> prepare;  // stored before the failing action
  std::function<ActionResult(store::Collections&)> act;
  std::vector<const char*> keys;  // what the action would change
};

commerce::StockForm stock(const char* produit, const char* quantite) {
  commerce::StockForm f;
  f.produit = produit;
  f.quantite = quantite;
  return f;
}

// The collection must hold at least one record, since front() on an empty one is undefined. The
// cases that use this store a record in prepare first.
std::string first_id(store::Collections& data, const char* key) { return text_of(data.get(key)->front(), "id"); }

Record grower(const char* prenom, const char* nom) {
  Record f = territory::new_grower_form(Record::object());
  f["prenom"] = prenom;
  f["nom"] = nom;
  return f;
}

std::vector<FailureCase> cases() {
  // ASSERT_TRUE returns from the function it stands in, which must be void; in these lambdas a
  // failure ends the preparation, not the test. The 5 stored here cover the 2 that the movement
  // case takes out, so the refused write is what makes that action fail.
  auto with_line = [](store::Collections& d) { ASSERT_TRUE(commerce::save_stock_line(d, stock("Oignon", "5")).ok); };
  // The finance case captures this form by copy, because its lambda runs after cases() has
  // returned and a reference to a local would dangle.
  commerce::FinanceForm op;
  op.libelle = "Carburant";
  op.montant = "2500";
  op.dateOperation = "2026-12-01";
  return {
      {"new stock line, its movement refused", keys::mouvements, {},
       [](store::Collections& d) { return commerce::save_stock_line(d, stock("Tomate", "12")); },
       {keys::stocks, keys::mouvements}},
      {"new stock line, the line refused", keys::stocks, {},
       [](store::Collections& d) { return commerce::save_stock_line(d, stock("Tomate", "12")); },
       {keys::stocks, keys::mouvements}},
      {"movement", keys::mouvements, with_line,
       [](store::Collections& d) {
         return commerce::record_movement(d, first_id(d, keys::stocks), {"Sortie", "2", "vente"});
       },
       {keys::stocks, keys::mouvements}},
      {"stock deletion", keys::stocks,
       [](store::Collections& d) { ASSERT_TRUE(commerce::save_stock_line(d, stock("Neem", "0")).ok); },
       [](store::Collections& d) { return commerce::delete_stock_line(d, first_id(d, keys::stocks)); },
       {keys::stocks}},
      {"finance operation", keys::finances, {},
       [op](store::Collections& d) { return commerce::save_finance_operation(d, op); }, {keys::finances}},
      {"grower", keys::maraichers, {},
       [](store::Collections& d) { return territory::save_grower(d, grower("Aïssa", "Maïga"), {}); },
       {keys::maraichers}},
      {"seed lot", keys::semences, {},
       [](store::Collections& d) {
         // The unmodified form is dated the same day as the check, so it passes validation and the
         // action gets as far as the write.
         return production::save_seed_lot(d, production::new_seed_form("2026-12-01"), {}, "2026-12-01");
       },
       {keys::semences}},
      {"seed lot status", keys::semences,
       [](store::Collections& d) {
         ASSERT_TRUE(production::save_seed_lot(d, production::new_seed_form("2026-12-01"), {}, "2026-12-01").ok);
       },
       [](store::Collections& d) { return production::set_seed_lot_status(d, first_id(d, keys::semences), "Épuisé"); },
       {keys::semences}},
      {"sowing", keys::pepiniere, {},
       [](store::Collections& d) {
         return production::save_sowing(d, production::new_sowing_form({}, "2026-12-01"), "2026-12-01");
       },
       {keys::pepiniere}},
  };
}

TEST(RegisterWriteFailures, TheMessageAndNothingChanged) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    TempStore s;
    store::Collections data(*s.kv);
    if (c.prepare) c.prepare(data);
    std::vector<Collection> before, on_disk;
    for (const char* k : c.keys) {
      // Copies are taken, so whatever the action does to the held collection cannot alter the
      // reference.
      before.push_back(*data.get(k));
      on_disk.push_back(store::read_collection_plain(*s.kv, k));
    }
    // Writes are refused only from here on: prepare has to succeed, and the snapshots must show
    // the state just before the action.
    s.kv->fail_writes_of(c.failing_key);
    ActionResult r = c.act(data);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, kSaveFailed);
    EXPECT_FALSE(r.close_form);
    s.kv->clear_write_failures();
    // The store's cache is dropped so that the last reads show what is on disk. The held
    // collections in data are kept, so get() still shows what the failed action left in memory.
    s.kv->clear_cache();
    for (size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_EQ(*data.get(c.keys[i]), before[i]) << c.keys[i];
      EXPECT_EQ(store::read_collection_plain(*s.kv, c.keys[i]), on_disk[i]) << c.keys[i];
    }
  }
}

}  // namespace
