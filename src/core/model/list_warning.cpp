/*
 * Joins a warning's head, its first few items, a count of the rest and its tail into one text.
 */
#include "core/model/list_warning.h"

#include <algorithm>

namespace jardinor::model {

std::string ListWarning::text(std::size_t most) const {
  if (items.empty()) return {};
  std::string out = head;
  const std::size_t named = std::min(most, items.size());
  for (std::size_t i = 0; i < named; ++i) {
    if (i) out += " · ";
    out += items[i];
  }
  if (named < items.size()) {
    // With `most` at 0 no separator precedes the count.
    if (named) out += " · ";
    out += "… et " + std::to_string(items.size() - named) + " autre(s)";
  }
  return out + tail;
}

}  // namespace jardinor::model
