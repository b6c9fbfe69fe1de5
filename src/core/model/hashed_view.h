#pragma once
// A text key that carries its hash. Rules that match tens of thousands of
// records to cycles by id hash each id once (when its list is read) instead
// of at every look-up, and compare two texts only when their hashes agree.
#include <cstddef>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace jardinor::model {

struct HashedView {
  std::string_view text;
  std::size_t hash = 0;
  HashedView() = default;
  explicit HashedView(std::string_view t) : text(t), hash(std::hash<std::string_view>{}(t)) {}
  HashedView(std::string_view t, std::size_t h) : text(t), hash(h) {}  // h: std::hash of t
  bool operator==(const HashedView& o) const { return hash == o.hash && text == o.text; }
};

struct HashOfView {
  std::size_t operator()(const HashedView& v) const { return v.hash; }
};

template <class Value>
using HashedViewMap = std::unordered_map<HashedView, Value, HashOfView>;

}  // namespace jardinor::model
