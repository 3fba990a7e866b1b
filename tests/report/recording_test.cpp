// Recording what a manager answered and replaying it: the report made on the
// replay must be the report made while recording, byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "report/report.h"
#include "scsi/sim/bus_description.h"
#include "scsi/sim/bus_file_writer.h"
#include "scsi/sim/recording_manager.h"
#include "scsi/sim/simulated_manager.h"
#include "support/sim_bus.h"

namespace orvane::report {
namespace {

using scsi::BusDescription;
using scsi::Reply;

struct Recorded {
  std::vector<std::string> reports;  // the JSON of each run, in order
  BusDescription recording;          // as read back from the written file
};

// Runs the report `runs` times on the bus through the recorder; the file's
// text must read back as the recording it was written from.
Recorded Record(scsi::SimulatedManager& sim, int runs = 1) {
  scsi::RecordingManager recorder(sim, sim);
  Recorded out;
  for (int i = 0; i < runs; ++i) out.reports.push_back(ToJson(RunReport(recorder, recorder)));
  const BusDescription recording = recorder.Recording();
  out.recording = scsi::ParseBusDescription(scsi::BusDescriptionJson(recording), "recording.json");
  EXPECT_EQ(out.recording, recording) << scsi::BusDescriptionJson(recording);
  return out;
}

void ExpectReplaysAsRecorded(const Recorded& recorded) {
  scsi::SimulatedManager replay(recorded.recording);
  for (std::size_t i = 0; i < recorded.reports.size(); ++i)
    EXPECT_EQ(ToJson(RunReport(replay, replay)), recorded.reports[i])
        << "run " << i << " of\n"
        << scsi::BusDescriptionJson(recorded.recording);
}

std::vector<std::filesystem::path> BusFiles() {
  std::vector<std::filesystem::path> files;
  for (const char* dir : {ORVANE_HARDENING_BUSES, ORVANE_FUZZ_BUSES})
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Every test bus and fuzz seed that reads as a bus: what the report sees
// through the recorder is what it sees on the replay. Delays are left out
// here; answers that come late are the next test's.
TEST(Recording, ReplaysEveryTestBusAsRecorded) {
  int buses = 0;
  for (const auto& path : BusFiles()) {
    SCOPED_TRACE(path.filename().string());
    BusDescription bus;
    try {
      bus = scsi::LoadBusFile(path);
    } catch (const scsi::BusFileError&) {
      continue;  // a seed that is not a bus
    }
    for (auto& adapter : bus.adapters)
      for (auto& device : adapter.devices) device.delay_us = 0;
    scsi::SimulatedManager sim(std::move(bus));
    ExpectReplaysAsRecorded(Record(sim));
    ++buses;
  }
  EXPECT_GE(buses, 8);
}

TEST(Recording, ReplaysTheSampleWithAnswersThatComeLate) {
  scsi::SimulatedManager sim(scsi::SampleBus());
  sim.CompleteLate(300, 7);
  const Recorded recorded = Record(sim);
  ExpectReplaysAsRecorded(recorded);
  scsi::SimulatedManager now(scsi::SampleBus());
  EXPECT_EQ(recorded.reports[0], ToJson(RunReport(now, now)));
}

// The sample's drive whose disc was just changed answers UNIT ATTENTION
// once: the first INFO says so, the second reads the disc, and a recording
// of both runs replays both. A third run repeats the last answer.
TEST(Recording, ANullBlockIsRefusedAndNothingRecorded) {
  scsi::SimulatedManager sim(scsi::SampleBus());
  scsi::RecordingManager recorder(sim, sim);
  EXPECT_EQ(recorder.SendASPI32Command(nullptr), scsi::SS_INVALID_SRB);
  EXPECT_TRUE(recorder.Recording().adapters.empty());
}

TEST(Recording, KeepsRepliesInSequence) {
  scsi::SimulatedManager sim(scsi::SampleBus());
  const Recorded recorded = Record(sim, 3);
  EXPECT_NE(recorded.reports[0], recorded.reports[1]);
  EXPECT_EQ(recorded.reports[1], recorded.reports[2]);
  EXPECT_THAT(recorded.reports[0], ::testing::HasSubstr("New Disk in Drive"));
  ExpectReplaysAsRecorded(recorded);
}

// INFO raises (the gauge refuses a maximum of 0; an index past the buffer)
// and the replay raises the same.
TEST(Recording, ReplaysInfoThatRaises) {
  auto sim = testing::SimBus(R"({"adapters": [{"devices": [
      {"target": 0, "inquiry": {"data": "05"}, "read_capacity": {"data": "00 00 00 05"},
       "read_disc_information": {"data": "00 20 01"}},
      {"target": 1, "inquiry": {"data": "05"}, "read_capacity": {"data": "00 00 10 00"},
       "read_disc_information": {"data": "00 20 00 00 01 00 00 00 ff 00 00 00 00 00 00 00 00 00 00 00 00 4f 3b 4a"},
       "read_atip": {"data": "ff ff 00 00 d0 00 c4 00 61 1a 41 00 4f 3b 4a 00 12 34 c0"}}]}]})");
  const Recorded recorded = Record(*sim);
  EXPECT_THAT(recorded.reports[0], ::testing::HasSubstr("\"error\": \"Value must be between"));
  ExpectReplaysAsRecorded(recorded);
}

