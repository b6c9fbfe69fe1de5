// The national server at the size of a national office: 1 000 structures of
// scale-1 demo packages (JARDINOR_BENCH_STRUCTURES to change it) imported
// into a throwaway PostgreSQL cluster (packages per second), then the
// "Tableau national" over the server: its first draw and each filter change
// (the queries the screen makes for it), each to stay under 300 ms. The
// query plans of a first draw and of a region filter are printed at the end
// (auto_explain), to show which indexes they use.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "../tests/core/temp_store.h"
#include "../tests/national/pg_cluster.h"
#include "core/consolidation/package.h"
#include "core/demo/demo.h"
#include "core/model/clock.h"
#include "core/store/collections.h"
#include "core/store/keys.h"
#include "national/schema.h"
#include "national/server_import.h"
#include "national/server_view.h"

using namespace jardinor;
namespace fs = std::filesystem;

namespace {

std::unique_ptr<national::Connection> g_conn;
national::Scope g_one_structure;

// What the screen asks the server for one drawing: the three filter lists and the view.
void draw(const decision::NationalFilters& f, const national::Scope& scope) {
  std::string error;
  auto& c = *g_conn;
  benchmark::DoNotOptimize(national::server_department_choices(c, f, scope));
  benchmark::DoNotOptimize(national::server_commune_choices(c, f, scope));
  benchmark::DoNotOptimize(national::server_species_choices(c, f, scope));
  auto view = national::server_national_view(c, f, scope, &error);
  if (!view) std::cerr << error << "\n";
  benchmark::DoNotOptimize(view);
}

decision::NationalFilters with(std::string region, std::string dep = {}, std::string commune = {},
                               std::string sector = "toutes", std::string species = {}) {
  decision::NationalFilters f;
  f.region = std::move(region);
  f.departement = std::move(dep);
  f.commune = std::move(commune);
  f.sector = std::move(sector);
  f.species = std::move(species);
  return f;
}

void BM_FirstDraw(benchmark::State& state) {
  for (auto _ : state) {
    std::string error;
    benchmark::DoNotOptimize(national::server_structures(*g_conn, model::clock::iso_utc(model::clock::now()), &error));
    draw(with({}), {});
  }
}
void BM_Filter(benchmark::State& state, decision::NationalFilters f, bool one_structure) {
  for (auto _ : state) draw(f, one_structure ? g_one_structure : national::Scope{});
}
void BM_BusinessIntelligence(benchmark::State& state) {
  for (auto _ : state) {
    std::string error;
    benchmark::DoNotOptimize(national::server_bi(*g_conn, {}, &error));
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  testing::PgCluster cluster;
  if (!cluster.ready()) {
    std::cerr << "PostgreSQL de banc d'essai indisponible : " << cluster.why() << "\n";
    return 1;
  }
  auto opened = national::Connection::open(cluster.conninfo());
  if (!opened.connection) {
    std::cerr << opened.error << "\n";
    return 1;
  }
  g_conn = std::move(opened.connection);
  national::init_schema(*g_conn);

  const int n = std::getenv("JARDINOR_BENCH_STRUCTURES") ? std::atoi(std::getenv("JARDINOR_BENCH_STRUCTURES")) : 1000;
  testing::TempDir dir;
  std::vector<fs::path> packages(static_cast<std::size_t>(n));
  {
    const auto started = std::chrono::steady_clock::now();
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < std::max(1u, std::min(6u, std::thread::hardware_concurrency())); ++t)
      workers.emplace_back([&] {
        for (int i; (i = next++) < n;) {
          testing::TempStore s;
          demo::generate_demo(*s.kv, 1, "2026-03-01", 5000 + static_cast<std::uint32_t>(i));
          Record structure = *store::read_object(*s.kv, keys::structure);
          structure["nom"] = "Structure " + std::to_string(i + 1);
          store::write_object(*s.kv, keys::structure, structure);
          auto built = consolidation::build_package(*s.kv, model::clock::now());
          packages[static_cast<std::size_t>(i)] = dir.path / (std::to_string(i) + ".zekora");
          std::ofstream(packages[static_cast<std::size_t>(i)], std::ios::binary) << built.text;
        }
      });
    for (auto& w : workers) w.join();
    std::cout << n << " paquets préparés en "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << " s\n";
  }
  {
    const auto started = std::chrono::steady_clock::now();
    long long records = 0;
    for (const auto& p : packages) {
      auto out = national::import_package(*g_conn, p);
      if (!out.ok()) std::cerr << out.message << "\n";
      records += out.records;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "Import : " << n << " paquets (" << records << " enregistrements) en " << s << " s, soit "
              << static_cast<double>(n) / s << " paquets/s\n";
  }
  // What autovacuum does after a bulk import; the planner then knows the tables.
  g_conn->exec("VACUUM ANALYZE national.records; VACUUM ANALYZE national.facts; VACUUM ANALYZE national.collections; "
               "ANALYZE national.structures");
  std::string error;
  auto structures = national::server_structures(*g_conn, model::clock::iso_utc(model::clock::now()), &error);
  if (!structures.empty()) g_one_structure = {structures.front().id};

  benchmark::RegisterBenchmark("national/premier_affichage", BM_FirstDraw)->Unit(benchmark::kMillisecond);
  const std::vector<std::pair<const char*, decision::NationalFilters>> changes = {
      {"national/filtre_region", with("Tillabéri")},
      {"national/filtre_departement", with("Tillabéri", "Kollo")},
      {"national/filtre_commune", with("Tillabéri", "Kollo", "Kollo")},
      {"national/filtre_filiere", with({}, {}, {}, "fruits")},
      {"national/filtre_espece", with({}, {}, {}, "fruits", "Tomate")},
      {"national/filtre_transformation", with({}, {}, {}, "transformation")},
  };
  for (const auto& [name, f] : changes)
    benchmark::RegisterBenchmark(name, BM_Filter, f, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("national/filtre_structure", BM_Filter, with({}), true)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("bi/serveur", BM_BusinessIntelligence)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();

  // The plans, from the server's own log.
  g_conn->exec("LOAD 'auto_explain'; SET auto_explain.log_min_duration = 0; SET auto_explain.log_analyze = on");
  const auto log = cluster.dir() / "server.log";
  const auto from = fs::file_size(log);
  draw(with({}), {});
  draw(with("Tillabéri"), {});
  std::ifstream in(log);
  in.seekg(static_cast<std::streamoff>(from));
  std::cout << "\nPlans (auto_explain) d'un premier affichage et d'un filtre de région :\n";
  for (std::string line; std::getline(in, line);)
    if (line.find("Scan") != std::string::npos || line.find("Query Text") != std::string::npos ||
        line.find("duration") != std::string::npos)
      std::cout << line << "\n";
  benchmark::Shutdown();
  return 0;
}
