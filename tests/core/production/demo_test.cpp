#include "core/demo/demo.h"

#include <gtest/gtest.h>

#include <map>

#include "../temp_store.h"
#include "core/model/dates.h"
#include "core/store/collections.h"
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
      if (!last_end.empty())
        EXPECT_GE(text_of(*c, "dateMiseEnPlace"), model::add_days(last_end, number_of(p, "reposMinJours")));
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

}  // namespace
