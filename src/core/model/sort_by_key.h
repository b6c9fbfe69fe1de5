#pragma once
// Stable sort of items by a key read once per item, not at every comparison:
// reading a field searches the record, and a sort compares n·log n times.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <numeric>
#include <utility>
#include <vector>

namespace jardinor::model {

// `keys[i]` is the key of `items[i]`; both end in the sorted order.
template <class T, class Key, class Less = std::less<>>
void stable_sort_by_key(std::vector<T>& items, std::vector<Key>& keys, Less less = {}) {
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return less(keys[a], keys[b]); });
  std::vector<T> sorted_items;
  std::vector<Key> sorted_keys;
  sorted_items.reserve(order.size());
  sorted_keys.reserve(order.size());
  for (std::size_t i : order) {
    sorted_items.push_back(std::move(items[i]));
    sorted_keys.push_back(std::move(keys[i]));
  }
  items = std::move(sorted_items);
  keys = std::move(sorted_keys);
}

}  // namespace jardinor::model
