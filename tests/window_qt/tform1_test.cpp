// The window: its settings and controls, start-up and INFO through its
// controls, and errors raised inside its handlers.
#include "window_qt/tform1.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/start_up_cases.h"
#include "app/window_error_cases.h"
#include "support/probe_manager.h"
#include "support/sim_bus.h"
#include "window_fixture.h"
#include "window_qt/fonts.h"
#include "window_qt/gauge.h"
#include "window_qt/scan_window.h"
#include "app/headless_form.h"

namespace orvane::window_qt {
namespace {

using ::testing::ElementsAre;

// The lines of a text area: each line ends in a line break.
std::vector<std::string> Lines(const QPlainTextEdit* memo) {
  const QString text = memo->toPlainText();
  if (text.isEmpty()) return {};
  QStringList lines = text.split(QLatin1Char('\n'));
  EXPECT_EQ(lines.last(), QString()) << "the last line ends in a line break";
  lines.removeLast();
  std::vector<std::string> out;
  for (const QString& line : lines) out.push_back(line.toLatin1().toStdString());
  return out;
}

constexpr std::string_view kNoCdrom = R"({"adapters": [{"identifier": "A"}]})";

// ---------------------------------------------------------------- start-up

class StartUpWindow : public ::testing::TestWithParam<testing::StartUpCase> {};

TEST_P(StartUpWindow, EndsAsTheHeadlessFormDoes) {
  const testing::StartUpCase& c = GetParam();
  Window w(c.json);
  TForm1& form = *w.form;

  auto headlessSim = testing::SimBus(c.json);
  app::Program headlessProgram(*headlessSim, *headlessSim);
  app::HeadlessForm headless;
  app::StartUp(headless, headlessProgram);

  EXPECT_EQ(Lines(form.Memo), headless.StatusLog());
  if (!c.status.empty()) {
    EXPECT_EQ(Lines(form.Memo), c.status);
  }
  EXPECT_EQ(form.Button1->isEnabled(), c.infoEnabled);
  EXPECT_EQ(form.Button2->isEnabled(), c.infoEnabled && !c.entries.empty()) << "SCAN: with INFO and a drive";
  std::vector<std::string> entries;
  for (int i = 0; i < form.ComboBox1->count(); ++i) entries.push_back(form.ComboBox1->itemText(i).toStdString());
  EXPECT_EQ(entries, c.entries);
  EXPECT_EQ(form.ComboBox1->currentIndex(), c.selected);
  EXPECT_EQ(form.ComboBox1->currentText().isEmpty(), c.selected < 0);
  EXPECT_EQ(form.Gauge1->Percent(), 0);
  EXPECT_EQ(form.Gauge1->BackColor(), QColor(240, 240, 224));
  EXPECT_EQ(form.Gauge1->ForeColor(), QColor(64, 96, 96));
  EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
  EXPECT_TRUE(w.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Buses, StartUpWindow, ::testing::ValuesIn(testing::StartUpCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the window

TEST(TForm1, WindowSettings) {
  Window w(kNoCdrom);
  TForm1& form = *w.form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral(" Orvane v1.3"));

  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_EQ(form.windowType(), Qt::Window);
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

  // No window manager here, so no frame: the whole outer size is client area.
  form.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(form.frameGeometry().size(), QSize(381, 407));
  const QRect screen = form.screen()->geometry();
  EXPECT_LE(std::abs(form.frameGeometry().center().x() - screen.center().x()), 1);
  EXPECT_LE(std::abs(form.frameGeometry().center().y() - screen.center().y()), 1);
  EXPECT_EQ(form.font().family(), form.devicePixelRatioF() == 1.0 ? MsSansSerifFamily() : TahomaFamily());
  EXPECT_EQ(form.font().pixelSize(), 11);
}

struct ControlPlace {
  QWidget* control;
  QWidget* parent;
  QRect geometry;
};

std::vector<ControlPlace> Places(TForm1& form) {
  return {{form.ComboBox1, &form, {8, 6, 226, 21}},  {form.Button1, &form, {258, 6, 96, 21}},
          {form.Memo1, &form, {8, 36, 358, 240}},    {form.GroupBox1, &form, {7, 278, 358, 43}},
          {form.Gauge1, form.GroupBox1, {7, 19, 272, 16}}, {form.Button2, form.GroupBox1, {286, 16, 64, 21}},
          {form.Memo, &form, {8, 326, 358, 46}}};
}

TEST(TForm1, ControlsKeepTheirPlacesWhenTheWindowIsResized) {
  Window w(kNoCdrom);
  TForm1& form = *w.form;
  for (const QSize size : {QSize(381, 407), QSize(700, 600), QSize(200, 150)}) {
    form.resize(size);
    for (const ControlPlace& p : Places(form)) {
      EXPECT_EQ(p.control->parentWidget(), p.parent) << p.control->objectName().toStdString();
      EXPECT_EQ(p.control->geometry(), p.geometry) << p.control->objectName().toStdString() << " at "
                                                   << size.width() << "x" << size.height();
    }
  }
}

// What a text covers, drawn in a font on a screen of the given density: the
// number of device pixels inked and their bounding box. Every pixel is
// either ink or paper (no antialiasing).
struct Ink {
  int pixels = 0;
  QRect box;
  bool sharp = true;
};

Ink InkOf(const QString& text, const QFont& font, qreal ratio) {
  QImage image((QSizeF(200, 40) * ratio).toSize(), QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(4, 28, text);
  }
  Ink ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (pixel == qRgb(255, 255, 255)) continue;
      if (pixel != qRgb(0, 0, 0)) ink.sharp = false;
      ++ink.pixels;
      ink.box |= QRect(x, y, 1, 1);
    }
  }
  return ink;
}

// The form's own faces at 96 pixels per inch; on a denser screen (the
// second run of these tests) scalable faces that grow with it.
TEST(TForm1, Fonts) {
  Window w(kNoCdrom);
  TForm1& form = *w.form;
  form.show();
  QCoreApplication::processEvents();
  const qreal ratio = form.devicePixelRatioF();
  const bool at96 = ratio == 1.0;

  struct Expected {
    QWidget* control;
    QString family;
    bool bold;
  };
  for (const Expected& e :
       {Expected{form.ComboBox1, TahomaFamily(), false}, Expected{form.Button1, TahomaFamily(), true},
        Expected{form.Button2, TahomaFamily(), true},
        Expected{form.Memo1, TahomaFamily(), false}, Expected{form.Memo, TahomaFamily(), false},
        Expected{form.Gauge1, TahomaFamily(), false},
        Expected{form.GroupBox1, at96 ? MsSansSerifFamily() : TahomaFamily(), false}}) {
    const std::string name = e.control->objectName().toStdString();
    EXPECT_EQ(e.control->font().family(), e.family) << name;
    EXPECT_EQ(e.control->font().pixelSize(), 11) << name;
    EXPECT_EQ(e.control->font().bold(), e.bold) << name;
    if (at96) {
      EXPECT_EQ(QFontInfo(e.control->font()).bold(), e.bold) << name;
    }
  }
  // With the Wine fonts installed, the faces really are the ones asked for.
  if (QFileInfo::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"))) {
    EXPECT_EQ(QFontInfo(form.Memo1->font()).family(), QStringLiteral("Tahoma"));
    if (at96) {
      EXPECT_EQ(QFontInfo(form.Button1->font()).styleName(), QStringLiteral("Bold"));
    }
  }
  if (at96 && QFileInfo::exists(QStringLiteral("/usr/share/wine/fonts/ms_sans_serif.ttf"))) {
    EXPECT_EQ(QFontInfo(form.GroupBox1->font()).family(), QStringLiteral("MS Sans Serif"));
  }

  // Drawn on this screen, each text is as large as at 96 pixels per inch
  // times the density, in sharp device pixels, and INFO is clearly bold.
  const QString text = QStringLiteral("Space Used 0% INFO");
  const QFont fontsAt96[] = {WindowFont(), TahomaFont(), TahomaFont(true)};
  const QWidget* controls[] = {form.GroupBox1, form.Memo1, form.Button1};
  for (int i = 0; i < 3; ++i) {
    const std::string name = controls[i]->objectName().toStdString();
    const Ink small = InkOf(text, fontsAt96[i], 1.0);
    const Ink here = InkOf(text, controls[i]->font(), ratio);
    EXPECT_TRUE(here.sharp) << name;
    EXPECT_NEAR(here.box.height(), small.box.height() * ratio, 0.2 * small.box.height() * ratio) << name;
    EXPECT_NEAR(here.box.width(), small.box.width() * ratio, 0.15 * small.box.width() * ratio) << name;
  }
  const QString info = QStringLiteral("INFO");
  EXPECT_GT(InkOf(info, form.Button1->font(), ratio).pixels, 1.15 * InkOf(info, TahomaFont(), ratio).pixels);
}

TEST(TForm1, ControlSettings) {
  Window w(R"({"adapters": [{"identifier": "A", "devices": [)" + testing::Cdrom(1, '1') + "]}]}");
  TForm1& form = *w.form;

  EXPECT_EQ(form.Button1->text(), QStringLiteral("INFO"));
  EXPECT_EQ(form.Button2->text(), QStringLiteral("SCAN"));
  for (const QPushButton* button : {form.Button1, form.Button2}) {
    const std::string name = button->objectName().toStdString();
    EXPECT_EQ(button->palette().color(QPalette::Active, QPalette::ButtonText), QColor(0, 0, 255)) << name;
    EXPECT_EQ(button->palette().color(QPalette::Inactive, QPalette::ButtonText), QColor(0, 0, 255)) << name;
    EXPECT_NE(button->palette().color(QPalette::Disabled, QPalette::ButtonText), QColor(0, 0, 255))
        << name << ": disabled, the caption greys out";
  }
  EXPECT_EQ(form.GroupBox1->title(), QStringLiteral(" Space Used "));

  EXPECT_FALSE(form.ComboBox1->isEditable());
  EXPECT_EQ(form.ComboBox1->layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(form.ComboBox1->view()->sizeHintForRow(0), 13);

  // The status log: read-only, black, a vertical scroll bar, wrapping; Enter
  // adds nothing.
  EXPECT_TRUE(form.Memo->isReadOnly());
  EXPECT_EQ(form.Memo->palette().color(QPalette::Text), QColor(Qt::black));
  EXPECT_EQ(form.Memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(form.Memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(form.Memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  const QString log = form.Memo->toPlainText();
  QTest::keyClick(form.Memo, Qt::Key_Return);
  EXPECT_EQ(form.Memo->toPlainText(), log);

  // The report: editable, no scroll bars, wrapping, no input method; Enter
  // starts a new line.
  EXPECT_FALSE(form.Memo1->isReadOnly());
  EXPECT_EQ(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(form.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(form.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_FALSE(form.Memo1->testAttribute(Qt::WA_InputMethodEnabled));
  QTest::keyClicks(form.Memo1, QStringLiteral("ab"));
  QTest::keyClick(form.Memo1, Qt::Key_Return);
  QTest::keyClicks(form.Memo1, QStringLiteral("c"));
  EXPECT_EQ(form.Memo1->toPlainText(), QStringLiteral("ab\nc"));
}

TEST(TForm1, TabOrder) {
  // With a drive, so that SCAN is enabled.
  Window w(R"({"adapters": [{"identifier": "A", "devices": [)" + testing::Cdrom(1, '1') + "]}]}");
  TForm1& form = *w.form;
  std::vector<std::string> order;
  QWidget* widget = form.Memo;
  do {
    if (widget->window() == &form && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled())
      order.push_back(widget->objectName().toStdString());
    widget = widget->nextInFocusChain();
  } while (widget != form.Memo);
  EXPECT_THAT(order, ElementsAre("Memo", "ComboBox1", "Button1", "Memo1", "Button2"));
  // Tab leaves the text areas instead of entering a tab character.
  EXPECT_TRUE(form.Memo->tabChangesFocus());
  EXPECT_TRUE(form.Memo1->tabChangesFocus());
  EXPECT_EQ(form.Gauge1->focusPolicy(), Qt::NoFocus);
}

// The texts of the labels that name a control (its Label relations).
QStringList Labels(QAccessibleInterface* iface) {
  QStringList texts;
  for (const auto& [label, relation] : iface->relations(QAccessible::Label))
    texts.push_back(label->text(QAccessible::Name));
  return texts;
}

// A screen reader tells the controls apart by name and role, and reads the
// gauge's percentage as its value.
TEST(TForm1, EveryControlHasAnAccessibleName) {
  scsi::SimulatedManager sim(scsi::SampleBus());
  app::Program program(sim, sim);
  TForm1 form(program, [](const QString&) {});
  ASSERT_GE(form.ComboBox1->count(), 1);
  struct Expected {
    QWidget* control;
    QAccessible::Role role;
    QString name;
    QStringList labels;
  };
  // On Linux a drop-down list's name is its selected entry; the label whose
  // buddy it is says what it is for. The gauge and SCAN are labelled by
  // their group box.
  const Expected controls[] = {
      {form.ComboBox1, QAccessible::ComboBox, form.ComboBox1->currentText(), {QStringLiteral("CD-ROM drive")}},
      {form.Button1, QAccessible::Button, QStringLiteral("INFO"), {}},
      {form.Button2, QAccessible::Button, QStringLiteral("SCAN"), {QStringLiteral(" Space Used ")}},
      {form.Memo1, QAccessible::EditableText, QStringLiteral("Report"), {}},
      {form.Gauge1, QAccessible::ProgressBar, QStringLiteral("Space used"), {QStringLiteral(" Space Used ")}},
      {form.Memo, QAccessible::EditableText, QStringLiteral("Status log"), {}}};
  for (const Expected& e : controls) {
    const std::string object = e.control->objectName().toStdString();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(e.control);
    ASSERT_NE(iface, nullptr) << object;
    EXPECT_EQ(iface->role(), e.role) << object;
    EXPECT_EQ(iface->text(QAccessible::Name), e.name) << object;
    EXPECT_EQ(Labels(iface), e.labels) << object;
    EXPECT_FALSE(iface->text(QAccessible::Description).isEmpty()) << object;
  }
  // With no entry to show, the drop-down list falls back on its own name.
  form.ClearDriveList();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(form.ComboBox1)->text(QAccessible::Name),
            QStringLiteral("CD-ROM drive"));

  // The group box is named by its caption, and the gauge lies inside it.
  QAccessibleInterface* group = QAccessible::queryAccessibleInterface(form.GroupBox1);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->role(), QAccessible::Grouping);
  EXPECT_EQ(group->text(QAccessible::Name).trimmed(), QStringLiteral("Space Used"));
  QAccessibleInterface* gauge = QAccessible::queryAccessibleInterface(form.Gauge1);
  EXPECT_EQ(gauge->parent()->object(), form.GroupBox1);

  // The value follows SetSpaceGauge and the progress INFO sets.
  QAccessibleValueInterface* value = gauge->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toInt(), 0);
  form.SetSpaceGauge(200, 99);
  EXPECT_EQ(value->currentValue().toInt(), 49);
  EXPECT_EQ(gauge->text(QAccessible::Value), QStringLiteral("49%"));
  form.SetGaugeProgress(0);
  EXPECT_EQ(value->currentValue().toInt(), 0);
  form.SetSpaceGauge(100, 100);
  EXPECT_EQ(gauge->text(QAccessible::Value), QStringLiteral("100%"));
}

TEST(TForm1, TextAreasKeepEveryLineIncludingEmptyOnes) {
  Window w(kNoCdrom);
  TForm1& form = *w.form;
  form.AppendReportLine("");
  form.AppendReportLine("x");
  form.AppendReportLine("");
  EXPECT_THAT(Lines(form.Memo1), ElementsAre("", "x", ""));
  form.ClearReport();
  EXPECT_TRUE(Lines(form.Memo1).empty());
  form.AppendReportLine("y");
  EXPECT_THAT(Lines(form.Memo1), ElementsAre("y"));
}

TEST(TForm1, BatchedLinesGoInTogetherAndAClearDropsThem) {
  Window w(kNoCdrom);
  QPlainTextEdit* memo = w.form->Memo1;
  memo->clear();
  MemoLines lines(memo);
  {
    const MemoLines::Batch batch(lines);
    lines.Add("gone");
    lines.Clear();
    lines.Add("");
    lines.Add("kept");
    EXPECT_TRUE(Lines(memo).empty()) << "nothing shows before the batch ends";
  }
  EXPECT_THAT(Lines(memo), ElementsAre("", "kept"));
  lines.Add("after");
  EXPECT_THAT(Lines(memo), ElementsAre("", "kept", "after"));
}

TEST(TForm1, DeviceTextIsShownAsItStands) {
  // Vendor, product and revision exactly 8, 16 and 4 bytes, with format
  // directives, markup and a Latin-1 letter.
  const std::string name = "<b>%s%n> <i>caf\xe9</i>12345 %d%%";
  Window w(R"({"adapters": [{"identifier": "A", "devices": [{"target": 1, "inquiry": {"data": ")" +
           testing::InquiryHex(5, "<b>%s%n>", "<i>caf\xe9</i>12345", "%d%%") + R"("}}]}]})");
  TForm1& form = *w.form;
  const std::string entry = " [0:1]  " + name;
  ASSERT_EQ(form.ComboBox1->count(), 1);
  EXPECT_EQ(form.ComboBox1->itemText(0), QString::fromLatin1(entry.data(), static_cast<qsizetype>(entry.size())));
  EXPECT_EQ(form.SelectedDriveText(), entry);
  EXPECT_THAT(Lines(form.Memo), ::testing::Contains("   Devicename: " + name));
  EXPECT_TRUE(form.Memo->toPlainText().contains(QString::fromUtf8("caf\u00e9")));
}

