#include "core/demo/demo.h"

#include <gtest/gtest.h>

#include <map>

#include "../temp_store.h"
#include "core/model/dates.h"
#include "core/store/collections.h"
#include "core/commerce/finances.h"
#include "core/commerce/harvest_stock_entry.h"
#include "core/commerce/stocks.h"
#include "core/production/harvests.h"
#include "core/territory/plots.h"

using namespace jardinor;
using jardinor::testing::TempStore;

namespace {

// The demo store must look like data the screens could have written: running
// cycles fit their plot and start after its rest, transplanted sowings point
// at their cycle, and the same seed gives the same store.
TEST(Demo, TerritoryAndProductionAreConsistent) {
  TempStore s;
  const std::string today = "2025-03-15";
  ASSERT_TRUE(demo::generate_demo(*s.kv, 1, today));
  Collection plots = store::read_collection(*s.kv, keys::parcelles);
  Collection cycles = store::read_collection(*s.kv, keys::cultures);
  Collection sowings = store::read_collection(*s.kv, keys::pepiniere);
  Collection growers = store::read_collection(*s.kv, keys::maraichers);
  Collection farms = store::read_collection(*s.kv, keys::exploitations);
  EXPECT_EQ(growers.size(), 100u);
  EXPECT_GE(farms.size(), growers.size());
  EXPECT_EQ(plots.size(), 2 * farms.size());
  EXPECT_GT(cycles.size(), plots.size());
  EXPECT_FALSE(store::read_collection(*s.kv, keys::semences).empty());

  auto index = territory::index_cycles_by_plot(cycles);
  for (const Record& p : plots) {
    const auto& mine = index.of(text_of(p, "id"));
    EXPECT_LE(territory::occupied_surface(mine), number_of(p, "surface") + 1e-9) << text_of(p, "code");
    std::string last_end;
    for (const Record* c : mine)
      if (text_of(*c, "statut") != "En cours" && text_of(*c, "dateFin") > last_end) last_end = text_of(*c, "dateFin");
    for (const Record* c : mine) {
      if (text_of(*c, "statut") != "En cours") continue;
      EXPECT_EQ(text_of(p, "statut"), "Actif");
      EXPECT_LE(text_of(*c, "dateMiseEnPlace"), today);
      if (!last_end.empty()) {
        EXPECT_GE(text_of(*c, "dateMiseEnPlace"), model::add_days(last_end, number_of(p, "reposMinJours")));
      }
    }
    EXPECT_TRUE(territory::check_plot_save(p, plots, farms, cycles, text_of(p, "id")) == std::nullopt)
        << text_of(p, "code");
  }
  for (const Record& sw : sowings)
    if (text_of(sw, "statut") == "Repiquée") {
      const Record* c = find_by_id(cycles, text_of(sw, "cultureId"));
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(text_of(*c, "pepiniereId"), text_of(sw, "id"));
    }

  TempStore again;
  ASSERT_TRUE(demo::generate_demo(*again.kv, 1, today));
  EXPECT_EQ(again.kv->get(keys::cultures), s.kv->get(keys::cultures));
}

std::vector<std::string> field_names(const Record& r) {
  std::vector<std::string> out;
  for (auto it = r.begin(); it != r.end(); ++it) out.push_back(std::string(it.key()));
  return out;
}

// The demo writes each collection once instead of saving record by record;
// its records must still be those the actions write. One more harvest, its
// entry into stock and one treasury operation saved through the actions on
// the demo store give records of the same shape as the demo's own.
TEST(Demo, CommerceRecordsHaveTheShapeTheActionsWrite) {
  TempStore s;
  const std::string today = "2025-03-15";
  ASSERT_TRUE(demo::generate_demo(*s.kv, 1, today));
  store::Collections data(*s.kv);
  production::HarvestBook book = production::read_harvest_book(data);
  ASSERT_FALSE(book.production.empty());
  // A running cycle outside any pre-harvest interval on the demo's today (the
  // demo's treatments keep some cycles waiting).
  const Record* chosen = nullptr;
  for (const Record& h : book.production) {
    const Record* c = find_by_id(book.cultures, text_of(h, "cultureId"));
    production::HarvestForm probe;
    probe.cultureId = text_of(h, "cultureId");
    probe.dateProduction = today;
    if (c && text_of(*c, "statut") == "En cours" && production::form_dar_end(probe, book.protection).empty()) {
      chosen = &h;
      break;
    }
  }
  ASSERT_NE(chosen, nullptr);
  const Record demo_harvest = *chosen;

  production::HarvestForm form;
  form.maraicherId = text_of(demo_harvest, "maraicherId");
  form.exploitationId = text_of(demo_harvest, "exploitationId");
  form.cultureId = text_of(demo_harvest, "cultureId");
  form.produit = text_of(demo_harvest, "produit");
  form.dateProduction = today;
  form.quantite = "25";
  form.prixUnitaire = "300";
  auto saved = production::save_harvest(data, form, {}, today);
  ASSERT_TRUE(saved.ok) << saved.message;
  const Collection harvests = *data.get(keys::production);
  EXPECT_EQ(field_names(harvests.front()), field_names(demo_harvest));
  EXPECT_EQ(text_of(harvests.front(), "code"), store::next_code(Collection(harvests.begin() + 1, harvests.end()), "REC"));

  ASSERT_FALSE(data.get(keys::stocks)->empty());
  const Record demo_line = data.get(keys::stocks)->front(), demo_move = data.get(keys::mouvements)->front(),
               demo_post = data.get(keys::productionEntrees)->front();
  auto entered = commerce::enter_harvest_into_stock(data, text_of(harvests.front(), "id"));
  ASSERT_TRUE(entered.ok) << entered.message;
  EXPECT_EQ(field_names(data.get(keys::stocks)->front()), field_names(demo_line));
  EXPECT_EQ(field_names(data.get(keys::mouvements)->front()), field_names(demo_move));
  EXPECT_EQ(field_names(data.get(keys::productionEntrees)->front()), field_names(demo_post));

  const Collection finances = commerce::read_finances(*s.kv);
  ASSERT_FALSE(finances.empty());
  // A hand-kept operation (others modules' carry their origin).
  const Record* manual_op = nullptr;
  for (const Record& op : finances)
    if (!has_text(op, "origine")) {
      manual_op = &op;
      break;
    }
  ASSERT_NE(manual_op, nullptr);
  const Record demo_op = *manual_op;
  commerce::FinanceForm op = commerce::new_finance_form(today);
  op.libelle = "Achat de sacs";
  op.montant = "15000";
  ASSERT_TRUE(commerce::save_finance_operation(data, op).ok);
  EXPECT_EQ(field_names(data.get(keys::finances)->front()), field_names(demo_op));
}

// Harvests, stock and treasury hold together: every stock line comes from one
// marketable harvest with exactly one entry movement, and the treasury reads
// like a cooperative's: sales bring money in, growing costs it, and two
// years end with more in than out.
TEST(Demo, StockAndTreasuryAreCoherent) {
  TempStore s;
  const std::string today = "2025-03-15";
  ASSERT_TRUE(demo::generate_demo(*s.kv, 2, today));
  store::Collections data(*s.kv);
  production::HarvestBook book = production::read_harvest_book(data);
  struct {
    Collection stocks, mouvements;
  } stock{*data.get(keys::stocks), *data.get(keys::mouvements)};
  EXPECT_GT(book.production.size(), 20u);
  EXPECT_LE(book.production.size(), 80u);
  EXPECT_FALSE(stock.stocks.empty());
  // Harvest lines come from entries; the other lines are inputs bought or kept.
  size_t harvest_lines = 0;
  for (const Record& line : stock.stocks) harvest_lines += text_of(line, "categorie") == "Production";
  EXPECT_EQ(harvest_lines, book.entrees.size());
  // Every balance is the end of its own movement chain (newest movement first).
  for (const Record& line : stock.stocks) {
    const Record* newest = find_by(stock.mouvements, "stockId", text_of(line, "id"));
    ASSERT_NE(newest, nullptr) << text_of(line, "code");
    EXPECT_DOUBLE_EQ(number_of(*newest, "apres"), number_of(line, "quantite")) << text_of(line, "code");
  }
  std::map<std::string, int> codes;
  for (const Record& h : book.production) {
    ++codes[text_of(h, "code")];
    const Record* cycle = find_by_id(book.cultures, text_of(h, "cultureId"));
    ASSERT_NE(cycle, nullptr);
    EXPECT_GE(text_of(h, "dateProduction"), text_of(*cycle, "dateMiseEnPlace"));
    EXPECT_LE(text_of(h, "dateProduction"), today);
  }
  EXPECT_EQ(codes.size(), book.production.size()) << "codes en double";
  for (const Record& posting : book.entrees) {
    const Record* h = find_by_id(book.production, text_of(posting, "productionId"));
    const Record* line = find_by_id(stock.stocks, text_of(posting, "stockId"));
    const Record* move = find_by_id(stock.mouvements, text_of(posting, "movementId"));
    ASSERT_TRUE(h && line && move) << text_of(posting, "productionCode");
    EXPECT_NE(production::harvest_quality(*h), "Écart de tri");
    EXPECT_EQ(text_of(*move, "type"), "Entrée");
    EXPECT_EQ(number_of(*move, "apres"), number_of(*h, "quantite"));
    EXPECT_LE(number_of(*line, "quantite"), number_of(*h, "quantite"));  // sales take from it afterwards
  }

  Collection finances = commerce::read_finances(*s.kv);
  ASSERT_FALSE(finances.empty());
  for (const Record& op : finances) {
    const bool sale = text_of(op, "categorie").rfind("Vente", 0) == 0;
    EXPECT_EQ(text_of(op, "type") == "Recette", sale) << text_of(op, "libelle") << " / " << text_of(op, "categorie");
    EXPECT_FALSE(commerce::check_finance_form(commerce::finance_form_from(op)).has_value()) << text_of(op, "code");
  }
  // The hand-kept ledger is in date order; operations other modules add (with
  // an origin) go to the front on the day they are made.
  Collection manual;
  for (const Record& op : finances)
    if (!has_text(op, "origine") || text_of(op, "origine").empty()) manual.push_back(op);
  for (size_t i = 1; i < manual.size(); ++i)
    EXPECT_GE(text_of(manual[i - 1], "dateOperation"), text_of(manual[i], "dateOperation"));
  auto totals = commerce::finance_totals(finances, {});
  EXPECT_GT(totals.solde, 0);
  EXPECT_LT(totals.solde, totals.recettes / 2) << "un solde plausible, pas des recettes sans dépenses";
}

}  // namespace
