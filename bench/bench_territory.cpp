// Opening the growers, farms and plots screens on a large structure, and one
// search keystroke in each (goal: under 100 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "core/demo/demo.h"
#include "core/model/clock.h"
#include "core/store/collections.h"
#include "core/store/kv_store.h"
#include "ui/kit/search_bar.h"
#include "ui/shell/main_window.h"

using namespace jardinor;

namespace {

constexpr const char* kToday = "2025-03-15";

struct Bench {
  QTemporaryDir dir;
  std::unique_ptr<store::KvStore> kv;
  std::unique_ptr<ui::MainWindow> window;
  Bench() {
    std::string error;
    kv = store::KvStore::open(dir.filePath("jardinor.sqlite3").toStdString(), &error);
    // Scale 50: 5 000 growers, about 5 250 farms and 10 500 plots, 20 000 cycles.
    demo::generate_demo(*kv, 50, kToday);
    window = std::make_unique<ui::MainWindow>(*kv);
    window->start(false);
    window->show();
    QApplication::processEvents();
  }
};

// Built on first use and destroyed before the application object.
std::unique_ptr<Bench> g_bench;
Bench& bench() {
  if (!g_bench) g_bench = std::make_unique<Bench>();
  return *g_bench;
}

void open_screen(benchmark::State& state, const char* module) {
  Bench& b = bench();
  for (auto _ : state) {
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
  auto* box = b.window->current_screen()->findChild<QLineEdit*>("searchBox");
  bool odd = false;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    // One key typed, or taken back: the table is filtered again each time.
    if (odd)
      box->backspace();
    else
      box->insert(QString::fromUtf8(query));
    odd = !odd;
    QApplication::processEvents();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

}  // namespace

// Baseline: the shell's own work at a change of module (a module without a
// screen yet), to be subtracted from the others.
BENCHMARK_CAPTURE(open_screen, shell_only, "carte")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open_screen, maraichers, "maraichers")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open_screen, exploitations, "exploitations")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open_screen, parcelles, "parcelles")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search_keystroke, maraichers, "maraichers", "a")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search_keystroke, exploitations, "exploitations", "k")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search_keystroke, parcelles, "parcelles", "é")->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  model::clock::pin_today(kToday);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_bench.reset();
  return 0;
}