// ---------------------------------------------------------------- INFO

TEST(TForm1, InfoAddressesTheSelectedDrive) {
  scsi::SimulatedManager sim(scsi::SampleBus());
  app::Program program(sim, sim);
  std::vector<QString> errors;
  TForm1 form(program, [&](const QString& text) { errors.push_back(text); });
  ASSERT_GE(form.ComboBox1->count(), 2);
  form.ComboBox1->setCurrentIndex(1);
  // The entry shows the drive the scan found there, and INFO addresses it.
  const scsi::DiskDevices& drive = program.cdromDrives[1];
  EXPECT_EQ(form.SelectedDriveText(), app::DriveEntry(drive));
  const auto address = std::pair<int, int>(drive.HostAdapter, drive.TargetId);

  sim.ClearSent();
  form.Button1->click();
  const auto sent = sim.SentCommands();
  ASSERT_EQ(sent.size(), 5u);  // the three CD steps, then GET CONFIGURATION and MODE SENSE(10)
  for (const auto& srb : sent) {
    EXPECT_EQ(srb.SRB_HaId, address.first);
    EXPECT_EQ(srb.SRB_Target, address.second);
  }
  EXPECT_FALSE(form.Memo1->toPlainText().isEmpty());
  EXPECT_TRUE(errors.empty());
}

