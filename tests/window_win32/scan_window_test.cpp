// SCAN in the Win32 window under Wine, driven through the controls' own
// messages: the scan window it opens, what it shows while the disc is read
// and once the scan has ended (the report tool's lines, the map's red where
// the disc fails), Stop, one window a drive, closing a scan window or the
// main window mid-scan, and Save Picture… through an injected chooser.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/scan_command.h"
#include "report/report.h"
#include "scan/scan_output.h"
#include "scsi/sim/bus_description.h"
#include "window_driver.h"
#include "window_fixture.h"
#include "window_win32/scan_map_window.h"
#include "window_win32/scan_window.h"
#include "window_win32/window_messages.h"

namespace orvane::window_win32 {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::Picture;
using testing::PumpUntil;
using testing::ScanWindowDriver;
using testing::ScanWindowsOf;
using testing::WindowDriver;

unsigned Colorref(app::Rgb c) { return static_cast<unsigned>(c.r | (c.g << 8) | (c.b << 16)); }

// The damaged disc of data/scan-bus.json: 4,661 sectors, unreadable at
// 1,000-1,007 and 3,300. Slowed down, its reads take some seconds, so that
// a scan is still reading when the test acts.
scsi::BusDescription DamagedDisc(bool slow = false) {
  scsi::BusDescription bus = scsi::LoadBusFile(ORVANE_SCAN_BUS);
  if (slow) bus.adapters.at(0).devices.at(0).sectors->kbps = 2000;
  return bus;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  lines.push_back(text.substr(at));
  return lines;
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The main window over a bus; the scan windows it opens save to the file
// the test chooses, proposing a name, and show their errors here.
struct ScanFixture {
  explicit ScanFixture(scsi::BusDescription bus) : w(std::make_unique<scsi::SimulatedManager>(std::move(bus))) {
    ScanWindowOptions options;
    options.chooser = [this](void*, const std::filesystem::path& proposed) {
      proposals.push_back(proposed);
      return chosen;
    };
    options.errorDisplay = [this](const std::string& text) { errors.push_back(text); };
    w.form->SetScanWindowOptions(std::move(options));
  }

  // SCAN on the selected drive; the one scan window the main window owns.
  ScanWindowDriver Scan() const {
    w.Driver().ClickScan();
    const std::vector<void*> windows = ScanWindowsOf(w.form->Handle());
    EXPECT_EQ(windows.size(), 1u);
    return ScanWindowDriver(windows.empty() ? nullptr : windows.front());
  }
  ScanWindow& Shown(std::size_t i = 0) const { return *w.form->ScanWindows().at(i); }

  Window w;
  std::optional<std::filesystem::path> chosen;
  std::vector<std::filesystem::path> proposals;
  std::vector<std::string> errors;
};

bool Reading(const ScanWindow& window) { return window.Shown().stage == app::ScanView::Stage::Reading; }

std::size_t Reads(const scsi::SimulatedManager& sim) {
  std::size_t reads = 0;
  for (const auto& srb : sim.SentCommands()) reads += srb.CDBByte[0] == 0x28;
  return reads;
}

// ---------------------------------------------------------------- the end

// The damaged disc scanned to its end: the summary is the report tool's
// lines for that drive's scan, the map red exactly where the figures put
// the unreadable sectors, and every control carries its text.
TEST(ScanWindow, DamagedDiscEndsWithTheReportToolsLinesAndRedWhereItFails) {
  ScanFixture f(DamagedDisc());
  const WindowDriver d = f.w.Driver();
  ASSERT_TRUE(d.ScanEnabled());
  const ScanWindowDriver s = f.Scan();
  EXPECT_EQ(s.Caption(), app::ScanWindowTitle(d.Entries().at(0)));
  EXPECT_THAT(s.Caption(), StartsWith("Read Scan - [0:1]"));
  ASSERT_TRUE(PumpUntil([&] { return s.Visible(kIdScanSummary); }));
  const ScanWindow& window = f.Shown();
  const app::ScanView& view = window.Shown();
  ASSERT_TRUE(view.result);

  // The summary: the view's lines exactly, and they are the report tool's
  // (the timing line's figures differ from run to run after " in ").
  const std::vector<std::string> shown = SplitLines(s.Text(kIdScanSummary));
  EXPECT_EQ(shown, view.summary);
  scsi::SimulatedManager again(DamagedDisc());
  report::ReportSession session(again, again);
  session.StartUp();
  session.EnableScan({});
  const report::DriveReport reported = session.Info(0);
  const std::vector<std::string> expected = scan::LayoutAndScanLines(reported.layout, reported.scan, reported.scanNote);
  ASSERT_EQ(shown.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto cut = [](const std::string& line) {
      return line.starts_with("Scan - ") ? line.substr(0, line.find(" in ")) : line;
    };
    EXPECT_EQ(cut(shown[i]), cut(expected[i]));
  }
  EXPECT_THAT(shown, ::testing::Contains("  1,000 (03/11/00)"));

  EXPECT_EQ(s.Text(kIdScanStatus), view.status);
  EXPECT_THAT(s.Text(kIdScanStatus), StartsWith("Done: 4,661 sectors in "));
  EXPECT_EQ(s.ProgressMaximum(), 4661);
  EXPECT_EQ(s.ProgressPosition(), 4661);
  EXPECT_FALSE(s.Enabled(kIdScanStop));
  EXPECT_TRUE(s.Visible(kIdScanSavePicture));
  EXPECT_TRUE(s.Enabled(kIdScanSavePicture));

  // What a screen reader reads: every control's text, each hidden label
  // just before the control it names.
  EXPECT_EQ(s.Text(kIdScanMap), "Map");
  EXPECT_EQ(s.Text(kIdScanProgress), "Progress");
  EXPECT_EQ(s.Text(kIdScanStatusLabel), "Status");
  EXPECT_EQ(s.NextId(kIdScanStatusLabel), kIdScanStatus);
  EXPECT_FALSE(s.Visible(kIdScanStatusLabel));
  EXPECT_EQ(s.Text(kIdScanSummaryLabel), "Summary");
  EXPECT_EQ(s.NextId(kIdScanSummaryLabel), kIdScanSummary);
  EXPECT_FALSE(s.Visible(kIdScanSummaryLabel));
  EXPECT_EQ(s.Text(kIdScanStop), "Stop");
  EXPECT_EQ(s.Text(kIdScanSavePicture), "Save Picture\u2026");

  // The map: along the band's middle row, red exactly over the figures'
  // unreadable bands (a pixel's rounding either side), light green at the
  // start of the disc, which reads; the curve drawn in the plot.
  const auto figures = window.Map().Figures();
  ASSERT_TRUE(figures);
  const double scale = window.Map().Scale();
  const Picture picture = s.MapPicture();
  ASSERT_GT(picture.width, 0);
  const int row = static_cast<int>(std::lround((figures->area.bandTop + figures->area.bandBottom) / 2 * scale));
  const unsigned red = Colorref(ScanMap::BandColor(scan::BandKind::Unreadable));
  std::vector<scan::MapBand> unreadable;
  for (const scan::MapBand& b : figures->bands)
    if (b.kind == scan::BandKind::Unreadable) unreadable.push_back(b);
  ASSERT_EQ(unreadable.size(), 2u);
  for (const scan::MapBand& b : unreadable)
    EXPECT_EQ(picture.At(static_cast<int>((b.left + b.width / 2) * scale), row), red) << "band at " << b.left;
  int redRuns = 0;
  for (int x = 0; x < picture.width; ++x) {
    if (picture.At(x, row) != red) continue;
    redRuns += x == 0 || picture.At(x - 1, row) != red;
    bool near = false;
    for (const scan::MapBand& b : unreadable) near |= x >= (b.left * scale) - 1 && x <= (b.left + b.width) * scale + 1;
    EXPECT_TRUE(near) << "red at x " << x << " where no sector is unreadable";
  }
  EXPECT_EQ(redRuns, 2);
  EXPECT_EQ(picture.At(static_cast<int>((figures->area.plotLeft + 2) * scale), row),
            Colorref(ScanMap::BandColor(scan::BandKind::Read)));
  const unsigned curve = Colorref({31, 95, 191});
  int curvePixels = 0;
  const int plotTop = static_cast<int>(figures->area.plotTop * scale);
  const int plotBottom = static_cast<int>(figures->area.plotBottom * scale);
  for (int y = plotTop; y < plotBottom; ++y)
    for (int x = 0; x < picture.width; ++x) curvePixels += picture.At(x, y) == curve;
  EXPECT_GT(curvePixels, 50);
  EXPECT_TRUE(f.errors.empty());
}

// No disc: nothing to scan, said in the status line and the summary; there
// is no picture to save.
TEST(ScanWindow, NoDiscEndsWithWhyAndNoPicture) {
  const std::string bus = R"({"adapters": [{"devices": [{"target": 1,
    "inquiry": {"data": ")" + testing::InquiryHex(5, "ORVSIM", "CD-RW", "1.00") + R"("},
    "read_capacity": {"sense": "70 00 02 00 00 00 00 0a 00 00 00 00 3a 00"}}]}]})";
  ScanFixture f(scsi::ParseBusDescription(bus, "empty.json"));
  const ScanWindowDriver s = f.Scan();
  ASSERT_TRUE(PumpUntil([&] { return s.Visible(kIdScanSummary); }));
  EXPECT_EQ(s.Text(kIdScanStatus), "No scan: the disc was not read");
  EXPECT_EQ(s.Text(kIdScanSummary), "Scan - none: the disc was not read");
  EXPECT_TRUE(s.Visible(kIdScanSavePicture));
  EXPECT_FALSE(s.Enabled(kIdScanSavePicture));
  EXPECT_FALSE(s.Enabled(kIdScanStop));
  f.Shown().SavePictureClick();
  EXPECT_TRUE(f.proposals.empty()) << "no dialog without a picture";
}

