// The national server at the size of a national office: 1 000 structures of
// scale-1 demo packages (JARDINOR_BENCH_STRUCTURES to change it) imported
// into a throwaway PostgreSQL cluster (packages per second), then the
// "Tableau national" over the server: its first draw and each filter change
// (the queries the screen makes for it), each to stay under 300 ms. Then,
// for each of those drawings, every query's plan as the server ran it
// (auto_explain, with buffers): its time and the scans it made, index by
// index. JARDINOR_BENCH_HOLD=FILE keeps the server up after the import while
// FILE exists, for EXPLAIN by hand (the connection string is printed).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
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

// Opened once in main and then used by the import, the timed drawings and the plan section alike,
// all of which dereference it unchecked. The SET commands of the plan section hold for one
// session, so they reach the drawings only because these use this same connection.
std::unique_ptr<national::Connection> g_conn;
// Filled in main once the import is over. It stays a default Scope when the server lists no
// structure.
national::Scope g_one_structure;

// What the screen asks the server for one drawing: the three filter lists and the view.
void draw(const decision::NationalFilters& f, const national::Scope& scope) {
  // Only the view reports through this string. A failure is printed and the run goes on.
  std::string error;
  auto& c = *g_conn;
  benchmark::DoNotOptimize(national::server_department_choices(c, f, scope));
  benchmark::DoNotOptimize(national::server_commune_choices(c, f, scope));
  benchmark::DoNotOptimize(national::server_species_choices(c, f, scope));
  auto view = national::server_national_view(c, f, scope, &error);
  if (!view) std::cerr << error << "\n";
  benchmark::DoNotOptimize(view);
}

// Arguments go by position, so a filter on sector or species passes {} for the places before it,
// as in with({}, {}, {}, "fruits", "Tomate"). A sector left out is "toutes", not empty.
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

