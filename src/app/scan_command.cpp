/*
 * Runs one drive's read scan on a background thread and publishes its state for a window to copy.
 * Start launches Run, which does INFO on private objects, finds the layout and then reads the
 * disc; meanwhile Progress refreshes view_, and Run fills in the final content. mutex_ guards
 * view_ and identity_, while stop_ and ended_ are atomics. notify_ is called after the mutex is
 * released, because a callback that takes View() would otherwise deadlock.
 */
#include "app/scan_command.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include "app/after_info.h"
#include "app/headless_form.h"
#include "common/latin1.h"
#include "common/whole_file.h"
#include "scan/scan_output.h"
#include "scan/scan_plot.h"
#include "scan/scan_progress.h"

namespace orvane::app {

std::string ScanWindowTitle(std::string_view entry) {
  const auto first = entry.find_first_not_of(' ');
  const auto last = entry.find_last_not_of(' ');
  // For an empty or all-blank entry first is npos, on which substr would throw, so the name is
  // then empty.
  const std::string_view name =
      first == std::string_view::npos ? std::string_view() : entry.substr(first, last - first + 1);
  return "Read Scan - " + PrintableText(name);
}

namespace {

// The status line once the scan has ended.
std::string EndStatus(const std::optional<scan::ScanResult>& result, const std::string& note) {
  if (!result) return "No scan: " + note;
  const scan::ScanResult& r = *result;
  if (r.stoppedAt)
    return "Stopped at LBA " + scan::Grouped(*r.stoppedAt) + (r.stopReason.empty() ? "" : " (" + r.stopReason + ")");
  return fmt::format("Done: {}, {} unreadable", scan::ScanSummary(r), scan::Grouped(r.UnreadableCount()));
}

}  // namespace

Rgb ScanBandColour(scan::BandKind kind) {
  switch (kind) {
    case scan::BandKind::Read: return {200, 232, 200};
    case scan::BandKind::Skipped: return {128, 128, 128};
    case scan::BandKind::RunOut: return {192, 192, 192};
    case scan::BandKind::Unreadable: break;
  }
  return {212, 0, 0};
}

ProgressSteps ProgressBarSteps(std::uint64_t done, std::uint64_t total) {
  constexpr std::uint64_t kMost = std::numeric_limits<int>::max();
  done = std::min(done, total);
  // Rounds total / kMost up without a sum that could overflow: 4294967296 gives 4294967295 /
  // 2147483647 + 1 = 3, hence a maximum of 1431655765. A total of 0 takes divisor 1, so total - 1
  // can't wrap.
  const std::uint64_t divisor = total <= kMost ? 1 : (total - 1) / kMost + 1;
  return {static_cast<int>(done / divisor), static_cast<int>(total / divisor)};
}

ScanCommand::ScanCommand(scsi::Wnaspi32& manager, scsi::Win32& platform, scsi::DiskDevices record, std::string entry,
                         Notify notify, ScanCommandOptions options)
    : manager_(manager),
      platform_(platform),
      record_(std::move(record)),
      entry_(std::move(entry)),
      notify_(std::move(notify)),
      options_(std::move(options)) {
  view_.status = "Reading the disc's layout";
}

ScanCommand::~ScanCommand() { StopAndWait(); }

void ScanCommand::Start() {
  // A finished thread stays joinable until joined, and by then ended_ is set, so a second call
  // does nothing in either state.
  if (thread_.joinable() || ended_) return;
  thread_ = std::thread([this] { Run(); });
}

void ScanCommand::Stop() { stop_ = true; }

void ScanCommand::StopAndWait() {
  Stop();
  // Notify runs on the scan's thread, where joining itself would throw, so a call from there just
  // requests the stop.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool ScanCommand::Ended() const { return ended_; }

ScanView ScanCommand::View() const {
  const std::lock_guard lock(mutex_);
  return view_;
}

std::optional<std::string> ScanCommand::PictureSvg() const {
  const std::lock_guard lock(mutex_);
  if (view_.stage != ScanView::Stage::Ended || !view_.result) return std::nullopt;
  return scan::ScanPlotSvg(*view_.result, identity_, PrintableText(entry_));
}

std::optional<std::string> ScanCommand::SavePicture(const std::filesystem::path& path) const {
  const auto svg = PictureSvg();
  if (!svg) return "there is no picture: the disc was not scanned";
  return WriteWholeFile(path, *svg, true);
}

std::chrono::nanoseconds ScanCommand::Now() const {
  if (options_.now) return options_.now();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

void ScanCommand::Progress(const scan::Progress& p, const std::function<scan::ScanResult()>& soFar) {
  const auto now = Now();
  {
    const std::lock_guard lock(mutex_);
    // A report inside the interval returns before soFar() builds a result: after one at 0 ms, 99
    // ms is dropped and 100 ms passes. toldOnce_ lets the first through whatever the clock reads.
    if (toldOnce_ && now - told_ < kScanViewInterval) return;
    toldOnce_ = true;
    told_ = now;
    view_.stage = ScanView::Stage::Reading;
    view_.result = soFar();
    view_.done = scan::ProgressDone(p);
    view_.total = p.sectors;
    view_.status = scan::ScanProgressFigures(p);
  }
  if (notify_) notify_();
}

void ScanCommand::Run() {
  std::optional<scan::ScanResult> result;
  std::string note;
  std::optional<disc::DiscLayout> layout;
  std::string identity;
  try {
    // INFO on a form and program of the scan's own, as the report tool makes
    // a drive's report: the window's INFO may run at the same time.
    Program program(manager_, platform_);
    // InfoCommand finds the record by the selected entry's index, so this one record has to pair
    // with entry 0 of the form.
    program.cdromDrives = {record_};
    HeadlessForm form;
    form.AddDriveEntry(entry_);
    form.SelectDriveEntry(0);
    std::optional<std::string> error;
    InfoOutcome outcome;
    try {
      outcome = InfoCommand(form, program);
    } catch (const std::exception& e) {
      // Kept rather than passed on, so that a failed INFO doesn't end the scan as the outer catch
      // would.
      error = e.what();
    }
    const int hostAdapter = record_.HostAdapter, targetId = record_.TargetId;
    const auto drive = error ? DriveAfterError(program.disc, hostAdapter, targetId) : program.drive;
    // A report that an error ended counts as read, as in the report tool.
    const bool discWasRead = error || outcome.DiscWasRead();
    if (discWasRead) layout = LayoutAfterInfo(program, hostAdapter, targetId, drive);

    scan::ScanOptions options;
    options.all = options_.all;
    options.now = options_.now;
    options.pause = options_.pause;
    options.stopRequested = [this] { return stop_.load(); };
    options.soFar = [this](const scan::Progress& p, const std::function<scan::ScanResult()>& soFar) {
      Progress(p, soFar);
    };
    if (auto why = WhyNoScan(discWasRead, options)) {
      note = std::move(*why);
    } else {
      scan::ScanOutcome scanned = ScanAfterInfo(manager_, hostAdapter, targetId, drive, layout, std::move(options));
      result = std::move(scanned.result);
      note = std::move(scanned.whyNot);
    }
    identity = scan::PlotIdentity(program.medium, form.report, result ? result->profile : 0);
  } catch (const std::exception& e) {
    // An error after the reads, as from PlotIdentity, drops a finished result too, and the status
    // then gives the error as the reason for no scan.
    result.reset();
    note = e.what();
  }
  {
    const std::lock_guard lock(mutex_);
    view_.stage = ScanView::Stage::Ended;
    if (result) {
      view_.total = result->sectors;
      // A stopped scan keeps the last published count, which can trail the real position by the
      // reports Progress dropped; a complete one fills the bar.
      view_.done = result->stoppedAt ? view_.done : result->sectors;
    }
    view_.status = EndStatus(result, note);
    // Has to come before result is moved into the view.
    view_.summary = scan::LayoutAndScanLines(layout, result, note);
    view_.result = std::move(result);
    identity_ = std::move(identity);
  }
  // Set after the view and before the notice, so whoever sees Ended() finds the final view, and
  // the last callback already sees it true.
  ended_ = true;
  if (notify_) notify_();
}

}  // namespace orvane::app
