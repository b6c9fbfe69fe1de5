#pragma once
// A warning that names a list of items: "⚠️ Vigueur faible : A (2/5) · B (1/5).
// Vérifiez …". A long one can name its first items and count the others, so
// a screen stays readable with thousands of them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace jardinor::model {

struct ListWarning {
  std::string head;                // up to the first item
  std::vector<std::string> items;  // joined by " · "
  std::string tail;                // after the last item

  bool empty() const { return items.empty(); }
  // Empty when there is no item. Beyond `most` items, the others are counted
  // in " · … et {n} autre(s)".
  std::string text(std::size_t most = SIZE_MAX) const;
};

}  // namespace jardinor::model
