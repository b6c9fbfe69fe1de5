/*
 * Fills a demo store with growers, their farms and two plots per farm, where each level copies its
 * parent's id, place and creation instant. Growers are built first; one pass over them then makes
 * the farms and plots together. The lists are reversed and committed in the order growers, farms,
 * plots, which later generators rely on when they read the plots back. The random values come from
 * the context's generator, so a draw added or moved here shifts the ones that follow, here and in
 * later generators.
 */
#include "core/demo/territory_demo.h"

#include <cmath>
#include <cstdio>

#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/territory/farms.h"
#include "core/territory/growers.h"

namespace jardinor::demo {

// Draws 32 hexadecimal digits one by one and puts a dash before digits 8, 12, 16 and 20, which
// gives groups of 8, 4, 4, 4 and 12.
std::string demo_id(DemoContext& ctx) {
  std::uniform_int_distribution<int> hex(0, 15);
  static const char* digits = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) id += '-';
    int d = hex(ctx.rng);
    // The version and variant digits are drawn and then overridden, so an id goes through the same
    // steps whatever the digit. The variant keeps two random bits: a drawn 13 becomes 8 + 1,
    // written 9, and the result is one of 8, 9, a or b.
    if (i == 12) d = 4;
    if (i == 16) d = 8 | (d & 3);
    id += digits[d];
  }
  return id;
}

// The fixed hour makes instants of one day equal and lets them sort as text in date order. The
// date is not checked.
std::string demo_instant(const std::string& date) { return date + "T08:00:00.000Z"; }

namespace {

// Numbers start at 1 in each collection, so the first plot is PAR-0001. Four digits are a minimum
// width, not a limit.
std::string code(const char* prefix, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s-%04d", prefix, n);
  return buf;
}

// Five decimals of a degree of latitude are about one metre. The value is stored as text, not as a
// number.
std::string coordinate(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.5f", v);
  return buf;
}

const std::vector<std::string> kVillages = {"Bonfeba", "Saga",  "Goudel",  "Tondibia", "Kirkissoye", "Lossa",
                                            "Namaro",  "Karma", "Gothèye", "Youri",    "Liboré",     "Sona"};
const std::vector<std::string> kPlotNames = {"Planches", "Parcelle", "Serre", "Bas-fond", "Jardin", "Carré"};

}  // namespace