TEST(TForm1, InfoWithNoDriveSendsNothing) {
  Window w(kNoCdrom);
  TForm1& form = *w.form;
  ASSERT_TRUE(form.Button1->isEnabled());
  form.AppendReportLine("old");
  w.sim->ClearSent();
  form.Button1->click();
  EXPECT_TRUE(w.sim->Sent().empty());
  EXPECT_TRUE(Lines(form.Memo1).empty());
  EXPECT_TRUE(w.errors.empty());
}

TEST(TForm1, DisabledInfoDoesNothing) {
  Window w(testing::StartUpCases()[0].json);  // installation check fails
  w.form->Button1->click();
  w.form->Button2->click();
  EXPECT_TRUE(w.sim->Sent().empty());
  EXPECT_TRUE(w.form->ScanWindows().empty());
}

// ---------------------------------------------------------------- errors

TEST(TForm1, GaugeRefusalEndsInfoAndIsShown) {
  Window w(testing::kLeadOutBeforeBlockZero);
  TForm1& form = *w.form;
  form.SetSpaceGauge(200, 99);
  w.sim->ClearSent();
  form.Button1->click();

  EXPECT_THAT(w.errors, ElementsAre(QStringLiteral("Value must be between 1 and 2147483647")));
  EXPECT_EQ(w.sim->SentCommands().size(), 2u) << "ATIP is not read";
  const auto report = Lines(form.Memo1);
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.back(), "Last Possible Start Time of Lead-out - 00m 00s 00f");
  EXPECT_EQ(form.Gauge1->State().MaxValue(), 200);
  EXPECT_EQ(form.Gauge1->Percent(), 0) << "INFO set the progress to 0 before";

  // The window goes on: the next click runs again.
  form.Button1->click();
  EXPECT_EQ(w.errors.size(), 2u);
}

