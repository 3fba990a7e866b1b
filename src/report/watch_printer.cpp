#include "report/watch_printer.h"

namespace orvane::report {

WatchPrinter::WatchPrinter(ReportSession& session, std::vector<int> entries, WatchClock& clock, bool json, Sink out,
                           Sink err)
    : session_(session),
      entries_(std::move(entries)),
      clock_(clock),
      json_(json),
      out_(std::move(out)),
      err_(std::move(err)) {
  lastScan_ = session_.Scanned();
  for (const int entry : entries_) {
    lastEntries_.push_back(session_.Entries()[static_cast<std::size_t>(entry)]);
    watched_.push_back(lastScan_[static_cast<std::size_t>(entry)]);
  }
}

std::vector<std::optional<std::pair<int, int>>> WatchPrinter::Relocate() {
  session_.Rescan();
  const scsi::CdromDrives& now = session_.Scanned();
  const auto found = FindWatchedDrives(watched_, lastScan_, now);
  std::vector<std::optional<std::pair<int, int>>> places(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!found[i]) {
      entries_[i] = -1;
      continue;
    }
    entries_[i] = static_cast<int>(*found[i]);
    watched_[i] = now[*found[i]];
    lastEntries_[i] = session_.Entries()[*found[i]];
    places[i] = std::pair<int, int>{watched_[i].HostAdapter, watched_[i].TargetId};
  }
  lastScan_ = now;
  return places;
}

void WatchPrinter::Write(const Sink& sink, std::string_view text) {
  if (!broken_ && !sink(text) && &sink == &out_) broken_ = true;
}

void WatchPrinter::Listing(const BusReport& report) {
  Write(out_, json_ ? ListingJsonLine(report) + "\n" : ListingText(report));
}

void WatchPrinter::Print(const DriveReport& report) {
  const LocalTime now = clock_.LocalNow();
  Write(out_, json_ ? DriveJsonLine(report, IsoTime(now)) + "\n"
                    : "\n" + DriveText(report, TextTime(now) + ForTerminal(report.entry)));
}

DriveReport WatchPrinter::ReportNow(std::size_t drive) {
  DriveReport report = session_.Info(entries_[drive]);
  Print(report);
  return report;
}

bool WatchPrinter::Report(std::size_t drive, bool lastTry) {
  const DriveReport report = session_.Info(entries_[drive]);
  if (!lastTry && !DiscWasRead(report)) return false;
  Print(report);
  return true;
}

void WatchPrinter::Say(std::size_t drive, std::string_view what, bool textOnly) {
  const std::string& entry = lastEntries_[drive];
  if (!json_) {
    Write(out_, "\n" + TextTime(clock_.LocalNow()) + " " + std::string(what) + ":" + ForTerminal(entry) + "\n");
  } else if (!textOnly) {
    Write(err_, "orvane-report: " + std::string(what) + ":" + ForTerminal(entry) + "\n");
  }
}

void WatchPrinter::Ejected(std::size_t drive) { Say(drive, "disc ejected", true); }
void WatchPrinter::Gone(std::size_t drive) { Say(drive, "drive gone", false); }
void WatchPrinter::Back(std::size_t drive) { Say(drive, "drive back", false); }
void WatchPrinter::Unwatchable(std::size_t drive) {
  Say(drive, "cannot be watched (TEST UNIT READY refused)", false);
}

}  // namespace orvane::report
