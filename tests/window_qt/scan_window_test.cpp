// SCAN and the scan windows over simulated buses: what the window shows at
// the end against what the report tool prints, the map's red where the disc
// fails, Stop, one window a drive, closing, the picture, and what a screen
// reader finds.
#include "window_qt/scan_window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/handlers.h"
#include "app/headless_form.h"
#include "support/sim_bus.h"
#include "window_fixture.h"
#include "window_qt/scan_map_widget.h"
#include "window_qt/tform1.h"

namespace orvane::window_qt {
namespace {

constexpr int kWaitMs = 120'000;  // at most, for a scan to come to a stage

QString DataFile(const char* name) { return QStringLiteral(ORVANE_DATA_DIR "/") + QLatin1String(name); }

std::string ReadText(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll().toStdString();
}

// data/scan-bus.json: one CD-RW drive, [0:1], with a damaged CD-R.
std::string ScanBus() { return ReadText(DataFile("scan-bus.json")); }

// The same disc read slowly, a block of 32 sectors in about a third of a
// second, so that its scan is still reading when a test stops or closes it;
// with `drives` drives, [0:1] and on, each with that disc.
std::string SlowScanBus(int drives = 1) {
  nlohmann::json bus = nlohmann::json::parse(ScanBus());
  nlohmann::json& devices = bus["adapters"][0]["devices"];
  devices[0]["sectors"]["kbps"] = 200;
  for (int target = 2; target <= drives; ++target) {
    nlohmann::json drive = devices[0];
    drive["target"] = target;
    devices.push_back(drive);
  }
  return bus.dump();
}

// Runs the event loop until the condition holds; false when it did not
// within the bound.
bool WaitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, kWaitMs); }

bool Reading(const ScanWindow* window) { return window->Shown().stage == app::ScanView::Stage::Reading; }

// The one scan window SCAN opened.
ScanWindow* OnlyScanWindow(const TForm1& form) {
  const auto windows = form.ScanWindows();
  EXPECT_EQ(windows.size(), 1u);
  return windows.empty() ? nullptr : windows.front();
}

// The scan's line without its time and speed, which differ from run to run.
QString Timeless(QString line) {
  static const QRegularExpression figures(QStringLiteral("sectors in [^,]*, average [0-9.]+x"));
  return line.replace(figures, QStringLiteral("sectors in T, average Sx"));
}

// What orvane-report --scan prints for the drive's scan, from the layout
// block on, without the report's indentation.
QStringList ReportScanLines(const QString& busFile, const QString& drive) {
  QProcess report;
  report.start(QStringLiteral(ORVANE_REPORT), {QStringLiteral("--bus"), busFile, QStringLiteral("--scan"),
                                               QStringLiteral("--drive"), drive});
  EXPECT_TRUE(report.waitForFinished(kWaitMs));
  EXPECT_EQ(report.exitCode(), 0) << report.readAllStandardError().toStdString();
  const QStringList printed = QString::fromUtf8(report.readAllStandardOutput()).split(QLatin1Char('\n'));
  QStringList lines;
  bool inScan = false;
  for (const QString& line : printed) {
    inScan = inScan || line.startsWith(QLatin1String("  Layout - "));
    if (inScan) lines.push_back(Timeless(line.mid(2)));
  }
  while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
  return lines;
}

QStringList Timeless(const QStringList& lines) {
  QStringList out;
  for (const QString& line : lines) out.push_back(Timeless(line));
  return out;
}

// The map's x of the middle of a sector.
double MapX(const scan::MapFigures& f, const scan::ScanResult& r, double lba) {
  return f.area.plotLeft + (f.area.plotRight - f.area.plotLeft) * (lba + 0.5) / static_cast<double>(r.span);
}

// The colour painted in the middle of the band drawn over x, and that
// band's kind; the read band when no mark lies there.
struct BandAt {
  scan::BandKind kind = scan::BandKind::Read;
  QColor painted;
};
BandAt BandOver(const ScanMap& map, const QImage& picture, double x) {
  const scan::MapFigures f = *map.Figures();
  BandAt at;
  double middle = x;
  // The last band drawn over x is the one seen.
  for (const scan::MapBand& b : f.bands) {
    if (x >= b.left && x <= b.left + b.width) {
      at.kind = b.kind;
      if (b.kind != scan::BandKind::Read) middle = b.left + b.width / 2;
    }
  }
  const double ratio = picture.devicePixelRatio();
  const double y = (f.area.bandTop + f.area.bandBottom) / 2;
  at.painted = picture.pixelColor(static_cast<int>(middle * ratio), static_cast<int>(y * ratio));
  return at;
}

