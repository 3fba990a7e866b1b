// The Win32 window under Wine, driven through its controls' own messages:
// start-up and INFO against the headless form over the same bus, the
// window's settings and controls, the gauge's picture, and errors raised
// inside its handlers.
#include "window_win32/tform1.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "app/headless_form.h"
#include "app/start_up_cases.h"
#include "app/window_error_cases.h"
#include "support/probe_manager.h"
#include "support/sim_bus.h"
#include "window_driver.h"
#include "window_fixture.h"
#include "window_win32/application.h"
#include "window_win32/gauge.h"
#include "window_win32/window_messages.h"

namespace orvane::window_win32 {
namespace {

using ::testing::ElementsAre;
using testing::Box;
using testing::WindowDriver;

// Windows' own bits of the styles the tests look at.
constexpr unsigned long kWsMaximizeBox = 0x00010000, kWsMinimizeBox = 0x00020000, kWsThickFrame = 0x00040000,
                        kWsSysMenu = 0x00080000, kWsVScroll = 0x00200000, kWsHScroll = 0x00100000;
constexpr unsigned long kEsMultiline = 0x0004, kEsReadOnly = 0x0800, kEsWantReturn = 0x1000, kEsAutoHScroll = 0x0080;
// This value is two bits together, the simple and the plain drop-down style (1 and 2), so a test
// must mask with 0x3 and compare for equality. A plain bit test would also pass for either of the
// other two styles.
constexpr unsigned long kCbsDropDownList = 0x0003;

// Red goes in the lowest byte, as in a COLORREF: (240, 240, 224) gives 0x00e0f0f0 and (64, 96, 96)
// gives 0x00606040. Each part must be within 0 to 255, or it spills into its neighbour.
unsigned Colorref(int r, int g, int b) { return static_cast<unsigned>(r | (g << 8) | (b << 16)); }

// ---------------------------------------------------------------- start-up

class StartUpWindow : public ::testing::TestWithParam<testing::StartUpCase> {};

// Each case is held against two references: the values in its table row, and a headless form that
// runs over a second bus built from the same JSON. A fault that both forms share is caught by the
// table, and a drift between them by the headless form.
TEST_P(StartUpWindow, EndsAsTheHeadlessFormDoes) {
  const testing::StartUpCase& c = GetParam();
  Window w(c.json);
  const WindowDriver d = w.Driver();
  Headless headless(testing::SimBus(c.json));

  EXPECT_EQ(d.Lines(kIdMemo), headless.form.StatusLog());
  // A case with an empty status gives no expected text of its own; its log is then checked against
  // the headless form alone.
  if (!c.status.empty()) {
    EXPECT_EQ(d.Lines(kIdMemo), c.status);
  }
  EXPECT_EQ(d.InfoEnabled(), c.infoEnabled);
  EXPECT_EQ(d.ScanEnabled(), c.infoEnabled && !c.entries.empty()) << "SCAN: with INFO, on a listed drive";
  EXPECT_EQ(d.Entries(), c.entries);
  EXPECT_EQ(d.Entries(), headless.form.drives);
  EXPECT_EQ(d.Selected(), c.selected);
  EXPECT_EQ(d.ComboText(), headless.form.SelectedDriveText());
  // The gauge must stand at 0% in its own colours after every start-up, those that find no drive
  // or fail included.
  const testing::GaugeSeen gauge = d.Gauge();
  EXPECT_EQ(gauge.percent, 0);
  EXPECT_EQ(gauge.text, "0%");
  EXPECT_EQ(gauge.backColor, Colorref(240, 240, 224));
  EXPECT_EQ(gauge.foreColor, Colorref(64, 96, 96));
  EXPECT_EQ(d.Text(kIdMemo1), "");
  EXPECT_TRUE(w.errors.empty());
}

// The case's name becomes part of the test's name, so names must be unique and made of characters
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Buses, StartUpWindow, ::testing::ValuesIn(testing::StartUpCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- INFO

// Every drive of the sample bus, chosen in the list and inspected with INFO,
// twice in a row: the report and the gauge as the headless form has them.
TEST(TForm1, InfoOnEveryDriveReportsAsTheHeadlessForm) {
  Window w(std::make_unique<scsi::SimulatedManager>(scsi::SampleBus()));
  const WindowDriver d = w.Driver();
  d.Show();
  // The headless form has a simulated manager of its own, so the commands one form sends cannot
  // change what the other one reads.
  Headless headless(std::make_unique<scsi::SimulatedManager>(scsi::SampleBus()));
  EXPECT_EQ(d.Lines(kIdMemo), headless.form.StatusLog());
  ASSERT_EQ(d.Entries(), headless.form.drives);
  // With fewer than two drives the loop would never have to switch from one to another.
  ASSERT_GE(d.Entries().size(), 2u);

  // The second round starts with a report and a gauge reading left by the first, so remains of an
  // earlier INFO would show if the two forms treat them differently.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < static_cast<int>(d.Entries().size()); ++i) {
      SCOPED_TRACE(d.Entries()[static_cast<std::size_t>(i)]);
      d.Select(i);
      EXPECT_EQ(d.ComboText(), d.Entries()[static_cast<std::size_t>(i)]);
      d.ClickInfo();
      d.Pump();
      // The headless form takes the same two steps through direct calls; the selection has to come
      // first, as INFO works on the selected drive.
      headless.form.SelectDriveEntry(i);
      app::InfoCommand(headless.form, headless.program);

      EXPECT_EQ(d.Lines(kIdMemo1), headless.form.report);
      const testing::GaugeSeen gauge = d.Gauge();
      EXPECT_EQ(gauge.maxValue, headless.form.gauge.MaxValue());
      EXPECT_EQ(gauge.progress, headless.form.gauge.Progress());
      EXPECT_EQ(gauge.percent, headless.form.gauge.Percent());
      EXPECT_EQ(gauge.text, std::to_string(headless.form.gauge.Percent()) + "%");
    }
  }
  EXPECT_TRUE(w.errors.empty());
}

// The second entry is chosen on purpose: an INFO that kept to the first drive whatever the list
// says would send its commands to the wrong address here.
TEST(TForm1, InfoAddressesTheSelectedDrive) {
  Window w(std::make_unique<scsi::SimulatedManager>(scsi::SampleBus()));
  const WindowDriver d = w.Driver();
  ASSERT_GE(d.Entries().size(), 2u);
  d.Select(1);
  // The entry shows the drive the scan found there, and INFO addresses it.
  const scsi::DiskDevices& drive = w.program.cdromDrives[1];
  EXPECT_EQ(d.Entries()[1], app::DriveEntry(drive));
  const auto address = std::pair<int, int>(drive.HostAdapter, drive.TargetId);
  // Drops what start-up sent while scanning, so that the count of five below covers INFO alone.
  w.sim->ClearSent();
  d.ClickInfo();
  const auto sent = w.sim->SentCommands();
  ASSERT_EQ(sent.size(), 5u);  // the three CD steps, then GET CONFIGURATION and MODE SENSE(10)
  for (const auto& srb : sent) {
    EXPECT_EQ(srb.SRB_HaId, address.first);
    EXPECT_EQ(srb.SRB_Target, address.second);
  }
}

TEST(TForm1, InfoWithNoDriveSendsNothing) {
  Window w(kNoCdrom);
  const WindowDriver d = w.Driver();
  ASSERT_TRUE(d.InfoEnabled());
  EXPECT_FALSE(d.ScanEnabled()) << "no drive to scan";
  // Puts a line into the report first, so that the empty report at the end shows INFO cleared it
  // although there was no drive to read.
  w.form->AppendReportLine("old");
  w.sim->ClearSent();
  d.ClickInfo();
  // SCAN is disabled here and a click would not reach its handler, so the handler is called
  // directly to show that it refuses on its own account too.
  w.form->Button2Click();
  EXPECT_TRUE(w.sim->Sent().empty());
  EXPECT_TRUE(testing::ScanWindowsOf(w.form->Handle()).empty());
  EXPECT_TRUE(d.Lines(kIdMemo1).empty());
  EXPECT_TRUE(w.errors.empty());
}

// Each button is tried twice, by a click that Windows drops because the button is disabled and by
// a direct call of its handler. Nothing is cleared from the record of sent commands beforehand, so
// the test also demands that start-up sent nothing after the failed check.
TEST(TForm1, DisabledInfoDoesNothing) {
  Window w(testing::StartUpCases()[0].json);  // installation check fails
  const WindowDriver d = w.Driver();
  ASSERT_FALSE(d.InfoEnabled());
  ASSERT_FALSE(d.ScanEnabled());
  d.ClickInfo();
  w.form->Button1Click();
  d.ClickScan();
  w.form->Button2Click();
  EXPECT_TRUE(w.sim->Sent().empty());
  EXPECT_TRUE(testing::ScanWindowsOf(w.form->Handle()).empty());
}

// Empty lines at the start, in the middle and at the end must survive, and per cent signs,
// ampersands and tags must arrive as plain text. Each line carries its own line break, so the five
// appended lines read back as five, the last empty one included.
TEST(TForm1, TextAreasKeepEveryLineAsItStands) {
  Window w(kNoCdrom);
  const WindowDriver d = w.Driver();
  w.form->ClearReport();
  for (const char* line : {"", "first", "", "100% %s %n &Amp <b>bold</b>", ""}) w.form->AppendReportLine(line);
  EXPECT_THAT(d.Lines(kIdMemo1), ElementsAre("", "first", "", "100% %s %n &Amp <b>bold</b>", ""));
  w.form->ClearReport();
  EXPECT_EQ(d.Text(kIdMemo1), "");
}

// ---------------------------------------------------------------- the window

int Scaled(const TForm1& form, int pixels) { return pixels * form.Dpi() / 96; }

// The sizes are those at 96 DPI and grow with the form's DPI, rounded down: 381 becomes 476 at 120
// DPI.
TEST(TForm1, WindowSettings) {
  Window w(kNoCdrom);
  const TForm1& form = *w.form;
  const WindowDriver d = w.Driver();
  EXPECT_EQ(d.Caption(), " Orvane v1.3");
  const unsigned long style = d.Style();
  EXPECT_TRUE(style & kWsSysMenu);
  EXPECT_TRUE(style & kWsMinimizeBox);
  EXPECT_FALSE(style & kWsMaximizeBox);
  EXPECT_TRUE(style & kWsThickFrame) << "sizeable";
  d.Maximize();
  EXPECT_FALSE(d.IsMaximized()) << "no maximising through the system menu either";

  // The size and position are read only after the window is shown and its waiting messages are
  // handled.
  w.form->Show();
  d.Pump();
  const Box outer = d.Outer();
  EXPECT_EQ(outer.width, Scaled(form, 381));
  EXPECT_EQ(outer.height, Scaled(form, 407));
  // Centred by integer division, so an odd remainder puts the extra pixel on the right: on a
  // screen 1024 wide, a window of 381 starts at 321.
  EXPECT_EQ(outer.left, (d.ScreenWidth() - outer.width) / 2);
  EXPECT_EQ(outer.top, (d.ScreenHeight() - outer.height) / 2);
}

// The controls are not anchored to the window's edges: a larger window shows empty space and a
// smaller one cuts them off, but none moves or changes size.
TEST(TForm1, ControlsAtTheirPlacesAlsoWhenTheWindowIsResized) {
  Window w(kNoCdrom);
  const TForm1& form = *w.form;
  const WindowDriver d = w.Driver();
  d.Show();
  auto box = [&](int l, int t, int wd, int h) {
    return Box{Scaled(form, l), Scaled(form, t), Scaled(form, wd), Scaled(form, h)};
  };
  // Places count from the control's own parent, so the gauge and SCAN are given relative to the
  // group box and the others relative to the window.
  const std::vector<std::pair<int, Box>> places = {
      {kIdComboBox1, box(8, 6, 226, 21)}, {kIdButton1, box(258, 6, 96, 21)}, {kIdMemo1, box(8, 36, 358, 240)},
      {kIdGroupBox1, box(7, 278, 358, 43)}, {kIdGauge1, box(7, 19, 272, 16)}, {kIdButton2, box(286, 16, 64, 21)},
      {kIdMemo, box(8, 326, 358, 46)},
  };
  // The size at opening, a larger one and one smaller than the area the controls cover. Only width
  // and height of a box are used; its left and top are ignored by the resize.
  for (const Box outer : {d.Outer(), Box{0, 0, Scaled(form, 600), Scaled(form, 500)},
                          Box{0, 0, Scaled(form, 200), Scaled(form, 150)}}) {
    d.Resize(outer.width, outer.height);
    for (const auto& [id, place] : places) EXPECT_EQ(d.Place(id), place) << "control " << id;
  }
}

TEST(TForm1, ControlSettingsAndFonts) {
  Window w(kNoCdrom);
  const TForm1& form = *w.form;
  const WindowDriver d = w.Driver();
  // A negative height asks for the character height without the leading: -11 at 96 DPI, -13 at
  // 120.
  const int height = -Scaled(form, 11);

  EXPECT_EQ(d.Style(kIdComboBox1) & 0x3, kCbsDropDownList);
  for (int memo : {kIdMemo, kIdMemo1}) {
    EXPECT_TRUE(d.Style(memo) & kEsMultiline);
    EXPECT_TRUE(d.Style(memo) & kEsReadOnly);
    // A multiline edit control wraps its text only if it has neither automatic horizontal
    // scrolling nor a horizontal scroll bar, so both are ruled out.
    EXPECT_FALSE(d.Style(memo) & kEsAutoHScroll) << "lines wrap";
    EXPECT_FALSE(d.Style(memo) & kWsHScroll);
  }
  EXPECT_TRUE(d.Style(kIdMemo) & kWsVScroll);
  EXPECT_FALSE(d.Style(kIdMemo) & kEsWantReturn);
  EXPECT_FALSE(d.Style(kIdMemo1) & kWsVScroll);
  EXPECT_TRUE(d.Style(kIdMemo1) & kEsWantReturn);
  EXPECT_EQ(d.Text(kIdButton1), "INFO");
  EXPECT_EQ(d.Text(kIdButton2), "SCAN");
  EXPECT_EQ(d.Text(kIdGroupBox1), " Space Used ");

  for (int id : {kIdMemo, kIdComboBox1, kIdMemo1}) {
    const testing::FontSeen font = d.Font(id);
    EXPECT_EQ(font.face, "Tahoma") << id;
    EXPECT_EQ(font.height, height) << id;
    EXPECT_FALSE(font.bold) << id;
  }
  for (int button : {kIdButton1, kIdButton2}) {
    const testing::FontSeen font = d.Font(button);
    EXPECT_EQ(font.face, "Tahoma") << button;
    EXPECT_EQ(font.height, height) << button;
    EXPECT_TRUE(font.bold) << button;
  }
  const testing::FontSeen group = d.Font(kIdGroupBox1);
  // The group box has a typeface of its own at 96 DPI only; at any other setting it shares Tahoma
  // with the other controls.
  EXPECT_EQ(group.face, form.Dpi() == 96 ? "MS Sans Serif" : "Tahoma");
  EXPECT_EQ(group.height, height);
}

// The Tab key skips disabled controls, so the bus needs a drive for SCAN to be in the list. Both
// read-only text areas are stops as well, while the group box around SCAN is not.
TEST(TForm1, TabOrder) {
  Window w(std::make_unique<scsi::SimulatedManager>(scsi::SampleBus()));  // SCAN enabled
  EXPECT_THAT(w.Driver().TabOrder(), ElementsAre(kIdMemo, kIdComboBox1, kIdButton1, kIdMemo1, kIdButton2));
}

// ---------------------------------------------------------------- the gauge

TEST(TForm1, GaugePicture) {
  Window w(kNoCdrom);
  const WindowDriver d = w.Driver();
  d.Show();
  const Box place = d.Place(kIdGauge1);
  const unsigned black = 0, back = Colorref(240, 240, 224), fore = Colorref(64, 96, 96);
  // Inverting flips all 24 colour bits: the background 0x00e0f0f0 becomes 0x001f0f0f and the
  // foreground 0x00606040 becomes 0x009f9fbf. The four values differ, so a pixel tells which part
  // it belongs to.
  const unsigned backInverse = back ^ 0xffffffu, foreInverse = fore ^ 0xffffffu;

  struct Case {
    int maximum, progress, percent;
  };
  // 99 of 200 is 49.5 per cent and must be rounded down to 49, 100 of 100 fills the gauge, and a
  // maximum of 0 must give 0 per cent instead of a division by zero.
  for (const Case c : {Case{200, 99, 49}, Case{100, 100, 100}, Case{0, 50, 0}}) {
    SCOPED_TRACE(c.percent);
    w.form->SetSpaceGauge(c.maximum, c.progress);
    d.Pump();
    EXPECT_EQ(d.Gauge().percent, c.percent);
    EXPECT_EQ(d.Gauge().text, std::to_string(c.percent) + "%");
    // The frame takes one pixel on either side, so only the width between the two is shared out
    // between the done part and the rest.
    const int inner = place.width - 2;
    const int done = Gauge::DoneWidth(inner, c.percent);
    EXPECT_EQ(d.Pixel(kIdGauge1, 0, 0), black);
    EXPECT_EQ(d.Pixel(kIdGauge1, place.width - 1, place.height - 1), black);
    // Left and right of the centred text: the done part, then the rest.
    EXPECT_EQ(d.Pixel(kIdGauge1, 1, place.height / 2), done > 0 ? fore : back);
    // The last pixel inside the frame has the foreground colour only when the done part covers the
    // whole inner width, which of these cases only 100 per cent should do.
    EXPECT_EQ(d.Pixel(kIdGauge1, place.width - 2, place.height / 2), done == inner ? fore : back);
    // The text: every pixel one of the two colours or its inverse, and
    // some inverted.
    int inverted = 0;
    // Looks at 24 columns around the middle, where the text stands, and leaves out the top and
    // bottom rows of the frame, whose black is none of the four colours.
    for (int x = place.width / 2 - 12; x < place.width / 2 + 12; ++x) {
      for (int y = 1; y < place.height - 1; ++y) {
        const unsigned p = d.Pixel(kIdGauge1, x, y);
        // Smoothed text would leave shades between the colours and fail here.
        EXPECT_TRUE(p == back || p == fore || p == backInverse || p == foreInverse) << x << "," << y << ": " << p;
        inverted += p == backInverse || p == foreInverse;
      }
    }
    // Without a lower bound the loop would also pass for a gauge that draws no text at all.
    EXPECT_GT(inverted, 10);
  }
}

// ---------------------------------------------------------------- errors

TEST(TForm1, GaugeRefusalEndsInfoAndIsShown) {
  Window w(testing::kLeadOutBeforeBlockZero);
  const WindowDriver d = w.Driver();
  // Gives the gauge a known reading before INFO, so that the checks below can tell which of its
  // values the refused INFO still changed.
  w.form->SetSpaceGauge(200, 99);
  w.sim->ClearSent();
  // The click is sent, not posted, so the handler has run to its end, error included, before the
  // next line.
  d.ClickInfo();

  EXPECT_THAT(w.errors, ElementsAre("Value must be between 1 and 2147483647"));
  EXPECT_EQ(w.sim->SentCommands().size(), 2u) << "ATIP is not read";
  // The lines written before the error stay in the report, and the last of them names the value
  // that led to it.
  const auto report = d.Lines(kIdMemo1);
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.back(), "Last Possible Start Time of Lead-out - 00m 00s 00f");
  EXPECT_EQ(d.Gauge().maxValue, 200);
  EXPECT_EQ(d.Gauge().percent, 0) << "INFO set the progress to 0 before";

