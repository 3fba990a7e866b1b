/*
 * Formats listings, drive reports and short drive notices as terminal text or JSON lines, and
 * passes each as one block to the output or error sink. Everything printed goes through Write,
 * which holds a lock for the whole block and goes quiet once the main output has failed. Report
 * keeps one inspector per drive between calls, while ReportNow asks the session directly.
 */
#include "report/watch_printer.h"

#include "report/watch_time.h"

namespace orvane::report {

WatchPrinter::WatchPrinter(ReportSession& session, const WatchedDrives& drives, WatchClock& clock, bool json,
                           Sink out, Sink err)
    : session_(session),
      drives_(drives),
      clock_(clock),
      json_(json),
      out_(std::move(out)),
      err_(std::move(err)),
      inspectors_(drives.Count()) {}

void WatchPrinter::Write(const Sink& sink, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (broken_) return;
  bool written = true;
  // When around_ is set it receives the write as a callback, and the sink's result comes back
  // through the captured written.
  if (around_) {
    around_([&] { written = sink(text); });
  } else {
    written = sink(text);
  }
  // Compared by address, so callers must pass the member itself, not a copy. A failed write to
  // err_ is ignored; one to out_ silences both sinks from then on.
  if (!written && &sink == &out_) broken_ = true;
}

void WatchPrinter::Listing(const BusReport& report) {
  Write(out_, json_ ? ListingJsonLine(report) + "\n" : ListingText(report));
}

void WatchPrinter::Print(const DriveReport& report) {
  const LocalTime now = clock_.LocalNow();
  Write(out_, json_ ? DriveJsonLine(report, IsoTime(now)) + "\n"
                    : "\n" + DriveText(report, TextTime(now) + ForTerminal(report.entry)));
}

// Prints whatever Info gives, even when no disc was read; there is no retry here.
DriveReport WatchPrinter::ReportNow(std::size_t drive) {
  DriveReport report = session_.Info(drives_.Entry(drive));
  Print(report);
  return report;
}

bool WatchPrinter::Report(std::size_t drive, bool lastTry) {
  // Only this drive's thread makes its reports.
  std::optional<DriveInspector>& inspector = inspectors_[drive];
  if (!inspector) {
    inspector.emplace(session_.Manager(), session_.Platform(), drives_.Record(drive), drives_.Text(drive),
                      session_.Gauge());
  } else {
    // The drive's record is looked up again for each report, since it may have changed since the
    // last one.
    inspector->MoveTo(drives_.Record(drive), drives_.Text(drive));
  }
  DriveReport report = inspector->Info();
  // Returning before the scan and the print leaves no trace of a failed try, so the caller can
  // simply ask again.
  if (!lastTry && !DiscWasRead(report)) return false;
  session_.ScanAfterInfo(report);
  Print(report);
  return true;
}

void WatchPrinter::Note(std::size_t drive, std::string_view what) {
  if (json_) return;
  Write(out_, "\n" + TextTime(clock_.LocalNow()) + " " + std::string(what) + ":" + ForTerminal(drives_.Text(drive)) +
                  "\n");
}

void WatchPrinter::Warn(std::size_t drive, std::string_view what) {
  if (!json_) {
    Note(drive, what);
    return;
  }
  Write(err_, "orvane-report: " + std::string(what) + ":" + ForTerminal(drives_.Text(drive)) + "\n");
}

void WatchPrinter::Ejected(std::size_t drive) { Note(drive, "disc ejected"); }
void WatchPrinter::Gone(std::size_t drive) { Warn(drive, "drive gone"); }
void WatchPrinter::Back(std::size_t drive) { Warn(drive, "drive back"); }
// On the error output in both modes: the drive's state has not changed, and
// the output keeps to what the drives hold.
void WatchPrinter::Busy(std::size_t drive) {
  Write(err_, "orvane-report: drive busy (held by another program?), asked again:" + ForTerminal(drives_.Text(drive)) +
                  "\n");
}
void WatchPrinter::Unwatchable(std::size_t drive) { Warn(drive, "cannot be watched (TEST UNIT READY refused)"); }

}  // namespace orvane::report
