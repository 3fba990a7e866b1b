#include "report/scan_flow.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <system_error>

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

// A name of our own beside path that does not exist yet.
std::optional<std::filesystem::path> FreeNameBeside(const std::filesystem::path& path) {
  std::random_device random;
  std::error_code ec;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path part = path;
    part += fmt::format(".{:08x}.part", random());
    if (!std::filesystem::exists(part, ec)) return part;
  }
  return std::nullopt;
}

}  // namespace

std::string PlotIdentity(const DriveReport& drive) {
  std::vector<std::string> parts;
  if (drive.medium) {
    const disc::Medium& m = *drive.medium;
    parts.push_back(m.profileName);
    if (m.mediaId) {
      std::string id = ForTerminal(m.mediaId->manufacturerId);
      if (m.mediaId->mediaTypeId && !m.mediaId->mediaTypeId->empty()) id += " " + ForTerminal(*m.mediaId->mediaTypeId);
      parts.push_back(id);
    }
    if (!m.manufacturer.empty()) parts.push_back(m.manufacturer);
  } else {
    // A CD: its kind and maker as the ATIP lines of the report name them.
    // Shown, never decided on.
    for (const std::string& line : drive.report) {
      for (const std::string_view label : {"Media Type - ", "Media Manufacturer - "})
        if (line.starts_with(label)) parts.push_back(ForTerminal(line.substr(label.size())));
    }
    if (parts.empty() && drive.scan && drive.scan->profile != 0) parts.push_back(disc::ProfileName(drive.scan->profile));
  }
  std::string out;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out.empty() ? "Unknown disc" : out;
}

std::optional<std::string> WriteWholeFile(const std::filesystem::path& path, std::string_view text, bool replace) {
  std::error_code ec;
  if (!replace && std::filesystem::exists(path, ec)) return "already exists (--force replaces it)";
  const auto part = FreeNameBeside(path);
  if (!part) return "no free name for the file being written";
  errno = 0;
  std::FILE* file = std::fopen(part->string().c_str(), "wb");
  if (!file) return std::generic_category().message(errno);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int saved = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::filesystem::remove(*part, ec);
    return std::generic_category().message(written ? errno : saved);
  }
  if (!replace && std::filesystem::exists(path, ec)) {
    std::filesystem::remove(*part, ec);
    return "already exists (--force replaces it)";
  }
  std::filesystem::rename(*part, path, ec);
  if (ec) {
    const std::string why = ec.message();
    std::filesystem::remove(*part, ec);
    return why;
  }
  return std::nullopt;
}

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
  const auto why =
      WriteWholeFile(path, scan::ScanPlotSvg(*drive.scan, PlotIdentity(drive), ForTerminal(drive.entry)), options_.force);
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
