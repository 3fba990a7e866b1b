#include "report/local_time.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace orvane::report {

std::string TextTime(const LocalTime& t) {
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::string IsoTime(const LocalTime& t) {
  const int offset = std::abs(t.utcOffsetMinutes);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute,
                     t.second, t.utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
}

LocalTime LocalTimeOf(std::time_t t) {
  // Copied at once, under a lock: the C library's results live in a buffer
  // of its own, which the threads of the watch's drives share.
  static std::mutex buffer;
  std::unique_lock lock(buffer);
  const std::tm local = *std::localtime(&t);
  const std::tm utc = *std::gmtime(&t);
  lock.unlock();
  // The two days differ by at most one, across a year's end too.
  int days = local.tm_yday - utc.tm_yday;
  if (local.tm_year != utc.tm_year) days = local.tm_year > utc.tm_year ? 1 : -1;
  LocalTime out;
  out.year = local.tm_year + 1900;
  out.month = local.tm_mon + 1;
  out.day = local.tm_mday;
  out.hour = local.tm_hour;
  out.minute = local.tm_min;
  out.second = std::min(local.tm_sec, 59);  // a leap second shows as :59
  out.utcOffsetMinutes = days * 24 * 60 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
  return out;
}

}  // namespace orvane::report
