// Store and start-up costs: a 10 000-record read-modify-write, next_code, and
// the window drawn on an empty store and on one holding 10 000-record collections.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "core/model/allocator.h"
#include "core/store/collections.h"
#include "ui/kit/theme.h"
#include "ui/shell/main_window.h"

using namespace jardinor;

namespace {

Collection make_records(int n) {
  Collection c;
  c.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    char code[16];
    // Codes run from CUL-0001 to CUL-10000 for 10 000 records; the fifth digit appears by itself,
    // as the width is only a minimum.
    std::snprintf(code, sizeof code, "CUL-%04d", i + 1);
    c.push_back(Record{{"id", store::new_record_id()},
                       {"code", code},
                       {"nom", "Tomates de saison sèche " + std::to_string(i)},
                       {"espece", "Tomate"},
                       {"variete", "Mongal F1"},
                       {"parcelleId", store::new_record_id()},
                       {"surface", 120.5},
                       {"nombrePlants", 300},
                       {"dateMiseEnPlace", "2026-01-15"},
                       {"statut", "En cours"},
                       {"observations", "Arrosage matin et soir, paillage à prévoir."},
                       {"createdAt", store::now_timestamp()},
                       {"updatedAt", store::now_timestamp()}});
  }
  return c;
}

// A new store in a temporary folder for each benchmark that declares one. kv comes after dir, so
// it is released before the folder is deleted.
struct Fixture {
  QTemporaryDir dir;
  std::unique_ptr<store::KvStore> kv;
  Fixture() {
    std::string e;
    kv = store::KvStore::open(dir.filePath("jardinor.sqlite3").toStdString(), &e);
  }
};

void BM_ReadModifyWrite10k(benchmark::State& state) {
  Fixture f;
  store::write_collection(*f.kv, keys::cultures, make_records(10000));
  int i = 0;
  for (auto _ : state) {
    Collection c = store::read_collection(*f.kv, keys::cultures);
    // The counter gives the first record a new name on each pass, so the collection written always
    // differs from the one stored. One field changes, yet the whole list is passed to the write.
    c[0]["nom"] = "modifié " + std::to_string(++i);
    benchmark::DoNotOptimize(store::write_collection(*f.kv, keys::cultures, c));
  }
}
BENCHMARK(BM_ReadModifyWrite10k)->Unit(benchmark::kMillisecond);

void BM_ReadFresh10k(benchmark::State& state) {
  // A read that must parse (the cache is emptied by a write of another value).
  Fixture f;
  std::string text;
  store::write_collection(*f.kv, keys::cultures, make_records(10000));
  text = *f.kv->get(keys::cultures);
  for (auto _ : state) {
    // This write is inside the timed loop, so the figure is the cost of storing the text plus the
    // cost of reading it back.
    f.kv->set(keys::cultures, text);
    benchmark::DoNotOptimize(store::read_collection(*f.kv, keys::cultures));
  }
}
BENCHMARK(BM_ReadFresh10k)->Unit(benchmark::kMillisecond);

void BM_NextCode10k(benchmark::State& state) {
  Collection c = make_records(10000);
  // The list does not change between passes, so each call does the same work on the same 10 000
  // codes.
  for (auto _ : state) benchmark::DoNotOptimize(store::next_code(c, "CUL"));
}
BENCHMARK(BM_NextCode10k)->Unit(benchmark::kMillisecond);

void window_drawn(benchmark::State& state, bool filled) {
  Fixture f;
  if (filled) {
    Collection c = make_records(10000);
    // The same crop records go under all eight keys. They give each collection its size, not the
    // fields its own screen would normally find.
    for (const char* k : {keys::cultures, keys::parcelles, keys::maraichers, keys::exploitations, keys::production,
                          keys::stocks, keys::mouvements, keys::finances})
      store::write_collection(*f.kv, k, c);
  }
  for (auto _ : state) {
    // A fresh store handle each time: nothing parsed is reused between starts.
    std::string e;
    auto kv = store::KvStore::open(f.dir.filePath("jardinor.sqlite3").toStdString(), &e);
    // Declared after kv, so the window is destroyed first at the end of each pass. Opening the
    // store and tearing both down are part of the measured time.
    ui::MainWindow w(*kv);
    w.start(false);
    w.show();
    QApplication::processEvents();
    // grab() renders the window into a pixmap, which forces layout and painting to finish even
    // when nothing reaches a display.
    benchmark::DoNotOptimize(w.grab());
  }
}
void BM_StartEmptyStore(benchmark::State& state) { window_drawn(state, false); }
void BM_StartStoreWith10kCollections(benchmark::State& state) { window_drawn(state, true); }
BENCHMARK(BM_StartEmptyStore)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartStoreWith10kCollections)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  jardinor::model::tune_allocator();
  // Offscreen is only the default here: a platform already set in the environment is kept, so the
  // same program can also measure a real display. The windows are local to the benchmark
  // functions, so none outlives app.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ui::theme::apply_style();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
