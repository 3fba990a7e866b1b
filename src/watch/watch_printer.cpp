/*
 * Turns reports and drive events into text or JSON blocks and sends each through Write, where one
 * mutex keeps blocks from different drives' threads apart. Report runs a new INFO, First takes a
 * report held earlier, and both scan before they print. Route and HoldFirst fill per-drive slots
 * that those threads later use without a lock, so both must be called before the threads start.
 */
#include "watch/watch_printer.h"

#include "common/latin1.h"
#include "report/local_time.h"

namespace orvane::watch {

WatchPrinter::WatchPrinter(report::ReportSession& session, const WatchedDrives& drives, WatchClock& clock, bool json,
                           Sink out, Sink err)
    : session_(session),
      drives_(drives),
      clock_(clock),
      json_(json),
      out_(std::move(out)),
      err_(std::move(err)),
      inspectors_(drives.Count()),
      infoRoutes_(drives.Count()),
      scanRoutes_(drives.Count()),
      firsts_(drives.Count()) {}

void WatchPrinter::Route(DriveRoutes& routes) {
  for (std::size_t i = 0; i < drives_.Count(); ++i) {
    infoRoutes_[i] = routes.Route(i, session_.Manager());
    scanRoutes_[i] = routes.Route(i, session_.ScanReader());
  }
}

void WatchPrinter::HoldFirst(std::vector<report::DriveReport> reports) {
  // Surplus reports are dropped. A slot left empty makes First return without printing.
  for (std::size_t i = 0; i < reports.size() && i < firsts_.size(); ++i) firsts_[i] = std::move(reports[i]);
}

void WatchPrinter::First(std::size_t drive) {
  // Only this drive's thread takes its first report.
  if (!firsts_[drive]) return;
  report::DriveReport report = std::move(*firsts_[drive]);
  // Moving the report out leaves the optional engaged, so it is reset here; otherwise a second
  // First would print a moved-from report.
  firsts_[drive].reset();
  session_.ScanAfterInfo(report, scanRoutes_[drive].get());
  Print(report);
}

void WatchPrinter::Write(const Sink& sink, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (broken_) return;
  bool written = true;
  if (around_) {
    // The sink's result comes back through the captured variable, as around_ returns nothing.
    around_([&] { written = sink(text); });
  } else {
    written = sink(text);
  }
  // Sinks are told apart by address, so callers must pass the members themselves, not copies. A
  // failed write to err_ is ignored, while one to out_ silences both sinks from then on.
  if (!written && &sink == &out_) broken_ = true;
}

void WatchPrinter::Listing(const report::BusReport& report) {
  Write(out_, json_ ? report::ListingJsonLine(report) + "\n" : ListingText(report));
}

void WatchPrinter::Print(const report::DriveReport& report) {
  const report::LocalTime now = clock_.LocalNow();
  Write(out_, json_ ? report::DriveJsonLine(report, report::IsoTime(now)) + "\n"
                    : "\n" + report::DriveText(report, report::TextTime(now) + PrintableText(report.entry)));
}

report::DriveReport WatchPrinter::ReportNow(std::size_t drive) {
  report::DriveReport report = session_.Info(drives_.Entry(drive));
  Print(report);
  return report;
}

// False means that nothing was scanned or printed and the caller may try again. With lastTry the
// report is printed even if the disc was not read.
bool WatchPrinter::Report(std::size_t drive, bool lastTry) {
  // Only this drive's thread makes its reports.
  std::optional<report::DriveInspector>& inspector = inspectors_[drive];
  if (!inspector) {
    // Made on the drive's first report and kept. Later reports only move it to the current record
    // and text, which Relocate may have changed in between.
    inspector.emplace(infoRoutes_[drive] ? *infoRoutes_[drive] : session_.Manager(), session_.Platform(),
                      drives_.Record(drive), drives_.Text(drive), session_.Gauge());
  } else {
    inspector->MoveTo(drives_.Record(drive), drives_.Text(drive));
  }
  report::DriveReport report = inspector->Info();
  if (!lastTry && !report::DiscWasRead(report)) return false;
  session_.ScanAfterInfo(report, scanRoutes_[drive].get());
  Print(report);
  return true;
}

void WatchPrinter::Note(std::size_t drive, std::string_view what) {
  if (json_) return;
  Write(out_, "\n" + report::TextTime(clock_.LocalNow()) + " " + std::string(what) + ":" + PrintableText(drives_.Text(drive)) +
                  "\n");
}

void WatchPrinter::Warn(std::size_t drive, std::string_view what) {
  if (!json_) {
    Note(drive, what);
    return;
  }
  // Note prints nothing in JSON mode, so the line is built here without a time and goes to err_,
  // leaving out_ with JSON alone.
  Write(err_, "orvane-report: " + std::string(what) + ":" + PrintableText(drives_.Text(drive)) + "\n");
}

void WatchPrinter::Ejected(std::size_t drive) { Note(drive, "disc ejected"); }
void WatchPrinter::Gone(std::size_t drive) { Warn(drive, "drive gone"); }
void WatchPrinter::Back(std::size_t drive) { Warn(drive, "drive back"); }
// On the error output in both modes: the drive's state has not changed, and
// the output keeps to what the drives hold.
void WatchPrinter::Busy(std::size_t drive) {
  Write(err_, "orvane-report: drive busy (held by another program?), asked again:" + PrintableText(drives_.Text(drive)) +
                  "\n");
}
void WatchPrinter::Unwatchable(std::size_t drive) { Warn(drive, "cannot be watched (TEST UNIT READY refused)"); }

}  // namespace orvane::watch
