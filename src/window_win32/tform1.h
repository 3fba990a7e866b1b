// TForm1, the program's main window, made of Windows' own controls: the
// status log Memo and the report Memo1 (read-only multi-line edit controls),
// the drop-down list ComboBox1, the INFO button Button1, and the group box
// GroupBox1 around the space gauge Gauge1 and the SCAN button Button2, at
// the places and sizes of the form's design. It carries the event handlers,
// FormCreate (run while the window is created, before it is shown),
// Button1Click and Button2Click, and offers the handlers' Form operations
// over its controls.
//
// SCAN opens a scan window (scan_window.h) for the selected drive, or
// brings forward the one whose scan of that drive still runs; it is offered
// while INFO is and a drive is listed. INFO goes on working on any drive
// while scans run. The main window owns its scan windows: closing it, or
// destroying it, stops every scan and waits for the reads in flight.
//
// Places, sizes and fonts are the form's pixels at 96 pixels per inch,
// scaled to the screen's density (the program declares itself DPI-aware in
// its manifest, so Windows does not stretch its pixels).
//
// The handlers run start-up and the INFO command (app/handlers.h) over the
// program, as the Qt window does. An exception raised inside a handler ends
// that handler; its text goes to the error display, by default the
// application's error box.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/form.h"
#include "app/handlers.h"
#include "window_win32/scan_window.h"

namespace orvane::window_win32 {

class Gauge;

// Shows the text of an error raised inside an event handler.
using ErrorDisplay = std::function<void(const std::string&)>;

// The application's standard error box: error icon, OK only, under the
// application title "Orvane"; the text shown as plain text.
void ShowErrorBox(const std::string& text);
// The same box with a warning icon, for what the user should know about.
void ShowNoticeBox(const std::string& text);

class TForm1 final : public app::Form {
 public:
  // The outer size, frame and title bar included, at 96 pixels per inch.
  static constexpr int kOuterWidth = 381;
  static constexpr int kOuterHeight = 407;

  // Creates the window (hidden) and its controls, then runs FormCreate.
  // When endsProgram, closing the window ends the event loop.
  explicit TForm1(app::Program& program, ErrorDisplay errorDisplay = ShowErrorBox, bool endsProgram = false);
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // The window's HWND; its controls by their ids (window_messages.h).
  void* Handle() const;
  // The screen's pixels per inch the layout was made for.
  int Dpi() const;
  const Gauge& Gauge1() const;

  // The event handlers.
  void FormCreate();
  void Button1Click();
  void Button2Click();

  // The scan windows still open, oldest first.
  std::vector<ScanWindow*> ScanWindows() const;
  // Stops every scan, waits for the reads in flight, and closes the scan
  // windows.
  void CloseScanWindows();
  // What the scan windows SCAN opens from now on are made with: the save
  // dialog, where an error is shown, the command's clock.
  void SetScanWindowOptions(ScanWindowOptions options);

  // Shows the window, centred, and gives the focus to the first control in
  // the tab order.
  void Show();

  // Form
  LineList& StatusLines() override;
  void AppendReportLine(std::string_view line) override;
  void SetSpaceGauge(std::int32_t maximum, std::int32_t progress) override;
  void ClearReport() override;
  void ClearDriveList() override;
  void AddDriveEntry(std::string_view entry) override;
  int DriveEntryCount() const override;
  void SelectDriveEntry(int index) override;
  std::string SelectedDriveText() const override;
  int SelectedDriveIndex() const override;
  void SetInfoEnabled(bool enabled) override;
  void SetGaugeColors(app::Rgb back, app::Rgb fore) override;
  void SetGaugeProgress(std::int32_t progress) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Shows the window and runs the event loop until it is closed; returns the
// loop's exit code.
int RunEventLoop(TForm1& form);

}  // namespace orvane::window_win32
