#include "window_qt/tform1.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTextCursor>
#include <QWindow>
#include <exception>
#include <utility>

#include "window_qt/busy_cursor.h"
#include "window_qt/fonts.h"
#include "window_qt/gauge.h"
#include "window_qt/scan_window.h"

namespace orvane::window_qt {
namespace {

// The entries of the drop-down list are 13 pixels high.
class EntryHeightDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), 13};
  }
};

QPlainTextEdit* MakeMemo(QWidget* parent, const char* name) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setObjectName(QLatin1String(name));
  memo->setFont(TahomaFont());
  memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab moves on to the next control instead of entering a tab character.
  memo->setTabChangesFocus(true);
  // The edit control's narrow margin rather than Qt's 4 pixels.
  memo->document()->setDocumentMargin(2);
  return memo;
}

QColor ToQColor(app::Rgb c) { return QColor(c.r, c.g, c.b); }

// The Wine faces come out right only at the density they were made for.
// MS Sans Serif holds bitmaps alone (13, 16 and 20 pixels high), which do
// not grow with the screen: on a denser one its letters would stay small and
// stand apart. Tahoma Bold gets its weight at small sizes from its hints;
// drawn larger, its outline is hardly heavier than the regular one. So at
// any other density the window draws with Tahoma, the scalable face nearest
// to MS Sans Serif, and bold as the regular Tahoma outline emboldened.
bool DesignDensity(qreal devicePixelRatio) { return devicePixelRatio == 1.0; }

QFont DensityWindowFont(qreal devicePixelRatio) {
  return DesignDensity(devicePixelRatio) ? WindowFont() : TahomaFont();
}

QFont DensityBoldFont(qreal devicePixelRatio) {
  QFont font = TahomaFont(true);
  if (DesignDensity(devicePixelRatio) || TahomaFamily() != QLatin1String("Tahoma")) return font;
  // Asking the regular style for bold weight has the regular outline
  // emboldened as it is drawn.
  font.setStyleName(QStringLiteral("Regular"));
  return font;
}

// An OK box under the application title, its text as plain text.
void ShowBox(QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, QString::fromLatin1(app::kApplicationTitle.data(), app::kApplicationTitle.size()), text,
                  QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

// The blue caption of INFO and SCAN while enabled; disabled, it greys out
// as any other.
void MakeBlue(QPushButton* button) {
  QPalette palette = button->palette();
  palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(0, 0, 255));
  palette.setColor(QPalette::Inactive, QPalette::ButtonText, QColor(0, 0, 255));
  button->setPalette(palette);
}

}  // namespace

void ShowErrorBox(const QString& text) { ShowBox(QMessageBox::Critical, text); }

void ShowNoticeBox(const QString& text) { ShowBox(QMessageBox::Warning, text); }

void MemoLines::Flush(std::string_view text) {
  // Like the Windows edit control: the lines go in at the end and the caret
  // follows them there. A line break in the inserted text starts a new
  // paragraph.
  QTextCursor cursor = memo_->textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
  memo_->setTextCursor(cursor);
  memo_->ensureCursorVisible();
}

void MemoLines::ClearArea() { memo_->clear(); }

