// What the window's controls answer to besides the system's own messages:
// the control ids (GetDlgItem) and the gauge's queries. Plain numbers, so
// that code without <windows.h> (tests, drivers) can use them too.
#pragma once

namespace orvane::window_win32 {

// Control ids, children of Form1 except Gauge1, a child of GroupBox1.
enum ControlId : int {
  kIdMemo = 100,
  kIdComboBox1 = 101,
  kIdButton1 = 102,
  kIdMemo1 = 103,
  kIdGroupBox1 = 104,
  kIdGauge1 = 105,
};

// Messages Gauge1 answers (from WM_USER on). Its window text is the
// percentage as it is drawn, "p%".
enum GaugeMessage : unsigned {
  kGaugeGetMaxValue = 0x0400 + 1,   // the maximum
  kGaugeGetProgress = 0x0400 + 2,   // the progress
  kGaugeGetPercent = 0x0400 + 3,    // the percentage drawn
  kGaugeGetBackColor = 0x0400 + 4,  // the rest colour, as a COLORREF (0x00bbggrr)
  kGaugeGetForeColor = 0x0400 + 5,  // the done colour, as a COLORREF
};

}  // namespace orvane::window_win32
