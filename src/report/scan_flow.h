// --scan and --plot around a report session: the refusals made before any
// disc command is sent, and what each scan brings with it (the progress
// line on a terminal, the stop requests, the picture).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <atomic>

#include "report/local_time.h"
#include "report/options.h"
#include "report/report.h"
#include "report/status_line.h"
#include "report/stop_signals.h"
#include "scsi/wnaspi32.h"

namespace orvane::report {

class ScanFlow {
 public:
  explicit ScanFlow(const Options& options) : options_(options) {}

  // What is wrong with the --plot file, checked before any disc command is
  // sent: it is a folder, or its folder cannot be written; with one drive
  // (several false), the file the run writes exists (without --force). With
  // several drives or a watch the file given is never written: the names
  // the run writes, with the drive and the time, are checked as each is
  // written. nullopt when all is well, or without --plot.
  std::optional<std::string> Check(bool several) const;

  // Makes every INFO command of the session end in a scan. reader: the
  // manager the reads go through (the recorder's, so that a recording keeps
  // the disc's failures; never the waiting line's, since the progress line
  // says what the scan is doing). several: more than one drive, or a watch:
  // each disc's plot gets a name of its own. stops: the watch's stop
  // requests, when there is a watch (they end a scan then); nullptr
  // otherwise, and the scan takes Ctrl+C itself. With a watch, drives are
  // scanned on their own threads, at the same time. line: the terminal's
  // status line, which shows the progress; nullptr where standard error is
  // no terminal.
  void Attach(ReportSession& session, scsi::Wnaspi32& reader, bool several, StopSignals* stops, StatusLine* line);

  // 1 when a picture could not be written, else status.
  int Status(int status) const { return plotFailed_ && status == 0 ? 1 : status; }

  // The plot's file for one disc: FILE itself for one drive; with several,
  // FILE's name with the drive and the time before its extension
  // ("scan-1-0-20261217-143000.svg").
  static std::filesystem::path PlotPath(const std::filesystem::path& file, bool several, int hostAdapter,
                                        int targetId, const LocalTime& time);

 private:
  // Writes the drive's picture and names it in the report.
  void Plot(DriveReport& drive);

  const Options& options_;
  bool several_ = false;
  StatusLine* line_ = nullptr;
  std::atomic<bool> plotFailed_{false};
};

}  // namespace orvane::report
