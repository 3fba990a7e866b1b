// Start-up and INFO over every kind of answer a drive or the manager can give:
// success in each disc layout, each failure of each step, the gauge's refusal
// that ends the command by an error, short, empty and over-long answers,
// sense data in odd shapes, answers that arrive from another thread, and the
// start-ups that stop early. The leak check runs this program under
// Valgrind, so every way through the request code is taken here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rig.h"

namespace orvane::hardening {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::string_view kRefusal = "Value must be between 1 and 2147483647";

struct Expected {
  std::string_view product;  // the drive's INQUIRY product text, which names its answers
  std::size_t lines;
  std::string_view first;
  std::string_view last;
  std::string_view error;             // "" when no error ends the command
  std::optional<std::int32_t> gaugeMax;  // nullopt: keeps the maximum it had
  std::int32_t progress;
};

// Derived by hand from the answers in buses/every-answer.json.
const Expected kDrives[] = {
    {"FULL CD-RW A1", 17, "->", "Recommended Erase/Write Power Ratio (Peo/Weo) - 4", "", 359775, 4660},
    {"CD-R NO A1", 14, "->", "A1 marker = 0", "", 359775, 327680},
    {"CLOSED HS CD-RW", 15, "->", "Recommended Erase/Write Power Ratio (Peo/Weo) - 4", "", 100, 100},
    {"STATUS3 US RW", 14, "->", "A1 marker = 0", "", 0, 0},
    {"CD-R SUBTYPE A1", 17, "->", "Recommended Erase/Write Power Ratio (Peo/Weo) - 7", "", 600, 600},
    {"LEADOUT 255", 16, "->", "Recommended Erase/Write Power Ratio (Peo/Weo) - 7", "", 1166475, 4660},
    {"CAP NOT READY", 1, "Drive not ready", "Drive not ready", "", std::nullopt, 0},
    {"CAP ILLEGAL ILI", 1, "Request can't perform", "Request can't perform", "", std::nullopt, 0},
    {"CAP UNIT ATTN", 1, "New Disk in Drive", "New Disk in Drive", "", std::nullopt, 0},
    {"CAP MEDIUM ERR", 1, "Error", "Error", "", std::nullopt, 0},
    {"CAP ERROR", 1, "Error", "Error", "", std::nullopt, 0},
    {"CAP ABORTED", 1, "Error", "Error", "", std::nullopt, 0},
    // A drive without the command answers ILLEGAL REQUEST.
    {"CAP MISSING", 1, "Request can't perform", "Request can't perform", "", std::nullopt, 0},
    // Two bytes of sense: byte 2 was never written and reads as zero.
    {"CAP SENSE SHORT", 1, "Error", "Error", "", std::nullopt, 0},
    // Descriptor-format sense carries its key in byte 1: ILLEGAL REQUEST
    // (byte 2, 24h, is the additional sense code, not the key).
    {"CAP SENSE DESCR", 1, "Request can't perform", "Request can't perform", "", std::nullopt, 0},
    {"DI NOT READY", 1, "Drive not ready", "Drive not ready", "", std::nullopt, 0},
    {"DI ERROR", 1, "Error", "Error", "", std::nullopt, 0},
    {"GAUGE 00:00", 4, "->", "Last Possible Start Time of Lead-out - 00m 00s 00f", kRefusal, std::nullopt, 0},
    {"GAUGE 00:01", 4, "->", "Last Possible Start Time of Lead-out - 00m 01s 74f", kRefusal, std::nullopt, 0},
    {"ATIP ILLEGAL", 9, "->", "ATIP request can't perform", "", 359775, 4660},
    {"ATIP UNIT ATTN", 8, "->", "", "", 359775, 4660},
    {"ATIP ABORTED", 8, "->", "", "", 359775, 4660},
    {"SHORT ANSWERS", 13, "->", "A1 marker = 0", "", 100, 100},
    {"EMPTY ANSWERS", 4, "->", "Last Possible Start Time of Lead-out - 00m 00s 00f", kRefusal, std::nullopt, 0},
    {"LONG ANSWERS", 17, "->", "Recommended Erase/Write Power Ratio (Peo/Weo) - 4", "", 77625, 77625},
    {"LATE FULL", 17, "->", "Recommended Erase/Write Power Ratio (Peo/Weo) - 4", "", 359775, 4660},
    {"LATE FAILURES", 4, "->", "Last Possible Start Time of Lead-out - 00m 00s 00f", kRefusal, std::nullopt, 0},
    {"LATE NOT READY", 1, "Drive not ready", "Drive not ready", "", std::nullopt, 0},
    // The CD-ROM whose INQUIRY answer was two bytes: no name, no commands.
    {"", 1, "Request can't perform", "Request can't perform", "", std::nullopt, 0},
};

const Expected& ExpectedFor(std::string_view entry) {
  for (const Expected& e : kDrives)
    if (!e.product.empty() && entry.find(e.product) != std::string_view::npos) return e;
  return kDrives[std::size(kDrives) - 1];
}

TEST(EveryPath, StartUpListsEveryOddDeviceAndAdapter) {
  Rig rig(HardeningBus("every-answer.json"));
  ASSERT_EQ(rig.StartUp(), "");
  const auto& log = rig.form.StatusLog();
  ASSERT_GE(log.size(), 16u);
  EXPECT_THAT(std::vector<std::string>(log.begin(), log.begin() + 16),
              ElementsAre("Hostadapter HARDEN 100%s%d AspiNum: 0, SCSI-ID: 7",  //
                          "   Device ID 0 , Typ 0=Disk Device", "   Devicename: HARDEN   DISK             1.0 ",
                          "  Inquiry failed..??",  //
                          "   Device ID 2 , Typ 31=", "   Devicename: HARDEN   NO TYPE          1.0 ",
                          "   Device ID 3 , Typ 4=WriteOnce Device", "   Devicename: HARDEN   WORM             1.0 ",
                          "   Device ID 4 , Typ 5=CD-ROM Device", "   Devicename:   ",  //
                          "  Inquiry failed..??", "",                                  //
                          "ASPI Error at Hostadapter 1",                               //
                          "Hostadapter  AspiNum: 2, SCSI-ID: 0", "",                   //
                          "Hostadapter ABCDEFGHIJKLMNOP AspiNum: 3, SCSI-ID: 255"));
  // Target 9 and LUN 1 are never probed; one CD-ROM on adapter 0, the 28 drives after it.
  EXPECT_EQ(rig.form.DriveEntryCount(), 29);
  EXPECT_EQ(rig.form.drives[0], " [0:4]    ");
  EXPECT_EQ(rig.form.drives[1], " [4:0]  HARDEN   FULL CD-RW A1    1.0 ");
}

TEST(EveryPath, InfoOnEveryKindOfAnswer) {
  Rig rig(HardeningBus("every-answer.json"));
  ASSERT_EQ(rig.StartUp(), "");
  ASSERT_EQ(rig.form.DriveEntryCount(), static_cast<int>(std::size(kDrives)));
  // Twice round, so that each failure also follows a drive that set the gauge.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < rig.form.DriveEntryCount(); ++i) {
      const std::string entry = rig.form.drives[static_cast<std::size_t>(i)];
      SCOPED_TRACE(entry);
      const Expected& e = ExpectedFor(entry);
      const std::int32_t maxBefore = rig.form.gauge.MaxValue();
      const Outcome got = rig.Info(i);
      ASSERT_EQ(got.report.size(), e.lines) << ::testing::PrintToString(got);
      EXPECT_EQ(got.report.front(), e.first);
      EXPECT_EQ(got.report.back(), e.last);
      EXPECT_EQ(got.error, e.error);
      EXPECT_EQ(got.gaugeMax, e.gaugeMax.value_or(maxBefore));
      EXPECT_EQ(got.gaugeProgress, e.progress);
    }
  }
}

