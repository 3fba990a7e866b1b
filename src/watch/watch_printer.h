// What the watch prints: the listing, then a block per report made, for a
// terminal or as JSON Lines. Each block is written and flushed whole, so a
// watch that is stopped, or whose output file is read meanwhile, leaves no
// half report behind.
#pragma once

#include <cstddef>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include "report/drive_inspector.h"
#include "report/report.h"
#include "watch/drive_routes.h"
#include "watch/watch.h"
#include "watch/watch_clock.h"
#include "watch/watched_drives.h"

namespace orvane::watch {

// Called from every watched drive's thread: each block is written whole
// under a lock, and each drive's reports are made on a program and a form of
// its own.
class WatchPrinter final : public WatchOutput {
 public:
  // Writes a block; false when it could not be written.
  using Sink = std::function<bool(std::string_view)>;

  WatchPrinter(report::ReportSession& session, const WatchedDrives& drives, WatchClock& clock, bool json, Sink out,
               Sink err);

  // Also runs write (which writes to the terminal) around each block, so a
  // waiting line can be blanked out first; nullptr: written as it is.
  void WriteAround(std::function<void(const std::function<void()>&)> around) { around_ = std::move(around); }
  // From now on each drive's reports and scans go through its route (see
  // DriveRoutes), made before the watch's threads start.
  void Route(DriveRoutes& routes);
  // The first reports, one per watched drive, made before the watch began
  // and not printed yet: each drive's thread scans its disc (with --scan)
  // and prints it (First).
  void HoldFirst(std::vector<report::DriveReport> reports);

  // Text: the status log. JSON: {"status_log", "info_enabled"}.
  void Listing(const report::BusReport& report);
  // The INFO command on watched drive `drive`, printed with the time and
  // the entry; the report is given back.
  report::DriveReport ReportNow(std::size_t drive);
  // A report made before the watch began, printed with the time and the
  // entry.
  void PrintFirst(const report::DriveReport& report) { Print(report); }

  void First(std::size_t drive) override;
  bool Report(std::size_t drive, bool lastTry) override;
  void Ejected(std::size_t drive) override;
  void Gone(std::size_t drive) override;
  void Back(std::size_t drive) override;
  void Busy(std::size_t drive) override;
  void Unwatchable(std::size_t drive) override;
  bool Broken() const override { return broken_; }

 private:
  void Print(const report::DriveReport& report);
  // A short line about a drive after the time, in text mode only: JSON
  // Lines carry reports alone.
  void Note(std::size_t drive, std::string_view what);
  // The same, and in JSON mode on the error output, which is not JSON.
  void Warn(std::size_t drive, std::string_view what);
  void Write(const Sink& sink, std::string_view text);

  report::ReportSession& session_;
  const WatchedDrives& drives_;
  WatchClock& clock_;
  bool json_;
  Sink out_;
  Sink err_;
  std::function<void(const std::function<void()>&)> around_;
  std::mutex mutex_;  // one block at a time
  std::atomic<bool> broken_ = false;
  // Each drive's INFO after the first reports, made when the first of them
  // is.
  std::vector<std::optional<report::DriveInspector>> inspectors_;
  // Each drive's way for its INFO commands and for its scan's reads; none
  // without routes.
  std::vector<std::unique_ptr<scsi::Wnaspi32>> infoRoutes_, scanRoutes_;
  std::vector<std::optional<report::DriveReport>> firsts_;
};

}  // namespace orvane::watch