TEST(TForm1, ErrorDuringStartUpIsShownAndTheWindowStillOpens) {
  auto platform = testing::SimBus(R"({"adapters": []})");
  testing::BrokenManager broken;
  app::Program program(broken, *platform);
  std::vector<QString> errors;
  TForm1 form(program, [&](const QString& text) { errors.push_back(text); });

  EXPECT_THAT(errors, ElementsAre(QStringLiteral("<b>manager</b> gone %s")));
  EXPECT_EQ(form.windowTitle(), QStringLiteral(" Orvane v1.3"));
  EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(form.Gauge1->BackColor(), QColor(240, 240, 224)) << "done before the error";
  form.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(form.isVisible());
}

// ---------------------------------------------------------------- busy cursor

// The application's override cursor; none when there is none.
std::optional<Qt::CursorShape> OverrideCursor() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor ? std::optional(cursor->shape()) : std::nullopt;
}

// While start-up and INFO wait for a drive that answers late, the cursor is
// the system's busy one; once the handler has returned it is as before.
TEST(TForm1, BusyCursorWhileTheHandlersWaitForTheDrive) {
  auto sim = testing::SimBus(testing::kLateDrive);
  std::vector<std::optional<Qt::CursorShape>> during;
  testing::ProbeManager probe(*sim, [&] { during.push_back(OverrideCursor()); });
  app::Program program(probe, *sim);
  std::vector<QString> errors;
  TForm1 form(program, [&](const QString& text) { errors.push_back(text); });
  EXPECT_THAT(during, ElementsAre(Qt::WaitCursor)) << "the INQUIRY of start-up";
  EXPECT_EQ(OverrideCursor(), std::nullopt);

  during.clear();
  form.Button1->click();
  // The three CD steps and the drive's two commands.
  EXPECT_THAT(during, ElementsAre(Qt::WaitCursor, Qt::WaitCursor, Qt::WaitCursor, Qt::WaitCursor, Qt::WaitCursor));
  EXPECT_EQ(OverrideCursor(), std::nullopt);
  EXPECT_TRUE(errors.empty());
}

