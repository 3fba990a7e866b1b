// The SCAN command of the windows, apart from the toolkit: one drive's read
// scan on a thread of its own, through the same manager as INFO, made as the
// report tool makes it (INFO on a form and program of the scan's own, the
// drive's capabilities, the disc's layout, then the reads), so that its
// summary is the report tool's lines for that drive's scan and its picture
// the report tool's picture.
//
// The scan's thread never touches a window: it tells the window there is
// news through Notify, and the window, on its own thread, takes a copy of
// what to show with View(). Notify comes at most every kScanViewInterval
// while the disc is read, and once more when the scan has ended.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/form.h"
#include "app/handlers.h"
#include "disc/layout.h"
#include "scan/scan.h"
#include "scan/scan_map.h"
#include "scsi/discovery.h"
#include "scsi/win32.h"
#include "scsi/wnaspi32.h"

namespace orvane::app {

// How often a window hears of a scan's progress at most: ten times a second.
inline constexpr std::chrono::milliseconds kScanViewInterval{100};

// "Read Scan - " and the drive's entry without its leading and trailing
// blanks, in UTF-8, device bytes shown as plain printable text.
std::string ScanWindowTitle(std::string_view entry);

// What a scan window shows, as one copy.
struct ScanView {
  enum class Stage {
    Inspecting,  // INFO, the drive's capabilities and the layout, before the first read
    Reading,
    Ended,  // the summary is there
  };
  Stage stage = Stage::Inspecting;
  // The scan so far while reading (its zones up to where it got, the
  // failures found so far), the whole scan once ended; nullopt before the
  // first read and when there was nothing to scan.
  std::optional<scan::ScanResult> result;
  // The progress bar: sectors looked at, of the sectors to read.
  std::uint64_t done = 0, total = 0;
  // The status line (UTF-8): "LBA 43,210  24.3x  0 unreadable  3m 40s left"
  // while reading; when ended, the scan's summary line, or why it stopped,
  // or why there was nothing to scan.
  std::string status;
  // When ended: exactly the lines orvane-report --scan prints for the
  // drive's scan, its layout block first (UTF-8, without the report's
  // indentation).
  std::vector<std::string> summary;
};

// A progress bar counts in int: done and total brought into its range in
// the same proportion, both divided by the least divisor that brings the
// total there.
struct ProgressSteps {
  int value = 0;
  int maximum = 0;
};
ProgressSteps ProgressBarSteps(std::uint64_t done, std::uint64_t total);

// The colours both windows paint a scan's map in: the ground, its frame and
// grid, the labels, the speed curve, the track starts; and the band's
// ranges by their kind (read light green, skipped grey, run-out lighter
// grey, unreadable red).
struct ScanMapColours {
  Rgb paper, plotGround, plotFrame, grid, label, curve, trackLine, trackNumber;
};
inline constexpr ScanMapColours kScanMapColours{{255, 255, 255}, {247, 249, 252}, {128, 128, 128},
                                                {216, 221, 230}, {64, 64, 64},    {31, 95, 191},
                                                {122, 134, 154}, {80, 90, 106}};
Rgb ScanBandColour(scan::BandKind kind);

struct ScanCommandOptions {
  bool all = false;  // no sectors skipped after an unreadable one
  // The clock the scan and the view's interval go by; steady_clock when not given.
  std::function<std::chrono::nanoseconds()> now;
  // The pause before a read the host failed is asked again; a sleep when not given.
  std::function<void(std::chrono::milliseconds)> pause;
};

class ScanCommand {
 public:
  // Called on the scan's thread when the view has news.
  using Notify = std::function<void()>;

  // The drive of `record`, shown as `entry` (its drop-down entry, device
  // bytes). The manager and platform are the program's: they carry
  // commands for several drives from several threads at once.
  ScanCommand(scsi::Wnaspi32& manager, scsi::Win32& platform, scsi::DiskDevices record, std::string entry,
              Notify notify, ScanCommandOptions options = {});
  // Stops the scan and waits for the read in flight to end.
  ~ScanCommand();
  ScanCommand(const ScanCommand&) = delete;
  ScanCommand& operator=(const ScanCommand&) = delete;

  // Starts the scan's thread; once only.
  void Start();
  // Ends the scan where it stands, after the command in flight; the result
  // so far is kept and shown as stopped. Returns at once.
  void Stop();
  // Stop, then waits for the scan's thread to end.
  void StopAndWait();
  bool Ended() const;

  // A copy of what to show; from any thread.
  ScanView View() const;
  // The window's title.
  std::string Title() const { return ScanWindowTitle(entry_); }
  const scsi::DiskDevices& Drive() const { return record_; }
  // Once ended with a scan: its SVG picture, as orvane-report --plot writes
  // it; nullopt before, or when there was nothing to scan.
  std::optional<std::string> PictureSvg() const;
  // Writes the picture to path (the file the user chose in the save dialog,
  // which asked before an existing file is replaced): whole or not at all.
  // nullopt when written, else why not.
  std::optional<std::string> SavePicture(const std::filesystem::path& path) const;

 private:
  void Run();
  void Progress(const scan::Progress& p, const std::function<scan::ScanResult()>& soFar);
  std::chrono::nanoseconds Now() const;

  scsi::Wnaspi32& manager_;
  scsi::Win32& platform_;
  const scsi::DiskDevices record_;
  const std::string entry_;
  Notify notify_;
  ScanCommandOptions options_;

  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  mutable std::mutex mutex_;
  ScanView view_;
  std::string identity_;  // the disc for the picture's title
  std::chrono::nanoseconds told_{0};
  bool toldOnce_ = false;
  std::thread thread_;
};

}  // namespace orvane::app
