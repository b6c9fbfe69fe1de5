// Récoltes and Stocks screens on a large store: the table rows of 50 000
// harvests, 20 000 stock lines and 100 000 movements, and one harvest put into
// stock on that store (journal, three collections, journal removed).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <random>

#include "core/commerce/harvest_stock_entry.h"
#include "core/commerce/stocks.h"
#include "core/production/harvests.h"
#include "core/store/collections.h"
#include "core/store/held.h"

using namespace jardinor;

namespace {

// These sizes depend on each other: kLines must not exceed kHarvests, since each stock line is
// tied to its own harvest, nor kMovements, since stock entry i names movement "m" + i. Cycles are
// spread evenly over the farms, 5000 / 500 = 10 each.
constexpr int kHarvests = 50000;
constexpr int kLines = 20000;
constexpr int kMovements = 100000;
constexpr int kGrowers = 500;
constexpr int kCycles = 5000;

// Pads the number to at least four digits and never shortens it: code("MAR", 1) gives MAR-0001 and
// code("REC", 50000) gives REC-50000. The buffer holds 23 characters, and a longer result would be
// cut.
std::string code(const char* prefix, int n) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%s-%04d", prefix, n);
  return buf;
}

// Each month counts 28 days and so each year 336, which keeps every result a real calendar date.
// Day 335 gives 2024-12-28, day 336 gives 2025-01-01, and day 599, the last one drawn below, gives
// 2025-10-12.
std::string date_of(int day) {  // days after 2024-01-01, kept simple
  int y = 2024 + day / 336, m = 1 + (day % 336) / 28, d = 1 + day % 28;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

// The store and the collections read from it, shared by all the benchmarks. Members are destroyed
// in reverse order, so `kv` goes before `dir` removes the directory holding its file; keep `dir`
// declared first.
struct World {
  QTemporaryDir dir;
  std::unique_ptr<store::KvStore> kv;
  production::HarvestBook harvests;
  struct {
    Collection stocks, mouvements;
  } stock;
  // Counts up across iterations, repetitions and both entry benchmarks, and is never reset, so no
  // harvest is entered twice. Harvests h30000 to h49999 are in stock from the start, which leaves
  // h0 to h29999 to draw from.
  size_t next_harvest = 0;  // harvests from here on are not in stock yet

  // Builds every collection in memory, writes them all to the store, then reads back what the row
  // benchmarks use, so these work on data that has been through the store.
  World() {
    std::string e;
    kv = store::KvStore::open(dir.filePath("jardinor.sqlite3").toStdString(), &e);
    // The fixed seed gives the same store on every run, so timings can be compared. Adding,
    // removing or moving a draw changes all the values drawn after it.
    std::mt19937 rng(42);
    // The draws below use % 8, % 6 and % 4 for these three arrays, so the divisors must change
    // with the lengths. Repeated entries add weight: half of the units drawn are kg on average,
    // and half of the qualities 1er choix.
    const char* products[] = {"Tomate", "Oignon", "Chou", "Laitue", "Piment", "Poivron", "Aubergine", "Carotte"};
    const char* units[] = {"kg", "kg", "kg", "tonnes", "caisses", "sacs"};
    const char* qualities[] = {"1er choix", "1er choix", "2e choix", "Écart de tri"};

    Collection growers, farms, cycles, protection, production, entrees, lines, moves;
    for (int i = 0; i < kGrowers; ++i) {
      growers.push_back(Record{{"id", "g" + std::to_string(i)}, {"code", code("MAR", i + 1)}, {"prenom", "Aïssa"},
                               {"nom", "Maïga " + std::to_string(i)}});
      farms.push_back(Record{{"id", "f" + std::to_string(i)}, {"code", code("EXP", i + 1)},
                             {"nom", "Jardin de Gamkallé " + std::to_string(i)}, {"maraicherId", "g" + std::to_string(i)}});
    }
    for (int i = 0; i < kCycles; ++i) {
      cycles.push_back(Record{{"id", "c" + std::to_string(i)}, {"code", code("CUL", i + 1)},
                              {"nom", "Tomates de saison " + std::to_string(i)}, {"espece", "Tomate"}, {"surface", 120},
                              {"exploitationId", "f" + std::to_string(i % kGrowers)}, {"statut", "En cours"},
                              {"dateMiseEnPlace", "2024-01-01"}});
      // One record per cycle, with a date from the first 600 days and 0 to 14 for darJours. The
      // stock entry benchmarks empty this collection before they start.
      protection.push_back(Record{{"id", "p" + std::to_string(i)}, {"cultureId", "c" + std::to_string(i)},
                                  {"statut", "Réalisé"}, {"date", date_of(static_cast<int>(rng() % 600))},
                                  {"darJours", static_cast<int>(rng() % 15)}});
    }
    for (int i = 0; i < kHarvests; ++i) {
      // One draw serves both grower and farm: farm f(g) was given to grower g above, so the two
      // ids of a harvest agree.
      int g = static_cast<int>(rng() % kGrowers);
      // Codes run against the ids: h0 is REC-50000 and h49999 is REC-0001. List order is therefore
      // the reverse of code order.
      production.push_back(Record{{"id", "h" + std::to_string(i)}, {"code", code("REC", kHarvests - i)},
                                  {"maraicherId", "g" + std::to_string(g)}, {"exploitationId", "f" + std::to_string(g)},
                                  {"produit", products[rng() % 8]}, {"cultureId", "c" + std::to_string(rng() % kCycles)},
                                  {"typeRecolte", "Récolte"}, {"qualite", qualities[rng() % 4]},
                                  {"dateProduction", date_of(static_cast<int>(rng() % 600))},
                                  {"quantite", 1 + static_cast<int>(rng() % 400)}, {"unite", units[rng() % 6]},
                                  {"prixUnitaire", 250}, {"observations", "2e passage de cueillette"},
                                  {"createdAt", "2026-01-10T08:00:00.000Z"}});
    }
    for (int i = 0; i < kLines; ++i) {
      // Codes run backwards here too, from s0 as STK-20000 to s19999 as STK-0001. Quantities of 0
      // to 499 against thresholds of 0 to 49 leave a small share of the lines at or under their
      // threshold.
      lines.push_back(Record{{"id", "s" + std::to_string(i)}, {"code", code("STK", kLines - i)},
                             {"produit", products[rng() % 8]}, {"categorie", "Production"},
                             {"quantite", static_cast<int>(rng() % 500)}, {"unite", units[rng() % 6]},
                             {"emplacement", "Magasin / chambre fraîche"}, {"seuilAlerte", static_cast<int>(rng() % 50)},
                             {"observations", "Issu de la récolte " + code("REC", i + 1) + " (CUL-0001) · 1er choix — Jardin"},
                             {"createdAt", "2026-01-10T08:00:00.000Z"}});
      // The first 20 000 harvests are already in stock.
      entrees.push_back(Record{{"productionId", "h" + std::to_string(kHarvests - 1 - i)},
                               {"productionCode", code("REC", i + 1)}, {"stockId", "s" + std::to_string(i)},
                               {"stockCode", code("STK", kLines - i)}, {"movementId", "m" + std::to_string(i)},
                               {"quantity", 10}, {"unite", "kg"}, {"createdAt", "2026-01-10T08:00:00.000Z"}});
    }
    for (int i = 0; i < kMovements; ++i) {
      // The line number is kept because id and code both come from it: s = 0 gives s0 with
      // STK-20000, the pair written for that line above.
      int s = static_cast<int>(rng() % kLines);
      moves.push_back(Record{{"id", "m" + std::to_string(i)}, {"stockId", "s" + std::to_string(s)},
                             {"stockCode", code("STK", kLines - s)}, {"produit", "Tomate"}, {"type", "Sortie"},
                             {"quantite", 2}, {"avant", 12}, {"apres", 10}, {"motif", "Vente VTE-0001 · Marché de Katako"},
                             {"createdAt", "2026-01-10T08:00:00.000Z"}});
    }
    store::write_collection(*kv, keys::maraichers, growers);
    store::write_collection(*kv, keys::exploitations, farms);
    store::write_collection(*kv, keys::cultures, cycles);
    store::write_collection(*kv, keys::protection, protection);
    store::write_collection(*kv, keys::production, production);
    store::write_collection(*kv, keys::productionEntrees, entrees);
    store::write_collection(*kv, keys::stocks, lines);
    store::write_collection(*kv, keys::mouvements, moves);
    store::Collections data(*kv);
    harvests = production::read_harvest_book(data);
    // The braces fill the members in declaration order, stocks then mouvements. Both are held by
    // value, so they outlive `data` and keep their size when the entry benchmarks add to the
    // store.
    stock = {*data.get(keys::stocks), *data.get(keys::mouvements)};
  }
};

World& world() {
  // Built on the first call, by whichever benchmark runs first. Each benchmark calls this before
  // its timed loop, so the long construction is never counted.
  static World w;
  return w;
}

void BM_HarvestRows(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) benchmark::DoNotOptimize(production::harvest_rows(w.harvests));
}
BENCHMARK(BM_HarvestRows)->Unit(benchmark::kMillisecond);

