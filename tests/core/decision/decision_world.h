#pragma once
// A real store with held collections for the decision views.
#include <string>

#include "core/store/collections.h"
#include "core/store/held.h"
#include "../temp_store.h"

namespace jardinor::testing {

struct DecisionWorld {
  TempStore store;
  store::Collections data{*store.kv};
  void put(const std::string& key, const std::string& json) {
    store.kv->set(key, json);
    data.forget_all();
  }
  std::string raw(const std::string& key) { return store.kv->get(key).value_or("<absent>"); }
};

}  // namespace jardinor::testing
