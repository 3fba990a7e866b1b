// The window as the handlers see it: the operations start-up and the INFO
// command use. Both windows' TForm1 (Qt, Win32) implement it, and so does
// the headless form of the report tool, so all three run the very same
// handler code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "disc/report_target.h"
#include "common/lines.h"
#include "app/gauge_state.h"

namespace orvane::app {

// The gauge colours start-up sets: rest (BackColor) and done part (ForeColor).
struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
inline constexpr Rgb kGaugeBackColor{240, 240, 224};
inline constexpr Rgb kGaugeForeColor{64, 96, 96};

class Form : public disc::ReportTarget {
 public:
  // The status log Memo, as a list of lines to append to.
  virtual LineList& StatusLines() = 0;
  // The report Memo1.
  virtual void ClearReport() = 0;
  // The drop-down list ComboBox1.
  virtual void ClearDriveList() = 0;  // no entries, empty text
  virtual void AddDriveEntry(std::string_view entry) = 0;
  virtual int DriveEntryCount() const = 0;
  virtual void SelectDriveEntry(int index) = 0;
  // The text of the selected entry; empty when none is selected.
  virtual std::string SelectedDriveText() const = 0;
  // The position of the selected entry; -1 when none is selected.
  virtual int SelectedDriveIndex() const = 0;
  // Button1.
  virtual void SetInfoEnabled(bool enabled) = 0;
  // Gauge1.
  virtual void SetGaugeColors(Rgb back, Rgb fore) = 0;
  virtual void SetGaugeProgress(std::int32_t progress) = 0;
};

}  // namespace orvane::app
