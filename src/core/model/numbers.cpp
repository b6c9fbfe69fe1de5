#include "core/model/numbers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace jardinor::model {
namespace {

constexpr const char* kNarrowNbsp = "\u202F";

bool is_js_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_js_space(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && is_js_space(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  // Non-breaking spaces (U+00A0, U+202F) count as white space as well.
  for (bool again = true; again;) {
    again = false;
    for (std::string_view sp : {std::string_view("\xC2\xA0"), std::string_view("\xE2\x80\xAF")}) {
      if (s.size() >= sp.size() && s.substr(0, sp.size()) == sp) { s.remove_prefix(sp.size()); again = true; }
      if (s.size() >= sp.size() && s.substr(s.size() - sp.size()) == sp) { s.remove_suffix(sp.size()); again = true; }
    }
  }
  return s;
}

// Strict decimal read of the whole text: optional sign, digits, point,
// exponent. No hexadecimal, no "inf"/"nan".
std::optional<double> read_decimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  // Digits on both sides of the point share this count, so "5." and ".5" pass while "." and a lone
  // sign are refused.
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) { ++i; ++digits; }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) { ++i; ++digits; }
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) { ++i; ++exp_digits; }
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // from_chars ignores the process locale (a French LC_NUMERIC would make
  // strtod stop at the point) and reads a zero mantissa as 0 at any exponent.
  size_t from = s[0] == '+' ? 1 : 0;
  // from_chars takes a leading minus but not a plus, hence the start one character in for "+5".
  double v = 0;
  auto r = std::from_chars(s.data() + from, s.data() + s.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is not a number a person meant.
    size_t e = s.find_first_of("eE");
    bool negative_exponent = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
    if (!negative_exponent) return std::nullopt;
    return (s[0] == '-') ? -0.0 : 0.0;
  }
  if (r.ec != std::errc() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Shortest decimal digits that read back as the same double: "1.005", "0.125".
std::string shortest(double v) {
  // The shortest round-trip form, independent of the process locale.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  return std::string(buf, r.ptr);
}

// Decimal digits of |v| rounded half away from zero to `decimals` places:
// integer part and fraction part as digit strings.
void rounded_digits(double v, int decimals, std::string& int_part, std::string& frac_part) {
  // v must be finite: "inf" has no 'e' to find, so callers test first. Working on the shortest
  // digits lets 1.005 round up to 1.01, although the stored double lies just below 1.005.
  std::string sci = shortest(std::fabs(v));  // d.ddddde±x
  size_t e = sci.find('e');
  int exp = std::atoi(sci.c_str() + e + 1);
  std::string mant;
  for (size_t i = 0; i < e; ++i)
    if (sci[i] != '.') mant += sci[i];
  // Value = 0.mant × 10^(exp+1); place the point.
  int point = exp + 1;  // number of digits before the decimal point
  // For 1500 the mantissa is "15" and `point` is 4, so zeros are added to give "1500"; for 0.00125
  // `point` is -2, so two zeros go in front and the integer part starts out empty.
  std::string digits = mant;
  if (point <= 0) {
    digits = std::string(static_cast<size_t>(-point), '0') + digits;
    point = 0;
  } else if (static_cast<int>(digits.size()) < point) {
    digits += std::string(static_cast<size_t>(point) - digits.size(), '0');
  }
  std::string ip = digits.substr(0, static_cast<size_t>(point));
  std::string fp = digits.substr(static_cast<size_t>(point));
  if (static_cast<int>(fp.size()) > decimals) {
    // 1.005 to two places: the fraction "005" has '5' at index 2 and is cut to "00", then "100"
    // becomes "101", giving "1" and "01".
    bool up = fp[static_cast<size_t>(decimals)] >= '5';
    fp.resize(static_cast<size_t>(decimals));
    if (up) {
      std::string all = ip + fp;
      int k = static_cast<int>(all.size()) - 1;
      while (k >= 0 && all[static_cast<size_t>(k)] == '9') { all[static_cast<size_t>(k)] = '0'; --k; }
      // All nines: 9.99 to one place turns "99" into "00", and the extra '1' gives "100", split as
      // "10" and "0" because the split counts from the right.
      if (k < 0) all.insert(all.begin(), '1');
      else all[static_cast<size_t>(k)]++;
      ip = all.substr(0, all.size() - fp.size());
      fp = all.substr(all.size() - fp.size());
    }
  }
  while (!fp.empty() && fp.back() == '0') fp.pop_back();
  size_t nz = ip.find_first_not_of('0');
  ip = nz == std::string::npos ? "0" : ip.substr(nz);
  int_part = ip;
  frac_part = fp;
}

}  // namespace

double to_number(std::string_view text) {
  auto t = trim(text);
  if (t.empty()) return 0;
  return read_decimal(t).value_or(0);
}

double to_number(const Record& value) {
  if (value.is_number()) {
    double d = value.get<double>();
    return std::isfinite(d) ? d : 0;
  }
  if (value.is_string()) return to_number(std::string_view(value.text()));
  return 0;
}