// ---------------------------------------------------------------- SCAN

// SCAN on the damaged disc: a window titled for the drive, which ends with
// the report tool's lines for that drive and red where the disc fails.
TEST(ScanWindow, DamagedDiscEndsAsTheReportToolPrintsIt) {
  Window w(ScanBus());
  TForm1& form = *w.form;
  form.show();
  ASSERT_TRUE(form.Button2->isEnabled());
  form.Button2->click();
  ScanWindow* window = OnlyScanWindow(form);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isWindow());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Read Scan - [0:1]  ORVSIM   CD-RW CRW-4816   1.20"));
  EXPECT_FALSE(window->Summary->isVisible()) << "no summary before the end";
  ASSERT_TRUE(WaitUntil([&] { return window->Ended(); }));

  const QStringList summary = window->Summary->toPlainText().split(QLatin1Char('\n'));
  EXPECT_EQ(Timeless(summary), ReportScanLines(DataFile("scan-bus.json"), QStringLiteral("0:1")));
  EXPECT_TRUE(window->Summary->isVisible());
  EXPECT_TRUE(window->Summary->isReadOnly());
  EXPECT_EQ(window->Status->text(), QString::fromStdString(window->Shown().status));
  EXPECT_TRUE(window->Status->text().startsWith(QLatin1String("Done: ")));
  EXPECT_EQ(window->Progress->value(), window->Progress->maximum());
  EXPECT_FALSE(window->StopButton->isEnabled());
  EXPECT_TRUE(window->SavePictureButton->isVisible());
  EXPECT_TRUE(window->SavePictureButton->isEnabled());

  // The bus's damaged places: the first sector of each is unreadable, the
  // fifteen after 1,000 skipped; sector 2,000 was read. Wide enough that
  // the skipped sectors show beside the red mark.
  window->resize(1600, window->height());
  ASSERT_TRUE(window->Shown().result);
  const scan::ScanResult& result = *window->Shown().result;
  const scan::MapFigures figures = *window->Map->Figures();
  const QImage picture = window->Map->grab().toImage();
  struct Expected {
    double lba;
    scan::BandKind kind;
  };
  for (const Expected& e : {Expected{1000, scan::BandKind::Unreadable}, Expected{3300, scan::BandKind::Unreadable},
                            Expected{1012, scan::BandKind::Skipped}, Expected{2000, scan::BandKind::Read}}) {
    const BandAt at = BandOver(*window->Map, picture, MapX(figures, result, e.lba));
    EXPECT_EQ(at.kind, e.kind) << "LBA " << e.lba;
    EXPECT_EQ(at.painted, ScanMap::BandColor(e.kind)) << "LBA " << e.lba;
  }
  EXPECT_EQ(ScanMap::BandColor(scan::BandKind::Unreadable), QColor(212, 0, 0));
  EXPECT_FALSE(figures.curves.empty());
  EXPECT_TRUE(w.errors.empty());
}

// SCAN follows the drive list (the start-up cases check it with INFO): an
// empty list turns it off, a listed drive on again. Its handler, called with
// no drive, opens nothing.
TEST(ScanWindow, ScanFollowsTheDriveList) {
  Window w(ScanBus());
  TForm1& form = *w.form;
  EXPECT_TRUE(form.Button2->isEnabled());
  form.ClearDriveList();
  EXPECT_FALSE(form.Button2->isEnabled());
  form.Button2Click();
  EXPECT_TRUE(form.ScanWindows().empty());
  form.AddDriveEntry(app::DriveEntry(w.program.cdromDrives[0]));
  EXPECT_TRUE(form.Button2->isEnabled());
}

