// The disc steps and the INFO command, run through the simulated manager on
// a headless form: what is sent, in which order, and what the report and the
// gauge then hold.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "disc/steps.h"
#include "common/range_error.h"
#include "support/sim_bus.h"
#include "app/handlers.h"
#include "app/headless_form.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using app::HeadlessForm;

// Answers, as hex.
constexpr const char* kCapacity4660 = "00 00 12 34 00 00 08 00";
constexpr const char* kAppendable =  // status 1, last session empty, 2 sessions, lead-out 79:59:74
    "00 20 01 01 02 02 02 20 00 00 00 00 00 00 00 00 00 00 00 00 00 4f 3b 4a";
constexpr const char* kLeadOut0001 = "00 20 01 01 01 01 01 20 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00";
constexpr const char* kWorkedAtip =
    "00 1a 00 00 d0 00 c4 00 61 1a 41 00 4f 3b 4a 00 12 34 c0 00 00 00 00 00 00 00 00 00";
constexpr const char* kNotReady = "70 00 02 00 00 00 00 0a 00 00 00 00 3a 00";
constexpr const char* kUnitAttention = "70 00 06 00 00 00 00 0a 00 00 00 00 28 00";
constexpr const char* kIllegalWithIli = "70 00 25 00 00 00 00 0a";

std::string Drive(int target, std::string capacity, std::string discInfo, std::string atip) {
  return fmt::format(R"({{"target": {}, "inquiry": {{"data": "{}"}}, "read_capacity": {}, )"
                     R"("read_disc_information": {}, "read_atip": {}}})",
                     target, testing::InquiryHex(5, "VENDOR", "PRODUCT", "REV"), capacity, discInfo, atip);
}
std::string Data(const char* hex) { return fmt::format(R"({{"data": "{}"}})", hex); }
std::string Sense(const char* hex) { return fmt::format(R"({{"sense": "{}"}})", hex); }
std::string Error() { return R"({"status": "error"})"; }

// A bus of one adapter holding the given drives.
std::string OneAdapter(const std::string& drives) { return R"({"adapters": [{"devices": [)" + drives + "]}]}"; }

