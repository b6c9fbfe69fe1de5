#pragma once
// Formatting for large tables: the same texts as model::format_number and
// model::format_instant, with fast paths for the common cases (whole
// numbers, well-formed instants), so tens of thousands of rows stay quick.
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/model/field_view.h"
#include "core/model/record.h"

namespace jardinor::commerce {

// Same result as model::format_number(value, max_decimals).
std::string format_number_fast(double value, int max_decimals);

// Same result as model::js_number(value).
std::string js_number_fast(double value);

using jardinor::text_view;

// The named fields of a record, found in one pass over it (nullptr when
// absent): a table row reads many fields of every record.
template <size_t N>
std::array<const Record*, N> pick_fields(const Record& r, const std::array<std::string_view, N>& names) {
  std::array<const Record*, N> out{};
  if (!r.is_object()) return out;
  for (auto it = r.begin(); it != r.end(); ++it) {
    const std::string& key = it.key();
    for (size_t i = 0; i < N; ++i) {
      if (!out[i] && key.size() == names[i].size() && key[0] == names[i][0] && key == names[i]) {
        out[i] = &it.value();
        break;
      }
    }
  }
  return out;
}
inline std::string_view text_in(const Record* v) {
  return v && v->is_string() ? std::string_view(v->get_ref<const std::string&>()) : std::string_view();
}

// Same result as model::format_instant; remembers the local offset of each
// half hour it met, so a long history costs one time-zone look-up per
// half hour rather than per row.
class InstantFormatter {
 public:
  std::string format(std::string_view iso);

 private:
  long offset_at(long long epoch);
  std::unordered_map<long long, long> offsets_;
};

}  // namespace jardinor::commerce
