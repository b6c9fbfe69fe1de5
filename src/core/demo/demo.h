#pragma once
// Deterministic demo stores: a realistic structure in Niger at a chosen scale.
// Each subsystem adds its own collections in its own file (xxx_demo.cpp).
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/store/kv_store.h"

namespace jardinor::demo {

struct Commune {
  const char* region;
  const char* commune;
  double lat, lon;
};
const std::vector<Commune>& niger_communes();
const std::vector<const char*>& first_names_women();
const std::vector<const char*>& first_names_men();
const std::vector<const char*>& family_names();

struct DemoContext {
  store::KvStore& kv;
  int scale;             // 1: a small cooperative (about a hundred growers)
  std::mt19937 rng;      // seeded: the same scale always gives the same store
  std::string today;     // YYYY-MM-DD the data is built around
  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
  template <class T>
  const T& pick(const std::vector<T>& v) { return v[static_cast<size_t>(uniform(0, static_cast<int>(v.size()) - 1))]; }
  const Record& pick(const Collection& c) { return c[static_cast<size_t>(uniform(0, static_cast<int>(c.size()) - 1))]; }
};

// Writes the structure record and every collection the subsystems add.
// Returns false when a write failed.
bool generate_demo(store::KvStore& kv, int scale, const std::string& today, std::uint32_t seed = 20261216);

// Subsystem generators, called in this order by generate_demo.
bool add_territory_demo(DemoContext& ctx);
bool add_production_demo(DemoContext& ctx);
bool add_commerce_demo(DemoContext& ctx);
bool add_crop_care_demo(DemoContext& ctx);
bool add_sales_demo(DemoContext& ctx);  // clients, sales, receipts, purchases
bool add_operations_demo(DemoContext& ctx);

}  // namespace jardinor::demo