// A handler that ends in an error gives the cursor back before the error box
// opens, so the box is not shown under a busy cursor.
TEST(TForm1, CursorIsBackBeforeTheErrorBox) {
  std::vector<std::optional<Qt::CursorShape>> atTheBox;
  const ErrorDisplay display = [&](const QString&) { atTheBox.push_back(OverrideCursor()); };
  {
    auto platform = testing::SimBus(R"({"adapters": []})");
    testing::BrokenManager broken;
    app::Program program(broken, *platform);
    TForm1 form(program, display);
  }
  auto sim = testing::SimBus(testing::kLeadOutBeforeBlockZero);
  app::Program program(*sim, *sim);
  TForm1 form(program, display);
  form.Button1->click();
  EXPECT_THAT(atTheBox, ElementsAre(std::nullopt, std::nullopt)) << "start-up, then INFO";
  EXPECT_EQ(OverrideCursor(), std::nullopt);
}

// The simulated bus, until the manager fails on the n-th request from now.
class FailingOnRequest final : public scsi::Wnaspi32 {
 public:
  explicit FailingOnRequest(scsi::Wnaspi32& bus) : bus_(bus) {}
  void FailOn(int n) { left_ = n; }
  std::uint32_t GetASPI32SupportInfo() override { return bus_.GetASPI32SupportInfo(); }
  std::uint32_t SendASPI32Command(void* srb) override {
    if (left_ > 0 && --left_ == 0) throw std::runtime_error("manager gone");
    return bus_.SendASPI32Command(srb);
  }

