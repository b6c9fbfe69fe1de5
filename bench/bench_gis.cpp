// The offline map: importing a 12 MB layer, one paint with 10 000 plots over
// a 300 000-position layer, and one wheel step (zoom about the pointer and
// the paint that follows).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "core/gis/geojson.h"
#include "core/gis/map_view.h"
#include "ui/territory/map_canvas.h"

using namespace jardinor;

namespace {

// Department-like polygons over Niger, each ring `ring_size` positions, until
// the text reaches `target_bytes`.
std::string polygon_layer(std::size_t target_bytes, std::size_t ring_size) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> lon(0.5, 15.5), lat(12, 23);
  std::string out = R"({"type":"FeatureCollection","features":[)";
  char buf[64];
  for (int f = 0; out.size() < target_bytes; ++f) {
    if (f) out += ',';
    out += R"({"type":"Feature","properties":{"shapeName":"Département )" + std::to_string(f) +
           R"("},"geometry":{"type":"Polygon","coordinates":[[)";
    double cx = lon(rng), cy = lat(rng), r = 0.3;
    for (std::size_t i = 0; i < ring_size; ++i) {
      double a = 2 * 3.14159265358979 * static_cast<double>(i % (ring_size - 1)) / static_cast<double>(ring_size - 1);
      std::snprintf(buf, sizeof buf, "%s[%.6f,%.6f]", i ? "," : "", cx + r * std::cos(a), cy + r * std::sin(a));
      out += buf;
    }
    out += "]]}}";
  }
  out += "]}";
  return out;
}

struct Fixture {
  gis::Layer layer;
  Collection plots;
  ui::MapScene scene;
  QImage image{1100, 526, QImage::Format_ARGB32_Premultiplied};
  Fixture() {
    // 300 000 positions: 1 000 polygons of 300 positions.
    std::string text = polygon_layer(300000 * 26, 300);
    gis::LayerRead r = gis::import_layer("NER_ADM2.geojson", text.size(), text);
    layer = std::move(*r.layer);
    layer.positions.resize(std::min<std::size_t>(layer.positions.size(), 300000));
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> lon(0.5, 15.5), lat(12, 23);
    for (int i = 0; i < 10000; ++i)
      plots.push_back(Record{{"id", "p" + std::to_string(i)},
                             {"code", "PAR-" + std::to_string(i)},
                             {"nom", "Parcelle"},
                             {"type", i % 5 ? "Planche" : "Serre / tunnel"},
                             {"latitude", std::to_string(lat(rng))},
                             {"longitude", std::to_string(lon(rng))}});
    // parts past the 300 000 kept positions are dropped
    while (!layer.parts.empty() && layer.parts.back().end > layer.positions.size()) layer.parts.pop_back();
    scene.active = &layer;
    scene.plots = gis::geolocated(plots);
  }
  void paint() {
    QPainter p(&image);
    p.scale(image.width() / gis::kDrawWidth, image.height() / gis::kDrawHeight);
    ui::paint_map(p, scene);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Resident memory in MB from /proc/self/status ("VmRSS:" or "VmHWM:").
double status_mb(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  double kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, std::strlen(field)) == 0) kb = std::atof(line + std::strlen(field));
  std::fclose(f);
  return kb / 1024;
}

void import_12mb_layer(benchmark::State& state) {
  std::string text = polygon_layer(12 * 1024 * 1024 - 4096, 200);
  // Peak memory of one import above what was resident with the file's text
  // already read (writing 5 to clear_refs resets the high-water mark).
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
  const double before = status_mb("VmRSS:");
  {
    gis::LayerRead r = gis::import_layer("NER_ADM2.geojson", text.size(), text);
    benchmark::DoNotOptimize(r.layer->positions.size());
  }
  state.counters["peak_MB"] = status_mb("VmHWM:") - before;
  for (auto _ : state) {
    gis::LayerRead r = gis::import_layer("NER_ADM2.geojson", text.size(), text);
    benchmark::DoNotOptimize(r.layer->positions.size());
  }
  state.counters["MB"] = static_cast<double>(text.size()) / 1024 / 1024;
}

void paint_10000_plots_300000_positions(benchmark::State& state) {
  Fixture& f = fixture();
  f.scene.state = gis::ViewState{};
  for (auto _ : state) f.paint();
  state.counters["positions"] = static_cast<double>(f.layer.positions.size());
  state.counters["plots"] = static_cast<double>(f.scene.plots.size());
}

// A paint after a small pan: the background is drawn anew, nothing of the
// previous paint can be reused.
void paint_after_pan(benchmark::State& state) {
  Fixture& f = fixture();
  f.scene.state = gis::ViewState{};
  double dx = 3;
  for (auto _ : state) {
    gis::drag_pan(f.scene.state, f.scene.view(), dx, 0, f.image.width(), f.image.height());
    dx = -dx;
    f.paint();
  }
}

void wheel_step(benchmark::State& state) {
  Fixture& f = fixture();
  f.scene.state = gis::ViewState{};
  bool in = true;
  for (auto _ : state) {
    gis::wheel_zoom(f.scene.state, f.scene.plots, f.scene.background(), 600, 200, in ? -100 : 100);
    in = !in;
    f.paint();
  }
}

}  // namespace

BENCHMARK(import_12mb_layer)->Unit(benchmark::kMillisecond);
BENCHMARK(paint_10000_plots_300000_positions)->Unit(benchmark::kMillisecond);
BENCHMARK(paint_after_pan)->Unit(benchmark::kMillisecond);
BENCHMARK(wheel_step)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // To look at what is timed: the first paint, saved as an image.
  if (const char* png = std::getenv("JARDINOR_BENCH_PNG")) {
    fixture().paint();
    fixture().image.save(QString::fromLocal8Bit(png));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