// ---------------------------------------------------------------- while it reads

// Stop while the disc is read: the scan ends where it stood, shown as
// stopped; what was read is kept.
TEST(ScanWindow, StopEndsItAsStopped) {
  ScanFixture f(DamagedDisc(/*slow=*/true));
  const ScanWindowDriver s = f.Scan();
  ASSERT_TRUE(PumpUntil([&] { return Reading(f.Shown()); }));
  EXPECT_THAT(s.Text(kIdScanStatus), StartsWith("LBA "));
  EXPECT_EQ(s.ProgressMaximum(), 4661);
  EXPECT_LT(s.ProgressPosition(), 4661);
  EXPECT_FALSE(s.Visible(kIdScanSummary));
  EXPECT_FALSE(s.Visible(kIdScanSavePicture));
  ASSERT_TRUE(s.Enabled(kIdScanStop));

  s.Click(kIdScanStop);
  EXPECT_FALSE(s.Enabled(kIdScanStop));
  ASSERT_TRUE(PumpUntil([&] { return s.Visible(kIdScanSummary); }));
  EXPECT_THAT(s.Text(kIdScanStatus), StartsWith("Stopped at LBA "));
  EXPECT_THAT(SplitLines(s.Text(kIdScanSummary)).back(), StartsWith("Stopped at - "));
  EXPECT_LT(s.ProgressPosition(), s.ProgressMaximum());
  EXPECT_TRUE(s.Enabled(kIdScanSavePicture)) << "the picture of what was read";
  EXPECT_LT(Reads(*f.w.sim), 4661u / 32);
}

