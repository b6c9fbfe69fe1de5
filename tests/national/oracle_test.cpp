// The oracle: three demo structures of different seeds and scales, exported
// and imported; every figure of the national and business-intelligence
// views over the server equals the local computation on one store holding
// the three structures' records together.
#include <algorithm>
#include <map>

#include "core/decision/bi.h"
#include "core/decision/national.h"
#include "core/store/held.h"
#include "core/store/json_codec.h"
#include "core/store/keys.h"
#include "national/server_import.h"
#include "national/server_view.h"
#include "national_fixture.h"

using namespace jardinor;
using namespace jardinor::testing;

namespace {

// Checks the figures that national server queries give against the same figures computed locally.
// Both sides are flattened by describe into one text, so a single comparison covers a whole view
// and a mismatch prints as readable lines. The test imports the packages of three demo structures,
// joins their records into one union store, then runs a list of filters through both paths. It
// ends with the view of one structure alone, compared with that structure's own store. The union
// must be built in the order of the structures' ids, because the order of the records is part of
// what is compared.
std::string describe(const decision::NationalView& v) {
  std::string out;
  for (const auto& t : v.tiles) out += "tile " + t.label + "=" + t.value + " (" + t.caption + ")\n";
  for (const auto& h : v.harvests) out += "harvest " + h.name + "=" + h.shown + "\n";
  for (const auto& a : v.areas) out += "area " + a.name + "=" + a.shown + "\n";
  for (const auto& r : v.regions)
    out += "region " + r.region + " " + std::to_string(r.growers) + "/" + std::to_string(r.farms) + "/" +
           std::to_string(r.area) + "/" + std::to_string(r.ratio) + "\n";
  out += "stock " + v.stock_line + "\n";
  for (const auto& s : v.stock_alerts) out += "alert " + s + "\n";
  out += "lots " + std::to_string(v.transformation_lots) + (v.transformation ? " transformation\n" : "\n");
  return out;
}
// The order of sources, tiles and indicators is kept in the text, so two views with equal figures
// in a different order do not match.
std::string describe(const decision::BiData& b) {
  std::string out;
  for (const auto& s : b.sources) out += s.title + "=" + std::to_string(s.count) + " " + s.state() + "\n";
  for (const auto& t : b.tiles) out += t.label + "=" + t.value + " (" + t.caption + ")\n";
  for (const auto& i : b.indicators) out += i.label + "=" + i.value + "\n";
  return out + b.mean_yield + " " + b.mean_yield_caption + "\n" + b.flagged_warning;
}

TEST(NationalOracle, ServerFiguresEqualTheLocalViewOnTheUnionStore) {
  REQUIRE_CLUSTER();
  auto c = connect(cluster().fresh_database("oracle"));
  ASSERT_TRUE(c);
  ASSERT_TRUE(national::init_schema(*c).ok());
  TempDir dir;
  // These own the demo stores for the whole test: by_id below holds plain pointers into them.
  std::vector<std::unique_ptr<DemoStructure>> structures;
  structures.push_back(std::make_unique<DemoStructure>(101, 1, "Coopérative de Kollo"));
  structures.push_back(std::make_unique<DemoStructure>(202, 2, "Groupement de Say"));
  structures.push_back(std::make_unique<DemoStructure>(303, 1, "Union de Tahoua"));
  for (std::size_t i = 0; i < structures.size(); ++i) {
    auto out = national::import_package(*c, structures[i]->package(dir.path, 0, "s" + std::to_string(i) + ".zekora"));
    // Stops at the first failed import, since a missing structure would make the comparisons below
    // differ for a reason unrelated to the figures.
    ASSERT_EQ(out.status, national::ImportStatus::Imported) << out.message;
  }

  // The union store: every list of the three, in the server's order of structures.
  std::vector<std::pair<std::string, store::KvStore*>> by_id;
  // Pairs each structure's id with a non-owning pointer to its store, so that sorting the pairs
  // sorts by id.
  for (auto& s : structures) by_id.emplace_back(text_of(*store::read_object(*s->store.kv, keys::identite), "id"), s->store.kv.get());
  std::sort(by_id.begin(), by_id.end());
  std::map<std::string, Collection> lists;
  for (auto& [id, kv] : by_id) {
    store::Collections data(*kv);
    for (const std::string& key : kv->keys()) {
      // A key that does not read as a collection contributes nothing to the union.
      if (data.state(key) != store::StoredState::Readable) continue;
      // Lists of the same key are joined end to end, without merging records: first all those of
      // the lowest id, then the next.
      for (const Record& r : *data.get(key)) lists[key].push_back(r);
    }
  }
  TempStore union_store;
  std::vector<store::Change> changes;
  // Each list is moved into its change, so lists holds nothing usable after this loop.
  for (auto& [key, list] : lists) changes.push_back(store::change(key, std::move(list)));
  ASSERT_TRUE(store::commit(*union_store.kv, changes));
  store::Collections union_data(*union_store.kv);
  // Read once and shared by all the filters below, as the union store does not change after its
  // commit.
  auto local = decision::read_national_sources(union_data);

  // Filters: every sector; no place, each region with data and one without,
  // then a department and a commune of the lists, and a species.
  std::vector<decision::NationalFilters> filters;
  for (const auto& sector : decision::crop_sectors()) {
    decision::NationalFilters f;
    f.sector = sector.id;
    filters.push_back(f);
    // One region appears twice, the second time in capitals, without its accent and with a
    // trailing space: server and local view must agree on such spellings too.
    for (const char* region : {"Tillabéri", "TILLABERI ", "Niamey", "Dosso", "Agadez", "Diffa"}) {
      decision::NationalFilters g = f;
      g.region = region;
      filters.push_back(g);
      auto deps = decision::department_choices(*local, g);
      if (!deps.empty()) {
        // Copies widen step by step: d starts from the region filter, is stored with a department,
        // then stored again with a commune, so each level is tested separately.
        decision::NationalFilters d = g;
        d.departement = deps.front();
        filters.push_back(d);
        auto communes = decision::commune_choices(*local, d);
        if (!communes.empty()) {
          d.commune = communes.back();
          filters.push_back(d);
        }
      }
    }
    auto species = decision::species_choices(*local, f);
    if (!species.empty()) {
      decision::NationalFilters s = f;
      s.species = species.front();
      filters.push_back(s);
    }
  }
  // Each sector brings at least seven filters, the bare one and six regions, before any
  // department, commune or species is added.
  ASSERT_GT(filters.size(), 30u);
  std::size_t non_empty = 0;
  for (const auto& f : filters) {
    // Names the filter in the failure message, since the loop runs the same checks for all of
    // them.
    const std::string what = "secteur " + f.sector + ", région « " + f.region + " », département « " + f.departement +
                             " », commune « " + f.commune + " », espèce « " + f.species + " »";
    std::string error;
    auto server = national::server_national_view(*c, f, {}, &error);
    ASSERT_TRUE(server) << error;
    // The choice lists are compared below with the same filter as the view, including the fields
    // already filled in.
    const auto expected = decision::national_view(*local, f);
    EXPECT_EQ(describe(*server), describe(expected)) << what;
    if (!expected.harvests.empty() || !expected.areas.empty()) ++non_empty;
    EXPECT_EQ(national::server_department_choices(*c, f, {}), decision::department_choices(*local, f)) << what;
    EXPECT_EQ(national::server_commune_choices(*c, f, {}), decision::commune_choices(*local, f)) << what;
    EXPECT_EQ(national::server_species_choices(*c, f, {}), decision::species_choices(*local, f)) << what;
  }
  EXPECT_GT(non_empty, 10u);  // the comparison is not over empty views
  // Setting JARDINOR_SHOW prints the first filter's local view, that of the first sector with no
  // place.
  if (std::getenv("JARDINOR_SHOW")) std::cerr << filters.size() << " filtres\n" << describe(decision::national_view(*local, filters[0]));

  std::string error;
  auto bi = national::server_bi(*c, {}, &error);
  ASSERT_TRUE(bi) << error;
  EXPECT_EQ(describe(*bi), describe(decision::compute_bi(union_data)));

  // A structure filter is the view of that structure's own store.
  store::Collections own(*by_id.front().second);
  auto own_sources = decision::read_national_sources(own);
  decision::NationalFilters all;
  auto scoped = national::server_national_view(*c, all, {by_id.front().first}, &error);
  ASSERT_TRUE(scoped) << error;
  EXPECT_EQ(describe(*scoped), describe(decision::national_view(*own_sources, all)));
  // The filter lists of one structure: each name's spelling is then its own first.
  for (const char* region : {"", "Tillabéri", "Niamey"}) {
    decision::NationalFilters f;
    f.region = region;
    // The department is added to the same f on the second pass, and f starts afresh for each
    // region. Without a department to choose, that pass is skipped.
    for (bool with_department : {false, true}) {
      if (with_department) {
        auto deps = decision::department_choices(*own_sources, f);
        if (deps.empty()) continue;
        f.departement = deps.back();
      }
      const national::Scope one = {by_id.front().first};
      const std::string what = std::string("structure seule, région « ") + region + " », département « " +
                               f.departement + " »";
      EXPECT_EQ(national::server_department_choices(*c, f, one), decision::department_choices(*own_sources, f)) << what;
      EXPECT_EQ(national::server_commune_choices(*c, f, one), decision::commune_choices(*own_sources, f)) << what;
      EXPECT_EQ(national::server_species_choices(*c, f, one), decision::species_choices(*own_sources, f)) << what;
    }
  }
  auto scoped_bi = national::server_bi(*c, {by_id.front().first}, &error);
  ASSERT_TRUE(scoped_bi);
  // Scoped to one id, the server must match the computation on that store alone, not on the union.
  EXPECT_EQ(describe(*scoped_bi), describe(decision::compute_bi(own)));
}

}  // namespace
