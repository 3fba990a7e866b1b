#include "app/handlers.h"

#include <fmt/format.h>

#include "scsi/aspi.h"

namespace orvane::app {

std::string DriveEntry(const scsi::DiskDevices& drive) {
  // The device name is device text: appended as it stands.
  return fmt::format(" [{}:{}]  ", drive.HostAdapter, drive.TargetId) + drive.DeviceName;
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

bool InfoOutcome::RefusedAsNotApplicable() const {
  return last != Step::None && result.RefusedWith(scsi::kSenseIllegalRequest);
}

bool InfoOutcome::DiscWasRead() const {
  if (last != Step::Capacity && last != Step::DiscInfo) return true;
  return !result.RefusedWith(scsi::kSenseNotReady) && !result.RefusedWith(scsi::kSenseUnitAttention);
}

InfoOutcome InfoCommand(Form& form, Program& program) {
  program.medium.reset();
  program.drive.reset();
  program.disc.capacityAnswer.clear();
  program.disc.discInformationAnswer.clear();
  form.ClearReport();
  form.SetGaugeProgress(0);

  // With no drive in the list there is nothing to address: no command is
  // sent. Entry i was made from the scan's record i.
  InfoOutcome outcome;
  const int selected = form.SelectedDriveIndex();
  if (selected < 0 || static_cast<std::size_t>(selected) >= program.cdromDrives.size()) return outcome;
  const scsi::DiskDevices& drive = program.cdromDrives[static_cast<std::size_t>(selected)];
  const int hostAdapter = drive.HostAdapter, targetId = drive.TargetId;

  // An error raised by a step leaves here at once: no media ID step and no
  // question to the drive then.
  using Step = InfoOutcome::Step;
  outcome = {Step::Capacity, disc::ReadCapacity(program.disc, form, hostAdapter, targetId)};
  if (outcome.result.read) outcome = {Step::DiscInfo, disc::ReadDiscInfo(program.disc, form, hostAdapter, targetId)};
  if (outcome.result.read) outcome = {Step::Atip, disc::ReadAtip(program.disc, form, hostAdapter, targetId)};
  if (outcome.RefusedAsNotApplicable())
    program.medium = disc::ReadMediaId(program.disc, form, hostAdapter, targetId);
  program.drive = disc::ReadDriveCapabilities(program.disc, hostAdapter, targetId);
  if (program.drive)
    for (const auto& line : disc::DriveCapabilityLines(*program.drive)) form.AppendReportLine(line);
  return outcome;
}

}  // namespace orvane::app