  // A second click has to reach the handler and fail in the same way, which shows that the first
  // error left the window usable.
  d.ClickInfo();  // the window goes on
  EXPECT_EQ(w.errors.size(), 2u);
}

TEST(TForm1, ErrorDuringStartUpIsShownAndTheWindowStillOpens) {
  // Locals go in reverse order, so the form is destroyed before the program, and the program
  // before the manager and the platform it was given.
  auto platform = testing::SimBus(R"({"adapters": []})");
  testing::BrokenManager broken;
  app::Program program(broken, *platform);
  std::vector<std::string> errors;
  // Start-up runs inside the constructor, so the display is called before the form is complete and
  // must not use it.
  TForm1 form(program, [&](const std::string& text) { errors.push_back(text); });
  const WindowDriver d(form.Handle());

  // The text must reach the display unchanged, with its tags and %s neither interpreted nor filled
  // in.
  EXPECT_THAT(errors, ElementsAre("<b>manager</b> gone %s"));
  EXPECT_EQ(d.Caption(), " Orvane v1.3");
  EXPECT_FALSE(d.Style() & kWsMaximizeBox);
  EXPECT_EQ(d.Gauge().backColor, Colorref(240, 240, 224)) << "done before the error";
  d.Show();
  EXPECT_TRUE(d.Style() & 0x10000000L) << "visible";
}

