// "Ventes & achats" on a large store: 50 000 sales, 60 000 receipts, 20 000
// purchases beside the large demo's stock. Opening the screen, one product
// sale (stock line, movement and sale in one transaction), one payment under
// the receipts journal, one purchase. `commit_*` times the store's own write
// of the same collections (the held lists with one record more, built outside
// the timing), so the rest of each save is the register's own code.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>

#include "core/commerce/purchases.h"
#include "core/commerce/receipts.h"
#include "core/commerce/sales.h"
#include "core/commerce/stocks.h"
#include "core/demo/demo.h"
#include "core/model/clock.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"
#include "ui/shell/main_window.h"
#include "bench_support.h"

using namespace jardinor;

namespace {

// One fixed day for the demo data, the pinned clock and the payment and purchase forms, so a run
// does not depend on the real date.
constexpr const char* kToday = "2026-03-15";
constexpr int kSales = 50000;
constexpr int kReceipts = 60000;
constexpr int kPurchases = 20000;

// Four digits are a minimum width, not a limit: 1 gives VTE-0001 and 50000 gives VTE-50000.
// snprintf cuts anything longer than the buffer instead of writing past it.
std::string code(const char* prefix, int n) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%s-%04d", prefix, n);
  return buf;
}

void add_sales_records(store::KvStore& kv) {
  // Only finances starts from what the demo stored, and the new entries are added after it. The
  // other three lists start empty, so the writes below store just the records built here.
  Collection sales, receipts, purchases, finances = store::read_collection_plain(kv, keys::finances);
  const char* clients[] = {"Marché de Katako", "Hôtel Gaweye", "Boutique Alhéri", "Grossiste Dan Kano"};
  // Counting down puts the highest number first, the same newest-first order that save_client
  // keeps by inserting in front. The total cycles between 1000 and 25000: for i = 50000, i % 97 is
  // 45, which gives 12250. One sale in ten is a "Vente sur pied".
  for (int i = kSales; i >= 1; --i) {
    const double total = 1000 + (i % 97) * 250;
    sales.push_back(Record{{"id", "v" + std::to_string(i)}, {"code", code("VTE", i)}, {"date", "2026-02-01"},
                           {"client", clients[i % 4]}, {"nature", i % 10 ? "Produit" : "Vente sur pied"},
                           {"stockId", "x"}, {"stockCode", "STK-0001"}, {"produit", "Tomate"}, {"quantite", 5},
                           {"unite", "kg"}, {"prixUnitaire", 200}, {"total", total}, {"paiement", "Espèces"},
                           {"createdAt", "2026-02-01T09:00:00.000Z"},
                           {"fiscal", Record{{"pays", "Niger"}, {"identifiantFiscal", ""}, {"ht", total},
                                             {"taxes", Record::array()}, {"ttc", total}}}});
  }
  // The remainder picks the sale: i = 60000 leaves 10000 when divided by 25000, so the receipt
  // goes to v10001. No sale above v25000 gets a receipt, and payment() relies on that when it
  // picks the last sale.
  for (int i = kReceipts; i >= 1; --i) {
    const int sale = 1 + (i % (kSales / 2));  // the first half of the sales get one to three payments
    receipts.push_back(Record{{"id", "r" + std::to_string(i)}, {"code", code("REC", i)},
                              {"venteId", "v" + std::to_string(sale)}, {"venteCode", code("VTE", sale)}, {"montant", 100},
                              {"mode", "Espèces"}, {"date", "2026-02-02"}, {"createdAt", "2026-02-02T09:00:00.000Z"},
                              {"financeId", "fr" + std::to_string(i)}, {"financeCode", code("FIN", 100000 + i)}});
    // The finance entry that belongs to the receipt just added: both carry the id "fr" + i and the
    // same code. Receipts use FIN-100001 to FIN-160000 and purchases FIN-200001 to FIN-220000, so
    // the two ranges never meet.
    finances.push_back(Record{{"id", "fr" + std::to_string(i)}, {"code", code("FIN", 100000 + i)}, {"type", "Recette"},
                              {"dateOperation", "2026-02-02"}, {"libelle", "Encaissement"}, {"categorie", "Vente de légumes"},
                              {"montant", 100}, {"modePaiement", "Espèces"}, {"origine", "Encaissement " + code("REC", i)}});
  }
  for (int i = kPurchases; i >= 1; --i)
    purchases.push_back(Record{{"id", "a" + std::to_string(i)}, {"code", code("ACH", i)}, {"date", "2026-01-15"},
                               {"fournisseur", "Agro-dealer Kollo"}, {"nature", "Matériel"}, {"libelle", "Arrosoir"},
                               {"quantite", 0}, {"unite", ""}, {"montant", 5000}, {"modePaiement", "Espèces"},
                               {"financeId", "fa" + std::to_string(i)}, {"financeCode", code("FIN", 200000 + i)},
                               {"stockId", ""}, {"movementId", ""}, {"semenceId", ""}, {"observations", ""},
                               {"createdAt", "2026-01-15T09:00:00.000Z"}});
  store::write_collection(kv, keys::ventes, sales);
  store::write_collection(kv, keys::encaissements, receipts);
  store::write_collection(kv, keys::finances, finances);
  store::write_collection(kv, keys::achats, purchases);
  // A line with plenty to sell.
  Collection stocks = store::read_collection_plain(kv, keys::stocks);
  // product_sale finds this line by its id. Each sale asks for 2 kg, so a billion cannot run out
  // during the benchmark.
  stocks.insert(stocks.begin(), Record{{"id", "bench-line"}, {"code", "STK-9999"}, {"produit", "Oignon"},
                                       {"categorie", "Production"}, {"quantite", 1e9}, {"unite", "kg"}});
  store::write_collection(kv, keys::stocks, stocks);
}

