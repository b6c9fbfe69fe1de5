// Report output at the size of a large structure: a 10 000-row, 9-column
// table as a PDF (layout, serialisation, base64) and as CSV text.
#include <benchmark/benchmark.h>

#include "core/reports/csv_export.h"
#include "core/reports/pdf_report.h"

using namespace jardinor::reports;

namespace {

// Built on the first call and kept until the program ends, so both benchmarks read the same nine
// titles. Their order fixes the order of the cells in rows().
const std::vector<std::string>& headers() {
  static const std::vector<std::string> h = {"Code",          "Maraîcher",    "Parcelle", "Culture",         "Variété",
                                             "Mise en place", "Surface (m²)", "Statut",   "Rendement estimé"};
  return h;
}

const std::vector<Row>& rows() {
  static const std::vector<Row> r = [] {
    const char* growers[] = {"Aïssa Maïga", "Moussa Issoufou", "Fatouma Hama Diallo", "Ibrahim Zakari",
                             "Mariama Abdou"};
    const char* crops[] = {"Tomate", "Oignon", "Chou pommé", "Laitue", "Poivron", "Gombo"};
    std::vector<Row> out;
    out.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
      // Cells follow headers() one for one; the seventh is a number, the others are text. For i =
      // 7: CUL-10007, growers[2], PAR-1007, crops[1], "Roma VF" since 7 % 3 is 1, 17/02/2026,
      // 287.5, "En cours" and 1 107 kg. The remainders keep the day within 10 to 18 and the last
      // group of the yield within 100 to 999, so it has three digits.
      out.push_back({"CUL-" + std::to_string(10000 + i), growers[i % 5], "PAR-" + std::to_string(1000 + i % 700),
                     crops[i % 6], i % 3 ? "Roma VF" : "Violet de Galmi (semences locales)",
                     "1" + std::to_string(i % 9) + "/02/2026", 200 + (i % 50) * 12.5, i % 4 ? "En cours" : "Terminée",
                     "1\u202F" + std::to_string(100 + i % 900) + " kg"});
    }
    return out;
  }();
  return r;
}

void BM_Pdf10000Rows9Columns(benchmark::State& state) {
  // Takes the place of a real save: it marks both outputs as used, so the compiler cannot drop the
  // work, and answers success without writing a file.
  SavePdfFn keep = [](const std::string&, const std::string& bytes, const std::string& b64) {
    benchmark::DoNotOptimize(bytes.data());
    benchmark::DoNotOptimize(b64.data());
    return PdfSaveAnswer{true, "x", false, ""};
  };
  for (auto _ : state) {
    auto out = export_report_pdf("Rapport des cultures", "Coopérative maraîchère de Niamey", headers(), rows(),
                                 {"Cultures : 10 000", "Surface : 5 ha"}, keep);
    if (!out.ok) state.SkipWithError(out.message.c_str());
  }
}
BENCHMARK(BM_Pdf10000Rows9Columns)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Csv10000Rows9Columns(benchmark::State& state) {
  for (auto _ : state) {
    std::string csv = csv_text(headers(), rows());
    benchmark::DoNotOptimize(csv.data());
  }
}
BENCHMARK(BM_Csv10000Rows9Columns)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
