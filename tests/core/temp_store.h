/*
 * Ties files on disk to the life of a test object. TempStore opens its store inside a TempDir, and
 * as members are destroyed in reverse order, the store closes before its folder is deleted.
 */
#pragma once
// A real store file in a fresh temporary folder, removed at the end.
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "core/store/kv_store.h"

namespace jardinor::testing {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() / ("jardinor-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    // With an error code, a failed deletion does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

struct TempStore {
  TempDir dir;
  std::unique_ptr<store::KvStore> kv;
  TempStore() { reopen(); }
  void reopen() {
    // The old store closes before the same file is opened again. If opening fails, kv stays null.
    kv.reset();
    std::string error;
    kv = store::KvStore::open((dir.path / store::kStoreFileName).string(), &error);
  }
};

}  // namespace jardinor::testing