// ---------------------------------------------------------------- busy cursor

// While start-up and INFO wait for a drive that answers late, the cursor is
// the system's wait cursor; once the handler has returned it is as before.
TEST(TForm1, WaitCursorWhileTheHandlersWaitForTheDrive) {
  auto sim = testing::SimBus(testing::kLateDrive);
  std::vector<bool> during;
  // The cursor has to be sampled from inside the manager while a command is under way; once the
  // handler has returned, only the restored cursor could be seen.
  testing::ProbeManager probe(*sim, [&] { during.push_back(testing::IsWaitCursor(testing::CurrentCursor())); });
  app::Program program(probe, *sim);
  std::vector<std::string> errors;
  void* const before = testing::CurrentCursor();
  TForm1 form(program, [&](const std::string& text) { errors.push_back(text); });
  EXPECT_THAT(during, ElementsAre(true)) << "the INQUIRY of start-up";
  EXPECT_EQ(testing::CurrentCursor(), before);

  // Drops the sample taken at start-up, so that the five below belong to INFO.
  during.clear();
  const WindowDriver d(form.Handle());
  d.ClickInfo();
  EXPECT_THAT(during, ElementsAre(true, true, true, true, true));  // the CD steps and the drive's two commands
  EXPECT_EQ(testing::CurrentCursor(), before);
  EXPECT_TRUE(errors.empty());
}

