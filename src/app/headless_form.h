// A form without a window: the status log, the report and the drive list as
// lines, and the gauge as its state. The report tool runs the handlers on it,
// and tests use it to check them without a display.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/form.h"
#include "app/gauge_state.h"

namespace orvane::app {

class HeadlessForm final : public Form {
 public:
  LineList& StatusLines() override { return status_; }
  void ClearReport() override { report.clear(); }
  void AppendReportLine(std::string_view line) override { report.emplace_back(line); }
  void SetSpaceGauge(std::int32_t maximum, std::int32_t progress) override {
    gauge.SetMaxValue(maximum);
    gauge.SetProgress(progress);
  }
  void ClearDriveList() override {
    drives.clear();
    selected.reset();
  }
  void AddDriveEntry(std::string_view entry) override { drives.emplace_back(entry); }
  int DriveEntryCount() const override { return static_cast<int>(drives.size()); }
  void SelectDriveEntry(int index) override { selected = index; }
  std::string SelectedDriveText() const override {
    const int index = SelectedDriveIndex();
    return index >= 0 ? drives[static_cast<std::size_t>(index)] : std::string();
  }
  int SelectedDriveIndex() const override {
    return selected && *selected >= 0 && *selected < DriveEntryCount() ? *selected : -1;
  }
  void SetInfoEnabled(bool enabled) override { infoEnabled = enabled; }
  void SetGaugeColors(Rgb back, Rgb fore) override {
    backColor = back;
    foreColor = fore;
  }
  void SetGaugeProgress(std::int32_t progress) override { gauge.SetProgress(progress); }

  const std::vector<std::string>& StatusLog() const { return status_.lines; }

  std::vector<std::string> report;
  std::vector<std::string> drives;
  std::optional<int> selected;
  bool infoEnabled = true;
  GaugeState gauge;
  Rgb backColor{};
  Rgb foreColor{};

 private:
  VectorLines status_;
};

}  // namespace orvane::app
