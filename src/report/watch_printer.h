// What the watch prints: the listing, then a block per report made, for a
// terminal or as JSON Lines. Each block is written and flushed whole, so a
// watch that is stopped, or whose output file is read meanwhile, leaves no
// half report behind.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "report/report.h"
#include "report/watch.h"
#include "report/watch_clock.h"
#include "report/watched_drives.h"

namespace orvane::report {

class WatchPrinter final : public WatchOutput {
 public:
  // Writes a block; false when it could not be written.
  using Sink = std::function<bool(std::string_view)>;

  WatchPrinter(ReportSession& session, const WatchedDrives& drives, WatchClock& clock, bool json, Sink out,
               Sink err);

  // Text: the status log. JSON: {"status_log", "info_enabled"}.
  void Listing(const BusReport& report);
  // The INFO command on watched drive `drive`, printed with the time and
  // the entry; the report is given back.
  DriveReport ReportNow(std::size_t drive);

  bool Report(std::size_t drive, bool lastTry) override;
  void Ejected(std::size_t drive) override;
  void Gone(std::size_t drive) override;
  void Back(std::size_t drive) override;
  void Busy(std::size_t drive) override;
  void Unwatchable(std::size_t drive) override;
  bool Broken() const override { return broken_; }

 private:
  void Print(const DriveReport& report);
  // A short line about a drive after the time, in text mode only: JSON
  // Lines carry reports alone.
  void Note(std::size_t drive, std::string_view what);
  // The same, and in JSON mode on the error output, which is not JSON.
  void Warn(std::size_t drive, std::string_view what);
  void Write(const Sink& sink, std::string_view text);

  ReportSession& session_;
  const WatchedDrives& drives_;
  WatchClock& clock_;
  bool json_;
  Sink out_;
  Sink err_;
  bool broken_ = false;
};

}  // namespace orvane::report