// While a scan reads: INFO on the same drive works as ever, a second SCAN
// brings the scan's window forward instead of opening another, and Stop
// ends the scan as stopped, the result so far kept and shown.
TEST(ScanWindow, InfoAndASecondScanWhileReadingThenStop) {
  Window w(SlowScanBus());
  TForm1& form = *w.form;
  form.show();
  form.Button2->click();
  ScanWindow* window = OnlyScanWindow(form);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return Reading(window); }));

  // INFO gives what it gives without a scan.
  form.Button1->click();
  Window alone(SlowScanBus());
  alone.form->Button1->click();
  EXPECT_EQ(form.Memo1->toPlainText(), alone.form->Memo1->toPlainText());
  EXPECT_FALSE(form.Memo1->toPlainText().isEmpty());

  form.activateWindow();
  ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &form; }));
  form.Button2->click();
  EXPECT_EQ(OnlyScanWindow(form), window);
  EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == window; }));

  window->StopButton->click();
  ASSERT_TRUE(WaitUntil([&] { return window->Ended(); }));
  ASSERT_TRUE(window->Shown().result);
  const scan::ScanResult& result = *window->Shown().result;
  ASSERT_TRUE(result.stoppedAt);
  EXPECT_LT(*result.stoppedAt, result.sectors);
  EXPECT_TRUE(result.stopReason.empty()) << "stopped on request";
  EXPECT_TRUE(window->Status->text().startsWith(QLatin1String("Stopped at LBA "))) << window->Status->text().toStdString();
  EXPECT_TRUE(window->Summary->toPlainText().contains(QLatin1String("Stopped at - "))) << "the summary says so too";
  EXPECT_LT(window->Progress->value(), window->Progress->maximum());
  EXPECT_TRUE(window->SavePictureButton->isEnabled()) << "a stopped scan has its picture";

  // Ended, the drive can be scanned again, in a window of its own.
  form.Button2->click();
  EXPECT_EQ(form.ScanWindows().size(), 2u);
  EXPECT_TRUE(w.errors.empty());
}

// Closing a scan window stops its scan; closing the main window stops
// every scan still open, and the windows go.
TEST(ScanWindow, ClosingStopsTheScans) {
  Window w(SlowScanBus(2));
  TForm1& form = *w.form;
  form.show();
  ASSERT_EQ(form.ComboBox1->count(), 2);
  for (int drive = 0; drive < 2; ++drive) {
    form.ComboBox1->setCurrentIndex(drive);
    form.Button2->click();
  }
  std::vector<ScanWindow*> windows = form.ScanWindows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[1]->Command().Drive().TargetId, 2);
  for (ScanWindow* window : windows) ASSERT_TRUE(WaitUntil([&] { return Reading(window); }));

  // The first: closed, its scan has ended, stopped short, and the window goes.
  QPointer<ScanWindow> first = windows[0];
  EXPECT_TRUE(first->close());
  EXPECT_TRUE(first->Command().Ended());
  ASSERT_TRUE(first->Command().View().result);
  EXPECT_TRUE(first->Command().View().result->stoppedAt);
  EXPECT_FALSE(windows[1]->Command().Ended()) << "the other scan reads on";
  EXPECT_TRUE(WaitUntil([&] { return first.isNull(); }));
  EXPECT_EQ(form.ScanWindows(), std::vector<ScanWindow*>{windows[1]});

  // The main window: the second scan ends with it.
  QPointer<ScanWindow> second = windows[1];
  EXPECT_TRUE(form.close());
  EXPECT_TRUE(second->Command().Ended());
  EXPECT_TRUE(second->Command().View().result->stoppedAt);
  EXPECT_TRUE(form.ScanWindows().empty());
  EXPECT_TRUE(WaitUntil([&] { return second.isNull(); }));
}

// A disc taken out during the scan ends it; the status line and the
// summary say why.
TEST(ScanWindow, DiscTakenOutEndsTheScanAndSaysWhy) {
  nlohmann::json bus = nlohmann::json::parse(ScanBus());
  // From LBA 2,000 on the drive answers NOT READY, medium not present, in
  // place of the damage at 3,300.
  bus["adapters"][0]["devices"][0]["sectors"]["unreadable"][1] = {
      {"first", 2000}, {"last", 4000}, {"sense", "70 00 02 00 00 00 00 0a 00 00 00 00 3a 00"}};
  Window w(bus.dump());
  w.form->Button2->click();
  ScanWindow* window = OnlyScanWindow(*w.form);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return window->Ended(); }));
  ASSERT_TRUE(window->Shown().result);
  const scan::ScanResult& result = *window->Shown().result;
  ASSERT_TRUE(result.stoppedAt);
  ASSERT_FALSE(result.stopReason.empty());
  const QString reason = QString::fromStdString(result.stopReason);
  EXPECT_TRUE(window->Status->text().contains(reason)) << window->Status->text().toStdString();
  EXPECT_TRUE(window->Summary->toPlainText().contains(reason));
}

// ---------------------------------------------------------------- the window alone

// A scan window over a bus of its own, for the picture and what a screen
// reader finds.
struct Scan {
  explicit Scan(std::string_view json, ScanWindowOptions options = {})
      : sim(testing::SimBus(json)), program(*sim, *sim) {
    app::StartUp(headless, program);
    window = std::make_unique<ScanWindow>(*sim, *sim, program.cdromDrives.at(0), headless.SelectedDriveText(),
                                          std::move(options));
  }
  std::unique_ptr<scsi::SimulatedManager> sim;
  app::Program program;
  app::HeadlessForm headless;
  std::unique_ptr<ScanWindow> window;
};

