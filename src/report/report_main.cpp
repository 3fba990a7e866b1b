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
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "report/drive_choice.h"
#include "report/options.h"
#include "report/report.h"
#include "report/scan_flow.h"
#include "report/terminal.h"
#include "report/wait_notice.h"
#include "report/watch.h"
#include "report/watch_clock.h"
#include "report/watch_printer.h"
#include "scsi/sim/bus_description.h"
#include "scsi/sim/bus_file_writer.h"
#include "scsi/drives.h"
#include "scsi/sim/recording_manager.h"
#include "scsi/sim/simulated_drives.h"

namespace {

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
  if (value == nullptr) return orvane::report::kWaitNoticeThreshold;
  const char* end = value + std::strlen(value);
  const auto [at, ec] = std::from_chars(value, end, ms);
  if (ec != std::errc() || at != end || at == value) return orvane::report::kWaitNoticeThreshold;
  return std::chrono::milliseconds(ms);
}

// The watch: the listing, the first reports, then a report for every disc
// that becomes ready, until a stop is asked. 0 when it was stopped, 1 when
// the output could not be written. The waiting line, when there is one, is
// blanked out as each command is answered, so it never stands in the way of
// what the watch writes between commands.
int Watch(orvane::report::ReportSession& session, const orvane::report::BusReport& listing,
          const std::vector<int>& chosen, orvane::scsi::Wnaspi32& aspi, orvane::report::WatchClock& clock,
          bool json) {
  using namespace orvane::report;
  WatchPrinter printer(
      session, chosen, clock, json, [](std::string_view text) { return WriteAndFlush(stdout, text); },
      [](std::string_view text) { return WriteAndFlush(stderr, text); });
  printer.Listing(listing);
  std::vector<WatchedDrive> watched;
  for (std::size_t i = 0; i < chosen.size() && !clock.StopRequested(); ++i) {
    const DriveReport report = printer.ReportNow(i);
    watched.push_back({report.hostAdapter, report.targetId, DiscWasRead(report)});
  }
  if (chosen.empty()) Complain("no CD-ROM drive to watch");
  if (watched.size() == chosen.size()) {
    orvane::report::Watch watch(aspi, clock, printer, std::move(watched));
    watch.Run();
  }
  return printer.Broken() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  using orvane::report::Options;
  const auto parsed = orvane::report::ParseOptions(argc, argv);
  if (const auto* error = std::get_if<orvane::report::UsageError>(&parsed)) {
    Complain(error->message);
    std::fputs("Run with --help for more information.\n", stderr);
    return 2;
  }
  const Options& options = std::get<Options>(parsed);
  if (options.action != Options::Action::Report) {
    std::fputs(options.action == Options::Action::Help ? orvane::report::kHelpText : orvane::report::kVersionText,
               stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }

  // Refused before any drive is asked: a drive that has just had its disc
  // changed says so only once, and that answer would be lost.
  std::error_code ec;
  if (!options.recordFile.empty() && !options.force && std::filesystem::exists(options.recordFile, ec)) {
    Complain(options.recordFile + ": already exists (--force replaces it)");
    return 2;
  }
  orvane::report::ScanFlow scan(options);
  if (const auto refused = scan.Check()) {
    Complain(*refused);
    return 2;
  }

  // Before anything else, and before any thread is started (the waiting
  // line's among them): from here on Ctrl+C and SIGTERM end the watch after
  // its current report.
  std::unique_ptr<orvane::report::WatchClock> clock;
  if (options.watch) clock = orvane::report::MakeSystemWatchClock();

  std::unique_ptr<orvane::scsi::Drives> drives;
  if (options.sample || !options.busFile.empty()) {
    try {
      drives = orvane::scsi::MakeSimulatedDrives(options.sample ? orvane::scsi::SampleBus()
                                                                : orvane::scsi::LoadBusFile(options.busFile));
    } catch (const orvane::scsi::BusFileError& e) {
      Complain(e.what());
      return 2;
    }
  } else {
    drives = orvane::scsi::MakeRealDriveManager();
  }
  std::optional<orvane::scsi::RecordingManager> recorder;
  if (!options.recordFile.empty()) recorder.emplace(drives->Manager(), drives->Platform());
  // What the drives answer, recorded when asked: the scan reads through it.
  orvane::scsi::Wnaspi32& aspi = recorder ? *recorder : drives->Manager();
  orvane::scsi::Win32& win = recorder ? *recorder : drives->Platform();
  // A person at a terminal is told which drive is slow to answer.
  std::optional<orvane::report::WaitNotice> notice;
  if (orvane::report::StandardErrorIsTerminal())
    notice.emplace(aspi, orvane::report::WriteToStandardError, WaitThreshold());
  orvane::scsi::Wnaspi32& watched = notice ? static_cast<orvane::scsi::Wnaspi32&>(*notice) : aspi;

  orvane::report::ReportSession session(watched, win);
  auto report = session.StartUp();
  // The window shows such an error in its error box and opens all the same.
  if (report.startupError) Complain("start-up: " + *report.startupError);
  if (const auto hints = drives->PermissionHints(); !hints.empty()) std::fprintf(stderr, "%s\n", hints.front().c_str());

  // The drives named are looked for among those offered before any disc
  // command is sent. Without a manager nothing is offered, and the exit
  // status says that rather than that a drive is missing.
  std::vector<int> chosen;
  if (report.infoEnabled) {
    auto choice = orvane::report::ChooseDrives(session.Scanned(), options.drives, drives.get());
    if (const auto* error = std::get_if<orvane::report::DriveChoiceError>(&choice)) {
      Complain(error->message);
      return 2;
    }
    chosen = std::get<std::vector<int>>(std::move(choice));
  }
  if (options.scan) scan.Attach(session, aspi, chosen.size() > 1 || clock, clock.get());
  // 1 tells a script that there was no manager to ask, not that no drive was found.
  const int listingStatus = report.managerReady ? 0 : 1;

  if (clock) {
    const int status = Watch(session, report, chosen, watched, *clock, options.json);
    return scan.Status(status != 0 ? status : listingStatus);
  }

  for (int entry : chosen) report.drives.push_back(session.Info(entry));
  // Its line is gone before anything else is written.
  notice.reset();
  const std::string text = options.json ? orvane::report::ToJson(report) : orvane::report::ToText(report);
  const bool written = WriteAndFlush(stdout, text);
  const int status = written && report.managerReady ? 0 : 1;
  if (recorder) {
    try {
      orvane::scsi::SaveBusFile(options.recordFile, recorder->Recording(), options.force);
    } catch (const orvane::scsi::BusFileError& e) {
      Complain(e.what());
      return 2;
    }
  }
  return scan.Status(status);
}