// SCAN again on a drive whose scan runs brings its window forward, also
// from the task bar, and opens no second one; INFO meanwhile reports the
// same drive as ever. Once that scan has ended, SCAN opens a new window.
TEST(ScanWindow, SecondScanOfTheDriveBringsItsWindowForward) {
  ScanFixture f(DamagedDisc(/*slow=*/true));
  const WindowDriver d = f.w.Driver();
  const ScanWindowDriver s = f.Scan();
  ASSERT_TRUE(PumpUntil([&] { return Reading(f.Shown()); }));

  d.ClickInfo();
  Headless headless(std::make_unique<scsi::SimulatedManager>(DamagedDisc()));
  app::InfoCommand(headless.form, headless.program);
  EXPECT_EQ(d.Lines(kIdMemo1), headless.form.report);
  EXPECT_TRUE(f.w.errors.empty());

  s.Minimize();
  ASSERT_TRUE(s.IsMinimized());
  d.ClickScan();
  EXPECT_THAT(ScanWindowsOf(f.w.form->Handle()), ElementsAre(s.Handle()));
  EXPECT_FALSE(s.IsMinimized());
  EXPECT_TRUE(s.IsForeground());
  EXPECT_TRUE(Reading(f.Shown())) << "the same scan goes on";

  s.Click(kIdScanStop);
  ASSERT_TRUE(PumpUntil([&] { return f.Shown().Ended(); }));
  d.ClickScan();
  EXPECT_EQ(ScanWindowsOf(f.w.form->Handle()).size(), 2u);
}

// Closing a scan window mid-scan stops its scan: when the close has been
// handled the reads have ended, and the news the scan posted before goes
// with the window.
TEST(ScanWindow, ClosingItStopsItsScan) {
  ScanFixture f(DamagedDisc(/*slow=*/true));
  const ScanWindowDriver s = f.Scan();
  ASSERT_TRUE(PumpUntil([&] { return Reading(f.Shown()); }));
  s.Close();
  EXPECT_FALSE(s.Exists());
  EXPECT_TRUE(f.w.form->ScanWindows().empty());
  const std::size_t reads = Reads(*f.w.sim);
  EXPECT_LT(reads, 4661u / 32);
  f.w.Driver().Pump();
  EXPECT_EQ(Reads(*f.w.sim), reads);
}

