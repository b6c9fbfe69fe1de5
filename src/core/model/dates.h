#pragma once
// Calendar dates are YYYY-MM-DD texts; arithmetic takes them at 12:00 local
// time so daylight-saving changes never shift a day.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/model/record.h"

namespace jardinor::model {

bool is_date_text(std::string_view s);  // four digits, hyphen, two digits, hyphen, two digits

std::string today_iso();  // local date
std::string today_utc();  // UTC date (first ten characters of now_timestamp)

// "" when the date is not a date text or n is not finite. n is rounded, halves up.
std::string add_days(std::string_view date, double n);
// b − a in days; nullopt when either is not a date text.
std::optional<long long> days_between(std::string_view a, std::string_view b);

// A calendar day, read once from a date text so that rules over tens of
// thousands of records compare and count days as integers. It orders as the
// texts it was read from and counts days as days_between does:
// - a date text ("2026-12-16", and also "2026-02-30" or "2026-13-01", which
//   count as the days the calendar carries them over to, and sort as texts)
//   is readable: it subtracts;
// - any other text (empty, a timestamp, words) is unreadable: it subtracts to
//   nothing, and keeps only where its text sorts among the date texts.
// So two days compare exactly as their texts whenever one of them is
// readable or empty; two unreadable texts that sort between the same two
// date texts ("…T08:00" and "…T15:00" of one day) compare equal, and a rule
// that orders two record dates against each other compares the texts.
class Day {
 public:
  Day() = default;  // as the empty text
  explicit Day(std::string_view text);

  bool readable() const { return place_ >= 2 && place_ % 2 == 0; }
  bool empty() const { return place_ == 0; }
  // The date text it was read from, "" when unreadable.
  std::string text() const;

  // Days from `a` to `b`; none when either is unreadable.
  friend std::optional<long long> operator-(Day b, Day a) {
    if (!a.readable() || !b.readable()) return std::nullopt;
    return static_cast<long long>(b.number_) - a.number_;
  }
  friend std::strong_ordering operator<=>(Day a, Day b) { return a.place_ <=> b.place_; }
  friend bool operator==(Day a, Day b) { return a.place_ == b.place_; }

 private:
  // 0 for the empty text; 2n + 2 for the date text whose eight digits read
  // n; 2n + 1 for a text sorting after every date text below n and before
  // n (2n + 3: after n, as a timestamp of that day does).
  std::int32_t place_ = 0;
  // A readable day's number since 1970-01-01, kept beside its place so the
  // rules over every cycle count days with one subtraction.
  std::int32_t number_ = 0;
};

// DD/MM/YYYY for a date text, other texts as they are, "—" for nothing.
std::string format_date(std::string_view value);
std::string format_date(const Record& value);
inline std::string format_date(const char* value) { return format_date(std::string_view(value)); }
inline std::string format_date(const std::string& value) { return format_date(std::string_view(value)); }

// An ISO instant shown as DD/MM/YYYY HH:MM:SS in local time; the text as it is
// when it cannot be read.
std::string format_instant(std::string_view iso);

// The same texts as format_instant for a long run of instants (a table's
// rows): it remembers the local offset of each half hour it met, so a long
// history costs one time-zone look-up per half hour rather than per row.
class InstantFormatter {
 public:
  std::string format(std::string_view iso);

 private:
  long offset_at(long long epoch);
  std::unordered_map<long long, long> offsets_;
};

}  // namespace jardinor::model
