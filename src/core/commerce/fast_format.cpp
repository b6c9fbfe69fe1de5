/*
 * Turns numbers and instants into display text with plain arithmetic, and hands whatever falls
 * outside the range it covers to the shared model helpers. An instant goes from its digits to
 * seconds since 1970, gets the local offset added, then is split back into a date and a time. The
 * offsets are kept per half hour inside the formatter, so one instance should serve a whole table
 * to gain from them.
 */
#include "core/commerce/fast_format.h"

#include <climits>
#include <cmath>
#include <ctime>

#include "core/model/dates.h"
#include "core/model/numbers.h"

namespace jardinor::commerce {
namespace {

// Marks a half hour in which the offset changes; no real offset has this value.
constexpr long kVaries = LONG_MIN;
constexpr long long kBucket = 1800;

bool digit(char c) { return c >= '0' && c <= '9'; }
int two(std::string_view s, size_t i) { return (s[i] - '0') * 10 + (s[i + 1] - '0'); }

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long days_from_civil(long long y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day falls at the very end of a year and needs no
  // special case. For 1970-01-01, y becomes 1969, doy 306 and doe 135080; 4 * 146097 + 135080 -
  // 719468 gives 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Exact inverse of days_from_civil: the same March-based year and 400-year eras, with the month
// and year shifted back at the end. A change to one needs the matching change in the other.
void civil_from_days(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

long gmtoff(long long epoch) {
  std::time_t t = static_cast<std::time_t>(epoch);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_gmtoff;
}

void put2(std::string& out, unsigned v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

}  // namespace

namespace {
// A separator goes in wherever the digits left are a multiple of three: 1234567 is cut before the
// 2 and before the 5. U+202F takes three bytes in UTF-8, hence the reserve.
std::string grouped(unsigned long long n, bool negative) {
  std::string digits = std::to_string(n);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 * 3 + 1);
  if (negative) out += '-';
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += "\u202F";
    out += digits[i];
  }
  return out;
}
}  // namespace

std::string format_number_fast(double value, int max_decimals) {
  if (!std::isfinite(value) || max_decimals < 0 || max_decimals > 6) return model::format_number(value, max_decimals);
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    auto n = static_cast<unsigned long long>(std::fabs(value));
    // Negative zero gives n == 0 and so loses its sign.
    return grouped(n, value < 0 && n != 0);
  }
  static const double kScale[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
  const double scaled = std::fabs(value) * kScale[max_decimals];
  // Near a half the shared helper decides on the decimal digits of the value;
  // everywhere else rounding the binary value gives the same digits.
  const double frac = scaled - std::floor(scaled);
  if (scaled >= 1e9 || std::fabs(frac - 0.5) < 1e-4) return model::format_number(value, max_decimals);
  const auto units = static_cast<unsigned long long>(std::llround(scaled));
  const auto whole = units / static_cast<unsigned long long>(kScale[max_decimals]);
  auto fraction = units % static_cast<unsigned long long>(kScale[max_decimals]);
  int decimals = max_decimals;
  // Trailing zeros are dropped: 12.5 with two decimals gives units 1250, fraction 50, then 5 with
  // one decimal left, written "12,5".
  while (decimals > 0 && fraction % 10 == 0) {
    fraction /= 10;
    --decimals;
  }
  std::string out = grouped(whole, value < 0 && units != 0);
  if (decimals > 0) {
    std::string f = std::to_string(fraction);
    out += ',';
    // Puts back the zeros lost when the fraction became an integer: 305 hundredths leave fraction
    // 5 over two decimals, written "3,05".
    out.append(static_cast<size_t>(decimals) - f.size(), '0');
    out += f;
  }
  return out;
}

std::string js_number_fast(double value) {
  if (!std::isfinite(value) || value != std::floor(value) || std::fabs(value) >= 1e15) return model::js_number(value);
  return std::to_string(static_cast<long long>(value));
}

long InstantFormatter::offset_at(long long epoch) {
  // Rounds down for instants before 1970 too: epoch -1 belongs to bucket -1, not 0.
  long long bucket = epoch >= 0 ? epoch / kBucket : (epoch - kBucket + 1) / kBucket;
  auto it = offsets_.find(bucket);
  if (it == offsets_.end()) {
    long first = gmtoff(bucket * kBucket);
    long last = gmtoff(bucket * kBucket + kBucket - 1);
    it = offsets_.emplace(bucket, first == last ? first : kVaries).first;
  }
  return it->second == kVaries ? gmtoff(epoch) : it->second;
}

std::string InstantFormatter::format(std::string_view iso) {
  bool well_formed = iso.size() >= 19 && model::is_date_text(iso.substr(0, 10)) && iso[10] == 'T' && iso[13] == ':' &&
                     iso[16] == ':';
  // The length test above comes first: once well_formed is false, iso[i] is not read, so a short
  // text cannot be indexed past its end.
  for (size_t i : {11, 12, 14, 15, 17, 18}) well_formed = well_formed && digit(iso[i]);
  if (!well_formed) return model::format_instant(iso);
  const long long year = std::stoll(std::string(iso.substr(0, 4)));
  const unsigned month = static_cast<unsigned>(two(iso, 5)), day = static_cast<unsigned>(two(iso, 8));
  const int hour = two(iso, 11), minute = two(iso, 14), second = two(iso, 17);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
    return model::format_instant(iso);
  const long long epoch = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  long long local = epoch + offset_at(epoch);
  // Floor division again, so that secs stays between 0 and 86399 before 1970.
  long long days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  long long secs = local - days * 86400;
  long long y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  // The two put2 calls below can write four digits of year at most.
  if (y < 0 || y > 9999) return model::format_instant(iso);
  std::string out;
  out.reserve(19);
  put2(out, d);
  out += '/';
  put2(out, m);
  out += '/';
  put2(out, static_cast<unsigned>(y / 100));
  put2(out, static_cast<unsigned>(y % 100));
  out += ' ';
  put2(out, static_cast<unsigned>(secs / 3600));
  out += ':';
  put2(out, static_cast<unsigned>(secs / 60 % 60));
  out += ':';
  put2(out, static_cast<unsigned>(secs % 60));
  return out;
}

}  // namespace jardinor::commerce
