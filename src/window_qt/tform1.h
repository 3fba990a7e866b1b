// TForm1, the program's main window: the status log Memo, the drop-down
// list ComboBox1, the INFO button Button1, the report Memo1, and the group
// box GroupBox1 around the space gauge Gauge1 and the SCAN button Button2,
// at the places and sizes of the form's design. It carries the event
// handlers, FormCreate (run while the window is created, before it is
// shown), Button1Click and Button2Click, and offers the handlers' Form
// operations over its controls.
//
// SCAN opens a scan window (scan_window.h) for the selected drive, or brings
// forward the one whose scan of that drive still runs. The main window owns
// its scan windows: closing it, or destroying it, stops every scan and waits
// for the reads in flight.
//
// Places and sizes are logical pixels, the form's pixels at 96 pixels per
// inch. On a denser screen Qt draws each as 2 x 2 (or ratio x ratio) device
// pixels, fonts at the same pixel sizes at the device's resolution, and the
// outer size, frame included, stays 381 x 407 logical pixels.
//
// An exception raised inside a handler ends that handler; its text goes to
// the error display, by default the application's error box. What start-up
// has to tell beyond the status log (a drive that could not be opened for
// lack of rights) goes to the notice display once the window is shown, by
// default a warning box.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "common/lines.h"
#include "app/batched_lines.h"
#include "app/form.h"
#include "app/handlers.h"

class QComboBox;
class QGroupBox;
class QPushButton;

namespace orvane::window_qt {

class Gauge;
class ScanWindow;

// Shows the text of an error raised inside an event handler.
using ErrorDisplay = std::function<void(const QString&)>;

// Shows what start-up has to tell the user, once.
using NoticeDisplay = std::function<void(const QString&)>;

// The application's standard error box: error icon, OK only, under the
// application title; the text shown as plain text.
void ShowErrorBox(const QString& text);

// The same box with a warning icon.
void ShowNoticeBox(const QString& text);

// A text area as a list of lines, each given as single-byte device text
// (the batching rule is app::BatchedLines').
class MemoLines final : public app::BatchedLines {
 public:
  explicit MemoLines(QPlainTextEdit* memo) : BatchedLines("\n"), memo_(memo) {}

 private:
  void Flush(std::string_view text) override;
  void ClearArea() override;

  QPlainTextEdit* memo_;
};

class TForm1 final : public QWidget, public app::Form {
  Q_OBJECT

 public:
  // The outer size, frame and title bar included.
  static constexpr int kOuterWidth = 381;
  static constexpr int kOuterHeight = 407;

  // Builds the window and its controls, then runs FormCreate.
  explicit TForm1(app::Program& program, ErrorDisplay errorDisplay = ShowErrorBox,
                  NoticeDisplay noticeDisplay = ShowNoticeBox, QWidget* parent = nullptr);
  ~TForm1() override;

  // The controls, in the order the window declares them.
  QPlainTextEdit* const Memo;
  QComboBox* const ComboBox1;
  QPushButton* const Button1;
  QPlainTextEdit* const Memo1;
  QGroupBox* const GroupBox1;
  Gauge* const Gauge1;
  QPushButton* const Button2;

  // The event handlers.
  void FormCreate();
  void Button1Click();
  void Button2Click();

  // The scan windows still open, oldest first.
  std::vector<ScanWindow*> ScanWindows() const;
  // Stops every scan, waits for the reads in flight, and closes the scan
  // windows.
  void CloseScanWindows();

  // Form
  LineList& StatusLines() override { return statusLines_; }
  void AppendReportLine(std::string_view line) override { reportLines_.Add(line); }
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

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Runs one handler's work; an exception ends it and is shown.
  void RunHandler(const std::function<void()>& work);
  // Chooses the window's font and INFO's bold font for the screen's density.
  void ApplyDensityFonts();
  void CentreOnScreen();
  // Once the window manager has framed the window, sizes the client area so
  // that the frame comes to the outer size, and centres the window again.
  // The frame is the window manager's, in device pixels, whatever the
  // density; Qt gives it in logical pixels, rounded. Where it is an odd
  // number of device pixels on a screen of twice the density, the outer size
  // comes out one device pixel off, as the client area is whole logical
  // pixels.
  void FitOuterSize();
  // SCAN is offered while INFO is and a drive is listed.
  void UpdateScanEnabled();

  app::Program& program_;
  ErrorDisplay errorDisplay_;
  NoticeDisplay noticeDisplay_;
  std::optional<QString> notice_;  // for the notice display when first shown
  MemoLines statusLines_;
  MemoLines reportLines_;
  bool outerSizeFitted_ = false;
  qreal fontsRatio_ = 0;  // the device pixel ratio the fonts were chosen for
};

}  // namespace orvane::window_qt
