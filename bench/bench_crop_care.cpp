// The four crop-care screens on the large demo store (about 20 000 crop
// cycles with their protection records, waterings and applications): opening
// each screen and one save of each kind. Goal: under 100 ms each.
//
// The store is read once before anything is timed (its first parse is a
// start-up cost); openings are measured on the warm store. Each save is also
// split: `commit_*` times the store's own write of the same collections (a
// copy of the held lists, one record added), so the rest of a save is the
// register's own code.
//
// JARDINOR_BENCH_CACHE=DIR keeps the generated store in DIR between runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <set>

#include "core/demo/demo.h"
#include "core/model/clock.h"
#include "core/production/fertilisation.h"
#include "core/production/irrigation.h"
#include "core/production/observations.h"
#include "core/production/protection.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"
#include "core/store/kv_store.h"
#include "ui/shell/main_window.h"
#include "bench_support.h"

using namespace jardinor;

namespace {

constexpr const char* kToday = "2025-03-15";

struct Bench {
  QTemporaryDir dir;
  std::unique_ptr<store::KvStore> kv;
  std::unique_ptr<ui::MainWindow> window;
  Bench() {
    std::string error;
    const QString path = dir.filePath("jardinor.sqlite3");
    const QString cache = qEnvironmentVariable("JARDINOR_BENCH_CACHE");
    const QString cached = cache.isEmpty() ? QString() : cache + "/crop_care.sqlite3";
    if (!cached.isEmpty() && QFile::exists(cached)) {
      QFile::copy(cached, path);
    } else {
      kv = store::KvStore::open(path.toStdString(), &error);
      demo::generate_demo(*kv, 50, kToday);
      kv.reset();  // closes the file, so it can be copied whole
      if (!cached.isEmpty()) QFile::copy(path, cached);
    }
    kv = store::KvStore::open(path.toStdString(), &error);
    window = std::make_unique<ui::MainWindow>(*kv);
    window->start(false);
    window->show();
    QApplication::processEvents();
    // Every collection the four screens read, parsed before any timing.
    for (const char* module : {"observations", "protection", "irrigation", "fertilisation", "dashboard"}) {
      window->open_module(module);
      QApplication::processEvents();
    }
  }
  store::Collections& data() { return window->collections(); }
  void count(benchmark::State& state) {
    state.counters["cultures"] = static_cast<double>(data().get(keys::cultures)->size());
    state.counters["protection"] = static_cast<double>(data().get(keys::protection)->size());
    state.counters["arrosages"] = static_cast<double>(data().get(keys::irrigation)->size());
    state.counters["apports"] = static_cast<double>(data().get(keys::fertilisations)->size());
  }
};

std::unique_ptr<Bench> g_bench;
Bench& bench() {
  if (!g_bench) g_bench = std::make_unique<Bench>();
  return *g_bench;
}

void open_screen(benchmark::State& state, const char* module) {
  Bench& b = bench();
  b.count(state);
  for (auto _ : state) {
    b.window->open_module("dashboard");
    QApplication::processEvents();
    auto start = std::chrono::steady_clock::now();
    b.window->open_module(module);
    QApplication::processEvents();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

template <class Action>
void time_save(benchmark::State& state, Action action) {
  Bench& b = bench();
  b.count(state);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    ActionResult r = action(b);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!r.ok) {
      state.SkipWithError(r.message.c_str());
      break;
    }
  }
}

// Running cycles with no observation on `kToday` (one observation per cycle
// and date), picked outside the timing.
std::vector<std::string> unobserved_cycles(Bench& b) {
  std::set<std::string> seen;
  for (const Record& o : *b.data().get(keys::observations))
    if (text_of(o, "date") == kToday) seen.insert(text_of(o, "cultureId"));
  std::vector<std::string> out;
  for (const Record& c : *b.data().get(keys::cultures))
    if (text_of(c, "statut") == "En cours" && !seen.count(text_of(c, "id"))) out.push_back(text_of(c, "id"));
  return out;
}

void save_observation(benchmark::State& state) {
  std::vector<std::string> free = unobserved_cycles(bench());
  size_t next = 0;
  time_save(state, [&](Bench& b) {
    production::ObservationForm f;
    if (next < free.size()) f.cultureId = free[next++];
    f.date = kToday;
    f.vigueur = "4";
    f.rendementEstime = "3";
    return production::save_observation(b.data(), f, kToday);
  });
}

void save_paid_treatment(benchmark::State& state) {
  time_save(state, [](Bench& b) {
    production::ProtectionForm f =
        production::new_protection_form("Réalisé", "Traitement phytosanitaire", *b.data().get(keys::cultures), kToday);
    f.cout = "1500";
    f.darJours = "7";
    return production::save_protection(b.data(), f, "", kToday);
  });
}

void save_watering(benchmark::State& state) {
  time_save(state, [](Bench& b) {
    auto plots = b.data().get(keys::parcelles);
    const Record* plot = nullptr;
    for (const Record& p : *plots)
      if (text_of(p, "statut") == "Actif") {
        plot = &p;
        break;
      }
    production::WateringForm f = production::new_watering_form(plot, kToday);
    f.volume = "300";
    return production::save_watering(b.data(), f, kToday);
  });
}

void save_application(benchmark::State& state) {
  time_save(state, [](Bench& b) {
    production::ApplicationForm f =
        production::new_application_form(*b.data().get(keys::cultures), *b.data().get(keys::stocks), kToday);
    f.quantite = "0.5";
    return production::save_application(b.data(), f, kToday);
  });
}

// The store's part of a save: the same keys written with one record more,
// through the held collections, the list built outside the timing.
void commit_only(benchmark::State& state, std::vector<const char*> keys) {
  Bench& b = bench();
  b.count(state);
  for (auto _ : state) {
    std::vector<store::Change> changes = jardinor::bench::one_record_more(b.data(), keys);
    auto start = std::chrono::steady_clock::now();
    bool ok = b.data().commit(changes);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!ok) {
      state.SkipWithError("commit refused");
      break;
    }
  }
}

}  // namespace

BENCHMARK_CAPTURE(open_screen, shell_only, "carte")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open_screen, observations, "observations")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open_screen, protection, "protection")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open_screen, irrigation, "irrigation")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open_screen, fertilisation, "fertilisation")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(save_observation)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(save_paid_treatment)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(save_watering)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(save_application)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(commit_only, observations, {keys::observations})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(commit_only, protection_and_finances, {keys::protection, keys::finances})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(commit_only, irrigation, {keys::irrigation})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(commit_only, stocks_movements_applications, {keys::stocks, keys::mouvements, keys::fertilisations})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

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