// A handler that ends in an error gives the cursor back before the error box
// opens, so the box is not shown under the wait cursor.
TEST(TForm1, CursorIsBackBeforeTheErrorBox) {
  void* const before = testing::CurrentCursor();
  std::vector<void*> atTheBox;
  // Records the cursor at the very moment the error box would open, without opening one.
  const ErrorDisplay display = [&](const std::string&) { atTheBox.push_back(testing::CurrentCursor()); };
  {
    auto platform = testing::SimBus(R"({"adapters": []})");
    testing::BrokenManager broken;
    app::Program program(broken, *platform);
    TForm1 form(program, display);
  }
  auto sim = testing::SimBus(testing::kLeadOutBeforeBlockZero);
  app::Program program(*sim, *sim);
  TForm1 form(program, display);
  WindowDriver(form.Handle()).ClickInfo();
  EXPECT_THAT(atTheBox, ElementsAre(before, before)) << "start-up, then INFO";
  EXPECT_EQ(testing::CurrentCursor(), before);
}

// The default display: the application's error box, found and closed.
TEST(TForm1, DefaultErrorDisplayIsAnErrorBoxTitledOrvane) {
  auto platform = testing::SimBus(R"({"adapters": []})");
  testing::BrokenManager broken;
  app::Program program(broken, *platform);
  // The watcher has to be running before the form is made: the constructor opens a modal box and
  // does not return until somebody closes it.
  testing::ErrorBoxWatcher watcher;
  TForm1 form(program);
  EXPECT_EQ(watcher.Text(), "<b>manager</b> gone %s");
}

}  // namespace
}  // namespace orvane::window_win32
