#pragma once
// What the national tests share: one throwaway cluster for the program, demo
// structures in temporary stores, and their packages written at chosen instants.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>

#include "../core/temp_store.h"
#include "core/consolidation/package.h"
#include "core/demo/demo.h"
#include "core/store/collections.h"
#include "core/store/keys.h"
#include "core/store/kv_store.h"
#include "national/pg.h"
#include "national/schema.h"
#include "pg_cluster.h"

namespace jardinor::testing {

inline PgCluster& cluster() {
  static PgCluster c;
  return c;
}

#define REQUIRE_CLUSTER() \
  if (!::jardinor::testing::cluster().ready()) GTEST_SKIP() << "PostgreSQL de test indisponible : " << ::jardinor::testing::cluster().why()

inline std::unique_ptr<national::Connection> connect(const std::string& conninfo) {
  auto c = national::Connection::open(conninfo);
  EXPECT_TRUE(c.connection) << c.error;
  return std::move(c.connection);
}

// A demo structure of its own seed and scale, in a store of its own.
struct DemoStructure {
  TempStore store;
  explicit DemoStructure(std::uint32_t seed, int scale = 1, const std::string& name = {}) {
    EXPECT_TRUE(demo::generate_demo(*store.kv, scale, "2026-03-01", seed));
    if (!name.empty()) {
      Record s = *store::read_object(*store.kv, keys::structure);
      s["nom"] = name;
      EXPECT_TRUE(store::write_object(*store.kv, keys::structure, s));
    }
  }
  // Its package as exported at `minutes` past a fixed instant, written in `dir`.
  std::filesystem::path package(const std::filesystem::path& dir, int minutes, const std::string& file) {
    using namespace std::chrono;
    const auto at = sys_days{year{2026} / 3 / 1} + hours{8} + std::chrono::minutes{minutes};
    auto built = consolidation::build_package(*store.kv, at);
    EXPECT_TRUE(built.ok()) << built.error;
    const auto path = dir / file;
    std::ofstream(path, std::ios::binary) << built.text;
    return path;
  }
};

inline long long count(national::Connection& c, const std::string& sql) {
  auto r = c.exec(sql);
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? r.integer(0, 0) : -1;
}

}  // namespace jardinor::testing