// Growers with one farm each (a few with two) and two plots per farm, placed
// around real communes of Niger.
bool add_territory_demo(DemoContext& ctx) {
  // Scale 1 gives 100 growers, so about 105 farms and 210 plots.
  const int growers_n = 100 * ctx.scale;
  std::string today = ctx.today;
  Collection growers, farms, plots;
  growers.reserve(growers_n);
  for (int i = 1; i <= growers_n; ++i) {
    const Commune& c = ctx.pick(niger_communes());
    bool woman = ctx.uniform(0, 99) < 42;
    // Registered 30 to 900 days ago; the grower's farms and plots take over the same instant.
    std::string created = demo_instant(model::add_days(today, -ctx.uniform(30, 900)));
    growers.push_back(Record{
        {"id", demo_id(ctx)},
        {"code", code("MAR", i)},
        {"createdAt", created},
        {"prenom", woman ? ctx.pick(first_names_women()) : ctx.pick(first_names_men())},
        {"nom", ctx.pick(family_names())},
        {"sexe", woman ? "Femme" : "Homme"},
        {"categorieAge", std::vector<std::string>{"", "Jeune", "Adulte"}[static_cast<size_t>(ctx.uniform(0, 2))]},
        {"telephone", "9" + std::to_string(ctx.uniform(0, 9)) + " " + std::to_string(ctx.uniform(10, 99)) + " " +
                          std::to_string(ctx.uniform(10, 99)) + " " + std::to_string(ctx.uniform(10, 99))},
        {"region", c.region},
        {"commune", c.commune},
        {"village", ctx.pick(kVillages)},
        {"especePrincipale", ctx.pick(territory::main_crops())},
        {"statut", ctx.uniform(0, 99) < 92 ? "Actif" : "Inactif"}});
  }
  int farm_n = 0, plot_n = 0;
  for (const Record& g : growers) {
    // About one grower in twenty gets a second farm, whose name ends in II.
    int count = ctx.uniform(0, 99) < 5 ? 2 : 1;
    for (int k = 0; k < count; ++k) {
      ++farm_n;
      std::string village = text_of(g, "village");
      // The commune's name also serves as the department, since Commune holds no department. The
      // area is rounded to two decimals: 1.2345 becomes 1.23.
      Record farm{{"id", demo_id(ctx)},
                  {"code", code("EXP", farm_n)},
                  {"createdAt", text_of(g, "createdAt")},
                  {"nom", "Jardin de " + village + (k ? " II" : "")},
                  {"maraicherId", text_of(g, "id")},
                  {"type", ctx.pick(territory::farm_types())},
                  {"systeme", ctx.pick(territory::farm_systems())},
                  {"sourceEau", ctx.pick(territory::water_sources())},
                  {"superficie", std::round(ctx.real(0.1, 3.0) * 100) / 100},
                  {"orientation", ctx.pick(territory::farm_orientations())},
                  {"region", text_of(g, "region")},
                  {"departement", text_of(g, "commune")},
                  {"commune", text_of(g, "commune")},
                  {"village", village},
                  {"statut", ctx.uniform(0, 99) < 94 ? "Actif" : "Inactif"}};
      // The grower's record holds the commune's name but not its coordinates, so they are looked
      // up again. The first commune is the fallback, which means the list must not be empty.
      const Commune* commune = &niger_communes().front();
      for (const Commune& c : niger_communes())
        if (text_of(g, "commune") == c.commune) commune = &c;
      for (int p = 0; p < 2; ++p) {
        ++plot_n;
        // Draws among the first six plot types, so the list must hold at least six.
        const auto& type = model::plot_types()[static_cast<size_t>(ctx.uniform(0, 5))];
        // Rounds to a multiple of ten between 100 and 1000: 437.2 becomes 440.
        double surface = std::round(ctx.real(100, 1000) / 10) * 10;
        // The name's letter is A for the farm's first plot and B for the second. A rest of 7 days
        // is listed twice and so comes up two times in five. The coordinates move by up to 0.04
        // degrees, a little over four kilometres north or south of the commune's point.
        plots.push_back(
            Record{{"id", demo_id(ctx)},
                   {"code", code("PAR", plot_n)},
                   {"createdAt", text_of(farm, "createdAt")},
                   {"updatedAt", text_of(farm, "createdAt")},
                   {"nom", ctx.pick(kPlotNames) + " " + std::string(1, static_cast<char>('A' + p)) +
                               std::to_string(ctx.uniform(1, 12))},
                   {"type", type.name},
                   {"exploitationId", text_of(farm, "id")},
                   {"surface", surface},
                   {"nbPlanches", ctx.uniform(1, 12)},
                   {"irrigation", ctx.pick(model::irrigation_methods())},
                   {"reposMinJours", std::vector<int>{0, 7, 7, 14, 21}[static_cast<size_t>(ctx.uniform(0, 4))]},
                   {"region", text_of(farm, "region")},
                   {"commune", text_of(farm, "commune")},
                   {"village", village},
                   {"latitude", coordinate(commune->lat + ctx.real(-0.04, 0.04))},
                   {"longitude", coordinate(commune->lon + ctx.real(-0.04, 0.04))},
                   {"statut", ctx.uniform(0, 99) < 95 ? "Actif" : "Inactif"},
                   {"observations", ""}});
      }
      // The farm is moved away only now, because its plots read their id and place from it.
      farms.push_back(std::move(farm));
    }
  }
  // Newest first, as the screens put new records at the head.
  growers.reverse();
  farms.reverse();
  plots.reverse();
  // Each collection is its own commit, parents before children. A failure stops the chain and
  // leaves the earlier ones written.
  return store::commit(ctx.kv, {store::change(keys::maraichers, std::move(growers))}) &&
         store::commit(ctx.kv, {store::change(keys::exploitations, std::move(farms))}) &&
         store::commit(ctx.kv, {store::change(keys::parcelles, std::move(plots))});
}

}  // namespace jardinor::demo
