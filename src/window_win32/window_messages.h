// What the window's controls answer to besides the system's own messages:
// the control ids (GetDlgItem) and the gauge's queries. Plain numbers, so
// that code without <windows.h> (tests, drivers) can use them too.
#pragma once

namespace orvane::window_win32 {

// Control ids, children of Form1 except Gauge1 and Button2 (SCAN),
// children of GroupBox1.
enum ControlId : int {
  kIdMemo = 100,
  kIdComboBox1 = 101,
  kIdButton1 = 102,
  kIdMemo1 = 103,
  kIdGroupBox1 = 104,
  kIdGauge1 = 105,
  kIdButton2 = 106,
};

// A scan window (scan_window.h): its window class, and its controls' ids.
// The two labels are hidden statics, each just before the control it names
// in the z-order, as a screen reader looks for a control's name; the status
// line's own text is the status.
inline constexpr char kScanWindowClass[] = "OrvaneScanWindow";
enum ScanControlId : int {
  kIdScanMap = 200,           // the map, window text "Map"
  kIdScanProgress = 201,      // the progress bar, window text "Progress"
  kIdScanStatusLabel = 202,   // "Status"
  kIdScanStatus = 203,        // the status line
  kIdScanSummaryLabel = 204,  // "Summary"
  kIdScanSummary = 205,       // the summary, once the scan has ended
  kIdScanSavePicture = 206,   // "Save Picture…", once the scan has ended
  kIdScanStop = 207,          // "Stop"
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