// What the recording holds of each answer: the data up to the last byte the
// device sent, not the transfer length; the sense bytes; a failure without
// sense; and only the devices that answered.
TEST(Recording, HoldsWhatTheDevicesSent) {
  auto sim = testing::SimBus(R"({"manager_status": 1, "adapters": [
      {"identifier_hex": "41 00 42 1b", "scsi_id": 3, "devices": [
        {"target": 2, "inquiry": {"data": "05 80 05"},
         "read_capacity": [{"sense": "70 00 06 00 00 00 00 0a 00 00 00 00 28 00"}, {"data": "00 00 12"}],
         "read_disc_information": {"status": "aborted"}}]},
      {"invalid": true}]})");
  scsi::RecordingManager recorder(*sim, *sim);
  RunReport(recorder, recorder);
  RunReport(recorder, recorder);
  const BusDescription bus = recorder.Recording();
  ASSERT_EQ(bus.adapters.size(), 2u);
  EXPECT_TRUE(bus.adapters[1].invalid);
  const auto& a = bus.adapters[0];
  EXPECT_EQ(a.scsi_id, 3);
  EXPECT_EQ(a.identifier[2], 0x42);
  ASSERT_EQ(a.devices.size(), 1u);
  const auto& d = a.devices[0];
  EXPECT_EQ(d.target, 2);
  EXPECT_EQ(d.inquiry.list, (std::vector<Reply>{{Reply::Kind::Data, {0x05, 0x80, 0x05}}}));
  ASSERT_EQ(d.read_capacity.list.size(), 2u);
  EXPECT_EQ(d.read_capacity.list[0].kind, Reply::Kind::Sense);
  EXPECT_EQ(d.read_capacity.list[0].bytes.size(), 14u);
  EXPECT_EQ(d.read_capacity.list[1], (Reply{Reply::Kind::Data, {0x00, 0x00, 0x12}}));
  EXPECT_EQ(d.read_disc_information.list, (std::vector<Reply>{{Reply::Kind::Aborted, {}}}));
  EXPECT_TRUE(d.read_atip.empty());
  // A NUL and a control byte inside the identifier: written as hex.
  EXPECT_THAT(scsi::BusDescriptionJson(bus), ::testing::HasSubstr(R"("identifier_hex": "41 00 42 1b")"));
}

TEST(Recording, RecordsWhatTheInstallationCheckSaw) {
  auto sim = testing::SimBus(R"({"platform": {"windows_directory": "D:\\W\u00cfN", "platform_id": 1,
      "files": ["d:\\w\u00cfn\\SYSTEM\\wnaspi32.dll", "C:\\elsewhere"]}, "adapters": [{}]})");
  const Recorded recorded = Record(*sim);
  EXPECT_EQ(recorded.recording.platform.windows_directory, "D:\\W\xCFN");
  EXPECT_EQ(recorded.recording.platform.platform_id, 1u);
  EXPECT_EQ(recorded.recording.platform.files, std::vector<std::string>{"D:\\W\xCFN\\system\\wnaspi32.dll"});
  EXPECT_THAT(recorded.reports[0], ::testing::HasSubstr("\"info_enabled\": false"));
  ExpectReplaysAsRecorded(recorded);
}

class SaveBusFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("orvane-save-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(dir_);
  }
  static std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    return names;
  }
  std::filesystem::path dir_;
};

TEST_F(SaveBusFileTest, WritesWholeAndReplacesOnlyWhenTold) {
  const auto path = dir_ / "drives.json";
  const BusDescription sample = scsi::SampleBus();
  scsi::SaveBusFile(path, sample, false);
  EXPECT_EQ(scsi::LoadBusFile(path), sample);

  std::ofstream(path) << "mine";
  EXPECT_THROW(scsi::SaveBusFile(path, sample, false), scsi::BusFileError);
  EXPECT_EQ(Read(path), "mine");
  scsi::SaveBusFile(path, sample, true);
  EXPECT_EQ(scsi::LoadBusFile(path), sample);
  EXPECT_EQ(Names(), std::vector<std::string>{"drives.json"}) << "no part file left behind";
}

TEST_F(SaveBusFileTest, AFileThatCannotBeWrittenLeavesNothing) {
  try {
    scsi::SaveBusFile(dir_ / "no-such-folder" / "drives.json", scsi::SampleBus(), false);
    FAIL() << "written into a folder that does not exist";
  } catch (const scsi::BusFileError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("drives.json: cannot be written ("));
  }
  // A folder in the file's place: the rename fails, the part file goes.
  std::filesystem::create_directory(dir_ / "taken");
  EXPECT_THROW(scsi::SaveBusFile(dir_ / "taken", scsi::SampleBus(), true), scsi::BusFileError);
  EXPECT_EQ(Names(), std::vector<std::string>{"taken"});
}

}  // namespace
}  // namespace orvane::report
