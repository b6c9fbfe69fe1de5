// Number and date texts as people type them or as stored records hold them:
// read, computed and shown without crash, overflow or wrapped value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/model/dates.h"
#include "core/model/numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace jardinor::model;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto n = parse_number_text(text)) {
    if (!std::isfinite(*n)) __builtin_trap();
    format_number(*n, 2);
    format_amount(*n);
    round_decimal(*n, 2);
    js_number(*n);
  }
  to_number(text);
  format_instant(text);
  format_date(text);
  if (size >= 10) {
    std::string_view a = text.substr(0, 10), b = text.substr(size - 10);
    days_between(a, b);
    double n = 0;
    if (size >= 18) std::memcpy(&n, data + 10, sizeof n);
    std::string later = add_days(a, n);
    // A result is a date text, or nothing.
    if (!later.empty() && !is_date_text(later)) __builtin_trap();
  }
  return 0;
}
