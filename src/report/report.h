// The headless report: start-up as the window runs it, then the INFO command
// on every CD-ROM drive in the order of the drop-down entries, as if the user
// selected each in turn and pressed INFO.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/handlers.h"
#include "app/headless_form.h"
#include "disc/drive_caps.h"
#include "disc/layout.h"
#include "disc/media_id.h"
#include "scan/scan.h"
#include "scsi/discovery.h"
#include "scsi/drives.h"
#include "scsi/win32.h"
#include "scsi/wnaspi32.h"

namespace orvane::report {

struct DriveReport {
  std::string entry;  // device bytes, one Latin-1 character each
  int hostAdapter = 0;
  int targetId = 0;
  std::vector<std::string> report;
  std::int32_t gaugeMax = 0;
  std::int32_t gaugeProgress = 0;
  int gaugePercent = 0;
  std::optional<std::string> error;  // what the error box would show
  std::optional<disc::Medium> medium;  // what the media ID step read, if it wrote anything
  app::InfoOutcome outcome;  // how INFO ended; its default when an error ended it
  // What the drive said it can do: asked of every drive, after INFO or, when
  // INFO ended in an error, on its own; nullopt when it answered neither command.
  std::optional<disc::DriveCapabilities> drive;
  // The disc's tracks and sessions, read after the drive's capabilities
  // for every drive that holds a disc; nullopt without one (or when no
  // command, not even READ CAPACITY, told anything of it).
  std::optional<disc::DiscLayout> layout;
  // --scan: the read scan made after INFO; nullopt without --scan, or when
  // there was nothing to scan (scanNote then says why).
  std::optional<scan::ScanResult> scan;
  std::string scanNote;
  // --plot: the file the scan's picture was written to; nullopt where none was.
  std::optional<std::string> plot;
};

// What --scan asks of every INFO command of a session.
struct ScanSettings {
  bool all = false;  // --scan=all
  // The manager the reads go through; the session's own when null.
  scsi::Wnaspi32* reader = nullptr;
  std::function<bool()> stopRequested;
  // Each drive's progress, and its end (the line is taken away).
  std::function<void(const DriveReport&, const scan::Progress&)> progress;
  std::function<void()> progressDone;
  // After each scan, with the drive's whole report (the plot is drawn here,
  // and named in the report).
  std::function<void(DriveReport&)> scanned;
};

struct BusReport {
  std::vector<std::string> statusLog;
  bool infoEnabled = true;
  std::vector<DriveReport> drives;
  std::optional<std::string> startupError;  // an error raised during start-up
  // The SCSI manager is completely installed and answered the scan; when
  // not, the status log says so in its one line.
  bool managerReady = true;
};

// Start-up and INFO commands on one headless form, as the window runs them:
// the gauge keeps from one INFO to the next what the window's would keep.
class ReportSession {
 public:
  ReportSession(scsi::Wnaspi32& aspi, scsi::Win32& win) : program_(aspi, win) {}
  explicit ReportSession(scsi::Drives& drives) : program_(drives) {}

  // Start-up; the report it gives has no drives yet.
  BusReport StartUp();
  // The drop-down entries in their order.
  const std::vector<std::string>& Entries() const { return form_.drives; }
  // The INFO command on entry `index`, as if the user selected it and
  // pressed INFO.
  DriveReport Info(int index);
  // The INFO command on each of the entries given, all at the same time
  // (one thread per drive; a single drive's on this thread, on the
  // session's own form): the reports in the order given, the same as Info on
  // each in turn would give (see InspectAtOnce).
  // scan: each drive's read scan follows its INFO on its thread, when scans
  // are enabled.
  std::vector<DriveReport> InfoAtOnce(const std::vector<int>& entries, bool scan = true);
  scsi::Wnaspi32& Manager() { return program_.aspi; }
  scsi::Win32& Platform() { return program_.win; }
  // The gauge as the last INFO left it.
  const app::GaugeState& Gauge() const { return form_.gauge; }
  // The bus scan's record of each entry, in the same order: its place and
  // name.
  const scsi::CdromDrives& BusDrives() const { return program_.cdromDrives; }
  // From now on every INFO command is followed by a read scan of the disc.
  void EnableScan(ScanSettings settings) { scan_ = std::move(settings); }
  // After an INFO made elsewhere (a drive's own thread): the read scan when
  // it is enabled and the report read the disc, through `reader` when given
  // (in place of ScanReader). May run on several drives' threads at once.
  void ScanAfterInfo(DriveReport& drive, scsi::Wnaspi32* reader = nullptr);
  // The manager the read scans go through.
  scsi::Wnaspi32& ScanReader() { return scan_ && scan_->reader ? *scan_->reader : program_.aspi; }
  // Scans the bus again, as start-up does (the manager reads its adapter
  // table anew), and replaces the entries with what it found; the status
  // log and the gauge stay as they are. A scan that fails part way (an
  // error raised inside it) changes nothing and gives false.
  bool RescanBus();
  // The platform's names for the drives (their identity), where a main
  // bound them.
  void NameDrivesBy(const scsi::Drives& drives) { drives_ = &drives; }
  // The identity the system gives the drive of entry `index` (see
  // scsi::Drives::Identity); empty where there is none.
  std::string Identity(std::size_t index) const;
 private:
  // Info without the read scan.
  DriveReport InfoOnly(int index);

  app::Program program_;
  app::HeadlessForm form_;
  const scsi::Drives* drives_ = nullptr;
  std::optional<ScanSettings> scan_;
};

// The INFO command as the window runs it on `form`, and the report made of
// it: `shown` is the headless form that `form` writes to (the same one, or
// the one inside it), record the scan's record of the selected drive
// (nullptr for an entry without one: no address, nothing asked after an
// error). What INFO kept in program of the medium and the drive moves into
// the report. The one way ReportSession and DriveInspector make a report.
DriveReport InfoReport(app::Form& form, const app::HeadlessForm& shown, app::Program& program,
                       const scsi::DiskDevices* record);

// The disc's layout after an INFO on `program` (see disc::ReadDiscLayout),
// from the answers INFO read; nullopt when the report met no disc, when
// not even READ CAPACITY gave its size, or the commands cannot be sent.
std::optional<disc::DiscLayout> LayoutAfterInfo(app::Program& program, const DriveReport& drive);

BusReport RunReport(scsi::Wnaspi32& aspi, scsi::Win32& win);

// False for a report that met no disc it could read: READ CAPACITY (or READ
// DISC INFORMATION) was answered NOT READY or UNIT ATTENTION. A report that
// an error ended counts as read.
bool DiscWasRead(const DriveReport& drive);

// The JSON document (UTF-8; device bytes as the characters of the same value).
std::string ToJson(const BusReport& report);

// One JSON Lines record each, without the newline: the listing
// ({"status_log", "info_enabled"}), and a drive's report with the time it
// was made first.
std::string ListingJsonLine(const BusReport& report);
std::string DriveJsonLine(const DriveReport& drive, std::string_view time);

// The status log, one line each.
std::string ListingText(const BusReport& report);
// A drive's block: its first line (the entry, or what is given in its
// place), its report lines and "Space Used: N%".
std::string DriveText(const DriveReport& drive, std::string_view firstLine);

// The same content for a person: the status log, then per drive its entry,
// its report lines and "Space Used: N%". Control characters that a device
// sent are shown as \xNN, so they cannot act on the terminal.
std::string ToText(const BusReport& report);

}  // namespace orvane::report
