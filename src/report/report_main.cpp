// orvane-report: the bus listing and every CD-ROM drive's report (or those
// of the drives named with --drive), for a terminal or as JSON. It runs on
// this machine's drives, or on a simulated bus: the built-in sample
// (--sample) or a bus file (--bus FILE). With --record FILE it also writes
// what the drives answered as a bus file; with --watch it goes on watching
// the drives and reports each disc that becomes ready in one of them.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "report/command_stop.h"
#include "report/drive_choice.h"
#include "report/options.h"
#include "report/report.h"
#include "report/scan_flow.h"
#include "report/status_line.h"
#include "report/stop_signals.h"
#include "report/terminal.h"
#include "report/scan_stop.h"
#include "report/wait_notice.h"
#include "watch/drive_routes.h"
#include "watch/watch.h"
#include "watch/watch_clock.h"
#include "watch/watch_printer.h"
#include "watch/watched_drives.h"
#include "scsi/drives.h"
#include "scsi/sim/bus_description.h"
#include "scsi/sim/bus_file_writer.h"
#include "scsi/sim/recording_manager.h"
#include "scsi/sim/simulated_drives.h"

namespace {

using namespace orvane;
using report::Options;

void Complain(const std::string& message) { std::fprintf(stderr, "orvane-report: %s\n", message.c_str()); }

bool WriteAndFlush(std::FILE* file, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
}

// How long a drive may take before the terminal is told what the report waits
// for. The tests set ORVANE_REPORT_WAIT_MS (0: with every command) to see the
// line without a drive that is slow.
std::chrono::milliseconds WaitThreshold() {
  const char* value = std::getenv("ORVANE_REPORT_WAIT_MS");
  unsigned ms = 0;
  if (value == nullptr) return report::kWaitNoticeThreshold;
  const char* end = value + std::strlen(value);
  const auto [at, ec] = std::from_chars(value, end, ms);
  if (ec != std::errc() || at != end || at == value) return report::kWaitNoticeThreshold;
  return std::chrono::milliseconds(ms);
}

int PrintHelpOrVersion(const Options& options) {
  std::fputs(options.action == Options::Action::Help ? report::kHelpText : report::kVersionText, stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// Refused before any drive is asked: a drive that has just had its disc
// changed says so only once, and that answer would be lost.
bool RecordingWouldReplaceAFile(const Options& options) {
  std::error_code ec;
  if (options.recordFile.empty() || options.force || !std::filesystem::exists(options.recordFile, ec)) return false;
  Complain(options.recordFile + ": already exists (--force replaces it)");
  return true;
}

// The --plot file refused (said on stderr), once the drives are chosen and
// before any disc command is sent: with several drives or a watch each
// picture is named after its drive and time.
bool PlotRefused(const report::ScanFlow& scan, bool several) {
  const auto refused = scan.Check(several);
  if (refused) Complain(*refused);
  return refused.has_value();
}

// The simulated bus (--sample, --bus) or this machine's own drives; null
// when the bus file cannot be used (said on stderr).
std::unique_ptr<scsi::Drives> BindDrives(const Options& options) {
  if (!options.sample && options.busFile.empty()) return scsi::MakeRealDrives();
  try {
    return scsi::MakeSimulatedDrives(options.sample ? scsi::SampleBus() : scsi::LoadBusFile(options.busFile));
  } catch (const scsi::BusFileError& e) {
    Complain(e.what());
    return nullptr;
  }
}

// The way the commands go: the drives' manager, with the waiting line
// around it when a person at a terminal reads standard error, and the
// recorder around that with --record. The terminal's status line, which
// the waiting line and the scan's progress share, is the path's too.
class CommandPath {
 public:
  CommandPath(scsi::Drives& drives, const Options& options) : drives_(drives) {
    // A person at a terminal is told which drive is slow to answer.
    if (report::StandardErrorIsTerminal()) {
      statusLine_.emplace(report::WriteToStandardError);
      waitingLine_.emplace(
          drives.Manager(),
          [this](std::string_view text) { statusLine_->Set(report::StatusLine::Source::Waiting, std::string(text)); },
          WaitThreshold());
    }
    if (!options.recordFile.empty()) recorder_.emplace(ManagerWithWaitingLine(), drives.Platform());
    // Ctrl+C ends the reports of a scan (without a watch, which has stops
    // of its own) after the command in flight.
    if (options.scan && !options.watch) stopper_.emplace(ManagerWithRecorder());
  }

  scsi::Wnaspi32& Manager() { return stopper_ ? static_cast<scsi::Wnaspi32&>(*stopper_) : ManagerWithRecorder(); }
  // From now on no command is sent once requested() says so (a scan
  // without a watch).
  void StopCommandsWhen(std::function<bool()> requested) { stopper_->StopWhen(std::move(requested)); }
  scsi::Win32& Platform() { return recorder_ ? static_cast<scsi::Win32&>(*recorder_) : drives_.Platform(); }
  // Where a read scan's commands go: the recorder's, never the waiting
  // line's, since the scan's progress line says what it is doing.
  scsi::Wnaspi32& ScanManager() {
    return recorder_ ? static_cast<scsi::Wnaspi32&>(*recorder_) : drives_.Manager();
  }
  // The terminal's status line; nullptr where standard error is none.
  report::StatusLine* TerminalLine() { return statusLine_ ? &*statusLine_ : nullptr; }
  // No command is sent any more: the waiting line has nothing more to say.
  void EndWaitingLine() { waitingLine_.reset(); }
  // Runs write (to the terminal) with the status line taken away, when
  // there is one, and draws the line again after.
  void AroundStatusLine(const std::function<void()>& write) {
    if (statusLine_) {
      statusLine_->Around(write);
    } else {
      write();
    }
  }
  // False when the recording could not be saved (said on stderr).
  bool SaveRecording(const Options& options) {
    if (!recorder_) return true;
    try {
      scsi::SaveBusFile(options.recordFile, recorder_->Recording(), options.force);
      return true;
    } catch (const scsi::BusFileError& e) {
      Complain(e.what());
      return false;
    }
  }

 private:
  scsi::Wnaspi32& ManagerWithRecorder() {
    return recorder_ ? static_cast<scsi::Wnaspi32&>(*recorder_) : ManagerWithWaitingLine();
  }
  scsi::Wnaspi32& ManagerWithWaitingLine() {
    return waitingLine_ ? static_cast<scsi::Wnaspi32&>(*waitingLine_) : drives_.Manager();
  }

  scsi::Drives& drives_;
  std::optional<report::StatusLine> statusLine_;  // before the waiting line, which draws on it
  std::optional<report::WaitNotice> waitingLine_;
  std::optional<scsi::RecordingManager> recorder_;
  std::optional<report::StopBetweenCommands> stopper_;  // with --scan and no --watch
};

report::BusReport StartUp(report::ReportSession& session, const scsi::Drives& drives) {
  report::BusReport report = session.StartUp();
  // The window shows such an error in its error box and opens all the same.
  if (report.startupError) Complain("start-up: " + *report.startupError);
  if (const auto hints = drives.PermissionHints(); !hints.empty()) std::fprintf(stderr, "%s\n", hints.front().c_str());
  return report;
}

// The drives named are looked for among those offered before any disc
// command is sent; nullopt when one is not offered (said on stderr).
// Without a manager nothing is offered, and none is chosen.
std::optional<std::vector<int>> ChooseDrives(const report::ReportSession& session, const report::BusReport& listing,
                                             const Options& options, const scsi::Drives& drives) {
  if (!listing.infoEnabled) return std::vector<int>{};
  auto choice = report::ChooseDrives(session.BusDrives(), options.drives, &drives);
  if (const auto* error = std::get_if<report::DriveChoiceError>(&choice)) {
    Complain(error->message);
    return std::nullopt;
  }
  return std::get<std::vector<int>>(std::move(choice));
}

// The watch: the listing, the first reports, then a report for every disc
// that becomes ready, until a stop is asked. Every report made is printed,
// also when the stop came during the first ones. 0 when it was stopped, 1
// when the output could not be written. The status line, when there is one,
// is taken away around each block the watch writes, so that no block stands
// after half a line.
int RunWatch(report::ReportSession& session, const report::BusReport& listing, const std::vector<int>& chosen,
             CommandPath& path, report::StopSignals& stops, const Options& options) {
  watch::SystemWatchClock clock;
  watch::WatchedDrives drives(session, chosen);
  watch::WatchPrinter printer(
      session, drives, clock, options.json, [](std::string_view text) { return WriteAndFlush(stdout, text); },
      [](std::string_view text) { return WriteAndFlush(stderr, text); });
  printer.WriteAround([&path](const std::function<void()>& write) { path.AroundStatusLine(write); });
  printer.Listing(listing);
  // The first reports: every drive's INFO at once. Without --scan they are
  // printed in the order chosen; with it each drive's thread scans its disc
  // and prints its report, and is polled from then on, whatever the other
  // drives' scans take.
  std::vector<report::DriveReport> firsts = session.InfoAtOnce(chosen, false);
  if (chosen.empty()) Complain("no CD-ROM drive to watch");
  std::vector<watch::WatchedDrive> watched;
  std::vector<watch::DriveRoutes::Place> places;
  for (const report::DriveReport& first : firsts) {
    watched.push_back({first.hostAdapter, first.targetId, report::DiscWasRead(first)});
    places.emplace_back(first.hostAdapter, first.targetId);
  }
  if (options.scan) {
    printer.HoldFirst(std::move(firsts));
  } else {
    for (const report::DriveReport& first : firsts) printer.PrintFirst(first);
    if (stops.Requested()) return printer.Broken() ? 1 : 0;
  }
  watch::DriveRoutes routes(std::move(places));
  printer.Route(routes);
  watch::Watch watcher(path.Manager(), clock, stops, printer, drives, std::move(watched), &routes);
  watcher.Run();
  return printer.Broken() ? 1 : 0;
}

// The chosen drives' reports after the listing, as text or JSON, all
// written once the slowest drive has answered; 1 when the output could not
// be written.
int RunReport(report::ReportSession& session, report::BusReport& report, const std::vector<int>& chosen,
              CommandPath& path, bool json) {
  // The drives are asked at the same time; their reports follow in the
  // order chosen.
  report.drives = session.InfoAtOnce(chosen);
  path.EndWaitingLine();
  const std::string text = json ? report::ToJson(report) : report::ToText(report);
  bool written = false;
  path.AroundStatusLine([&] { written = WriteAndFlush(stdout, text); });
  return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = report::ParseOptions(argc, argv);
  if (const auto* error = std::get_if<report::UsageError>(&parsed)) {
    Complain(error->message);
    std::fputs("Run with --help for more information.\n", stderr);
    return 2;
  }
  const Options& options = std::get<Options>(parsed);
  if (options.action != Options::Action::Report) return PrintHelpOrVersion(options);
  if (RecordingWouldReplaceAFile(options)) return 2;
  report::ScanFlow scan(options);

  // Before anything else, and before any thread is started (the waiting
  // line's among them): from here on Ctrl+C and SIGTERM end the watch after
  // its current report.
  std::unique_ptr<report::StopSignals> stops;
  if (options.watch) stops = report::MakeSystemStopSignals();

  const std::unique_ptr<scsi::Drives> drives = BindDrives(options);
  if (!drives) return 2;
  CommandPath path(*drives, options);
  report::ReportSession session(path.Manager(), path.Platform());
  // A watched drive is found again by what the system calls it.
  session.NameDrivesBy(*drives);
  report::BusReport listing = StartUp(session, *drives);
  const auto chosen = ChooseDrives(session, listing, options, *drives);
  if (!chosen) return 2;
  const bool several = chosen->size() > 1 || stops;
  if (PlotRefused(scan, several)) return 2;
  if (options.scan) scan.Attach(session, path.ScanManager(), several, stops.get(), path.TerminalLine());
  // Ctrl+C during INFO, before the scans: the reports end after the command
  // in flight.
  if (options.scan && !stops) path.StopCommandsWhen(report::ScanStopRequested);
  // 1 tells a script that there was no manager to ask, not that no drive was found.
  const int listingStatus = listing.managerReady ? 0 : 1;

  if (stops) {
    const int status = RunWatch(session, listing, *chosen, path, *stops, options);
    return scan.Status(status != 0 ? status : listingStatus);
  }
  const int status = RunReport(session, listing, *chosen, path, options.json);
  if (!path.SaveRecording(options)) return 2;
  return scan.Status(status != 0 ? status : listingStatus);
}
