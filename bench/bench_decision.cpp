// Alerts, the opening dashboard and the side-bar badge on the large demo
// store (every register at the scale of the crop-care benchmark: about
// 20 000 crop cycles). Goals: alerts under 50 ms, dashboard drawn under
// 100 ms, badge after a save under 20 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "core/decision/alert_sources.h"
#include "core/decision/alerts.h"
#include "core/demo/demo.h"
#include "core/model/clock.h"
#include "core/store/held.h"
#include "core/store/keys.h"
#include "core/store/kv_store.h"
#include "ui/shell/main_window.h"

using namespace jardinor;

namespace {

constexpr const char* kToday = "2025-03-15";

struct Bench {
  QTemporaryDir dir;
  std::unique_ptr<store::KvStore> kv;
  std::unique_ptr<ui::MainWindow> window;
  Bench() {
    // JARDINOR_BENCH_STORE names a store file kept between runs (made on the
    // first one), so profiling runs skip the long generation.
    const QByteArray kept = qgetenv("JARDINOR_BENCH_STORE");
    const bool reuse = !kept.isEmpty() && QFileInfo::exists(QString::fromLocal8Bit(kept));
    const std::string path = kept.isEmpty() ? dir.filePath("jardinor.sqlite3").toStdString() : kept.toStdString();
    std::string error;
    kv = store::KvStore::open(path, &error);
    if (!reuse) demo::generate_demo(*kv, 50, kToday);
    window = std::make_unique<ui::MainWindow>(*kv);
    window->start(false);
    window->show();
    QApplication::processEvents();
  }
  store::Collections& data() { return window->collections(); }
  void count(benchmark::State& state) {
    state.counters["cultures"] = static_cast<double>(data().get(keys::cultures)->size());
    state.counters["protection"] = static_cast<double>(data().get(keys::protection)->size());
    state.counters["recoltes"] = static_cast<double>(data().get(keys::production)->size());
    state.counters["ventes"] = static_cast<double>(data().get(keys::ventes)->size());
  }
};

std::unique_ptr<Bench> g_bench;
Bench& bench() {
  if (!g_bench) g_bench = std::make_unique<Bench>();
  return *g_bench;
}

void compute_alerts(benchmark::State& state) {
  Bench& b = bench();
  b.count(state);
  std::size_t n = 0;
  for (auto _ : state) {
    auto sources = decision::gather_alert_sources(b.data());
    auto alerts = decision::compute_alerts(sources, kToday);
    n = alerts.size();
    benchmark::DoNotOptimize(alerts);
  }
  state.counters["alertes"] = static_cast<double>(n);
}

// One rule group alone, to see where the list's time goes.
void alert_group(benchmark::State& state) {
  Bench& b = bench();
  auto sources = decision::gather_alert_sources(b.data());
  const auto group = static_cast<decision::AlertGroup>(state.range(0));
  std::size_t n = 0;
  for (auto _ : state) {
    auto alerts = decision::compute_alert_group(group, sources, kToday);
    n = alerts.size();
    benchmark::DoNotOptimize(alerts);
  }
  state.counters["alertes"] = static_cast<double>(n);
}

// Saves one more planned intervention (a change the alerts and the
// dashboard read).
void save_protection(Bench& b, const std::string& id) {
  auto list = *b.data().get(keys::protection);
  list.push_back(Record{{"id", id}, {"statut", "Planifié"}, {"type", "Désherbage"}, {"date", "2030-01-01"}});
  b.data().commit({store::change(keys::protection, std::move(list))});
}

// The dashboard opened from the map and drawn.
double time_dashboard(Bench& b) {
  auto start = std::chrono::steady_clock::now();
  b.window->open_module("dashboard");
  b.window->repaint();
  QApplication::processEvents();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void open_dashboard(benchmark::State& state) {
  Bench& b = bench();
  b.count(state);
  for (auto _ : state) {
    b.window->open_module("carte");
    QApplication::processEvents();
    state.SetIterationTime(time_dashboard(b));
  }
}

// Back to the dashboard after a protection save: its figures read that
// collection, so they are computed again (the badge was brought up to date
// right after the save, as the shell does).
void open_dashboard_after_save(benchmark::State& state) {
  Bench& b = bench();
  int k = 0;
  for (auto _ : state) {
    b.window->open_module("carte");
    save_protection(b, "bench-dash-" + std::to_string(k++));
    b.window->refresh_alert_badge();
    QApplication::processEvents();
    state.SetIterationTime(time_dashboard(b));
  }
}

// Saves the next version of `key`, made by `change` from the current one,
// then times the badge check that follows the click.
template <class Change>
void time_badge_after(benchmark::State& state, const char* key, Change change) {
  Bench& b = bench();
  b.count(state);
  b.window->refresh_alert_badge();
  int k = 0;
  for (auto _ : state) {
    auto list = *b.data().get(key);
    change(list, "bench-" + std::string(key) + "-" + std::to_string(k++));
    b.data().commit({store::change(key, std::move(list))});
    auto start = std::chrono::steady_clock::now();
    b.window->refresh_alert_badge();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

// A protection save changes a collection the alerts read; the badge check
// that follows the click recomputes the protection rules.
void badge_after_save(benchmark::State& state) {
  time_badge_after(state, keys::protection, [](Collection& list, const std::string& id) {
    list.push_back(Record{{"id", id}, {"statut", "Planifié"}, {"type", "Désherbage"}, {"date", "2030-01-01"}});
  });
}

// A crop cycle edited: the list most rules read changes, so the cycle
// index and every group reading cycles are built again.
void badge_after_cycle_save(benchmark::State& state) {
  time_badge_after(state, keys::cultures, [](Collection& list, const std::string& id) { list[0]["notes"] = id; });
}

// A watering: the irrigated plots and their last watering are read again.
void badge_after_irrigation_save(benchmark::State& state) {
  time_badge_after(state, keys::irrigation, [](Collection& list, const std::string& id) {
    list.push_back(Record{{"id", id}, {"parcelleId", "none"}, {"date", kToday}});
  });
}

// A field round: the observations per cycle are read again.
void badge_after_observation_save(benchmark::State& state) {
  time_badge_after(state, keys::observations, [](Collection& list, const std::string& id) {
    list.push_back(Record{{"id", id}, {"cultureId", "none"}, {"date", kToday}});
  });
}

// A stock save: only the stock rule (and the backup rule) run again.
void badge_after_stock_save(benchmark::State& state) {
  time_badge_after(state, keys::stocks, [](Collection& list, const std::string& id) {
    list.push_back(Record{{"id", id}, {"produit", "Urée"}, {"quantite", 1}, {"seuilAlerte", 5}});
  });
}

// The whole list right after a crop cycle was edited (nothing kept from the
// previous cycle list).
void compute_alerts_after_cycle_save(benchmark::State& state) {
  Bench& b = bench();
  int k = 0;
  for (auto _ : state) {
    auto list = *b.data().get(keys::cultures);
    list[0]["notes"] = "bench-all-" + std::to_string(k++);
    b.data().commit({store::change(keys::cultures, std::move(list))});
    auto start = std::chrono::steady_clock::now();
    auto sources = decision::gather_alert_sources(b.data());
    auto alerts = decision::compute_alerts(sources, kToday);
    benchmark::DoNotOptimize(alerts);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

// Nothing changed: the check after an ordinary click.
void badge_check_unchanged(benchmark::State& state) {
  Bench& b = bench();
  b.window->refresh_alert_badge();
  for (auto _ : state) b.window->refresh_alert_badge();
}

}  // namespace

BENCHMARK(compute_alerts)->Unit(benchmark::kMillisecond);
BENCHMARK(alert_group)->DenseRange(0, decision::kAlertGroupCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(open_dashboard)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(open_dashboard_after_save)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(badge_after_save)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(badge_after_cycle_save)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(badge_after_irrigation_save)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(badge_after_observation_save)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(compute_alerts_after_cycle_save)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(badge_after_stock_save)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(badge_check_unchanged)->Unit(benchmark::kMicrosecond);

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
