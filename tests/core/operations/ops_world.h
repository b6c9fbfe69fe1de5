#pragma once
// A real store with held collections, and helpers to read back what is stored.
#include <string>

#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/json_codec.h"
#include "../temp_store.h"

namespace jardinor::testing {

struct OpsWorld {
  TempStore store;
  store::Collections data{*store.kv};
  std::string raw(const std::string& key) { return store.kv->get(key).value_or(""); }
  Collection stored(const std::string& key) { return store::read_collection_plain(*store.kv, key); }
  void put(const std::string& key, const std::string& text) {
    store.kv->set(key, text);
    data.forget_all();
  }
};

}  // namespace jardinor::testing