void BM_StockRows(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    benchmark::DoNotOptimize(commerce::stock_rows(w.stock.stocks));
    benchmark::DoNotOptimize(commerce::movement_rows(w.stock.mouvements, w.stock.stocks));
  }
}
BENCHMARK(BM_StockRows)->Unit(benchmark::kMillisecond);

// Both screens' rows and cards, as drawn when each screen opens.
void BM_HarvestAndStockRowsAndCards(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    benchmark::DoNotOptimize(production::harvest_rows(w.harvests));
    benchmark::DoNotOptimize(production::harvest_cards(w.harvests.production));
    benchmark::DoNotOptimize(commerce::stock_rows(w.stock.stocks));
    benchmark::DoNotOptimize(commerce::stock_cards(w.stock.stocks));
    benchmark::DoNotOptimize(commerce::movement_rows(w.stock.mouvements, w.stock.stocks));
  }
}
BENCHMARK(BM_HarvestAndStockRowsAndCards)->Unit(benchmark::kMillisecond);

// What a screen does when it opens: look-ups, the shown positions, and the
// rows a table actually draws (a window shows about forty).
void BM_HarvestAndStockTablesOpened(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    // The look-ups are built once per opening and serve all the rows drawn. The filter returns
    // positions in the production list, not records, so only the rows shown are built.
    auto hl = production::harvest_lookups(w.harvests);
    auto shown = production::harvest_filter(w.harvests, hl, "");
    for (size_t i = 0; i < 40 && i < shown.size(); ++i)
      benchmark::DoNotOptimize(production::harvest_row(hl, w.harvests.production[shown[i]]));
    benchmark::DoNotOptimize(production::harvest_cards(w.harvests.production));
    auto lines = commerce::stock_filter(w.stock.stocks, "");
    for (size_t i = 0; i < 40 && i < lines.size(); ++i)
      benchmark::DoNotOptimize(commerce::stock_row(w.stock.stocks[lines[i]]));
    benchmark::DoNotOptimize(commerce::stock_cards(w.stock.stocks));
    auto ml = commerce::movement_lookups(w.stock.stocks);
    // No size check is needed as in the two loops above, because nothing filters the movements and
    // there are kMovements of them, far more than 40.
    for (size_t i = 0; i < 40; ++i) benchmark::DoNotOptimize(commerce::movement_row(ml, w.stock.mouvements[i]));
  }
}
BENCHMARK(BM_HarvestAndStockTablesOpened)->Unit(benchmark::kMillisecond);