TEST(EveryPath, StartUpsThatStopEarly) {
  {
    Rig rig(HardeningBus("aspi-incomplete.json"));
    EXPECT_EQ(rig.StartUp(), "");
    EXPECT_THAT(rig.form.StatusLog(), ElementsAre(app::kAspiMissingLine));
    EXPECT_FALSE(rig.form.infoEnabled);
    EXPECT_THAT(rig.sim->Sent(), IsEmpty());
  }
  {
    Rig rig(HardeningBus("manager-unusable.json"));
    EXPECT_EQ(rig.StartUp(), "");
    EXPECT_THAT(rig.form.StatusLog(), ElementsAre("SCSI-Manager not available (perhaps not installed?)"));
    EXPECT_THAT(rig.sim->Sent(), IsEmpty());
  }
  {
    Rig rig(HardeningBus("no-drives.json"));
    EXPECT_EQ(rig.StartUp(), "");
    EXPECT_THAT(rig.form.StatusLog(),
                ElementsAre("Hostadapter EMPTY HBA AspiNum: 0, SCSI-ID: 7", "", "ASPI Error at Hostadapter 1"));
    // INFO with an empty list clears the report and sends nothing.
    rig.sim->ClearSent();
    rig.form.report = {"left over"};
    rig.form.selected.reset();
    app::InfoCommand(rig.form, rig.program);
    EXPECT_THAT(rig.form.report, IsEmpty());
    EXPECT_THAT(rig.sim->Sent(), IsEmpty());
  }
}

TEST(EveryPath, ABusFileThatCannotBeUsedIsAClearError) {
  EXPECT_THROW(HardeningBus("not-a-bus.json"), scsi::BusFileError);
}

}  // namespace
}  // namespace orvane::hardening