 private:
  scsi::Wnaspi32& bus_;
  int left_ = 0;
};

// The lines of the one text area of the given name among all widgets, also
// while its window is still being made.
std::vector<std::string> LinesOf(const char* name) {
  const QPlainTextEdit* found = nullptr;
  for (QWidget* widget : QApplication::allWidgets()) {
    if (widget->objectName() != QLatin1String(name)) continue;
    EXPECT_EQ(found, nullptr) << "one " << name;
    found = qobject_cast<const QPlainTextEdit*>(widget);
  }
  return found ? Lines(found) : std::vector<std::string>{};
}

TEST(TForm1, LinesBeforeAnErrorAreShownWithIt) {
  // Start-up fails part way through the listing, INFO part way through the
  // report: what was written before the error is in the text area by the
  // time the error is shown, and stays there.
  scsi::SimulatedManager sim(scsi::SampleBus());
  FailingOnRequest failing(sim);
  app::Program program(failing, sim);
  std::vector<std::vector<std::string>> shownWith;
  const char* area = "Memo";
  failing.FailOn(4);  // the scan's fourth request
  TForm1 form(program, [&](const QString& text) {
    EXPECT_EQ(text, QStringLiteral("manager gone"));
    shownWith.push_back(LinesOf(area));
  });
  ASSERT_EQ(shownWith.size(), 1u);
  EXPECT_FALSE(shownWith[0].empty());
  EXPECT_EQ(Lines(form.Memo), shownWith[0]);

  // INFO on the drive with a recordable disc: the ATIP request fails.
  // The scan stopped before it found the drive: its record and its entry
  // are put in place as the scan would have.
  scsi::DiskDevices drive;
  drive.TargetId = 1;
  drive.DeviceType = scsi::kCdromDeviceType;
  drive.DeviceName = "drive";
  program.cdromDrives = {drive};
  form.ComboBox1->clear();
  form.ComboBox1->addItem(QString::fromStdString(app::DriveEntry(drive)));
  area = "Memo1";
  failing.FailOn(3);
  form.Button1->click();
  ASSERT_EQ(shownWith.size(), 2u);
  EXPECT_GE(shownWith[1].size(), 3u) << "the capacity and disc information lines";
  EXPECT_EQ(Lines(form.Memo1), shownWith[1]);
}

// The default display: the application's error box, found and closed.
TEST(TForm1, DefaultErrorDisplayIsAnErrorBoxTitledOrvane) {
  auto platform = testing::SimBus(R"({"adapters": []})");
  testing::BrokenManager broken;
  app::Program program(broken, *platform);

  struct Seen {
    bool found = false;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format = Qt::AutoText;
  } seen;
  std::function<void()> closeBox = [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      QTimer::singleShot(0, closeBox);  // not up yet: look again
      return;
    }
    seen = {true, box->windowTitle(), box->text(), box->icon(), box->standardButtons(), box->textFormat()};
    box->button(QMessageBox::Ok)->click();
  };
  QTimer::singleShot(0, closeBox);
  TForm1 form(program);  // start-up raises; the box is shown until closed

  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.title, QStringLiteral("Orvane"));
  EXPECT_EQ(seen.text, QStringLiteral("<b>manager</b> gone %s"));
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(seen.format, Qt::PlainText);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace orvane::window_qt
