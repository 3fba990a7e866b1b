#include "report/report.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/after_info.h"
#include "common/latin1.h"
#include "disc/read_layout.h"
#include "report/drive_inspector.h"
#include "scan/layout_output.h"
#include "scan/scan_output.h"

namespace orvane::report {

BusReport ReportSession::StartUp() {
  BusReport out;
  // An error during start-up comes from the scan, after the manager answered.
  app::ManagerState manager = app::ManagerState::Ready;
  try {
    manager = app::StartUp(form_, program_);
  } catch (const std::exception& e) {
    // The window still opens with whatever start-up had done.
    out.startupError = e.what();
  }
  out.statusLog = form_.StatusLog();
  out.infoEnabled = form_.infoEnabled;
  out.managerReady = manager == app::ManagerState::Ready;
  return out;
}

std::optional<disc::DiscLayout> LayoutAfterInfo(app::Program& program, const DriveReport& drive) {
  if (!DiscWasRead(drive)) return std::nullopt;
  return app::LayoutAfterInfo(program, drive.hostAdapter, drive.targetId, drive.drive);
}

DriveReport InfoReport(app::Form& form, const app::HeadlessForm& shown, app::Program& program,
                       const scsi::DiskDevices* record) {
  DriveReport drive;
  drive.entry = shown.SelectedDriveText();
  if (record) {
    drive.hostAdapter = record->HostAdapter;
    drive.targetId = record->TargetId;
  }
  try {
    drive.outcome = app::InfoCommand(form, program);
  } catch (const std::exception& e) {
    drive.error = e.what();
  }
  drive.report = shown.report;
  // The report takes what INFO kept of the medium and the drive: the
  // program holds nothing of them after.
  drive.medium = std::exchange(program.medium, std::nullopt);
  drive.drive = drive.error && record ? app::DriveAfterError(program.disc, drive.hostAdapter, drive.targetId)
                                      : std::exchange(program.drive, std::nullopt);
  if (record) drive.layout = LayoutAfterInfo(program, drive);
  drive.gaugeMax = shown.gauge.MaxValue();
  drive.gaugeProgress = shown.gauge.Progress();
  drive.gaugePercent = shown.gauge.Percent();
  return drive;
}

DriveReport ReportSession::Info(int index) {
  DriveReport drive = InfoOnly(index);
  ScanAfterInfo(drive);
  return drive;
}

DriveReport ReportSession::InfoOnly(int index) {
  form_.SelectDriveEntry(index);
  // Entry i was made from the scan's record i.
  const bool recorded = index >= 0 && static_cast<std::size_t>(index) < program_.cdromDrives.size();
  const scsi::DiskDevices* record = recorded ? &program_.cdromDrives[static_cast<std::size_t>(index)] : nullptr;
  return InfoReport(form_, form_, program_, record);
}

void ReportSession::ScanAfterInfo(DriveReport& drive, scsi::Wnaspi32* reader) {
  if (!scan_) return;
  scan::ScanOptions options;
  options.all = scan_->all;
  options.stopRequested = scan_->stopRequested;
  if (scan_->progress) options.progress = [&](const scan::Progress& p) { scan_->progress(drive, p); };
  // A disc that has just come in is scanned at the watch's next try.
  if (auto why = app::WhyNoScan(DiscWasRead(drive), options)) {
    drive.scanNote = std::move(*why);
    return;
  }
  scan::ScanOutcome outcome = app::ScanAfterInfo(reader ? *reader : ScanReader(), drive.hostAdapter, drive.targetId,
                                                 drive.drive, drive.layout, std::move(options));
  drive.scan = std::move(outcome.result);
  drive.scanNote = std::move(outcome.whyNot);
  if (scan_->progressDone) scan_->progressDone();
  if (scan_->scanned) scan_->scanned(drive);
}

std::vector<DriveReport> ReportSession::InfoAtOnce(const std::vector<int>& entries, bool scan) {
  if (entries.size() == 1) {
    // One drive has nothing to be inspected beside: its INFO on the
    // session's own form and program, as Info runs it.
    std::vector<DriveReport> reports;
    reports.push_back(InfoOnly(entries.front()));
    if (scan) ScanAfterInfo(reports.front());
    return reports;
  }
  // Each drive's disc is scanned on the drive's own thread, once its INFO
  // is done: a tower scans in the time of its slowest disc.
  auto reports = InspectAtOnce(program_.aspi, program_.win, program_.cdromDrives, form_.drives, entries, form_.gauge,
                               [this, scan](DriveReport& drive) {
                                 if (scan) ScanAfterInfo(drive);
                               });
  if (!entries.empty()) form_.SelectDriveEntry(entries.back());
  return reports;
}

bool ReportSession::RescanBus() {
  app::HeadlessForm scan;
  const scsi::CdromDrives before = program_.cdromDrives;
  try {
    app::StartUp(scan, program_);
  } catch (const std::exception&) {
    // A scan that failed part way leaves the scan's records and the entries
    // as the last whole scan made them, so each entry still has its record.
    program_.cdromDrives = before;
    return false;
  }
  form_.drives = scan.drives;
  form_.selected.reset();
  return true;
}

std::string ReportSession::Identity(std::size_t index) const {
  if (!drives_ && !program_.drives) return {};
  const scsi::Drives& drives = drives_ ? *drives_ : *program_.drives;
  if (index >= program_.cdromDrives.size()) return {};
  return drives.Identity(program_.cdromDrives[index].HostAdapter, program_.cdromDrives[index].TargetId);
}

BusReport RunReport(scsi::Wnaspi32& aspi, scsi::Win32& win) {
  ReportSession session(aspi, win);
  BusReport out = session.StartUp();
  if (!out.infoEnabled) return out;
  for (int i = 0; i < static_cast<int>(session.Entries().size()); ++i) out.drives.push_back(session.Info(i));
  return out;
}

bool DiscWasRead(const DriveReport& drive) { return drive.error || drive.outcome.DiscWasRead(); }

namespace {

nlohmann::json Lines(const std::vector<std::string>& lines) {
  auto array = nlohmann::json::array();
  for (const auto& line : lines) array.push_back(Latin1ToUtf8(line));
  return array;
}

}  // namespace

namespace {

template <typename T>
nlohmann::ordered_json OrNull(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json MediumJson(const std::optional<disc::Medium>& medium) {
  if (!medium) return nullptr;
  const disc::Medium& m = *medium;
  nlohmann::ordered_json out;
  out["profile"] = m.profile;
  out["profile_name"] = m.profileName;
  out["book_type"] = m.physical ? nlohmann::ordered_json(m.physical->bookType) : nullptr;
  out["layers"] = m.physical ? nlohmann::ordered_json(m.physical->layers) : nullptr;
  // Device text: each byte as the character of the same value.
  out["manufacturer_id"] = m.mediaId ? nlohmann::ordered_json(Latin1ToUtf8(m.mediaId->manufacturerId)) : nullptr;
  out["media_type_id"] = m.mediaId && m.mediaId->mediaTypeId
                             ? nlohmann::ordered_json(Latin1ToUtf8(*m.mediaId->mediaTypeId))
                             : nullptr;
  out["revision"] = m.mediaId ? OrNull(m.mediaId->revision) : nullptr;
  out["manufacturer"] = m.mediaId ? nlohmann::ordered_json(m.manufacturer) : nullptr;
  out["write_speeds_kbps"] = m.writeSpeeds;
  return out;
}

nlohmann::ordered_json CapabilitiesJson(const std::optional<disc::DriveCapabilities>& drive) {
  if (!drive) return nullptr;
  const disc::DriveCapabilities& c = *drive;
  nlohmann::ordered_json out;
  out["interface"] = OrNull(c.physicalInterface);
  out["loading"] = OrNull(c.loading);
  auto profiles = nlohmann::ordered_json::array();
  for (const auto& p : c.profiles)
    profiles.push_back({{"profile", p.profile}, {"name", p.name}, {"current", p.current}});
  out["profiles"] = std::move(profiles);
  out["writes"] = c.writes;
  // Printable ASCII only: the same characters in UTF-8.
  out["serial"] = OrNull(c.serial);
  out["firmware_date"] = OrNull(c.firmwareDate);
  out["buffer_kb"] = c.page ? OrNull(c.page->bufferKb) : nullptr;
  out["max_read_kbps"] = c.page ? OrNull(c.page->maxReadKbps) : nullptr;
  out["write_speeds_kbps"] = c.page ? c.page->writeSpeedsKbps : std::vector<unsigned>{};
  auto features = nlohmann::ordered_json::array();
  for (const auto& f : c.features)
    features.push_back({{"code", f.code}, {"version", f.version}, {"persistent", f.persistent}, {"current", f.current}});
  out["features"] = std::move(features);
  return out;
}

nlohmann::ordered_json DriveJson(const DriveReport& d) {
  nlohmann::ordered_json drive;
  drive["entry"] = Latin1ToUtf8(d.entry);
  drive["host_adapter"] = d.hostAdapter;
  drive["target_id"] = d.targetId;
  drive["report"] = Lines(d.report);
  drive["gauge"] = {{"max", d.gaugeMax}, {"progress", d.gaugeProgress}, {"percent", d.gaugePercent}};
  drive["error"] = d.error ? nlohmann::ordered_json(*d.error) : nlohmann::ordered_json(nullptr);
  drive["medium"] = MediumJson(d.medium);
  drive["drive"] = CapabilitiesJson(d.drive);
  drive["layout"] = scan::LayoutJson(d.layout);
  drive["scan"] = d.scan ? scan::ScanJson(*d.scan) : nlohmann::ordered_json(nullptr);
  if (!d.scanNote.empty()) drive["scan_note"] = d.scanNote;
  if (d.plot) drive["plot"] = *d.plot;
  return drive;
}

nlohmann::ordered_json ListingJson(const BusReport& report) {
  nlohmann::ordered_json doc;
  doc["status_log"] = Lines(report.statusLog);
  doc["info_enabled"] = report.infoEnabled;
  return doc;
}

}  // namespace

std::string ToJson(const BusReport& report) {
  nlohmann::ordered_json doc = ListingJson(report);
  auto drives = nlohmann::ordered_json::array();
  for (const DriveReport& d : report.drives) drives.push_back(DriveJson(d));
  doc["drives"] = std::move(drives);
  // A --plot name given in another encoding than UTF-8 is the only text
  // here that may not be UTF-8: its stray bytes are shown as U+FFFD.
  return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string ListingJsonLine(const BusReport& report) { return ListingJson(report).dump(); }

std::string DriveJsonLine(const DriveReport& drive, std::string_view time) {
  nlohmann::ordered_json line;
  line["time"] = std::string(time);
  line.update(DriveJson(drive));
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string ListingText(const BusReport& report) {
  std::string out;
  for (const auto& line : report.statusLog) out += PrintableText(line) + "\n";
  return out;
}

std::string DriveText(const DriveReport& d, std::string_view firstLine) {
  std::string out = std::string(firstLine) + "\n";
  for (const auto& line : d.report) out += "  " + PrintableText(line) + "\n";
  if (d.error) out += "  Error: " + *d.error + "\n";
  out += fmt::format("  Space Used: {}%\n", d.gaugePercent);
  for (const auto& line : scan::LayoutAndScanLines(d.layout, d.scan, d.scanNote)) out += "  " + line + "\n";
  return out;
}

std::string ToText(const BusReport& report) {
  std::string out = ListingText(report);
  for (const DriveReport& d : report.drives) out += "\n" + DriveText(d, PrintableText(d.entry));
  return out;
}

}  // namespace orvane::report
