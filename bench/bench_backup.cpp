// Backups of a store of about 50 MB: building the file (copy, record count,
// integrity hash), checking it, and restoring it into the store.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "core/store/backup.h"
#include "core/store/collections.h"
#include "core/store/keys.h"

using namespace jardinor;
using namespace jardinor::store;
namespace fs = std::filesystem;

namespace {

// Fills a temporary store once with 12 lists of 10 000 records, keeps a backup of it as text, and
// times three operations on that shared pair. Making a backup starts from the store, checking
// needs only the text, and restoring puts the checked backup into the same store. The first
// benchmark to ask for the object pays for building it, before its timed loop starts.
struct BigStore {
  fs::path dir;
  std::unique_ptr<KvStore> kv;
  std::string file;  // a backup of it
  BigStore() {
    dir = fs::temp_directory_path() / ("jardinor-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    std::string error;
    kv = KvStore::open((dir / kStoreFileName).string(), &error);
    const char* collections[] = {keys::maraichers,   keys::exploitations, keys::parcelles,  keys::cultures,
                                 keys::observations, keys::irrigation,    keys::production, keys::stocks,
                                 keys::mouvements,   keys::finances,      keys::ventes,     keys::achats};
    size_t total = 0;
    int n = 0;
    for (const char* key : collections) {
      Collection list;
      // n keeps counting across the lists while i starts again at 0, so the codes REC-10000 to
      // REC-19999 recur in each list but no name is used twice.
      for (int i = 0; i < 10000; ++i, ++n) {
        list.push_back(Record{{"id", new_record_id()},
                              {"code", "REC-" + std::to_string(10000 + i)},
                              {"nom", "Aïssa Maïga « Jardin du fleuve » n°" + std::to_string(n)},
                              {"maraicherId", new_record_id()},
                              {"parcelleId", new_record_id()},
                              {"culture", "Tomate"},
                              {"date", "2026-02-14"},
                              {"quantite", 125.5 + i},
                              {"notes", "Arrosage le matin\nTraitement: neem 5 mL/L \"bio\" \\ contrôle"},
                              {"createdAt", "2026-02-14T08:00:00.000Z"},
                              {"updatedAt", "2026-02-14T08:00:00.000Z"}});
      }
      write_collection(*kv, key, list);
      total += kv->get(key)->size();
    }
    write_object(*kv, keys::structure, Record{{"nom", "Coopérative de Niamey"}});
    file = build_backup(*kv, BackupKind::Manuelle).contenu;
    std::fprintf(stderr, "store: %.1f MB, backup file: %.1f MB\n", total / 1e6, file.size() / 1e6);
  }
  ~BigStore() {
    // The store is closed before its directory is deleted. The error_code form of remove_all
    // reports a file system failure without throwing from the destructor.
    kv.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

BigStore& big() {
  static BigStore s;
  return s;
}

// Receives the finished backup text, writes nothing and answers success, so the timings include no
// writing of a backup file.
SaveBackupFn discard = [](const std::string& contenu, const std::string&, const std::string&) {
  benchmark::DoNotOptimize(contenu.data());
  return BackupSaveAnswer{true, "x", "y", ""};
};

void BM_Backup50MB(benchmark::State& state) {
  auto& s = big();
  for (auto _ : state) {
    auto r = make_backup(*s.kv, BackupKind::Manuelle, discard);
    if (!r.ok) state.SkipWithError(r.error.c_str());
  }
}
BENCHMARK(BM_Backup50MB)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Check50MB(benchmark::State& state) {
  auto& s = big();
  for (auto _ : state) {
    auto c = check_backup_file(s.file);
    if (!c.backup) state.SkipWithError(c.error.c_str());
  }
}
BENCHMARK(BM_Check50MB)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Restore50MB(benchmark::State& state) {
  auto& s = big();
  // Checked once before the loop, so the timing covers the restore alone and each pass restores
  // the same parsed backup.
  auto checked = check_backup_file(s.file);
  for (auto _ : state) {
    // A value here means failure and holds the reason; an empty result means success.
    auto e = restore_backup(*s.kv, *checked.backup, discard);
    if (e) state.SkipWithError(e->c_str());
  }
}
BENCHMARK(BM_Restore50MB)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
