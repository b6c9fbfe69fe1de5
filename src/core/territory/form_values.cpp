#include "core/territory/form_values.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/model/text.h"

namespace jardinor::territory {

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
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

double form_number(const Record& form, std::string_view field) {
  const Record* v = field_of(form, field);
  if (!v || v->is_null()) return 0;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) {
    std::string t = model::trim(v->get_ref<const std::string&>());
    if (t.empty()) return 0;
    return strict_decimal(t).value_or(std::numeric_limits<double>::quiet_NaN());
  }
  return std::numeric_limits<double>::quiet_NaN();
}

bool is_whole_number(double value) { return std::isfinite(value) && std::floor(value) == value; }

std::string whole_text(double value) { return model::format_number(value, 0); }

}  // namespace jardinor::territory

namespace jardinor::territory {

std::string search_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c);
      ++i;
      continue;
    }
    // Two-byte sequences: Latin-1 supplement and Latin Extended-A.
    if ((c >> 5) == 6 && i + 1 < text.size()) {
      unsigned char c2 = static_cast<unsigned char>(text[i + 1]);
      unsigned cp = ((c & 0x1Fu) << 6) | (c2 & 0x3Fu);
      if (cp >= 0x80 && cp < 0xC0) {  // no letters with case here (², ·, «, »…) except µ, which stays
        out.append(text.substr(i, 2));
      } else if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) {
        cp += 0x20;
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else if ((cp >= 0xDF && cp <= 0xFF) || cp == 0x153) {
        out.append(text.substr(i, 2));
      } else if (cp == 0x152) {
        out += "\xC5\x93";  // Œ → œ
      } else if (cp == 0x178) {
        out += "\xC3\xBF";  // Ÿ → ÿ
      } else {
        return model::french_lower(text);
      }
      i += 2;
      continue;
    }
    // General punctuation (’, –, …) has no case.
    if ((c >> 4) == 14 && i + 2 < text.size() && c == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80) {
      out.append(text.substr(i, 3));
      i += 3;
      continue;
    }
    return model::french_lower(text);
  }
  return out;
}

}  // namespace jardinor::territory

namespace jardinor::territory {

namespace {
// Days since 1970-01-01 of a proleptic Gregorian date (day overflow is linear).
long long days_from_civil(long long y, unsigned m, long long d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468 + (d - 1);
}

bool split(std::string_view s, long long& y, unsigned& m, long long& d) {
  if (!model::is_date_text(s)) return false;
  y = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
  m = static_cast<unsigned>((s[5] - '0') * 10 + (s[6] - '0'));
  d = (s[8] - '0') * 10 + (s[9] - '0');
  return true;
}
}  // namespace

std::optional<long long> calendar_days_between(std::string_view a, std::string_view b) {
  long long ya, yb, da, db;
  unsigned ma, mb;
  if (!split(a, ya, ma, da) || !split(b, yb, mb, db)) return std::nullopt;
  if (ma < 1 || ma > 12 || mb < 1 || mb > 12 || da < 1 || db < 1) return model::days_between(a, b);
  return days_from_civil(yb, mb, db) - days_from_civil(ya, ma, da);
}

}  // namespace jardinor::territory