// The list of structures is timed together with the drawing, so this figure covers one call more
// than a filter change does.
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
// Timed only: it is not among the drawings whose plans are printed at the end.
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
  // Sized before the threads start, so each worker writes its own slot without a lock and the
  // vector never reallocates under them.
  std::vector<fs::path> packages(static_cast<std::size_t>(n));
  {
    const auto started = std::chrono::steady_clock::now();
    // The shared counter hands out each index once. With n = 1000 the workers share 0 to 999, and
    // each stops at the first value it draws that is 1000 or more.
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    // Between one and six threads: hardware_concurrency() may return 0, which becomes 1, and 16
    // becomes 6.
    for (unsigned t = 0; t < std::max(1u, std::min(6u, std::thread::hardware_concurrency())); ++t)
      workers.emplace_back([&] {
        for (int i; (i = next++) < n;) {
          testing::TempStore s;
          // The last argument differs for each package, 5000 for the first and 5999 for the
          // thousandth.
          demo::generate_demo(*s.kv, 1, "2026-03-01", 5000 + static_cast<std::uint32_t>(i));
          // The new name has to be written back before build_package reads the store. Index 0
          // becomes "Structure 1".
          Record structure = *store::read_object(*s.kv, keys::structure);
          structure["nom"] = "Structure " + std::to_string(i + 1);
          store::write_object(*s.kv, keys::structure, structure);
          auto built = consolidation::build_package(*s.kv, model::clock::now());
          packages[static_cast<std::size_t>(i)] = dir.path / (std::to_string(i) + ".zekora");
          // The temporary stream closes at the end of this statement, so the file is complete
          // before the import opens it.
          std::ofstream(packages[static_cast<std::size_t>(i)], std::ios::binary) << built.text;
        }
      });
    // The workers hold references to locals of this block, and the import needs every path, so
    // nothing goes on before all have ended.
    for (auto& w : workers) w.join();
    std::cout << n << " paquets préparés en "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << " s\n";
  }
  {
    const auto started = std::chrono::steady_clock::now();
    long long records = 0;
    // One package after another on the single connection. A package that fails has its message
    // printed and the loop continues.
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
  // The file is looked for once a second, and deleting it lets the run continue. If it does not
  // exist at this point there is no wait.
  if (const char* hold = std::getenv("JARDINOR_BENCH_HOLD")) {
    std::cout << "Serveur gardé tant que " << hold << " existe : " << cluster.conninfo() << std::endl;
    while (fs::exists(hold)) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  std::string error;
  auto structures = national::server_structures(*g_conn, model::clock::iso_utc(model::clock::now()), &error);
  if (!structures.empty()) g_one_structure = {structures.front().id};

  benchmark::RegisterBenchmark("national/premier_affichage", BM_FirstDraw)->Unit(benchmark::kMillisecond);
  // Used twice, for the timed benchmarks and for the plans below, so both show the same filters
  // under the same names.
  const std::vector<std::pair<std::string, decision::NationalFilters>> changes = {
      {"national/filtre_region", with("Tillabéri")},
      {"national/filtre_departement", with("Tillabéri", "Kollo")},
      {"national/filtre_commune", with("Tillabéri", "Kollo", "Kollo")},
      {"national/filtre_filiere", with({}, {}, {}, "fruits")},
      {"national/filtre_espece", with({}, {}, {}, "fruits", "Tomate")},
      {"national/filtre_transformation", with({}, {}, {}, "transformation")},
  };
  for (const auto& [name, f] : changes)
    benchmark::RegisterBenchmark(name.c_str(), BM_Filter, f, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("national/filtre_structure", BM_Filter, with({}), true)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("bi/serveur", BM_BusinessIntelligence)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();

  // The plans, from the server's own log: each query of each drawing with
  // its time and its scans, a partition's index named by its table's index.
  std::map<std::string, std::string> parent_index;
  {
    // A plan names the index of the partition it scanned. pg_inherits links that index to the one
    // declared on the partitioned table, which lets the partitions be counted together.
    national::Result r = g_conn->exec(
        "SELECT c.relname, p.relname FROM pg_inherits i JOIN pg_class c ON c.oid = i.inhrelid JOIN pg_class p ON "
        "p.oid = i.inhparent WHERE c.relkind = 'i'");
    for (int i = 0; i < r.rows(); ++i) parent_index[r.text(i, 0)] = r.text(i, 1);
  }
  // Loaded only after the benchmarks, so their timings do not carry the cost of instrumenting and
  // logging. A minimum duration of 0 logs every statement.
  g_conn->exec("LOAD 'auto_explain'; SET auto_explain.log_min_duration = 0; SET auto_explain.log_analyze = on; "
               "SET auto_explain.log_buffers = on; SET auto_explain.log_nested_statements = on");
  const auto log = cluster.dir() / "server.log";
  std::vector<std::pair<std::string, std::function<void()>>> drawings = {
      {"national/premier_affichage", [] {
         std::string error;
         national::server_structures(*g_conn, model::clock::iso_utc(model::clock::now()), &error);
         draw(with({}), {});
       }}};
  // The init-capture gives each closure its own copy of the filters; C++17 does not let a lambda
  // capture a structured binding by its plain name.
  for (const auto& [name, f] : changes) drawings.push_back({name, [f = f] { draw(f, {}); }});
  drawings.push_back({"national/filtre_structure", [] { draw(with({}), g_one_structure); }});
  std::cout << "\nPlans (auto_explain, EXPLAIN ANALYZE BUFFERS) : chaque requête, sa durée et ses parcours\n";
  // "Index Scan Backward using a_idx on t" gives "Index Scan" and "a_idx"; "Seq Scan on t" gives
  // "Seq Scan" and "t". A Bitmap Heap Scan does not match, so only its index side is counted.
  const std::regex duration(R"(duration: ([0-9.]+) ms)"), scan(R"(((?:Parallel )?(?:Index Only Scan|Index Scan|Bitmap Index Scan|Seq Scan))(?: Backward)? (?:using |on )(\S+))"),
      text(R"(Query Text: (.*))");
  for (const auto& [name, run] : drawings) {
    // The log's size before the drawing: reading from here leaves out what earlier drawings wrote.
    const auto from = fs::file_size(log);
    run();
    // The server writes its log after answering: read once the drawing's end mark is there.
    const std::string mark = "SELECT 'fin du dessin'";
    g_conn->exec(mark);
    std::stringstream lines;
    // Gives up after 200 tries of 10 ms, about two seconds, and then works with the lines read so
    // far.
    for (int tries = 0; tries < 200 && lines.str().find(mark) == std::string::npos; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::ifstream in(log);
      in.seekg(static_cast<std::streamoff>(from));
      // Each try reads again from the same offset, so the old text is dropped. clear() is needed
      // as well: inserting an empty buffer sets failbit, and later insertions would then do
      // nothing.
      lines.str({});
      lines.clear();
      lines << in.rdbuf();
    }
    std::istream& in = lines;
    std::cout << name << "\n";
    std::string query, ms;
    std::map<std::string, int> scans;
    bool index_only = true;
    // Prints the query being gathered. An empty `ms` means there is none, either before the first
    // plan or after the mark's.
    auto flush = [&] {
      if (ms.empty()) return;
      std::cout << "  " << ms << " ms  " << query.substr(0, 70) << "\n     ";
      for (const auto& [what, n] : scans) std::cout << " " << what << " ×" << n << ";";
      std::cout << "\n";
      scans.clear();
      ms.clear();
    };
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (line.find("ERROR:") != std::string::npos) {
        std::cout << "  ERREUR " << line.substr(line.find("ERROR:") + 6) << "\n";
      } else if (std::regex_search(line, m, duration)) {
        // A plan opens with its duration line, followed by its text and its scans, so a new
        // duration means that the previous query is complete.
        flush();
        ms = m[1];
      } else if (std::regex_search(line, m, text)) {
        query = m[1];
        if (query == mark) ms.clear();  // not one of the drawing's
      } else if (std::regex_search(line, m, scan)) {
        const std::string kind = m[1], object = m[2];
        // True for the plain, index-only and bitmap index scans, which leaves Seq Scan, parallel
        // or not. One of these anywhere in the drawing clears `index_only` for good.
        const bool on_index = kind.find("Index") != std::string::npos;
        if (!on_index) index_only = false;
        // An index takes its parent's name when it has one. A table ending in "_p" and two
        // characters loses those four, so "facts_p07" is shown as "facts".
        std::string shown = object;
        if (auto at = parent_index.find(object); at != parent_index.end()) shown = at->second;
        else if (!on_index && shown.size() > 4 && shown.compare(shown.size() - 4, 2, "_p") == 0)
          shown = shown.substr(0, shown.size() - 4);  // a partition: named by its table
        // Scans of several partitions add up under one name: ten partitions read through the same
        // index show as ×10.
        scans[kind + " " + shown]++;
      }
    }
    // Matters when the wait ended before the mark's plan was logged; otherwise that plan's
    // duration line has already printed the last query.
    flush();
    if (!index_only) std::cout << "  (au moins un parcours séquentiel)\n";
  }
  benchmark::Shutdown();
  return 0;
}
