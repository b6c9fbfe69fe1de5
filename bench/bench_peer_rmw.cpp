// The store against a collection kept as one JSON text and rewritten whole at
// every change: the same collection (written by the reference script
//   node ../shared/bench/peer_rmw.js N FILE.json
// and named by JARDINOR_PEER_FILE), one record inserted at the head and the
// collection committed, through the held collections the screens use.
//
// Both figures are printed side by side at the end: ours, and the script's
// own read-modify-write, run here with node on the same number of records
// (JARDINOR_PEER_SCRIPT names the script; JARDINOR_PEER_MS gives the figure
// instead when node is not there).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/model/allocator.h"
#include "core/store/held.h"
#include "core/store/keys.h"

using namespace jardinor;

namespace {

std::string peer_text() {
  const char* path = std::getenv("JARDINOR_PEER_FILE");
  std::ifstream in(path ? path : "/tmp/peer_10000.json", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Figures {
  size_t records = 0;
  double ours_median_ms = 0;
  double cold_read_median_ms = 0;
  bool round_trip = false;  // the peer's text written back byte for byte
};
Figures figures;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_PeerCollectionInsertAndCommit(benchmark::State& state) {
  const std::string text = peer_text();
  if (text.empty()) {
    state.SkipWithError("JARDINOR_PEER_FILE: no collection written by peer_rmw.js");
    return;
  }
  QTemporaryDir dir;
  std::string error;
  auto kv = store::KvStore::open(dir.filePath("jardinor.sqlite3").toStdString(), &error);
  kv->set(keys::cultures, text);
  store::Collections data(*kv);
  figures.records = data.get(keys::cultures)->size();
  figures.round_trip = store::dump_json_list(*data.get(keys::cultures)) == text;
  state.counters["records"] = static_cast<double>(figures.records);
  std::vector<double> times;
  int i = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto list = data.get(keys::cultures);
    Collection next;
    next.reserve(list->size() + 1);
    Record added = list->front();
    added["id"] = "new-" + std::to_string(++i);
    next.push_back(std::move(added));
    next.insert(next.end(), list->begin(), list->end());
    list.reset();
    benchmark::DoNotOptimize(data.commit({store::change(keys::cultures, std::move(next))}));
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  figures.ours_median_ms = median(times);
  state.counters["median_ms"] = figures.ours_median_ms;
}
BENCHMARK(BM_PeerCollectionInsertAndCommit)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The first read of the same collection: a store holding it (written as a
// save writes it) freshly opened, and the list asked of the held collections.
void BM_PeerColdRead(benchmark::State& state) {
  const std::string text = peer_text();
  if (text.empty()) {
    state.SkipWithError("JARDINOR_PEER_FILE: no collection written by peer_rmw.js");
    return;
  }
  QTemporaryDir dir;
  const std::string path = dir.filePath("jardinor.sqlite3").toStdString();
  std::string error;
  {
    auto kv = store::KvStore::open(path, &error);
    kv->set(keys::cultures, text);
    store::Collections data(*kv);
    Collection copy = *data.get(keys::cultures);
    data.commit({store::change(keys::cultures, std::move(copy))});
  }
  std::vector<double> times;
  for (auto _ : state) {
    auto kv = store::KvStore::open(path, &error);
    store::Collections data(*kv);
    const auto t0 = std::chrono::steady_clock::now();
    auto list = data.get(keys::cultures);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    benchmark::DoNotOptimize(list->size());
  }
  figures.cold_read_median_ms = median(times);
  state.counters["median_ms"] = figures.cold_read_median_ms;
}
BENCHMARK(BM_PeerColdRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The figure after "median " in what a command prints.
std::optional<double> median_printed_by(const std::string& command) {
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  ::pclose(p);
  auto at = out.find("median ");
  if (at == std::string::npos) return std::nullopt;
  return std::atof(out.c_str() + at + 7);
}

// Node's JSON.parse of the same text, median of nine in one process.
std::optional<double> node_parse_ms() {
  const char* path = std::getenv("JARDINOR_PEER_FILE");
  const std::string file = path ? path : "/tmp/peer_10000.json";
  const std::string command =
      "node -e 'const t=require(\"fs\").readFileSync(process.argv[1],\"utf8\");const s=[];"
      "for(let i=0;i<9;i++){const a=process.hrtime.bigint();JSON.parse(t);"
      "s.push(Number(process.hrtime.bigint()-a)/1e6);}s.sort((a,b)=>a-b);console.log(\"median \"+s[4]);' '" +
      file + "' 2>/dev/null";
  return median_printed_by(command);
}

// The peer's median, from the environment or by running its script.
std::optional<double> peer_median_ms(size_t records) {
  if (const char* given = std::getenv("JARDINOR_PEER_MS")) return std::atof(given);
  std::string script;
  if (const char* s = std::getenv("JARDINOR_PEER_SCRIPT")) {
    script = s;
  } else {
    // Beside the checkout: <checkout>/build/bench/this program, ../shared/bench.
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    script = (exe.parent_path().parent_path().parent_path().parent_path() / "shared" / "bench" / "peer_rmw.js").string();
  }
  if (!std::filesystem::exists(script)) return std::nullopt;
  const std::string command = "node '" + script + "' " + std::to_string(records) + " 2>/dev/null";
  return median_printed_by(command);
}

}  // namespace

int main(int argc, char** argv) {
  // As the application does at start.
  model::tune_allocator();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (figures.records == 0) return 0;
  // The script runs after our benchmark, so neither disturbs the other.
  auto peer = peer_median_ms(figures.records);
  std::printf("\nread-modify-write of %zu records, median: ours %.1f ms", figures.records, figures.ours_median_ms);
  if (peer && *peer > 0)
    std::printf(", peer %.1f ms (ours / peer = %.2f)\n", *peer, figures.ours_median_ms / *peer);
  else
    std::printf(", peer unknown (no node, set JARDINOR_PEER_MS)\n");
  std::printf("the peer's text read and written back: %s\n", figures.round_trip ? "byte for byte" : "DIFFERENT");
  auto parse = node_parse_ms();
  std::printf("first read of %zu records, median: ours %.1f ms", figures.records, figures.cold_read_median_ms);
  if (parse && *parse > 0)
    std::printf(", node's JSON.parse %.1f ms (ours / node = %.2f)\n", *parse, figures.cold_read_median_ms / *parse);
  else
    std::printf(", node's JSON.parse unknown (no node)\n");
  return 0;
}
