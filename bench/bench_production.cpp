// Opening "Cultures" on 20 000 crop cycles with their protection records,
// observations and harvests, and one search keystroke (goal: under 150 ms).
// Also "Semences" and "Pépinière" on the same structure.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "core/demo/demo.h"
#include "core/model/catalogues.h"
#include "core/model/clock.h"
#include "core/model/dates.h"
#include "core/store/collections.h"
#include "core/store/kv_store.h"
#include "ui/shell/main_window.h"

using namespace jardinor;

namespace {

// Fixed so that the demo cycles and the dates counted back from today are the same at each run.
constexpr const char* kToday = "2025-03-15";

// One protection record, one observation and one harvest per cycle, so that
// every row has facts to gather.
void add_cycle_records(store::KvStore& kv) {
  // The cycles must already be in the store; with none, three empty lists are written.
  Collection cycles = store::read_collection(kv, keys::cultures);
  Collection protection, observations, harvests;
  int n = 0;
  for (const Record& c : cycles) {
    ++n;
    std::string id = text_of(c, "id");
    std::string start = text_of(c, "dateMiseEnPlace");
    // The remainders mix the cases: cycle 12 gets 5 plantsPerdus, 7 darJours and the date
    // 2025-03-13, two days back, while cycle 13 gets 6, 0 and 2025-03-12. Dates go back nine days
    // at most.
    protection.push_back(Record{{"id", "pro-" + std::to_string(n)},
                                {"code", "PRO-" + std::to_string(n)},
                                {"cultureId", id},
                                {"statut", "Réalisé"},
                                {"type", "Traitement"},
                                {"plantsPerdus", n % 7},
                                {"darJours", n % 3 == 0 ? 7 : 0},
                                {"date", model::add_days(kToday, -(n % 10))}});
    // The stage index runs from 0 to 5, so crop_stages() must hold at least six entries. One cycle
    // in four has an estimate of 3.5, the others 0.
    observations.push_back(Record{{"id", "obs-" + std::to_string(n)},
                                  {"cultureId", id},
                                  {"date", model::add_days(start, 20)},
                                  {"stade", model::crop_stages()[static_cast<size_t>(n % 6)]},
                                  {"vigueur", 1 + n % 5},
                                  {"rendementEstime", n % 4 == 0 ? 3.5 : 0}});
    // Quantities go from 10 to 99 and one cycle in five is counted in "caisses", so the rows do
    // not share a single unit. The harvest falls 40 days after the observation.
    harvests.push_back(Record{{"id", "rec-" + std::to_string(n)},
                              {"code", "REC-" + std::to_string(n)},
                              {"cultureId", id},
                              {"quantite", 10 + n % 90},
                              {"unite", n % 5 ? "kg" : "caisses"},
                              {"dateProduction", model::add_days(start, 60)}});
  }
  store::write_collection(kv, keys::protection, protection);
  store::write_collection(kv, keys::observations, observations);
  store::write_collection(kv, keys::production, harvests);
}

struct Bench {
  // First in, last out: the folder outlives the store and the window.
  QTemporaryDir dir;
  std::unique_ptr<store::KvStore> kv;
  std::unique_ptr<ui::MainWindow> window;
  size_t cycles = 0;
  Bench() {
    std::string error;
    kv = store::KvStore::open(dir.filePath("jardinor.sqlite3").toStdString(), &error);
    demo::generate_demo(*kv, 50, kToday);
    // Comes after the demo, whose cycles it reads, and before the window, which then starts on the
    // complete data.
    add_cycle_records(*kv);
    cycles = store::read_collection(*kv, keys::cultures).size();
    window = std::make_unique<ui::MainWindow>(*kv);
    window->start(false);
    window->show();
    QApplication::processEvents();
  }
};

// Built on first use and destroyed before the application object.
std::unique_ptr<Bench> g_bench;
Bench& bench() {
  // The building happens before any timed loop begins, as callers fetch the bench first.
  if (!g_bench) g_bench = std::make_unique<Bench>();
  return *g_bench;
}

void open_screen(benchmark::State& state, const char* module) {
  Bench& b = bench();
  // Shown beside the times, so that a figure can be read with the number of cycles it was measured
  // on.
  state.counters["cultures"] = static_cast<double>(b.cycles);
  for (auto _ : state) {
    // Leaves the measured module first, off the clock, so that opening it again is a real change.
    b.window->open_module("dashboard");
    QApplication::processEvents();
    auto start = std::chrono::steady_clock::now();
    b.window->open_module(module);
    QApplication::processEvents();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void search_keystroke(benchmark::State& state, const char* module, const char* query) {
  Bench& b = bench();
  b.window->open_module(module);
  QApplication::processEvents();
  // The box is found by its object name on the current screen; the module stays open during the
  // loop, so the pointer remains good.
  auto* box = b.window->current_screen()->findChild<QLineEdit*>("searchBox");
  bool odd = false;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    // Rounds alternate between typing the query and deleting it, so the average covers narrowing
    // the list and widening it again. A backspace takes one character, so the query must be a
    // single one.
    if (odd)
      box->backspace();
    else
      box->insert(QString::fromUtf8(query));
    odd = !odd;
    // The list's reaction to the key may be queued, so pending events are handled before the clock
    // is read.
    QApplication::processEvents();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

}  // namespace

// Baseline: the shell's own work at a change of module (a module without a
// screen yet), to be subtracted from the others.
BENCHMARK_CAPTURE(open_screen, shell_only, "carte")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open_screen, cultures, "cultures")->UseManualTime()->Unit(benchmark::kMillisecond);
// "t" is the one character typed and deleted in turn.
BENCHMARK_CAPTURE(search_keystroke, cultures, "cultures", "t")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open_screen, semences, "semences")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open_screen, pepiniere, "pepiniere")->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Set before app is constructed, so the window needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  model::clock::pin_today(kToday);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Widgets cannot outlive the application object, so the bench goes here and not at static
  // destruction.
  g_bench.reset();
  return 0;
}
