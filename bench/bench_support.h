#pragma once
// Pieces the benchmark programs share.
#include <vector>

#include "core/store/held.h"

namespace jardinor::bench {

// Each key's held list with one record more in front (a copy of its first),
// built outside a timing so that only the store's write is measured.
inline std::vector<store::Change> one_record_more(store::Collections& data, const std::vector<const char*>& keys) {
  std::vector<store::Change> changes;
  for (const char* key : keys) {
    auto list = data.get(key);
    Collection next;
    next.reserve(list->size() + 1);
    next.push_back(list->empty() ? Record::object() : list->front());
    next.insert(next.end(), list->begin(), list->end());
    changes.push_back(store::change(key, std::move(next)));
  }
  return changes;
}

}  // namespace jardinor::bench
