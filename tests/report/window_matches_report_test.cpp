// orvane-report claims to print what the window shows. This runs the window
// on a bus, selects each drive entry in turn and presses INFO, and compares
// status log, entries, report lines, gauge and error text with RunReport on
// the same bus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <filesystem>

#include "report/report.h"
#include "scsi/sim/bus_description.h"
#include "scsi/sim/bus_file_writer.h"
#include "scsi/sim/recording_manager.h"
#include "scsi/sim/simulated_manager.h"
#include "window_qt/gauge.h"
#include "app/handlers.h"
#include "window_qt/tform1.h"

namespace orvane {
namespace {

std::vector<std::string> MemoLinesOf(const QPlainTextEdit* memo) {
  // Every appended line ends in a line break, so the text ends in an empty block.
  QStringList lines = memo->toPlainText().split(QChar('\n'));
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  std::vector<std::string> out;
  for (const QString& line : lines) out.push_back(line.toLatin1().toStdString());
  return out;
}

// The window on these managers; every drive entry in turn gets a click on
// INFO, as many rounds as asked. The report holds the last round.
report::BusReport FromWindow(scsi::Wnaspi32& aspi, scsi::Win32& win, int rounds = 1) {
  app::Program program(aspi, win);
  std::string lastError;
  window_qt::TForm1 form(program, [&](const QString& text) { lastError = text.toStdString(); });

  report::BusReport out;
  out.statusLog = MemoLinesOf(form.Memo);
  out.infoEnabled = form.Button1->isEnabled();
  if (!out.infoEnabled) return out;
  for (int round = 0; round < rounds; ++round) {
    out.drives.clear();
    for (int i = 0; i < form.ComboBox1->count(); ++i) {
      form.ComboBox1->setCurrentIndex(i);
      lastError.clear();
      form.Button1->click();
      report::DriveReport d;
      d.entry = form.ComboBox1->currentText().toLatin1().toStdString();
      d.hostAdapter = program.cdromDrives[static_cast<std::size_t>(i)].HostAdapter;
      d.targetId = program.cdromDrives[static_cast<std::size_t>(i)].TargetId;
      d.report = MemoLinesOf(form.Memo1);
      d.gaugeMax = form.Gauge1->State().MaxValue();
      d.gaugeProgress = form.Gauge1->State().Progress();
      d.gaugePercent = form.Gauge1->Percent();
      if (!lastError.empty()) d.error = lastError;
      d.medium = program.medium;  // what the window's INFO read of a DVD or BD
      d.drive = program.drive;    // and of the drive itself
      out.drives.push_back(d);
    }
  }
  return out;
}

report::BusReport FromWindow(const scsi::BusDescription& bus) {
  scsi::SimulatedManager sim(bus);
  return FromWindow(sim, sim);
}

void ExpectSame(const scsi::BusDescription& bus) {
  scsi::SimulatedManager sim(bus);
  const report::BusReport headless = report::RunReport(sim, sim);
  const report::BusReport window = FromWindow(bus);
  EXPECT_EQ(window.statusLog, headless.statusLog);
  EXPECT_EQ(window.infoEnabled, headless.infoEnabled);
  ASSERT_EQ(window.drives.size(), headless.drives.size());
  for (std::size_t i = 0; i < window.drives.size(); ++i) {
    SCOPED_TRACE(headless.drives[i].entry);
    EXPECT_EQ(window.drives[i].entry, headless.drives[i].entry);
    EXPECT_EQ(window.drives[i].hostAdapter, headless.drives[i].hostAdapter);
    EXPECT_EQ(window.drives[i].targetId, headless.drives[i].targetId);
    EXPECT_EQ(window.drives[i].report, headless.drives[i].report);
    EXPECT_EQ(window.drives[i].gaugeMax, headless.drives[i].gaugeMax);
    EXPECT_EQ(window.drives[i].gaugeProgress, headless.drives[i].gaugeProgress);
    EXPECT_EQ(window.drives[i].gaugePercent, headless.drives[i].gaugePercent);
    EXPECT_EQ(window.drives[i].error, headless.drives[i].error);
    EXPECT_EQ(window.drives[i].medium, headless.drives[i].medium);
    EXPECT_EQ(window.drives[i].drive, headless.drives[i].drive);
  }
  // And the JSON the tool prints is made from the same values; the disc's
  // layout is the report tool's own, read after INFO, which the window does
  // not ask.
  report::BusReport withoutLayout = headless;
  for (report::DriveReport& d : withoutLayout.drives) d.layout.reset();
  EXPECT_EQ(report::ToJson(window), report::ToJson(withoutLayout));
}

TEST(WindowMatchesReport, OnTheSampleBus) { ExpectSame(scsi::SampleBus()); }

TEST(WindowMatchesReport, OnTestBuses) {
  const char* buses[] = {
      // The installation check fails.
      R"({"platform": {"files": ["C:\\WINDOWS\\system32\\wnaspi32.dll"]},
          "adapters": [{"devices": [{"target": 0, "inquiry": {"data": "05"}}]}]})",
      // The gauge refuses the first drive's maximum; the second drive follows,
      // at adapter 12 with Latin-1 and percent signs in its name.
      R"({"adapters": [{"devices": [{"target": 0, "inquiry": {"data": "05"},
            "read_capacity": {"data": "00 00 00 05"}, "read_disc_information": {"data": "00 20 01"}}]},
          {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {"invalid": true},
          {"identifier": "%s%n", "devices": [{"target": 5,
            "inquiry": {"data": "05 00 00 00 00 00 00 00 e9 25 73 00 00 00 00 00 3c 62 3e"},
            "read_capacity": {"data": "00 00 10 00"},
            "read_disc_information": {"data": "00 20 00 00 01 00 00 00 ff 00 00 00 00 00 00 00 00 00 00 00 00 4f 3b 4a"},
            "read_atip": {"data": "00 1a 00 00 d0 00 c4 00 61 1a 41 00 4f 3b 4a 00 12 34 c0"}}]}]})",
      // No CD-ROM at all.
      R"({"adapters": [{"identifier": "X", "devices": [{"target": 2, "inquiry": {"data": "00"}}]}]})",
  };
  for (const char* json : buses) ExpectSame(scsi::ParseBusDescription(json, "test-bus.json"));
}

// What orvane-demo shows of a recording: the window recorded on the sample
// bus, where a drive's disc has just been changed, with two rounds of INFO,
// and the window on the recording read back from its file, with the same
// clicks, end the same.
TEST(WindowMatchesReport, OnARecordingAfterTheSameClicks) {
  scsi::SimulatedManager sim(scsi::SampleBus());
  scsi::RecordingManager recorder(sim, sim);
  const report::BusReport recorded = FromWindow(recorder, recorder, 2);
  const auto path = std::filesystem::temp_directory_path() / "orvane-window-recording.json";
  scsi::SaveBusFile(path, recorder.Recording(), true);
  scsi::SimulatedManager replay(scsi::LoadBusFile(path));
  std::filesystem::remove(path);
  const report::BusReport replayed = FromWindow(replay, replay, 2);
  EXPECT_EQ(report::ToJson(replayed), report::ToJson(recorded));
  // The first round said "New Disk in Drive"; the second, kept here, read the disc.
  ASSERT_EQ(recorded.drives.size(), 9u);
  EXPECT_GT(recorded.drives[3].report.size(), 1u);
}

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