// The order of the members matters: they are destroyed in reverse, so the window goes before the
// store it was built on, and the store goes before its temporary folder is removed. The
// constructor fills the store before it creates the window, so the window starts on the full data.
struct Bench {
  QTemporaryDir dir;
  std::unique_ptr<store::KvStore> kv;
  std::unique_ptr<ui::MainWindow> window;
  Bench() {
    std::string error;
    kv = store::KvStore::open(dir.filePath("jardinor.sqlite3").toStdString(), &error);
    demo::generate_demo(*kv, 50, kToday);
    add_sales_records(*kv);
    window = std::make_unique<ui::MainWindow>(*kv);
    window->start(false);
    window->show();
    QApplication::processEvents();
  }
};

// One store and one window shared by the benchmarks of this program, since filling them is slow.
// What one benchmark saves is therefore still there for the next, and their order has a slight
// effect on the sizes measured.
std::unique_ptr<Bench> g_bench;
Bench& bench() {
  if (!g_bench) g_bench = std::make_unique<Bench>();
  return *g_bench;
}

// Going back to the dashboard happens before the clock starts, so each timed call is a real change
// of module. Events are processed inside the timing as well, because showing a screen leaves
// layout and paint work in Qt's queue. The time is reported by hand, which is why the
// registrations need UseManualTime.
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

// The actions through the held collections the screen uses (already read).
void product_sale(benchmark::State& state) {
  Bench& b = bench();
  auto& data = b.window->collections();
  commerce::SaleForm form;
  form.client = "Marché de Katako";
  form.stockId = "bench-line";
  form.quantite = "2";
  form.prix = "300";
  // Reads the sales before the loop, so the first iteration does not pay for loading 50 000
  // records.
  data.get(keys::ventes);
  for (auto _ : state) {
    auto r = commerce::save_sale(data, form);
    if (!r.ok) state.SkipWithError(r.message.c_str());
  }
}

void payment(benchmark::State& state) {
  Bench& b = bench();
  auto& data = b.window->collections();
  // v50000 is worth 12250 (see the total in add_sales_records), so the 20 payments of 1 made here
  // stay far below what is due.
  const std::string sale = "v" + std::to_string(kSales);  // no receipt yet
  for (auto _ : state) {
    auto r = commerce::confirm_payment(data, commerce::PaymentForm{"1", kToday, "Espèces"}, sale);
    if (!r.ok) state.SkipWithError(r.message.c_str());
  }
}

void purchase(benchmark::State& state) {
  Bench& b = bench();
  auto& data = b.window->collections();
  commerce::PurchaseForm form;
  form.nature = "Engrais et amendements";
  form.fournisseur = "Agro-dealer Kollo";
  form.date = kToday;
  form.montant = "5000";
  form.nouvelArticle = "NPK 15-15-15";
  form.quantite = "2";
  for (auto _ : state) {
    auto r = commerce::save_purchase(data, form);
    if (!r.ok) state.SkipWithError(r.message.c_str());
  }
}

// The longer lists are copied before the clock starts, and the timing covers the commit alone. A
// refused commit ends the loop, as further timings would measure failures.
void commit_only(benchmark::State& state, std::vector<const char*> keys) {
  Bench& b = bench();
  auto& data = b.window->collections();
  for (auto _ : state) {
    std::vector<store::Change> changes = jardinor::bench::one_record_more(data, keys);
    auto start = std::chrono::steady_clock::now();
    const bool ok = data.commit(changes);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!ok) {
      state.SkipWithError("commit refused");
      break;
    }
  }
}

}  // namespace

// A baseline for the next line: the cost of changing module, to be subtracted from the time of the
// sales screen.
BENCHMARK_CAPTURE(open_screen, shell_only, "carte")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open_screen, ventes_achats, "ventes-achats")->UseManualTime()->Unit(benchmark::kMillisecond);
// The count is fixed because every successful iteration adds records. Left to choose, the library
// could run many more and measure a store that keeps growing.
BENCHMARK(product_sale)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(payment)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(purchase)->Unit(benchmark::kMillisecond)->Iterations(20);
// The braces survive the macro because its last parameter is variadic; the keys then become the
// vector that commit_only takes.
BENCHMARK_CAPTURE(commit_only, sale_stocks_movements_sales, {keys::stocks, keys::mouvements, keys::ventes})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(commit_only, payment_receipts_and_finances, {keys::encaissements, keys::finances})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(commit_only, purchase_keys, {keys::stocks, keys::mouvements, keys::semences, keys::finances, keys::achats})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
  // Qt reads this variable when the application object is built, so it must be set before that.
  // The run then needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  model::clock::pin_today(kToday);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The window must be destroyed while the QApplication still exists. Left to the end of the
  // program, g_bench would outlive app, which is local to main.
  g_bench.reset();
  return 0;
}