// White space goes wherever it stands, so "1 234,5" gives 1234.5, where to_number, which trims
// only the ends, would give 0. The spaces U+00A0, U+202F and U+2009 are matched by their UTF-8
// bytes, so the groups written by format_number can be read back.
std::optional<double> parse_number_text(std::string_view text) {
  std::string compact;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (is_js_space(c)) continue;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) { ++i; continue; }
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xAF || static_cast<unsigned char>(text[i + 2]) == 0x89)) {
      i += 2;
      continue;
    }
    compact += static_cast<char>(c);
  }
  if (compact.empty()) return std::nullopt;
  // Only the first comma is changed: in "1,234,5" the second one remains and read_decimal refuses
  // the text.
  if (auto comma = compact.find(','); comma != std::string::npos) compact[comma] = '.';
  return read_decimal(compact);
}

std::optional<double> parse_number_text(const Record& value) {
  if (value.is_number()) {
    double d = value.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
  }
  if (value.is_string()) return parse_number_text(std::string_view(value.text()));
  return std::nullopt;
}

// Units are matched exactly; one other than these two counts as 0, not as an error. 2.5 tonnes
// gives 2500.
double to_kg(const Record& quantity, std::string_view unit) {
  if (unit == "kg") return to_number(quantity);
  if (unit == "tonnes") return to_number(quantity) * 1000;
  return 0;
}

double round_decimal(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  std::string ip, fp;
  rounded_digits(value, decimals, ip, fp);
  std::string text = ip + (fp.empty() ? "" : "." + fp);
  double r = 0;
  std::from_chars(text.data(), text.data() + text.size(), r);
  return value < 0 ? -r : r;
}

namespace {

// The whole part's digits in groups of three, after the sign.
std::string grouped(std::string_view digits, bool negative) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 * 3 + 1);
  if (negative) out += '-';
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += kNarrowNbsp;
    out += digits[i];
  }
  return out;
}

// A value rounded at `decimals` places, given as its units (value × 10^decimals),
// written with its trailing zeros trimmed.
std::string from_units(unsigned long long units, int decimals, bool negative) {
  static const unsigned long long kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  const auto whole = units / kScale[decimals];
  auto fraction = units % kScale[decimals];
  while (decimals > 0 && fraction % 10 == 0) {
    fraction /= 10;
    --decimals;
  }
  std::string out = grouped(std::to_string(whole), negative && units != 0);
  if (decimals > 0) {
    const std::string f = std::to_string(fraction);
    out += ',';
    out.append(static_cast<size_t>(decimals) - f.size(), '0');
    out += f;
  }
  return out;
}

}  // namespace

std::string format_number(double value, int max_decimals) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "∞" : "-∞");
  if (max_decimals < 0) max_decimals = 0;
  // Tables format tens of thousands of numbers: the common cases are done on
  // the binary value, which gives the very digits of the decimal rounding.
  // Near a half only the value's decimal digits can decide, and large values
  // cannot be scaled exactly: those take the exact way below.
  if (max_decimals <= 6) {
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
      const auto n = static_cast<unsigned long long>(std::fabs(value));
      return grouped(std::to_string(n), value < 0 && n != 0);
    }
    static const double kScale[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
    const double scaled = std::fabs(value) * kScale[max_decimals];
    const double frac = scaled - std::floor(scaled);
    if (scaled < 1e9 && std::fabs(frac - 0.5) >= 1e-4)
      return from_units(static_cast<unsigned long long>(std::llround(scaled)), max_decimals, value < 0);
  }
  std::string ip, fp;
  rounded_digits(value, max_decimals, ip, fp);
  const bool zero = ip == "0" && fp.empty();
  std::string out = grouped(ip, value < 0 && !zero);
  if (!fp.empty()) out += "," + fp;
  return out;
}

std::string format_fixed(double value, int decimals) {
  std::string out = format_number(value, decimals);
  if (!std::isfinite(value) || decimals <= 0) return out;
  const size_t comma = out.find(',');
  const size_t have = comma == std::string::npos ? 0 : out.size() - comma - 1;
  if (comma == std::string::npos) out += ',';
  // format_number writes at most `decimals` places, so the difference cannot go below zero; 1.5 at
  // two places has one and gains one '0'.
  out.append(static_cast<size_t>(decimals) - have, '0');
  return out;
}

std::string format_number(const Record& value, int max_decimals) { return format_number(to_number(value), max_decimals); }

std::string format_amount(double amount) { return format_number(amount, 3) + " FCFA"; }
std::string format_fcfa(double amount) { return format_number(amount, 0) + " FCFA"; }

std::string js_number(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
  if (value == std::floor(value) && std::fabs(value) < 1e21) {
    // Tables print many: those a long long holds need no printf (-0 gives 0).
    if (std::fabs(value) < 1e15) return std::to_string(static_cast<long long>(value));
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.0f", value);
    return buf;
  }
  std::string ip, fp;
  rounded_digits(value, 40, ip, fp);
  return (value < 0 ? "-" : "") + ip + (fp.empty() ? "" : "." + fp);
}

std::string text_or_empty(const Record& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

}  // namespace jardinor::model
