// A scan window: one drive's read scan (app::ScanCommand) as it goes and
// once it has ended. From the top: the map (scan_map_widget.h), the progress
// bar, the status line, and once the scan has ended the summary, exactly the
// lines the report tool prints for the drive's scan; at the bottom Save
// Picture… (once ended) and Stop.
//
// The scan runs on the command's own thread, which never touches a widget:
// its Notify only queues a refresh on the window's thread, which takes the
// command's view then. Refreshes that pile up while the window's thread is
// busy come to one. The window owns the command and stops it, waiting for
// the read in flight, before it goes: when it is closed, and in its
// destructor, so that no Notify can come after.
//
// What a screen reader finds: the controls named Map, Progress, Status,
// Summary, Stop and Save Picture; the status line's text is its description
// as well, renewed with every change.
#pragma once

#include <QString>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/scan_command.h"
#include "scsi/discovery.h"
#include "scsi/win32.h"
#include "scsi/wnaspi32.h"
#include "window_qt/tform1.h"

class QCloseEvent;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace orvane::window_qt {

class ScanMap;

// Asks where to save the picture, proposing a name; empty when the user
// chose nothing. The default is the toolkit's save dialog, which asks
// before it lets an existing file be replaced.
using PictureFileChooser = std::function<QString(QWidget* parent, const QString& proposed)>;
QString ChoosePictureFile(QWidget* parent, const QString& proposed);

struct ScanWindowOptions {
  PictureFileChooser chooser = ChoosePictureFile;
  // Where a picture that could not be saved is told.
  ErrorDisplay errorDisplay = ShowErrorBox;
  app::ScanCommandOptions command;
};

class ScanWindow final : public QWidget {
  Q_OBJECT

 public:
  // A top-level window for the scan of `drive`, shown as `entry` (its
  // drop-down entry, device bytes), through the given manager and platform.
  // The scan starts with Start.
  ScanWindow(scsi::Wnaspi32& manager, scsi::Win32& platform, const scsi::DiskDevices& drive, std::string entry,
             ScanWindowOptions options = {}, QWidget* parent = nullptr);
  // Stops the scan and waits for the read in flight.
  ~ScanWindow() override;

  // Starts the scan; once.
  void Start();

  const app::ScanCommand& Command() const { return *command_; }
  app::ScanCommand& Command() { return *command_; }
  // The view the window shows now.
  const app::ScanView& Shown() const { return shown_; }
  // The window shows the scan's end.
  bool Ended() const { return shown_.stage == app::ScanView::Stage::Ended; }
  // The window has been closed (it may not have been deleted yet).
  bool Closed() const { return closed_; }

  ScanMap* const Map;
  QProgressBar* const Progress;
  QLabel* const Status;
  QPlainTextEdit* const Summary;
  QPushButton* const SavePictureButton;
  QPushButton* const StopButton;

  // The buttons' handlers.
  void StopClick();
  void SavePictureClick();

  // The name the save dialog proposes: "scan-HA-TARGET.svg" in the home
  // folder.
  QString ProposedPictureName() const;

 signals:
  // The window has shown the scan's end, the summary with it.
  void ScanEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // From the scan's thread: a refresh on the window's thread.
  void Notify();
  // Takes the command's view and shows it.
  void Refresh();

  ScanWindowOptions options_;
  app::ScanView shown_;
  std::atomic<bool> refreshQueued_{false};
  bool closed_ = false;
  // Last: made once the controls are, destroyed (stopped) first.
  std::unique_ptr<app::ScanCommand> command_;
};

}  // namespace orvane::window_qt
