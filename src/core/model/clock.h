#pragma once
// The one process clock. "Today" can be pinned to a chosen date (tests, demos,
// --today) while the time of day keeps running.
#include <chrono>
#include <string>

namespace jardinor::model::clock {

using TimePoint = std::chrono::system_clock::time_point;

TimePoint now();
// Shifts the clock by whole days so that the local date is `date` (YYYY-MM-DD).
// Returns false and changes nothing when the text is not a date.
bool pin_today(const std::string& date);
// The same for the UTC date (the latest date some forms accept): between
// local and UTC midnight the two differ by a day.
bool pin_utc_today(const std::string& date);
void unpin();

std::string iso_utc(TimePoint t);          // 2026-12-16T08:00:00.000Z
std::string local_date(TimePoint t);       // 2026-12-16
std::string local_date_time(TimePoint t);  // 16/12/2026 09:00:00

}  // namespace jardinor::model::clock