void BM_SearchHarvestRows(benchmark::State& state) {
  World& w = world();
  // Leaving case aside, this text occurs in 11 of the 500 grower names: Maïga 12 and Maïga 120 to
  // 129.
  for (auto _ : state) benchmark::DoNotOptimize(production::harvest_rows(w.harvests, "maïga 12"));
}
BENCHMARK(BM_SearchHarvestRows)->Unit(benchmark::kMillisecond);

// One entry. `warm`: the collections were read since the last write (a
// module was just opened); otherwise the entry parses them from their text.
void stock_entry(benchmark::State& state, bool warm) {
  World& w = world();
  // Every harvest stays eligible for entry: no treatment holds any back.
  static const bool eligible = store::commit(*w.kv, {store::change(keys::protection, Collection{})});
  (void)eligible;
  for (auto _ : state) {
    state.PauseTiming();
    // Takes a fresh harvest each time. The two benchmarks make 2 × 3 × 15 = 90 entries in all, h0
    // to h89, well short of the harvests already in stock.
    const std::string id = text_of(w.harvests.production[w.next_harvest++], "id");
    if (!warm) w.kv->clear_cache();
    // Made anew in each iteration, so nothing held by the previous entry's object carries over. In
    // the warm case the loop below reads seven collections through it while the clock is stopped.
    store::Collections data(*w.kv);
    if (warm)
      for (const char* key : {keys::production, keys::productionEntrees, keys::stocks, keys::mouvements, keys::protection,
                              keys::cultures, keys::exploitations})
        (void)data.get(key);
    state.ResumeTiming();
    auto r = commerce::enter_harvest_into_stock(data, id);
    if (!r.ok) state.SkipWithError(r.message.c_str());
  }
}
void BM_StockEntryAfterModuleOpen(benchmark::State& state) { stock_entry(state, true); }
void BM_StockEntryColdCollections(benchmark::State& state) { stock_entry(state, false); }
// The iteration count is fixed because each entry changes the store and uses up a harvest;
// otherwise the library would choose the count itself. Repetitions continue on the store left by
// the one before.
BENCHMARK(BM_StockEntryAfterModuleOpen)->Unit(benchmark::kMillisecond)->Iterations(15)->Repetitions(3);
BENCHMARK(BM_StockEntryColdCollections)->Unit(benchmark::kMillisecond)->Iterations(15)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  // Must exist before the benchmarks run, since the first of them builds the world and its
  // temporary directory.
  QCoreApplication app(argc, argv);  // QTemporaryDir only
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
