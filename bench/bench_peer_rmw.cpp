// The store against a collection kept as one JSON text and rewritten whole at
// every change: the same collection (written by the reference script
//   node ../shared/bench/peer_rmw.js N FILE.json
// and named by JARDINOR_PEER_FILE), one record inserted at the head and the
// collection committed, through the held collections the screens use.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <sstream>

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
  state.counters["records"] = static_cast<double>(data.get(keys::cultures)->size());
  int i = 0;
  for (auto _ : state) {
    auto list = data.get(keys::cultures);
    Collection next;
    next.reserve(list->size() + 1);
    Record added = list->front();
    added["id"] = "new-" + std::to_string(++i);
    next.push_back(std::move(added));
    next.insert(next.end(), list->begin(), list->end());
    benchmark::DoNotOptimize(data.commit({store::change(keys::cultures, std::move(next))}));
  }
}
BENCHMARK(BM_PeerCollectionInsertAndCommit)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
BENCHMARK_MAIN();
