#pragma once
// Fields of a record seen in place, without a copy: loops over tens of
// thousands of records compare and index by these views. A view lives as
// long as the record.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/model/record.h"

namespace jardinor {

std::string_view text_view(const Record& r, std::string_view field);  // "" when absent or not a text

// The named fields of a record, found in one pass over it (nullptr when
// absent): a table row reads many fields of every record.
template <std::size_t N>
std::array<const Record*, N> pick_fields(const Record& r, const std::array<std::string_view, N>& names) {
  std::array<const Record*, N> out{};
  if (!r.is_object()) return out;
  for (auto it = r.begin(); it != r.end(); ++it) {
    const std::string_view key = it.key();
    for (std::size_t i = 0; i < N; ++i) {
      if (!out[i] && key.size() == names[i].size() && key[0] == names[i][0] && key == names[i]) {
        out[i] = &it.value();
        break;
      }
    }
  }
  return out;
}
// The text a picked field holds, "" when it is absent or not a text.
inline std::string_view text_in(const Record* v) {
  return v ? v->text() : std::string_view();
}

}  // namespace jardinor
