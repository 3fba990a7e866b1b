#include "report/drive_inspector.h"

#include <exception>
#include <thread>
#include <utility>

namespace orvane::report {

DriveInspector::DriveInspector(scsi::Wnaspi32& aspi, scsi::Win32& win, scsi::DiskDevices record, std::string entry,
                               app::GaugeState gauge)
    : program_(aspi, win) {
  form_.form.gauge = gauge;
  MoveTo(std::move(record), std::move(entry));
}

void DriveInspector::MoveTo(scsi::DiskDevices record, std::string entry) {
  program_.cdromDrives = {std::move(record)};
  form_.form.ClearDriveList();
  form_.form.AddDriveEntry(entry);
  form_.form.SelectDriveEntry(0);
}

DriveReport DriveInspector::Info() {
  form_.maximumSet = false;
  return InfoReport(form_, form_.form, program_, &program_.cdromDrives.front());
}

std::vector<DriveReport> InspectAtOnce(scsi::Wnaspi32& aspi, scsi::Win32& win, const scsi::CdromDrives& scanned,
                                       const std::vector<std::string>& entries, const std::vector<int>& chosen,
                                       app::GaugeState& gauge, const std::function<void(DriveReport&)>& after) {
  std::vector<DriveInspector> inspectors;
  inspectors.reserve(chosen.size());
  for (const int entry : chosen) {
    const auto at = static_cast<std::size_t>(entry);
    inspectors.emplace_back(aspi, win, scanned[at], entries[at], gauge);
  }
  std::vector<DriveReport> reports(chosen.size());
  const auto inspect = [&](std::size_t i) {
    reports[i] = inspectors[i].Info();
    if (after) after(reports[i]);
  };
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < inspectors.size(); ++i) threads.emplace_back(inspect, i);
  }
  // INFO sets the progress to 0 first; a maximum it does not set is the one
  // the INFO before it left.
  for (std::size_t i = 0; i < inspectors.size(); ++i) {
    if (inspectors[i].SetGaugeMaximum()) {
      gauge = inspectors[i].Gauge();
      continue;
    }
    gauge.SetProgress(0);
    reports[i].gaugeMax = gauge.MaxValue();
    reports[i].gaugeProgress = gauge.Progress();
    reports[i].gaugePercent = gauge.Percent();
  }
  return reports;
}

}  // namespace orvane::report
