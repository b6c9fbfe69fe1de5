#pragma once
// Calendar dates are YYYY-MM-DD texts; arithmetic takes them at 12:00 local
// time so daylight-saving changes never shift a day.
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