// Closing the main window stops every scan and waits for the reads in
// flight: two drives scanning, both windows gone with it.
TEST(ScanWindow, ClosingTheMainWindowStopsEveryScan) {
  scsi::BusDescription bus = DamagedDisc(/*slow=*/true);
  scsi::SimDevice second = bus.adapters.at(0).devices.at(0);
  second.target = 2;
  bus.adapters.at(0).devices.push_back(second);
  ScanFixture f(std::move(bus));
  const WindowDriver d = f.w.Driver();
  ASSERT_EQ(d.Entries().size(), 2u);
  for (int drive : {0, 1}) {
    d.Select(drive);
    d.ClickScan();
  }
  const std::vector<void*> windows = ScanWindowsOf(f.w.form->Handle());
  ASSERT_EQ(windows.size(), 2u);
  ASSERT_TRUE(PumpUntil([&] { return Reading(f.Shown(0)) && Reading(f.Shown(1)); }));

  d.Close();
  for (void* window : windows) EXPECT_FALSE(ScanWindowDriver(window).Exists());
  EXPECT_TRUE(f.w.form->ScanWindows().empty());
  const std::size_t reads = Reads(*f.w.sim);
  EXPECT_LT(reads, 2 * 4661u / 32);
  d.Pump();
  EXPECT_EQ(Reads(*f.w.sim), reads);
}

// ---------------------------------------------------------------- the picture

// Save Picture… writes the command's picture to the file chosen, replacing
// what was there (the dialog has asked); a file that cannot be written is
// told as such, and choosing nothing writes nothing.
TEST(ScanWindow, SavePictureWritesTheScansPictureToTheFileChosen) {
  ScanFixture f(DamagedDisc());
  const ScanWindowDriver s = f.Scan();
  ASSERT_TRUE(PumpUntil([&] { return s.Visible(kIdScanSummary); }));
  const auto svg = f.Shown().Command().PictureSvg();
  ASSERT_TRUE(svg);

  const std::filesystem::path path = std::filesystem::temp_directory_path() / "orvane-scan-window-test.svg";
  { std::ofstream(path) << "old"; }
  f.chosen = path;
  s.Click(kIdScanSavePicture);
  EXPECT_EQ(FileText(path), *svg);
  std::filesystem::remove(path);
  EXPECT_THAT(f.proposals, ElementsAre(std::filesystem::path("scan-0-1.svg")));
  EXPECT_TRUE(f.errors.empty());

  f.chosen = std::filesystem::temp_directory_path() / "orvane-no-such-folder" / "x.svg";
  s.Click(kIdScanSavePicture);
  ASSERT_EQ(f.errors.size(), 1u);
  EXPECT_THAT(f.errors[0], StartsWith("The picture could not be saved to "));
  EXPECT_THAT(f.errors[0], HasSubstr("x.svg: "));

  f.chosen = std::nullopt;
  s.Click(kIdScanSavePicture);
  EXPECT_EQ(f.proposals.size(), 3u);
  EXPECT_EQ(f.errors.size(), 1u);
}

// The main window closed while the save dialog is open (from the task bar,
// say): the scan window goes with it, and once the dialog returns the
// picture is still saved to the file chosen.
TEST(ScanWindow, MainWindowClosedWhileTheSaveDialogIsOpen) {
  ScanFixture f(DamagedDisc());
  const WindowDriver d = f.w.Driver();
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "orvane-scan-window-closed.svg";
  std::filesystem::remove(path);
  ScanWindowOptions options;
  options.chooser = [&](void*, const std::filesystem::path&) -> std::optional<std::filesystem::path> {
    d.Close();  // as the dialog's own message loop would handle it
    return path;
  };
  f.w.form->SetScanWindowOptions(std::move(options));
  const ScanWindowDriver s = f.Scan();
  ASSERT_TRUE(PumpUntil([&] { return s.Visible(kIdScanSummary); }));
  const auto svg = f.Shown().Command().PictureSvg();
  ASSERT_TRUE(svg);

  s.Click(kIdScanSavePicture);
  EXPECT_FALSE(s.Exists());
  EXPECT_TRUE(f.w.form->ScanWindows().empty());
  EXPECT_EQ(FileText(path), *svg);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace orvane::window_win32