struct Rig {
  explicit Rig(const std::string& json) : sim(testing::SimBus(json)), program{*sim, *sim} {
    app::StartUp(form, program);
    sim->ClearSent();
  }
  // INFO on the selected entry; returns the error text, or "" when none was raised.
  std::string Info() {
    try {
      app::InfoCommand(form, program);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  // The disc steps' commands, without the drive's capability commands that
  // end every INFO (drive_caps_step_test.cpp).
  std::vector<std::uint8_t> Opcodes() const {
    std::vector<std::uint8_t> out;
    for (const auto& c : sim->SentCommands())
      if (!testing::AsksDriveCapabilities(c)) out.push_back(c.CDBByte[0]);
    return out;
  }
  std::unique_ptr<scsi::SimulatedManager> sim;
  app::Program program;
  HeadlessForm form;
};

TEST(InfoCommand, AFullRunSendsThreeCommandsAndWritesTheReport) {
  Rig rig(OneAdapter(Drive(1, Data(kCapacity4660), Data(kAppendable), Data(kWorkedAtip))));
  EXPECT_EQ(rig.Info(), "");
  EXPECT_THAT(rig.Opcodes(), ElementsAre(0x25, 0x51, 0x43));
  for (const auto& c : rig.sim->SentCommands()) {
    EXPECT_EQ(c.SRB_HaId, 0);
    EXPECT_EQ(c.SRB_Target, 1);
    EXPECT_EQ(c.SRB_CDBLen, 10);
  }
  EXPECT_EQ(rig.sim->SentCommands()[0].SRB_BufLen, 8u);
  EXPECT_EQ(rig.sim->SentCommands()[1].SRB_BufLen, 66u);
  EXPECT_EQ(rig.sim->SentCommands()[2].SRB_BufLen, 28u);
  EXPECT_THAT(rig.form.report,
              ElementsAre("->", "No Rewritable Disk", "Disk Incomplete (Appendable)",
                          "Last Possible Start Time of Lead-out - 79m 59s 74f", "Number of Sessions - 2",
                          "Last Session Empty", "CD-DA or CD-ROM Disc", "", "Media Type - CD-RW",
                          "Start time of Lead-in - 97m 26s 65f  (Media Manufacturer Mark)",
                          "Media Manufacturer - CMC Magnetics Corp.",
                          "Media Type Code - 5 (Short Strategy I3 write pulse)",
                          "Indicative Target Writing Power - 5", "Highest Usable CLV Recording Speed - 4X",
                          "Power Multiplication Factor - 3", "Target value of the Modulation/Power function - 2",
                          "Recommended Erase/Write Power Ratio (Peo/Weo) - 4"));
  EXPECT_EQ(rig.form.gauge.MaxValue(), 359775);
  EXPECT_EQ(rig.form.gauge.Progress(), 4660);
  EXPECT_EQ(rig.form.gauge.Percent(), 1);
  EXPECT_EQ(rig.program.disc.UsedBlocks, 4660);
}

TEST(InfoCommand, FailureLinesBySenseKeyStopTheCommand) {
  struct Case {
    std::string capacity, discInfo, atip;
    std::vector<std::string> report;
    std::vector<std::uint8_t> sent;
  };
  const Case cases[] = {
      {Sense(kNotReady), Data(kAppendable), Data(kWorkedAtip), {"Drive not ready"}, {0x25}},
      {Sense(kUnitAttention), Data(kAppendable), Data(kWorkedAtip), {"New Disk in Drive"}, {0x25}},
            // ILLEGAL REQUEST: the disc may be no CD, so GET CONFIGURATION follows;
      // this drive refuses it too, and nothing more is written.
      {Sense(kIllegalWithIli), Data(kAppendable), Data(kWorkedAtip), {"Request can't perform"}, {0x25, 0x46}},
      {Error(), Data(kAppendable), Data(kWorkedAtip), {"Error"}, {0x25}},
      {R"({"status": "aborted"})", Data(kAppendable), Data(kWorkedAtip), {"Error"}, {0x25}},
      {Data(kCapacity4660), Sense(kNotReady), Data(kWorkedAtip), {"Drive not ready"}, {0x25, 0x51}},
      {Data(kCapacity4660), Sense("70 00 03"), Data(kWorkedAtip), {"Error"}, {0x25, 0x51}},
  };
  for (const Case& c : cases) {
    Rig rig(OneAdapter(Drive(0, c.capacity, c.discInfo, c.atip)));
    EXPECT_EQ(rig.Info(), "");
    EXPECT_EQ(rig.form.report, c.report);
    EXPECT_EQ(rig.Opcodes(), c.sent);
    EXPECT_EQ(rig.form.gauge.Progress(), 0);
    EXPECT_EQ(rig.form.gauge.MaxValue(), 100);
  }
}

// What INFO found, as the media step, the report tool and the watch read it:
// from the drive's answers, in either sense format, never from a line.
TEST(InfoCommand, SaysWhereItStoppedAndWhatTheDriveSaid) {
  using Step = app::InfoOutcome::Step;
  struct Case {
    const char* name;
    std::string capacity, discInfo, atip;
    Step last;
    bool read;
    std::uint8_t key;
    bool discWasRead, notApplicable;
    std::vector<std::string> report;  // empty: not checked
  };
  const Case cases[] = {
      {"read", Data(kCapacity4660), Data(kAppendable), Data(kWorkedAtip), Step::Atip, true, 0, true, false, {}},
      {"not ready", Sense(kNotReady), "", "", Step::Capacity, false, 2, false, false, {"Drive not ready"}},
      {"unit attention at disc info", Data(kCapacity4660), Sense(kUnitAttention), "", Step::DiscInfo, false, 6,
       false, false, {"New Disk in Drive"}},
      {"ATIP refused", Data(kCapacity4660), Data(kAppendable), Sense(kIllegalWithIli), Step::Atip, false, 5, true,
       true, {}},
      // NOT READY to the ATIP only: the disc was read all the same.
      {"ATIP not ready", Data(kCapacity4660), Data(kAppendable), Sense(kNotReady), Step::Atip, false, 2, true, false,
       {}},
      {"no sense", Error(), "", "", Step::Capacity, false, 0, true, false, {"Error"}},
      // Descriptor-format sense (72h): the key is byte 1, not byte 2.
      {"descriptor not ready", Sense("72 02 3a 00 00 00 00 00"), "", "", Step::Capacity, false, 2, false, false,
       {"Drive not ready"}},
      {"descriptor unit attention", Sense("72 06 28 00 00 00 00 00"), "", "", Step::Capacity, false, 6, false, false,
       {"New Disk in Drive"}},
      {"descriptor ATIP refused", Data(kCapacity4660), Data(kAppendable), Sense("72 05 24 00 00 00 00 00"),
       Step::Atip, false, 5, true, true, {}},
  };
  for (const Case& c : cases) {
    auto answer = [](const std::string& reply) { return reply.empty() ? Error() : reply; };
    Rig rig(OneAdapter(Drive(0, c.capacity, answer(c.discInfo), answer(c.atip))));
    const app::InfoOutcome outcome = app::InfoCommand(rig.form, rig.program);
    EXPECT_EQ(outcome.last, c.last) << c.name;
    EXPECT_EQ(outcome.result.read, c.read) << c.name;
    EXPECT_EQ(outcome.result.sense.key, c.key) << c.name;
    EXPECT_EQ(outcome.DiscWasRead(), c.discWasRead) << c.name;
    EXPECT_EQ(outcome.RefusedAsNotApplicable(), c.notApplicable) << c.name;
    if (!c.report.empty()) {
      EXPECT_EQ(rig.form.report, c.report) << c.name;
    }
    // The media step asks for the profile exactly when a CD command was refused so.
    const auto opcodes = rig.Opcodes();
    EXPECT_EQ(std::ranges::count(opcodes, 0x46) > 0, c.notApplicable) << c.name;
  }
  // Nothing selected: nothing sent, and nothing to say about a disc.
  Rig empty(R"({"adapters": [{"identifier": "EMPTY"}]})");
  const app::InfoOutcome none = app::InfoCommand(empty.form, empty.program);
  EXPECT_EQ(none.last, Step::None);
  EXPECT_TRUE(none.DiscWasRead());
  EXPECT_FALSE(none.RefusedAsNotApplicable());
}

TEST(InfoCommand, AtipFailureWritesOnlyForIllegalRequest) {
  struct Case {
    std::string atip;
    std::vector<std::string> tail;
  };
  const Case cases[] = {
      {Sense(kIllegalWithIli), {"", "ATIP request can't perform"}},
      {Sense(kNotReady), {"CD-DA or CD-ROM Disc", ""}},
      {Sense(kUnitAttention), {"CD-DA or CD-ROM Disc", ""}},
      {Error(), {"CD-DA or CD-ROM Disc", ""}},
  };
  for (const Case& c : cases) {
    Rig rig(OneAdapter(Drive(0, Data(kCapacity4660), Data(kAppendable), c.atip)));
    EXPECT_EQ(rig.Info(), "");
    ASSERT_GE(rig.form.report.size(), 2u);
    EXPECT_EQ(std::vector(rig.form.report.end() - 2, rig.form.report.end()), c.tail);
    EXPECT_EQ(rig.form.gauge.MaxValue(), 359775);
  }
  // A drive without the ATIP format answers ILLEGAL REQUEST by default.
  Rig reader(OneAdapter(R"({"target": 0, "inquiry": {"data": "05"}, "read_capacity": {"data": "00"},
                            "read_disc_information": {"data": "00 00 02"}})"));
  reader.Info();
  EXPECT_EQ(reader.form.report.back(), "ATIP request can't perform");
}

TEST(InfoCommand, TheGaugesRefusalEndsTheCommandBeforeTheSessionsLine) {
  Rig rig(OneAdapter(Drive(0, Data(kCapacity4660), Data(kAppendable), Data(kWorkedAtip)) + "," +
                     Drive(1, Data(kCapacity4660), Data(kLeadOut0001), Data(kWorkedAtip))));
  EXPECT_EQ(rig.Info(), "");  // sets the maximum to 359775
  rig.form.SelectDriveEntry(1);
  rig.sim->ClearSent();
  EXPECT_EQ(rig.Info(), "Value must be between 1 and 2147483647");
  EXPECT_THAT(rig.form.report, ElementsAre("->", "No Rewritable Disk", "Disk Incomplete (Appendable)",
                                           "Last Possible Start Time of Lead-out - 00m 01s 00f"));
  EXPECT_THAT(rig.Opcodes(), ElementsAre(0x25, 0x51));  // no ATIP
  EXPECT_EQ(rig.form.gauge.MaxValue(), 359775);
  EXPECT_EQ(rig.form.gauge.Progress(), 0);
}

TEST(InfoCommand, GaugeValuesForEachDiscStatus) {
  struct Case {
    const char* discInfo;
    std::int32_t max, progress;
    int percent;
  };
  const Case cases[] = {
      // Empty: lead-out 79:59:74, nothing used yet.
      {"00 20 00 01 01 01 01 20 00 00 00 00 00 00 00 00 00 00 00 00 00 4f 3b 4a", 359775, 4660, 1},
      // Complete: full, whatever the lead-out says.
      {"00 20 0e 01 01 01 01 20 00 00 00 00 00 00 00 00 00 00 00 00 00 4f 3b 4a", 100, 100, 100},
      // Status 3: as an open disc.
      {"00 20 03 01 01 01 01 20 00 00 00 00 00 00 00 00 00 00 00 00 00 00 3c 00", 4350, 4350, 100},
      // Lead-out at 00:02: a maximum of 0 shows nothing.
      {"00 20 01 01 01 01 01 20 00 00 00 00 00 00 00 00 00 00 00 00 00 00 02 00", 0, 0, 0},
  };
  for (const Case& c : cases) {
    Rig rig(OneAdapter(Drive(0, Data(kCapacity4660), Data(c.discInfo), Data(kWorkedAtip))));
    EXPECT_EQ(rig.Info(), "");
    EXPECT_EQ(rig.form.gauge.MaxValue(), c.max);
    EXPECT_EQ(rig.form.gauge.Progress(), c.progress);
    EXPECT_EQ(rig.form.gauge.Percent(), c.percent);
  }
}

TEST(InfoCommand, TwoCommandsInARow) {
  Rig rig(OneAdapter(Drive(0, Data(kCapacity4660), Data(kAppendable), Data(kWorkedAtip)) + "," +
                     Drive(2, Sense(kNotReady), Data(kAppendable), Data(kWorkedAtip))));
  rig.Info();
  const auto first = rig.form.report;
  rig.Info();
  EXPECT_EQ(rig.form.report, first);  // starts again from an empty report

  rig.form.SelectDriveEntry(1);
  rig.Info();
  EXPECT_THAT(rig.form.report, ElementsAre("Drive not ready"));
  EXPECT_EQ(rig.form.gauge.MaxValue(), 359775);  // the first drive's maximum stays
  EXPECT_EQ(rig.form.gauge.Progress(), 0);
  EXPECT_EQ(rig.program.disc.UsedBlocks, 4660);  // only a successful READ CAPACITY changes it
}

TEST(InfoCommand, AddressesTheSelectedEntryIncludingTwoDigitAdapters) {
  std::string json = R"({"adapters": [)";
  for (int a = 0; a <= 12; ++a) {
    if (a) json += ",";
    json += a == 1 || a == 12 ? R"({"devices": [)" + Drive(a == 1 ? 0 : 6, Data(kCapacity4660), Data(kAppendable),
                                                          Data(kWorkedAtip)) + "]}"
                              : "{}";
  }
  json += "]}";
  Rig rig(json);
  ASSERT_EQ(rig.form.drives.size(), 2u);
  EXPECT_EQ(rig.form.drives[0], " [1:0]  VENDOR   PRODUCT          REV ");
  EXPECT_EQ(rig.form.drives[1], " [12:6]  VENDOR   PRODUCT          REV ");
  for (int entry : {0, 1}) {
    rig.form.SelectDriveEntry(entry);
    rig.sim->ClearSent();
    rig.Info();
    ASSERT_EQ(rig.sim->SentCommands().size(), 5u);  // the three steps, then GET CONFIGURATION and MODE SENSE
    for (const auto& c : rig.sim->SentCommands()) {
      EXPECT_EQ(c.SRB_HaId, entry == 0 ? 1 : 12);
      EXPECT_EQ(c.SRB_Target, entry == 0 ? 0 : 6);
    }
  }
}

TEST(InfoCommand, WithNoDriveItClearsAndSendsNothing) {
  Rig rig(R"({"adapters": [{"identifier": "EMPTY"}]})");
  rig.form.report = {"old line"};
  rig.form.gauge.SetProgress(50);
  EXPECT_EQ(rig.Info(), "");
  EXPECT_THAT(rig.form.report, IsEmpty());
  EXPECT_EQ(rig.form.gauge.Progress(), 0);
  EXPECT_TRUE(rig.sim->Sent().empty());
}

TEST(InfoCommand, ShortAnswersReadAsZero) {
  // Three bytes of disc information and one of ATIP: the rest of the buffer is 0.
  Rig rig(OneAdapter(Drive(0, Data("00 00 00 10"), Data("00 20 01"), Data("00"))));
  EXPECT_EQ(rig.Info(), "Value must be between 1 and 2147483647");
  EXPECT_EQ(rig.form.report.back(), "Last Possible Start Time of Lead-out - 00m 00s 00f");

  Rig closed(OneAdapter(Drive(0, Data("00 00 00 10"), Data("00 20 02"), Data("00"))));
  EXPECT_EQ(closed.Info(), "");
  EXPECT_THAT(std::vector(closed.form.report.begin() + 7, closed.form.report.end()),
              ElementsAre("Media Type - CD-R", "Start time of Lead-in - 00m 00s 00f  (Media Manufacturer Mark)",
                          "Media Manufacturer - Not registered", "Media Type Code - 0 (Long Strategy I3 write pulse)",
                          "Indicative Target Writing Power - 0", "A1 marker = 0"));
}

}  // namespace
}  // namespace orvane
