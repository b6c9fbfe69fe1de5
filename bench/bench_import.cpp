// Spreadsheet import of 10 000 growers: reading and previewing the file
// (goal: under 1 s), and the whole import with its backup and its one write
// (goal: under 2 s).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <fstream>
#include <memory>

#include "core/store/held.h"
#include "core/store/kv_store.h"
#include "core/territory/import/importer.h"

using namespace jardinor;
using namespace jardinor::territory::import;

namespace {

// As Excel writes it in French settings: Windows-1252 accents, ";" and CRLF.
const std::string& ten_thousand_growers() {
  // Built on the first call and returned by reference afterwards, so later rounds do not assemble
  // the text again.
  static const std::string csv = [] {
    std::string s = "Pr\xE9nom;Nom;Sexe;T\xE9l\xE9phone;Localit\xE9;R\xE9gion;Commune;L\xE9gume principal;Statut\r\n";
    // Row 0 gives +227 91000000 and Kollo 0, row 9999 gives +227 91009999 and Kollo 99: first
    // names and phones differ on each row, while 300 localities come back.
    for (int i = 0; i < 10000; ++i)
      s += "A\xEF" "ssa" + std::to_string(i) + ";Ma\xEF" "ga;F;+227 9" + std::to_string(1000000 + i) + ";Kollo " +
           std::to_string(i % 300) + ";Tillab\xE9ri;Kollo;Oignon;Actif\r\n";
    return s;
  }();
  return csv;
}

store::SaveBackupFn file_saver(const QString& folder) {
  // The folder is captured by value, so the saver outlives the caller's QString. The stream is a
  // temporary, closed at the end of its statement, before the answer names the path.
  return [folder](const std::string& contenu, const std::string& h, const std::string&) {
    std::string path = (folder + "/sauvegarde-").toStdString() + h + ".json";
    std::ofstream(path, std::ios::binary) << contenu;
    return store::BackupSaveAnswer{true, path, folder.toStdString(), {}};
  };
}

void BM_PreviewTenThousandGrowers(benchmark::State& state) {
  QTemporaryDir dir;
  std::string error;
  auto kv = store::KvStore::open(dir.filePath("jardinor.sqlite3").toStdString(), &error);
  store::Collections data(*kv);
  for (auto _ : state) {
    CsvTable table = read_csv(ten_thousand_growers());
    ImportPlan plan = preview_import(data, Target::Maraichers, table, guess_mapping(Target::Maraichers, table.header.cells));
    // Another count would mean a different amount of work, so its time is not reported as a
    // result.
    if (plan.to_create != 10000) state.SkipWithError("rows refused");
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(BM_PreviewTenThousandGrowers)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// An empty store in its own folder, made and dropped outside the timing.
struct FreshStore {
  // Declared first to be destroyed last: data, built on *kv, goes before kv, and kv before its
  // folder is removed.
  QTemporaryDir dir;
  std::unique_ptr<store::KvStore> kv;
  std::unique_ptr<store::Collections> data;
  FreshStore() {
    std::string error;
    kv = store::KvStore::open(dir.filePath("jardinor.sqlite3").toStdString(), &error);
    data = std::make_unique<store::Collections>(*kv);
  }
};

void BM_ImportTenThousandGrowers(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // A store used twice would already hold the growers of the round before.
    auto fresh = std::make_unique<FreshStore>();
    store::Collections& data = *fresh->data;
    state.ResumeTiming();
    CsvTable table = read_csv(ten_thousand_growers());
    ImportOutcome out = run_import(data, Target::Maraichers, table, guess_mapping(Target::Maraichers, table.header.cells),
                                   {}, file_saver(fresh->dir.path()));
    if (!out.written) state.SkipWithError(out.message.c_str());
    state.PauseTiming();
    // Dropped while the clock is stopped, so closing the store and deleting the folder are not
    // counted; data dangles from here on.
    fresh.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ImportTenThousandGrowers)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// 10 000 plots, one a row, naming 2 000 farms of 1 000 growers that the
// same file creates.
const std::string& plots_with_farms_and_growers() {
  static const std::string csv = [] {
    // The literal is cut after \xEE because a hex escape takes every hex digit that follows, and
    // the "c" of "cher" is one.
    std::string s = "Parcelle;Surface cultivable (m\xB2);Exploitation;Pr\xE9nom du mara\xEE" "cher;Nom du mara\xEE" "cher\r\n";
    for (int i = 0; i < 10000; ++i) {
      // Rows 1500, 3500, 5500, 7500 and 9500 all name farm 1500 and grower 500. As 1000 divides
      // 2000, a farm keeps the same grower on its five rows, and a grower has two farms.
      const int farm = i % 2000, grower = farm % 1000;
      s += "Planche " + std::to_string(i) + ";120;Jardin " + std::to_string(farm) + ";A\xEF" "ssa" +
           std::to_string(grower) + ";Ma\xEF" "ga\r\n";
    }
    return s;
  }();
  return csv;
}

void BM_ImportPlotsWithTheirFarmsAndGrowers(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto fresh = std::make_unique<FreshStore>();
    store::Collections& data = *fresh->data;
    state.ResumeTiming();
    CsvTable table = read_csv(plots_with_farms_and_growers());
    ImportOutcome out = run_import(data, Target::Parcelles, table, guess_mapping(Target::Parcelles, table.header.cells),
                                   {}, file_saver(fresh->dir.path()));
    // The counts prove that repeated names were merged: one farm per row would give 10 000 instead
    // of 2 000.
    if (!out.written || out.plan.new_farms.size() != 2000 || out.plan.new_growers.size() != 1000)
      state.SkipWithError(out.message.c_str());
    state.PauseTiming();
    fresh.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ImportPlotsWithTheirFarmsAndGrowers)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
