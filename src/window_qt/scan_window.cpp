/*
 * Shows a running scan and its outcome, fed by a command that works on another thread. Notify is
 * the one method here meant for that thread: it posts Refresh to the window's thread, where a
 * single snapshot of the command's view fills the map, bar and status line. The first snapshot
 * whose stage is Ended also reveals the summary and the save button, after which Refresh does
 * nothing more. Closing and destruction both block until the command has stopped, because its
 * callback holds a bare pointer to the window.
 */
#include "window_qt/scan_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>
#include <limits>
#include <utility>

#include "window_qt/busy_cursor.h"
#include "window_qt/scan_map_widget.h"

namespace orvane::window_qt {
namespace {

QString FromUtf8(const std::string& text) {
  // The length is passed along, so a null byte does not cut the text short; bytes that are not
  // valid UTF-8 become replacement characters.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The summary's lines as the text area's plain text.
QString SummaryText(const std::vector<std::string>& lines) {
  QStringList text;
  for (const std::string& line : lines) text.push_back(FromUtf8(line));
  return text.join(QLatin1Char('\n'));
}

}  // namespace

QString ChoosePictureFile(QWidget* parent, const QString& proposed) {
  return QFileDialog::getSaveFileName(parent, QStringLiteral("Save Picture"), proposed,
                                      QStringLiteral("SVG pictures (*.svg)"));
}

ScanWindow::ScanWindow(scsi::Wnaspi32& manager, scsi::Win32& platform, const scsi::DiskDevices& drive,
                       std::string entry, ScanWindowOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window),
      Map(new ScanMap(this)),
      Progress(new QProgressBar(this)),
      Status(new QLabel(this)),
      Summary(new QPlainTextEdit(this)),
      SavePictureButton(new QPushButton(this)),
      StopButton(new QPushButton(this)),
      options_(std::move(options)) {
  setObjectName(QStringLiteral("ScanWindow"));
  // The command's options come from the member, as the parameter has been moved from by now. The
  // entry is moved too, so the title below is asked of the command.
  command_ = std::make_unique<app::ScanCommand>(manager, platform, drive, std::move(entry), [this] { Notify(); },
                                                options_.command);
  setWindowTitle(FromUtf8(command_->Title()));

  Map->setObjectName(QStringLiteral("Map"));
  Map->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

  Progress->setObjectName(QStringLiteral("Progress"));
  Progress->setTextVisible(true);
  // Until the first read: no share yet to show.
  Progress->setRange(0, 0);

  Status->setObjectName(QStringLiteral("Status"));
  // Device text may be in it: never markup.
  Status->setTextFormat(Qt::PlainText);
  Status->setWordWrap(true);
  Status->setTextInteractionFlags(Qt::TextSelectableByMouse);

  Summary->setObjectName(QStringLiteral("Summary"));
  Summary->setReadOnly(true);
  Summary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Each report line stays on one line; a long one is reached by scrolling.
  Summary->setLineWrapMode(QPlainTextEdit::NoWrap);
  Summary->setVisible(false);

  SavePictureButton->setObjectName(QStringLiteral("SavePicture"));
  SavePictureButton->setText(QStringLiteral("Save Picture\u2026"));
  SavePictureButton->setAutoDefault(false);
  SavePictureButton->setVisible(false);
  connect(SavePictureButton, &QPushButton::clicked, this, [this] { SavePictureClick(); });

  StopButton->setObjectName(QStringLiteral("Stop"));
  StopButton->setText(QStringLiteral("Stop"));
  StopButton->setAutoDefault(false);
  connect(StopButton, &QPushButton::clicked, this, [this] { StopClick(); });

  Map->setAccessibleName(QStringLiteral("Map"));
  Map->setAccessibleDescription(QStringLiteral(
      "The read speed along the disc; below it the sectors read in green, unreadable in red, skipped in grey"));
  Progress->setAccessibleName(QStringLiteral("Progress"));
  Progress->setAccessibleDescription(QStringLiteral("The sectors looked at, of the sectors to read"));
  Status->setAccessibleName(QStringLiteral("Status"));
  Summary->setAccessibleName(QStringLiteral("Summary"));
  Summary->setAccessibleDescription(QStringLiteral("What the scan found, as the report tool prints it"));
  StopButton->setAccessibleName(QStringLiteral("Stop"));
  StopButton->setAccessibleDescription(QStringLiteral("Ends the scan after the read in flight; what was read is kept"));
  SavePictureButton->setAccessibleName(QStringLiteral("Save Picture"));
  SavePictureButton->setAccessibleDescription(QStringLiteral("Saves the map as an SVG picture"));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(SavePictureButton);
  buttons->addWidget(StopButton);
  auto* layout = new QVBoxLayout(this);
  // Map and summary share the spare height 3 to 2; while the summary is hidden, the map has all of
  // it.
  layout->addWidget(Map, 3);
  layout->addWidget(Progress);
  layout->addWidget(Status);
  layout->addWidget(Summary, 2);
  layout->addLayout(buttons);

  setTabOrder(Summary, SavePictureButton);
  setTabOrder(SavePictureButton, StopButton);
  resize(720, 520);
}

// Needed besides closeEvent, as a window can be deleted without having been closed. A refresh
// still queued at this point is dropped by Qt with its receiver.
ScanWindow::~ScanWindow() {
  // Before any control goes: after this no Notify comes.
  command_->StopAndWait();
}

void ScanWindow::Start() { command_->Start(); }

void ScanWindow::Notify() {
  // On the scan's thread: only queue. One refresh waiting is enough, as it
  // takes the view when it runs.
  if (refreshQueued_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the view is taken: a change that comes during Refresh then queues another
        // one. Cleared afterwards, a Notify arriving in between would be swallowed, and if it was
        // the last one the window would never show the end.
        refreshQueued_ = false;
        Refresh();
      },
      Qt::QueuedConnection);
}

void ScanWindow::Refresh() {
  // Still the previous view, so the refresh that brings the end passes here and later ones return,
  // and ScanEnded is emitted once.
  if (Ended()) return;  // the end is shown once, and stays
  shown_ = command_->View();
  const bool ended = shown_.stage == app::ScanView::Stage::Ended;

  Map->SetScan(shown_.result);
  if (shown_.total > 0 || ended) {
    // Ended with nothing to read: an empty bar, no longer busy.
    const app::ProgressSteps steps = app::ProgressBarSteps(shown_.done, shown_.total);
    // A range of 0 to 0 is the busy look, hence at least 1. The range goes first because
    // QProgressBar ignores a value outside it.
    Progress->setRange(0, std::max(steps.maximum, 1));
    Progress->setValue(steps.value);
  }
  const QString status = FromUtf8(shown_.status);
  Status->setText(status);
  Status->setAccessibleDescription(status);

  if (!ended) return;
  Summary->setPlainText(SummaryText(shown_.summary));
  Summary->setVisible(true);
  SavePictureButton->setVisible(true);
  // Without a picture to save, the button is shown but stays disabled.
  SavePictureButton->setEnabled(command_->PictureSvg().has_value());
  StopButton->setEnabled(false);
  // The keyboard goes from Stop, the one control until now, to Save
  // Picture…, not into the summary.
  if (SavePictureButton->isEnabled()) SavePictureButton->setFocus();
  // Comes last, so that a slot finds the controls filled and Ended() true.
  emit ScanEnded();
}

// Asks for the stop without waiting; the end itself arrives later through Refresh, like one the
// scan reaches by itself.
void ScanWindow::StopClick() {
  command_->Stop();
  StopButton->setEnabled(false);
}

QString ScanWindow::ProposedPictureName() const {
  const scsi::DiskDevices& drive = command_->Drive();
  // A second scan of the same drive proposes the same name; whether to replace the file is left to
  // the chooser.
  return QDir::home().filePath(QStringLiteral("scan-%1-%2.svg").arg(drive.HostAdapter).arg(drive.TargetId));
}

void ScanWindow::SavePictureClick() {
  if (!options_.chooser) return;
  const QString path = options_.chooser(this, ProposedPictureName());
  if (path.isEmpty()) return;
  // encodeName gives the bytes Qt itself uses for file names on this system, and on Linux the path
  // takes them unchanged.
  const std::optional<std::string> why = command_->SavePicture(std::filesystem::path(QFile::encodeName(path).toStdString()));
  // A value here is the reason for a failure; success gives none. Both texts go into one arg call,
  // so a "%2" within the path is not taken for a place to fill.
  if (why && options_.errorDisplay)
    options_.errorDisplay(QStringLiteral("The picture could not be saved to %1: %2").arg(path, FromUtf8(*why)));
}

void ScanWindow::closeEvent(QCloseEvent* event) {
  {
    // The wait blocks the window's thread until the read in flight returns, so the busy cursor
    // covers just that.
    const BusyCursor busy;
    command_->StopAndWait();
  }
  // The object may outlive its closing for a while; TForm1 leaves windows marked so out of its
  // list of open scans.
  closed_ = true;
  QWidget::closeEvent(event);
}

}  // namespace orvane::window_qt
