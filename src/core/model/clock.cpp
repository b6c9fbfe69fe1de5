/*
 * Supplies the program's time as the system clock plus a whole number of days, and formats time
 * points as UTC or local text. The shift is one atomic shared by the whole process, so pinning or
 * unpinning affects every later call to now, while time points already taken keep their value.
 */
#include "core/model/clock.h"

#include <atomic>
#include <cstdio>
#include <ctime>

#include "core/model/dates.h"

namespace jardinor::model::clock {
namespace {
std::atomic<long long> g_shift_days{0};

// localtime_r fills a caller-owned structure, whereas localtime shares a static one between
// threads.
std::tm local_tm(TimePoint t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return tm;
}
}  // namespace

TimePoint now() { return std::chrono::system_clock::now() + std::chrono::hours(24 * g_shift_days.load()); }

bool pin_today(const std::string& date) {
  if (!is_date_text(date)) return false;
  g_shift_days = 0;
  auto real_today = local_date(std::chrono::system_clock::now());
  auto diff = days_between(real_today, date);
  // The clock counts nanoseconds in 64 bits (years 1678–2262): a date whose
  // shift would wrap it is refused, never shown as another date.
  if (!diff || *diff > 80000 || *diff < -80000) return false;
  g_shift_days = *diff;
  // A daylight-saving change between the two dates could leave us one day
  // off near midnight; correct once.
  auto got = local_date(now());
  if (got != date) {
    auto fix = days_between(got, date);
    if (fix) g_shift_days += *fix;
  }
  return true;
}

bool pin_utc_today(const std::string& date) {
  if (!pin_today(date)) return false;
  // Pins the local date first, then moves by the gap left in UTC. At 00:30 in a UTC+1 zone the UTC
  // date is still the day before, so one more day is added.
  if (auto fix = days_between(iso_utc(now()).substr(0, 10), date)) g_shift_days += *fix;
  return true;
}

void unpin() { g_shift_days = 0; }

std::string iso_utc(TimePoint t) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  int millis = static_cast<int>(ms % 1000);
  // Before 1970 the remainder is negative: −1 ms gives second 0 and −1, corrected to second −1 and
  // 999 ms.
  if (millis < 0) { millis += 1000; secs -= 1; }
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return buf;
}

std::string local_date(TimePoint t) {
  std::tm tm = local_tm(t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

std::string local_date_time(TimePoint t) {
  std::tm tm = local_tm(t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace jardinor::model::clock
