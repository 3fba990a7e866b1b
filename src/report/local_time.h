// The times printed beside a report (the watch's, a plot's name): the
// machine's local time, as text for a person and as ISO 8601 for JSON Lines.
#pragma once

#include <ctime>
#include <string>

namespace orvane::report {

// A moment of local time, as the clock of the machine shows it.
struct LocalTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int utcOffsetMinutes = 0;  // east of Greenwich positive
};

// "2026-12-17 06:30:12"
std::string TextTime(const LocalTime& t);
// ISO 8601 with the offset: "2026-12-17T06:30:12+01:00"
std::string IsoTime(const LocalTime& t);
// The local time of t with its offset from UTC, from the C library's view
// of the time zone.
LocalTime LocalTimeOf(std::time_t t);

}  // namespace orvane::report