// A window destroyed while its scan reads stops the scan first: no refresh
// it had queued, nor any Notify after, reaches it.
TEST(ScanWindow, DestroyedWhileReading) {
  Scan s(SlowScanBus());
  s.window->show();
  s.window->Start();
  ASSERT_TRUE(WaitUntil([&] { return Reading(s.window.get()); }));
  // The last read's Notify and the end's have queued a refresh by now.
  s.window.reset();
  QCoreApplication::processEvents();
}

// Save Picture… asks the chooser for a name, proposing an SVG file, and
// writes the command's picture there; an empty choice writes nothing, a
// failure is told as plain text.
TEST(ScanWindow, SavePictureWritesTheScansPicture) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QString choice;
  std::vector<QString> proposed;
  std::vector<QString> errors;
  ScanWindowOptions options;
  options.chooser = [&](QWidget* parent, const QString& name) {
    EXPECT_NE(parent, nullptr);
    proposed.push_back(name);
    return choice;
  };
  options.errorDisplay = [&](const QString& text) { errors.push_back(text); };
  Scan s(ScanBus(), options);
  ScanWindow& window = *s.window;
  EXPECT_FALSE(window.SavePictureButton->isVisible());
  window.show();
  window.Start();
  ASSERT_TRUE(WaitUntil([&] { return window.Ended(); }));
  ASSERT_TRUE(window.SavePictureButton->isVisible());
  EXPECT_EQ(window.SavePictureButton->text(), QStringLiteral("Save Picture\u2026"));

  const auto svg = window.Command().PictureSvg();
  ASSERT_TRUE(svg);
  choice = folder.filePath(QStringLiteral("disc.svg"));
  window.SavePictureButton->click();
  EXPECT_EQ(ReadText(choice), *svg);
  ASSERT_EQ(proposed.size(), 1u);
  EXPECT_TRUE(proposed[0].endsWith(QLatin1String("scan-0-1.svg"))) << proposed[0].toStdString();

  choice.clear();  // the dialog cancelled
  window.SavePictureButton->click();
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("disc.svg")});
  EXPECT_TRUE(errors.empty());

  choice = folder.filePath(QStringLiteral("no folder/<b>disc</b>.svg"));
  window.SavePictureButton->click();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains(choice)) << errors[0].toStdString();
}

// A screen reader finds every control by its name; the status line's text
// is its description too, the progress its value.
TEST(ScanWindow, ControlsAreNamedForScreenReaders) {
  Scan s(ScanBus());
  ScanWindow& window = *s.window;
  window.show();
  window.Start();
  ASSERT_TRUE(WaitUntil([&] { return window.Ended(); }));

  struct Expected {
    QWidget* control;
    QString name;
    QAccessible::Role role;
  };
  for (const Expected& e : {Expected{window.Map, QStringLiteral("Map"), QAccessible::Chart},
                            Expected{window.Progress, QStringLiteral("Progress"), QAccessible::ProgressBar},
                            Expected{window.Status, QStringLiteral("Status"), QAccessible::StaticText},
                            Expected{window.Summary, QStringLiteral("Summary"), QAccessible::EditableText},
                            Expected{window.StopButton, QStringLiteral("Stop"), QAccessible::Button},
                            Expected{window.SavePictureButton, QStringLiteral("Save Picture"), QAccessible::Button}}) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(e.control);
    ASSERT_NE(iface, nullptr) << e.name.toStdString();
    EXPECT_EQ(iface->text(QAccessible::Name), e.name);
    EXPECT_EQ(iface->role(), e.role) << e.name.toStdString();
    EXPECT_FALSE(iface->text(QAccessible::Description).isEmpty()) << e.name.toStdString();
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(window.Status)->text(QAccessible::Description),
            window.Status->text());
  EXPECT_EQ(window.Status->textFormat(), Qt::PlainText) << "device text is never markup";
  QAccessibleValueInterface* progress = QAccessible::queryAccessibleInterface(window.Progress)->valueInterface();
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->currentValue().toInt(), window.Progress->maximum());
  EXPECT_EQ(QAccessible::queryAccessibleInterface(window.Summary)->text(QAccessible::Value),
            window.Summary->toPlainText());
}

}  // namespace
}  // namespace orvane::window_qt
