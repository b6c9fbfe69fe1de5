#pragma once
// Formatting for large tables: the same texts as model::format_number and
// model::format_instant, with fast paths for the common cases (whole
// numbers, well-formed instants), so tens of thousands of rows stay quick.
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/model/record.h"

namespace jardinor::commerce {

// Same result as model::format_number(value, max_decimals).
std::string format_number_fast(double value, int max_decimals);

// Same result as model::js_number(value).
std::string js_number_fast(double value);

// A text field without copying it ("" when absent or not a text).
std::string_view text_view(const Record& r, std::string_view field);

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
