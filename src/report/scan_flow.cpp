#include "report/scan_flow.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <system_error>

#include "common/latin1.h"
#include "common/whole_file.h"
#include "disc/media_id.h"
#include "scan/scan_output.h"
#include "scan/scan_plot.h"
#include "scan/scan_progress.h"
#include "report/scan_stop.h"

namespace orvane::report {

namespace {

std::chrono::nanoseconds SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

std::optional<std::string> ScanFlow::Check(bool several) const {
  if (options_.plotFile.empty()) return std::nullopt;
  const std::filesystem::path plot(options_.plotFile);
  std::error_code ec;
  if (std::filesystem::is_directory(plot, ec)) return options_.plotFile + ": is a folder";
  if (!several && !options_.force && std::filesystem::exists(plot, ec))
    return options_.plotFile + ": already exists (--force replaces it)";
  // Its folder takes a file: one is made there and taken away again.
  const auto probe = FreeNameBeside(plot);
  if (!probe) return options_.plotFile + ": cannot be written (no free name beside it)";
  errno = 0;
  std::FILE* file = std::fopen(probe->string().c_str(), "wb");
  if (!file) return options_.plotFile + ": cannot be written (" + std::generic_category().message(errno) + ")";
  std::fclose(file);
  std::filesystem::remove(*probe, ec);
  return std::nullopt;
}

std::filesystem::path ScanFlow::PlotPath(const std::filesystem::path& file, bool several, int hostAdapter,
                                         int targetId, const LocalTime& t) {
  if (!several) return file;
  std::filesystem::path out = file.parent_path();
  out /= fmt::format("{}-{}-{}-{:04}{:02}{:02}-{:02}{:02}{:02}{}", file.stem().string(), hostAdapter, targetId, t.year,
                     t.month, t.day, t.hour, t.minute, t.second, file.extension().string());
  return out;
}

void ScanFlow::Attach(ReportSession& session, scsi::Wnaspi32& reader, bool several, StopSignals* stops,
                      StatusLine* line) {
  several_ = several;
  line_ = line;
  ScanSettings settings;
  settings.all = options_.scanAll;
  settings.reader = &reader;
  if (stops) {
    settings.stopRequested = [stops] { return stops->Requested(); };
  } else {
    InstallScanStop();
    settings.stopRequested = [] { return ScanStopRequested(); };
  }
  if (line) {
    auto progress = std::make_shared<scan::ScanProgressLine>(
        [line](std::string_view text) { line->Set(StatusLine::Source::Progress, std::string(text)); }, SteadyNow);
    settings.progress = [progress](const DriveReport& drive, const scan::Progress& p) {
      progress->Update(drive.hostAdapter, drive.targetId, p);
    };
    settings.progressDone = [progress] { progress->Clear(); };
  }
  if (!options_.plotFile.empty()) settings.scanned = [this](DriveReport& drive) { Plot(drive); };
  session.EnableScan(std::move(settings));
}

void ScanFlow::Plot(DriveReport& drive) {
  if (!drive.scan) return;
  // One clock reading names the file, and so the report's "plot".
  const LocalTime now = LocalTimeOf(std::time(nullptr));
  const auto path = PlotPath(options_.plotFile, several_, drive.hostAdapter, drive.targetId, now);
  const std::string identity = scan::PlotIdentity(drive.medium, drive.report, drive.scan->profile);
  auto why = WriteWholeFile(path, scan::ScanPlotSvg(*drive.scan, identity, PrintableText(drive.entry)), options_.force);
  if (why == kAlreadyExists) *why += " (--force replaces it)";
  if (!why) {
    drive.plot = path.string();
    return;
  }
  plotFailed_ = true;
  const auto complain = [&] { std::fprintf(stderr, "orvane-report: %s: %s\n", path.string().c_str(), why->c_str()); };
  if (line_) {
    line_->Around(complain);
  } else {
    complain();
  }
}

}  // namespace orvane::report
