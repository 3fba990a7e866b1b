#include "app/handlers.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>

#include "scsi/aspi.h"
#include "common/range_error.h"

namespace orvane::app {

std::string DriveEntry(const scsi::DiskDevices& drive) {
  // The device name is device text: appended as it stands.
  return fmt::format(" [{}:{}]  ", drive.HostAdapter, drive.TargetId) + drive.DeviceName;
}

std::optional<std::pair<int, int>> ParseDriveEntry(std::string_view entry) {
  const auto open = entry.find('[');
  if (open == std::string_view::npos) return std::nullopt;
  const auto colon = entry.find(':', open + 1);
  if (colon == std::string_view::npos) return std::nullopt;
  const auto close = entry.find(']', colon + 1);
  if (close == std::string_view::npos) return std::nullopt;

  auto number = [](std::string_view digits) -> std::optional<int> {
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
      if (c < '0' || c > '9') return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range) throw RangeError();
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
  };
  const auto ha = number(entry.substr(open + 1, colon - open - 1));
  const auto target = number(entry.substr(colon + 1, close - colon - 1));
  if (!ha || !target) return std::nullopt;
  return std::pair{*ha, *target};
}

ManagerState StartUp(Form& form, Program& program) {
  form.ClearDriveList();
  form.SetGaugeColors(kGaugeBackColor, kGaugeForeColor);
  form.SetGaugeProgress(0);

  if (!scsi::CheckAspiInstalled(program.win)) {
    form.StatusLines().Add(kAspiMissingLine);
    form.SetInfoEnabled(false);
    return ManagerState::Incomplete;
  }
  const bool scanned = scsi::ScanScsiBus(program.aspi, form.StatusLines(), program.cdromDrives);
  for (const scsi::DiskDevices& drive : program.cdromDrives) form.AddDriveEntry(DriveEntry(drive));
  if (form.DriveEntryCount() > 0) form.SelectDriveEntry(0);
  return scanned ? ManagerState::Ready : ManagerState::NotAvailable;
}

std::optional<std::string> PermissionNotice(const Program& program) {
  if (!program.drives) return std::nullopt;
  auto hints = program.drives->PermissionHints();
  if (hints.empty()) return std::nullopt;
  return std::move(hints.front());
}

namespace {

// The report as the disc steps write it, remembering the last line.
class LastLineWatch final : public disc::ReportTarget {
 public:
  explicit LastLineWatch(disc::ReportTarget& target) : target_(target) {}
  void AppendReportLine(std::string_view line) override {
    last_ = line;
    target_.AppendReportLine(line);
  }
  void SetSpaceGauge(std::int32_t maximum, std::int32_t progress) override { target_.SetSpaceGauge(maximum, progress); }
  const std::string& Last() const { return last_; }

 private:
  disc::ReportTarget& target_;
  std::string last_;
};

// A drive answers a CD command with ILLEGAL REQUEST when the disc is no CD
// (or no recordable one): then, and only then, it is worth asking for the
// profile and the media ID.
bool RefusedAsNotApplicable(std::string_view lastLine) {
  return lastLine == disc::SenseKeyMessage(5) || lastLine == disc::kAtipRefusedLine;
}

}  // namespace

void InfoCommand(Form& form, Program& program) {
  program.medium.reset();
  program.drive.reset();
  form.ClearReport();
  form.SetGaugeProgress(0);

  // With no drive in the list there is nothing to address: no command is sent.
  const auto address = ParseDriveEntry(form.SelectedDriveText());
  if (!address) return;
  const auto [hostAdapter, targetId] = *address;

  LastLineWatch report(form);
  // An error raised by a step leaves here at once: no media ID step then.
  if (disc::ReadCapacity(program.disc, report, hostAdapter, targetId) &&
      disc::ReadDiscInfo(program.disc, report, hostAdapter, targetId))
    disc::ReadAtip(program.disc, report, hostAdapter, targetId);
  if (RefusedAsNotApplicable(report.Last()))
    program.medium = disc::ReadMediaId(program.disc, form, hostAdapter, targetId);
  program.drive = disc::ReadDriveCapabilities(program.disc, hostAdapter, targetId);
  if (program.drive)
    for (const auto& line : disc::DriveCapabilityLines(*program.drive)) form.AppendReportLine(line);
}

}  // namespace orvane::app
