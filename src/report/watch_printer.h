// What the watch prints: the listing, then a block per report made, for a
// terminal or as JSON Lines. Each block is written and flushed whole, so a
// watch that is stopped, or whose output file is read meanwhile, leaves no
// half report behind.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/relocation.h"
#include "report/report.h"
#include "report/watch.h"

namespace orvane::report {

class WatchPrinter final : public WatchOutput {
 public:
  // Writes a block; false when it could not be written.
  using Sink = std::function<bool(std::string_view)>;

  // entries: the drop-down entry of each watched drive, by the watch's index.
  WatchPrinter(ReportSession& session, std::vector<int> entries, WatchClock& clock, bool json, Sink out, Sink err);

  // Text: the status log. JSON: {"status_log", "info_enabled"}.
  void Listing(const BusReport& report);
  // The INFO command on watched drive `drive`, printed with the time and
  // the entry; the report is given back.
  DriveReport ReportNow(std::size_t drive);

  bool Report(std::size_t drive, bool lastTry) override;
  void Ejected(std::size_t drive) override;
  void Gone(std::size_t drive) override;
  void Back(std::size_t drive) override;
  void Unwatchable(std::size_t drive) override;
  bool Broken() const override { return broken_; }
  std::vector<std::optional<std::pair<int, int>>> Relocate() override;

 private:
  void Print(const DriveReport& report);
  // A short line about a drive: in text mode on the output after the time,
  // in JSON mode on the error output, which is not JSON.
  void Say(std::size_t drive, std::string_view what, bool textOnly);
  void Write(const Sink& sink, std::string_view text);


  ReportSession& session_;
  std::vector<int> entries_;  // -1: not found by the last scan
  std::vector<std::string> lastEntries_;  // each watched drive's entry as last found
  scsi::CdromDrives watched_;  // each watched drive's name and place as last found
  scsi::CdromDrives lastScan_;
  WatchClock& clock_;
  bool json_;
  Sink out_;
  Sink err_;
  bool broken_ = false;
};

}  // namespace orvane::report