TForm1::TForm1(app::Program& program, ErrorDisplay errorDisplay, NoticeDisplay noticeDisplay, QWidget* parent)
    : QWidget(parent),
      Memo(MakeMemo(this, "Memo")),
      ComboBox1(new QComboBox(this)),
      Button1(new QPushButton(this)),
      Memo1(MakeMemo(this, "Memo1")),
      GroupBox1(new QGroupBox(this)),
      Gauge1(new Gauge(GroupBox1)),
      Button2(new QPushButton(GroupBox1)),
      program_(program),
      errorDisplay_(std::move(errorDisplay)),
      noticeDisplay_(std::move(noticeDisplay)),
      statusLines_(Memo),
      reportLines_(Memo1) {
  setObjectName(QStringLiteral("Form1"));
  // The window's own colour stays the style's button face (QPalette::Window).
  // Its font, and INFO's, suit the screen's density (ApplyDensityFonts).

  // The status log: read-only, always a vertical scroll bar, wrapping, and
  // Enter starts no line (read-only, the key goes on to the window).
  Memo->setGeometry(8, 326, 358, 46);
  Memo->setReadOnly(true);
  Memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo->setFocusPolicy(Qt::StrongFocus);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette memoPalette = Memo->palette();
  memoPalette.setColor(QPalette::Text, Qt::black);
  Memo->setPalette(memoPalette);

  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setGeometry(8, 6, 226, 21);
  ComboBox1->setFont(TahomaFont());
  ComboBox1->setEditable(false);  // the text is always one of the entries
  ComboBox1->setLayoutDirection(Qt::LeftToRight);
  auto* entries = new QListView(ComboBox1);
  entries->setUniformItemSizes(true);
  entries->setItemDelegate(new EntryHeightDelegate(entries));
  ComboBox1->setView(entries);

  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(258, 6, 96, 21);
  Button1->setText(QStringLiteral("INFO"));
  MakeBlue(Button1);
  Button1->setAutoDefault(false);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

  // The report: editable, no scroll bars, wrapping, Enter starts a new line,
  // no input method.
  Memo1->setGeometry(8, 36, 358, 240);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setAttribute(Qt::WA_InputMethodEnabled, false);

  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(7, 278, 358, 43);
  GroupBox1->setTitle(QStringLiteral(" Space Used "));
  // Drawn as the classic group box: an etched frame with the caption set
  // into its top line. The window owns the style and, created after the
  // group box, deletes it after the group box.
  if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"))) {
    classic->setParent(this);
    GroupBox1->setStyle(classic);
  }

  Gauge1->setObjectName(QStringLiteral("Gauge1"));
  Gauge1->setGeometry(7, 19, 272, 16);
  Gauge1->setFont(TahomaFont());

  // SCAN sits in the group box, right of the gauge, in INFO's face. The
  // classic style is the group box's own: the button keeps the
  // application's style, as INFO has it.
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setGeometry(286, 16, 64, 21);
  Button2->setText(QStringLiteral("SCAN"));
  MakeBlue(Button2);
  Button2->setAutoDefault(false);
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

  ApplyDensityFonts();

  // What a screen reader names each control by, and what it tells of it.
  Memo->setAccessibleName(QStringLiteral("Status log"));
  Memo->setAccessibleDescription(QStringLiteral("The SCSI host adapters and devices found at start-up"));
  ComboBox1->setAccessibleName(QStringLiteral("CD-ROM drive"));
  ComboBox1->setAccessibleDescription(
      QStringLiteral("The drive that INFO reads: host adapter and target id in brackets, then its name"));
  // On Linux a drop-down list gives its selected entry as its name, and the
  // label it is the buddy of as what it is for: a label that is never shown.
  auto* driveLabel = new QLabel(QStringLiteral("CD-ROM drive"), this);
  driveLabel->setObjectName(QStringLiteral("ComboBox1Label"));
  driveLabel->setBuddy(ComboBox1);
  driveLabel->setVisible(false);
  Button1->setAccessibleName(QStringLiteral("INFO"));
  Button1->setAccessibleDescription(
      QStringLiteral("Reads the capacity, the disc information and the ATIP of the disc in the selected drive"));
  Memo1->setAccessibleName(QStringLiteral("Report"));
  Memo1->setAccessibleDescription(QStringLiteral("What INFO found out about the disc"));
  Gauge1->setAccessibleName(QStringLiteral("Space used"));
  Gauge1->setAccessibleDescription(QStringLiteral("How much of the disc's space is used, in percent"));
  Button2->setAccessibleName(QStringLiteral("SCAN"));
  Button2->setAccessibleDescription(
      QStringLiteral("Reads every sector of the disc in the selected drive, in a window of its own"));

  // Tab order: Memo, ComboBox1, Button1, Memo1, Button2 (the group box and
  // the gauge take no focus).
  setTabOrder(Memo, ComboBox1);
  setTabOrder(ComboBox1, Button1);
  setTabOrder(Button1, Memo1);
  setTabOrder(Memo1, Button2);

  // Until the window manager has framed the window its frame is unknown:
  // the client area takes the whole outer size for now.
  resize(kOuterWidth, kOuterHeight);
  CentreOnScreen();

  FormCreate();
  if (const auto notice = app::PermissionNotice(program_)) notice_ = QString::fromUtf8(notice->c_str());
}

TForm1::~TForm1() {
  // The scan windows are the window's children, deleted after this: their
  // scans end here, together, while everything they read through is there.
  CloseScanWindows();
}

void TForm1::FormCreate() {
  RunHandler([this] {
    // System menu and minimise; no maximise button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromLatin1(app::kCaption.data(), static_cast<qsizetype>(app::kCaption.size())));
    // The bus listing goes into the status log at once, also when start-up
    // ends in an error.
    const MemoLines::Batch listing(statusLines_);
    app::StartUp(*this, program_);
  });
  UpdateScanEnabled();
}

void TForm1::Button1Click() {
  RunHandler([this] {
    // The report goes into Memo1 at once, also when the command ends in an
    // error.
    const MemoLines::Batch report(reportLines_);
    app::InfoCommand(*this, program_);
  });
}

void TForm1::Button2Click() {
  if (!Button2->isEnabled()) return;
  const int index = SelectedDriveIndex();
  if (index < 0 || static_cast<std::size_t>(index) >= program_.cdromDrives.size()) return;
  const scsi::DiskDevices& drive = program_.cdromDrives[static_cast<std::size_t>(index)];
  // One scan of a drive at a time: its window comes forward instead.
  for (ScanWindow* window : ScanWindows()) {
    const scsi::DiskDevices& scanned = window->Command().Drive();
    if (scanned.HostAdapter == drive.HostAdapter && scanned.TargetId == drive.TargetId && !window->Ended()) {
      window->showNormal();
      window->raise();
      window->activateWindow();
      return;
    }
  }
  ScanWindowOptions options;
  options.errorDisplay = errorDisplay_;
  auto* window = new ScanWindow(program_.aspi, program_.win, drive, SelectedDriveText(), std::move(options), this);
  window->setAttribute(Qt::WA_DeleteOnClose);
  // Each new one a little down and to the right of the main window.
  const int step = 24 * static_cast<int>(ScanWindows().size());
  window->move(frameGeometry().topLeft() + QPoint(step, step));
  window->show();
  window->Start();
}

