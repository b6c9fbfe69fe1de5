#include "core/model/dates.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/model/clock.h"

namespace jardinor::model {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

std::time_t noon_of(std::string_view d) {
  std::tm tm{};
  tm.tm_year = std::stoi(std::string(d.substr(0, 4))) - 1900;
  tm.tm_mon = std::stoi(std::string(d.substr(5, 2))) - 1;
  tm.tm_mday = std::stoi(std::string(d.substr(8, 2)));
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

double round_half_up(double x) { return std::floor(x + 0.5); }

// Two dates taken at noon are whole calendar days apart in every time zone
// (a daylight-saving hour rounds away), so plain calendar arithmetic gives
// the same results as the C library's time functions, far faster: tables
// compute dates for every row.
long long days_from_civil(long long y, unsigned m, long long d) {  // days since 1970-01-01; d may overflow
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468 + (d - 1);
}

void civil_from_days(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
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

int two(std::string_view s, size_t i) { return (s[i] - '0') * 10 + (s[i + 1] - '0'); }

// Year, month and day of a date text whose month is 01 to 12 and day not 00.
bool split_plain(std::string_view s, long long& y, unsigned& m, long long& d) {
  y = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
  m = static_cast<unsigned>((s[5] - '0') * 10 + (s[6] - '0'));
  d = (s[8] - '0') * 10 + (s[9] - '0');
  return m >= 1 && m <= 12 && d >= 1;
}

}  // namespace

bool is_date_text(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!digit(s[i])) return false;
  return true;
}

std::string today_iso() { return clock::local_date(clock::now()); }
std::string today_utc() { return clock::iso_utc(clock::now()).substr(0, 10); }

std::string add_days(std::string_view date, double n) {
  // Beyond ten million days no four-digit date is reachable, and the C
  // library fallback below would overflow its int.
  if (!is_date_text(date) || !std::isfinite(n) || std::fabs(n) >= 1e7) return {};
  long long y0, d0;
  unsigned m0;
  if (split_plain(date, y0, m0, d0)) {
    long long y;
    unsigned m, d;
    civil_from_days(days_from_civil(y0, m0, d0) + static_cast<long long>(round_half_up(n)), y, m, d);
    if (y >= 0 && y <= 9999) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", y, m, d);
      return buf;
    }
  }
  std::tm tm{};
  tm.tm_year = std::stoi(std::string(date.substr(0, 4))) - 1900;
  tm.tm_mon = std::stoi(std::string(date.substr(5, 2))) - 1;
  tm.tm_mday = std::stoi(std::string(date.substr(8, 2))) + static_cast<int>(round_half_up(n));
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  if (std::mktime(&tm) == static_cast<std::time_t>(-1)) return {};
  // Only four-digit years are date texts: beyond them the result is refused.
  if (tm.tm_year + 1900 < 0 || tm.tm_year + 1900 > 9999) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

std::optional<long long> days_between(std::string_view a, std::string_view b) {
  if (!is_date_text(a) || !is_date_text(b)) return std::nullopt;
  long long ya, yb, da, db;
  unsigned ma, mb;
  if (split_plain(a, ya, ma, da) && split_plain(b, yb, mb, db))
    return days_from_civil(yb, mb, db) - days_from_civil(ya, ma, da);
  double secs = std::difftime(noon_of(b), noon_of(a));
  return static_cast<long long>(round_half_up(secs / 86400.0));
}

namespace {

// The eight digits of a date-text pattern, at their positions.
constexpr std::size_t kDigitAt[8] = {0, 1, 2, 3, 5, 6, 8, 9};

// The digits of `text` before `end`, then `fill` (the lowest or highest
// digit), read as one eight-digit number.
std::int32_t digits_then(std::string_view text, std::size_t end, char fill) {
  std::int32_t n = 0;
  for (std::size_t at : kDigitAt) n = n * 10 + ((at < end ? text[at] : fill) - '0');
  return n;
}

}  // namespace

Day::Day(std::string_view text) {
  if (text.empty()) return;
  // Walk the pattern "DDDD-DD-DD": the first character out of it decides
  // between which two date texts `text` sorts.
  for (std::size_t i = 0; i < 10; ++i) {
    if (i == text.size()) {  // a beginning of date texts sorts before them
      place_ = 2 * digits_then(text, i, '0') + 1;
      return;
    }
    const bool hyphen = i == 4 || i == 7;
    // As texts compare: byte by byte, unsigned.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const unsigned char low = hyphen ? '-' : '0', high = hyphen ? '-' : '9';
    if (c < low) {
      place_ = 2 * digits_then(text, i, '0') + 1;
      return;
    }
    if (c > high) {  // after every date text sharing its beginning
      place_ = 2 * digits_then(text, i, '9') + 3;
      return;
    }
  }
  const std::int32_t n = digits_then(text, 10, '0');
  if (text.size() != 10) {
    place_ = 2 * n + 3;
    return;
  }
  place_ = 2 * n + 2;
  // Months 00 and 13 to 99 and days 00 and past the month's end are carried
  // over as the C library carries them, so that any date text counts as
  // days_between counts it.
  const long long months = static_cast<long long>(n / 10000) * 12 + (n / 100 % 100) - 1;
  const long long year = months >= 0 ? months / 12 : (months - 11) / 12;
  const unsigned month = static_cast<unsigned>(months - year * 12 + 1);
  number_ = static_cast<std::int32_t>(days_from_civil(year, month, 1) + (n % 100 - 1));
}

std::string Day::text() const {
  if (!readable()) return {};
  const std::int32_t n = (place_ - 2) / 2;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", n / 10000, n / 100 % 100, n % 100);
  return buf;
}

std::string format_date(std::string_view value) {
  if (value.empty()) return "—";
  if (!is_date_text(value)) return std::string(value);
  std::string out;
  out.reserve(10);
  out.append(value.substr(8, 2)).append("/").append(value.substr(5, 2)).append("/").append(value.substr(0, 4));
  return out;
}

std::string format_date(const Record& value) {
  if (value.is_string()) return format_date(std::string_view(value.text()));
  if (value.is_null()) return "—";
  if (value.is_number() || value.is_boolean()) return value.dump();
  return "—";
}

std::string format_instant(std::string_view iso) {
  // 2026-12-16T08:00:00.000Z
  if (iso.size() < 19 || !is_date_text(iso.substr(0, 10)) || iso[10] != 'T') return std::string(iso);
  std::tm tm{};
  tm.tm_year = std::stoi(std::string(iso.substr(0, 4))) - 1900;
  tm.tm_mon = std::stoi(std::string(iso.substr(5, 2))) - 1;
  tm.tm_mday = std::stoi(std::string(iso.substr(8, 2)));
  tm.tm_hour = std::atoi(std::string(iso.substr(11, 2)).c_str());
  tm.tm_min = std::atoi(std::string(iso.substr(14, 2)).c_str());
  tm.tm_sec = std::atoi(std::string(iso.substr(17, 2)).c_str());
  // Straight from seconds to local time: a clock time point in nanoseconds
  // only spans 1678–2262 and would wrap outside it.
  std::time_t t = timegm(&tm);
  std::tm local{};
  if (!localtime_r(&t, &local)) return std::string(iso);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
                local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  return buf;
}

namespace {
constexpr long kVaries = LONG_MIN;
constexpr long long kBucket = 1800;
}  // namespace

long InstantFormatter::offset_at(long long epoch) {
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
  bool well_formed = iso.size() >= 19 && is_date_text(iso.substr(0, 10)) && iso[10] == 'T' && iso[13] == ':' &&
                     iso[16] == ':';
  for (size_t i : {11, 12, 14, 15, 17, 18}) well_formed = well_formed && digit(iso[i]);
  if (!well_formed) return format_instant(iso);
  const long long year = std::stoll(std::string(iso.substr(0, 4)));
  const unsigned month = static_cast<unsigned>(two(iso, 5)), day = static_cast<unsigned>(two(iso, 8));
  const int hour = two(iso, 11), minute = two(iso, 14), second = two(iso, 17);
  // Out-of-range fields are left to the C library, which carries them over.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
    return format_instant(iso);
  const long long epoch = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  long long local = epoch + offset_at(epoch);
  long long days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  long long secs = local - days * 86400;
  long long y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  if (y < 0 || y > 9999) return format_instant(iso);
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

}  // namespace jardinor::model
