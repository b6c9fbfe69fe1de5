// The decision screens and the reports on the large demo store (scale 20):
// opening each of the four screens on the real window, and the largest
// register report written as PDF and as CSV (layout, encoding, no disk).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "core/demo/demo.h"
#include "core/model/clock.h"
#include "core/reports/csv_export.h"
#include "core/reports/pdf_report.h"
#include "core/reports/report_catalogue.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "ui/shell/main_window.h"

using namespace jardinor;

namespace {

// Used for the demo data, the pinned clock and the reports, so all three agree on the day and a
// run does not depend on the real date.
constexpr const char* kToday = "2026-12-16";

// Members are destroyed in reverse order: the window, which works on *kv, goes first, then the
// store, then the folder that holds its file.
struct Bench {
  QTemporaryDir dir;
  std::unique_ptr<store::KvStore> kv;
  std::unique_ptr<ui::MainWindow> window;
  Bench() {
    std::string error;
    kv = store::KvStore::open(dir.filePath("jardinor.sqlite3").toStdString(), &error);
    demo::generate_demo(*kv, 20, kToday);
    window = std::make_unique<ui::MainWindow>(*kv);
    window->start(false);
    window->show();
    // Handles the events left by the first showing, so they do not fall into the first measured
    // opening.
    QApplication::processEvents();
  }
};

std::unique_ptr<Bench> g_bench;
Bench& bench() {
  // Built on first use, not as a plain global, because widgets need a QApplication, which exists
  // only once main has started. Later benchmarks share the same window.
  if (!g_bench) g_bench = std::make_unique<Bench>();
  return *g_bench;
}

void open_screen(benchmark::State& state, const char* module) {
  Bench& b = bench();
  for (auto _ : state) {
    // Going back to the dashboard, outside the timing, makes each round a real change of module.
    b.window->open_module("dashboard");
    QApplication::processEvents();
    auto start = std::chrono::steady_clock::now();
    b.window->open_module(module);
    // Inside the timing, so that layout and painting queued by the opening count too.
    QApplication::processEvents();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

// The register report with the most rows on this store.
std::size_t largest_report(const reports::ReportSources& s) {
  std::size_t best = 1;
  // Report 0 is left out of the search. The strict comparison keeps the first on a tie: with 5, 9
  // and 9 rows at indexes 1, 2 and 3, the answer is 2.
  for (std::size_t i = 1; i < reports::kReportCount; ++i)
    if (reports::report_row_count(i, s) > reports::report_row_count(best, s)) best = i;
  return best;
}

void export_largest(benchmark::State& state, bool pdf) {
  Bench& b = bench();
  // Sources and shared values are read once, before the loop, so reading the store is not part of
  // the export time.
  auto sources = reports::read_report_sources(b.window->collections(), kToday);
  auto values = reports::shared_values(sources);
  const std::size_t index = largest_report(sources);
  // Answers success without writing; DoNotOptimize makes the bytes count as used, so their
  // production cannot be dropped.
  reports::SavePdfFn keep_pdf = [](const std::string&, const std::string& bytes, const std::string& b64) {
    benchmark::DoNotOptimize(bytes.data());
    benchmark::DoNotOptimize(b64.data());
    return reports::PdfSaveAnswer{true, "x", false, ""};
  };
  reports::SaveCsvFn keep_csv = [](const std::string&, const std::string& text) {
    benchmark::DoNotOptimize(text.data());
    return reports::CsvSaveAnswer{true, "x", ""};
  };
  for (auto _ : state) {
    // What the export worker does: build the table, lay it out, encode it.
    auto t = reports::report_table(index, sources, values);
    auto out = pdf ? reports::export_report_pdf(t.pdf_title, sources.structure_name, t.headers, t.rows, t.summary,
                                                keep_pdf)
                   : reports::export_report_csv(t.csv_file, t.headers, t.rows, keep_csv);
    if (!out.ok) state.SkipWithError(out.message.c_str());
    state.counters["rows"] = static_cast<double>(t.rows.size());
    state.SetLabel(t.pdf_title);
  }
}

}  // namespace

BENCHMARK_CAPTURE(open_screen, rapports, "rapports")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(open_screen, previsions, "previsions")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(open_screen, decision, "decision")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(open_screen, national, "national")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(export_largest, pdf, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(export_largest, csv, false)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  // Qt reads the platform when QApplication is constructed, so it is set before.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  model::clock::pin_today(kToday);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The window must be destroyed while app still exists; left to static destruction, it would go
  // after it.
  g_bench.reset();
  return 0;
}