std::vector<ScanWindow*> TForm1::ScanWindows() const {
  std::vector<ScanWindow*> open;
  for (ScanWindow* window : findChildren<ScanWindow*>(Qt::FindDirectChildrenOnly))
    if (!window->Closed()) open.push_back(window);
  return open;
}

void TForm1::CloseScanWindows() {
  const std::vector<ScanWindow*> windows = ScanWindows();
  // Every scan is asked to stop first, so that they end together rather
  // than one after the other.
  for (ScanWindow* window : windows) window->Command().Stop();
  for (ScanWindow* window : windows) window->close();
}

void TForm1::closeEvent(QCloseEvent* event) {
  CloseScanWindows();
  QWidget::closeEvent(event);
}

void TForm1::RunHandler(const std::function<void()>& work) {
  try {
    // Ended before an error box opens: the box takes input.
    const BusyCursor busy;
    work();
  } catch (const std::exception& e) {
    if (errorDisplay_) errorDisplay_(QString::fromUtf8(e.what()));
  }
}

void TForm1::SetSpaceGauge(std::int32_t maximum, std::int32_t progress) {
  Gauge1->SetMaxValue(maximum);
  Gauge1->SetProgress(progress);
}

void TForm1::ClearReport() { reportLines_.Clear(); }

void TForm1::ClearDriveList() {
  ComboBox1->clear();
  UpdateScanEnabled();
}

void TForm1::AddDriveEntry(std::string_view entry) {
  // QComboBox selects the first entry it gets; here selecting is a step of
  // its own, so whatever was selected before stays.
  const int selected = ComboBox1->currentIndex();
  ComboBox1->addItem(QString::fromLatin1(entry.data(), static_cast<qsizetype>(entry.size())));
  if (ComboBox1->currentIndex() != selected) ComboBox1->setCurrentIndex(selected);
  UpdateScanEnabled();
}

int TForm1::DriveEntryCount() const { return ComboBox1->count(); }

void TForm1::SelectDriveEntry(int index) { ComboBox1->setCurrentIndex(index); }

std::string TForm1::SelectedDriveText() const {
  if (ComboBox1->currentIndex() < 0) return {};
  return ComboBox1->currentText().toLatin1().toStdString();
}

int TForm1::SelectedDriveIndex() const { return ComboBox1->currentIndex(); }

void TForm1::SetInfoEnabled(bool enabled) {
  Button1->setEnabled(enabled);
  UpdateScanEnabled();
}

void TForm1::UpdateScanEnabled() { Button2->setEnabled(Button1->isEnabled() && ComboBox1->count() > 0); }

void TForm1::SetGaugeColors(app::Rgb back, app::Rgb fore) {
  Gauge1->SetBackColor(ToQColor(back));
  Gauge1->SetForeColor(ToQColor(fore));
}

void TForm1::SetGaugeProgress(std::int32_t progress) { Gauge1->SetProgress(progress); }

bool TForm1::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  switch (event->type()) {
    // On another screen, the density may be another.
    case QEvent::ScreenChangeInternal:
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    case QEvent::DevicePixelRatioChange:
#endif
      ApplyDensityFonts();
      break;
    // Shown: now on the screen it will be drawn on.
    case QEvent::Show:
      ApplyDensityFonts();
      FitOuterSize();
      // Queued: the box comes up over the window that start-up has filled.
      if (notice_) {
        QMetaObject::invokeMethod(
            this, [this, text = *std::exchange(notice_, std::nullopt)] { if (noticeDisplay_) noticeDisplay_(text); },
            Qt::QueuedConnection);
      }
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Expose:
      FitOuterSize();
      break;
    default:
      break;
  }
  return handled;
}

void TForm1::ApplyDensityFonts() {
  const qreal ratio = devicePixelRatioF();
  if (ratio == fontsRatio_) return;
  fontsRatio_ = ratio;
  setFont(DensityWindowFont(ratio));
  Button1->setFont(DensityBoldFont(ratio));
  Button2->setFont(DensityBoldFont(ratio));
}

void TForm1::CentreOnScreen() {
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect area = s->geometry();
  const QSize outer = frameGeometry().size();
  move(area.left() + (area.width() - outer.width()) / 2, area.top() + (area.height() - outer.height()) / 2);
}

void TForm1::FitOuterSize() {
  if (outerSizeFitted_ || !isVisible()) return;
  const QWindow* window = windowHandle();
  if (!window) return;
  const QMargins frame = window->frameMargins();
  if (frame.isNull()) return;  // not framed (yet), or no frame at all
  outerSizeFitted_ = true;
  resize(kOuterWidth - frame.left() - frame.right(), kOuterHeight - frame.top() - frame.bottom());
  CentreOnScreen();
}

}  // namespace orvane::window_qt
