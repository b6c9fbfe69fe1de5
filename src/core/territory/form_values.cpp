/*
 * Turns form fields into numbers in two stages: the field's JSON type is settled first, then text
 * goes through a strict grammar before any conversion. NaN carries "not a number" to the caller,
 * while an absent or null field counts as 0.
 */
#include "core/territory/form_values.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/model/text.h"

namespace jardinor::territory {

// The whole text is checked before strtod, which alone would accept "12abc" as 12. Digits are
// counted on both sides of the point, so "5." and ".5" pass but "." does not.
std::optional<double> strict_decimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  double v = std::strtod(std::string(s).c_str(), nullptr);
  // A well-formed text can still overflow: "1e999" becomes infinite and is refused.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

double form_number(const Record& form, std::string_view field) {
  const Record* v = field_of(form, field);
  if (!v || v->is_null()) return 0;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) {
    // Surrounding blanks are dropped here because strict_decimal refuses them.
    std::string t = model::trim(v->text());
    if (t.empty()) return 0;
    return strict_decimal(t).value_or(std::numeric_limits<double>::quiet_NaN());
  }
  return std::numeric_limits<double>::quiet_NaN();
}

bool is_whole_number(double value) { return std::isfinite(value) && std::floor(value) == value; }

std::string whole_text(double value) { return model::format_number(value, 0); }

}  // namespace jardinor::territory


