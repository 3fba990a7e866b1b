// The media ID step inside the INFO command, on simulated drives: when it
// runs, which commands it sends in which order, where it finds the
// manufacturer ID and what it writes.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/handlers.h"
#include "app/headless_form.h"
#include "media_fixtures.h"
#include "support/sim_bus.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing::Bytes;

constexpr const char* kCapacity = "00 00 12 34 00 00 08 00";
constexpr const char* kAppendable = "00 20 01 01 02 02 02 20 00 00 00 00 00 00 00 00 00 00 00 00 00 4f 3b 4a";
constexpr const char* kIllegalRequest = "70 00 05 00 00 00 00 0a 00 00 00 00 30 02";
constexpr const char* kNotReady = "70 00 02 00 00 00 00 0a 00 00 00 00 3a 00";

// The CD steps' lines before the media ID step on a disc whose ATIP the
// drive refuses.
const std::vector<std::string> kCdLines = {"->", "No Rewritable Disk", "Disk Incomplete (Appendable)",
                                           "Last Possible Start Time of Lead-out - 79m 59s 74f",
                                           "Number of Sessions - 2", "Last Session Incomplete", "CD-ROM XA Disc", "",
                                           "ATIP request can't perform"};

// What a drive answers beyond the CD commands: absent keys are refused as
// unknown operation codes.
struct Answers {
  std::optional<Bytes> configuration, physical, adip, preRecorded, bdInformation, performance;
};

std::string Reply(const std::optional<Bytes>& bytes) {
  return bytes ? fmt::format(R"({{"data": "{}"}})", testing::Hex(*bytes))
               : fmt::format(R"({{"sense": "{}"}})", kIllegalRequest);
}

std::string Bus(const Answers& a, const std::string& atip = fmt::format(R"({{"sense": "{}"}})", kIllegalRequest)) {
  const std::pair<const char*, const std::optional<Bytes>*> keys[] = {
      {"46", &a.configuration},           {"ad 00 00 00 00 00 00 00", &a.physical},
      {"ad 00 00 00 00 00 00 11", &a.adip}, {"ad 00 00 00 00 00 00 0e", &a.preRecorded},
      {"ad 01 00 00 00 00 00 00", &a.bdInformation}, {"ac", &a.performance}};
  std::string commands;
  for (const auto& [key, answer] : keys) {
    if (!commands.empty()) commands += ", ";
    commands += fmt::format(R"("{}": {})", key, Reply(*answer));
  }
  return fmt::format(R"({{"adapters": [{{"devices": [{{"target": 1, "inquiry": {{"data": "{}"}},
      "read_capacity": {{"data": "{}"}}, "read_disc_information": {{"data": "{}"}}, "read_atip": {},
      "commands": {{{}}}}}]}}]}})",
                     testing::InquiryHex(5, "VENDOR", "DVDRW", "1.0"), kCapacity, kAppendable, atip, commands);
}

struct Rig {
  explicit Rig(const std::string& json) : sim(testing::SimBus(json)), program{*sim, *sim} {
    app::StartUp(form, program);
    sim->ClearSent();
    app::InfoCommand(form, program);
  }
  // The media ID step's lines: what follows the CD lines.
  std::vector<std::string> StepLines() const {
    if (form.report.size() < kCdLines.size()) return {};
    return {form.report.begin() + static_cast<std::ptrdiff_t>(kCdLines.size()), form.report.end()};
  }
  // The commands after the three CD steps, as opcode and (for READ DISC
  // STRUCTURE) media type and format: "46", "ad/00/11", "ac".
  std::vector<std::string> StepCommands() const {
    std::vector<std::string> out;
    const auto sent = sim->SentCommands();
    for (std::size_t i = 3; i < sent.size(); ++i) {
      const auto& c = sent[i];
      if (testing::AsksDriveCapabilities(c)) continue;  // drive_caps_step_test.cpp
      out.push_back(c.CDBByte[0] == 0xAD ? fmt::format("ad/{:02x}/{:02x}", c.CDBByte[1], c.CDBByte[7])
                                         : fmt::format("{:02x}", c.CDBByte[0]));
    }
    return out;
  }
  std::unique_ptr<scsi::SimulatedManager> sim;
  app::Program program;
  app::HeadlessForm form;
};

using testing::BdDiscInformation;
using testing::Configuration;
using testing::DvdMinusPreRecorded;
using testing::DvdPhysicalFormat;
using testing::DvdPlusAdip;

TEST(MediaIdStep, FindsTheIdWhereEachFamilyKeepsIt) {
  struct Case {
    const char* what;
    Answers answers;
    std::vector<std::string> lines;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {"DVD+R: ADIP",
       {Configuration(0x1B), DvdPhysicalFormat(0xA1, 1), DvdPlusAdip(), {}, {}, {}},
       {"", "Media Profile - DVD+R", "Book Type - DVD+R", "Layers - 1", "Manufacturer ID - RICOHJPN",
        "Media Type ID - R01", "Product Revision - 2", "Media Manufacturer - Ricoh Co. Ltd."},
       {"46", "ad/00/00", "ad/00/11", "ac"}},
      {"DVD+R marked DVD-ROM in its book type: the profile says plus",
       {Configuration(0x1B), DvdPhysicalFormat(0x01, 1), DvdPlusAdip("MCC", "004", 0), {}, {}, {}},
       {"", "Media Profile - DVD+R", "Book Type - DVD-ROM", "Layers - 1", "Manufacturer ID - MCC",
        "Media Type ID - 004", "Product Revision - 0", "Media Manufacturer - Mitsubishi Chemical Corp."},
       {"46", "ad/00/00", "ad/00/11", "ac"}},
      {"DVD+R whose drive refuses the ADIP: the physical format's copy",
       {Configuration(0x1B), DvdPhysicalFormat(0xA1, 1, "YUDEN000", "T02"), {}, {}, {}, {}},
       {"", "Media Profile - DVD+R", "Book Type - DVD+R", "Layers - 1", "Manufacturer ID - YUDEN000",
        "Media Type ID - T02", "Product Revision - 0", "Media Manufacturer - Taiyo Yuden Co. Ltd."},
       {"46", "ad/00/00", "ad/00/11", "ac"}},
      {"DVD+R DL without the physical format: ADIP, no book lines",
       {Configuration(0x2B), {}, DvdPlusAdip("MKM", "001", 0), {}, {}, {}},
       {"", "Media Profile - DVD+R Dual Layer", "Manufacturer ID - MKM", "Media Type ID - 001",
        "Product Revision - 0", "Media Manufacturer - Mitsubishi Kagaku Media Co. Ltd."},
       {"46", "ad/00/00", "ad/00/11", "ac"}},
      {"DVD+R whose physical format says DVD-R: the profile says plus, so ADIP all the same",
       {Configuration(0x1B), DvdPhysicalFormat(0x21, 1), DvdPlusAdip(), {}, {}, {}},
       {"", "Media Profile - DVD+R", "Book Type - DVD-R", "Layers - 1", "Manufacturer ID - RICOHJPN",
        "Media Type ID - R01", "Product Revision - 2", "Media Manufacturer - Ricoh Co. Ltd."},
       {"46", "ad/00/00", "ad/00/11", "ac"}},
      {"DVD+R whose ADIP pads its ID and has no media type text",
       {Configuration(0x1B), DvdPhysicalFormat(0xA1, 1), DvdPlusAdip("MCC     ", "\xff\xff\xff", 0), {}, {}, {}},
       {"", "Media Profile - DVD+R", "Book Type - DVD+R", "Layers - 1", "Manufacturer ID - MCC",
        "Media Type ID - ", "Product Revision - 0", "Media Manufacturer - Mitsubishi Chemical Corp."},
       {"46", "ad/00/00", "ad/00/11", "ac"}},
      {"DVD+R with neither ADIP nor physical format: no ID",
       {Configuration(0x1B), {}, {}, {}, {}, {}},
       {"", "Media Profile - DVD+R"},
       {"46", "ad/00/00", "ad/00/11", "ac"}},
      {"DVD+R whose ADIP is no ID: the physical format's copy",
       {Configuration(0x1B), DvdPhysicalFormat(0xA1, 1, "CMC MAG", "M01"), DvdPlusAdip("\xff\xff\xff"), {}, {}, {}},
       {"", "Media Profile - DVD+R", "Book Type - DVD+R", "Layers - 1", "Manufacturer ID - CMC MAG",
        "Media Type ID - M01", "Product Revision - 0", "Media Manufacturer - CMC Magnetics Corp."},
       {"46", "ad/00/00", "ad/00/11", "ac"}},
      {"DVD-R: pre-recorded information, ADIP not asked",
       {Configuration(0x11), DvdPhysicalFormat(0x25, 1), DvdPlusAdip(), DvdMinusPreRecorded(), {}, {}},
       {"", "Media Profile - DVD-R Sequential Recording", "Book Type - DVD-R", "Layers - 1",
        "Manufacturer ID - MCC 03RG20", "Media Manufacturer - Mitsubishi Chemical Corp."},
       {"46", "ad/00/00", "ad/00/0e", "ac"}},
      {"DVD-R whose field IDs are wrong: no ID",
       {Configuration(0x11), DvdPhysicalFormat(0x25, 1),
        [] {
          Bytes b = DvdMinusPreRecorded();
          b[20] = 0x13;
          return b;
        }(),
        {}, {}, {}},
       {"", "Media Profile - DVD-R Sequential Recording", "Book Type - DVD-R", "Layers - 1"},
       {"46", "ad/00/00", "ad/00/0e", "ac"}},
      {"finalized DVD-R reported DVD-ROM in profile and book type: ADIP refused, then pre-recorded",
       {Configuration(0x10), DvdPhysicalFormat(0x01, 1), {}, DvdMinusPreRecorded("TYG02", ""), {}, {}},
       {"", "Media Profile - DVD-ROM", "Book Type - DVD-ROM", "Layers - 1", "Manufacturer ID - TYG02",
        "Media Manufacturer - Taiyo Yuden Co. Ltd."},
       {"46", "ad/00/00", "ad/00/11", "ad/00/0e", "ac"}},
      {"DVD+R reported DVD-ROM in both: ADIP first",
       {Configuration(0x10), DvdPhysicalFormat(0x01, 1), DvdPlusAdip("PRODISC", "R03", 1), DvdMinusPreRecorded(), {}, {}},
       {"", "Media Profile - DVD-ROM", "Book Type - DVD-ROM", "Layers - 1", "Manufacturer ID - PRODISC",
        "Media Type ID - R03", "Product Revision - 1", "Media Manufacturer - Prodisc Technology Inc."},
       {"46", "ad/00/00", "ad/00/11", "ac"}},
      {"pressed DVD-ROM, two layers: neither source answers",
       {Configuration(0x10), DvdPhysicalFormat(0x01, 2), {}, {}, {}, {}},
       {"", "Media Profile - DVD-ROM", "Book Type - DVD-ROM", "Layers - 2"},
       {"46", "ad/00/00", "ad/00/11", "ad/00/0e", "ac"}},
      {"unknown book type and an unregistered, empty-typed ID",
       {Configuration(0x10), DvdPhysicalFormat(0x71, 1), DvdPlusAdip("ACME0001", "", 9), {}, {}, {}},
       {"", "Media Profile - DVD-ROM", "Book Type - Unknown (7)", "Layers - 1", "Manufacturer ID - ACME0001",
        "Media Type ID - ", "Product Revision - 9", "Media Manufacturer - Not registered"},
       {"46", "ad/00/00", "ad/00/11", "ac"}},
      {"BD-R: disc information",
       {Configuration(0x41), {}, {}, {}, BdDiscInformation(), {}},
       {"", "Media Profile - BD-R Sequential Recording", "Manufacturer ID - VERBAT", "Media Type ID - IMe",
        "Product Revision - 0", "Media Manufacturer - Mitsubishi Kagaku Media Co. Ltd."},
       {"46", "ad/01/00", "ac"}},
      {"BD-R without the DI signature",
       {Configuration(0x41), {}, {}, {},
        [] {
          Bytes b = BdDiscInformation();
          b[4] = 0;
          return b;
        }(),
        {}},
       {"", "Media Profile - BD-R Sequential Recording"},
       {"46", "ad/01/00", "ac"}},
      {"pressed CD: the profile tells it is no recordable disc",
       {Configuration(0x08), {}, {}, {}, {}, {}}, {"", "Media Profile - CD-ROM"}, {"46"}},
      {"unknown profile", {Configuration(0xFF), {}, {}, {}, {}, {}}, {"", "Media Profile - Profile 00FFh"}, {"46"}},
      {"HD DVD-R: named, nothing more asked", {Configuration(0x51), {}, {}, {}, {}, {}}, {"", "Media Profile - HD DVD-R"}, {"46"}},
      {"no current profile", {Configuration(0), {}, {}, {}, {}, {}}, {}, {"46"}},
      {"GET CONFIGURATION refused", {{}, {}, {}, {}, {}, {}}, {}, {"46"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(Bus(c.answers));
    ASSERT_GE(rig.form.report.size(), kCdLines.size());
    EXPECT_THAT(rig.StepLines(), ElementsAreArray(c.lines));
    EXPECT_THAT(rig.StepCommands(), ElementsAreArray(c.commands));
    EXPECT_EQ(rig.program.medium.has_value(), !c.lines.empty());
  }
}

TEST(MediaIdStep, EveryCommandIsDataInAtLunZeroWithTheIssuedLengths) {
  Rig rig(Bus({Configuration(0x10), DvdPhysicalFormat(0x01, 1), {}, {}, {}, {}}));
  const auto sent = rig.sim->SentCommands();
  ASSERT_EQ(sent.size(), 10u);  // the CD steps, the media ID step, then the drive's two commands
  const std::pair<int, unsigned> expected[] = {{10, 8}, {12, 36}, {12, 36}, {12, 40}, {12, 264}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(sent[3 + i].SRB_CDBLen, expected[i].first) << i;
    EXPECT_EQ(sent[3 + i].SRB_BufLen, expected[i].second) << i;
    EXPECT_EQ(sent[3 + i].SRB_Lun, 0);
    EXPECT_EQ(sent[3 + i].SRB_Target, 1);
  }
}

TEST(MediaIdStep, KeepsWhatItReadForTheReport) {
  Rig rig(Bus({Configuration(0x1B), DvdPhysicalFormat(0xA1, 1), DvdPlusAdip(), {}, {},
               testing::WriteSpeeds({16620, 11080, 5540})}));
  ASSERT_TRUE(rig.program.medium);
  const disc::Medium& m = *rig.program.medium;
  EXPECT_EQ(m.profile, 0x1Bu);
  EXPECT_EQ(m.physical, (disc::PhysicalFormat{10, 1}));
  EXPECT_EQ(m.mediaId, (disc::MediaIdFields{"RICOHJPN", "R01", 2u}));
  EXPECT_EQ(m.manufacturer, "Ricoh Co. Ltd.");
  EXPECT_THAT(m.writeSpeeds, ElementsAre(16620u, 11080u, 5540u));
  // The write speeds are no report line.
  EXPECT_EQ(rig.form.report.back(), "Media Manufacturer - Ricoh Co. Ltd.");
}

// The step runs only after a CD command was refused as not applicable:
// "Request can't perform" from READ CAPACITY or READ DISC INFORMATION, or
// "ATIP request can't perform". Anything else sends nothing more.
TEST(MediaIdStep, RunsOnlyWhenTheDriveRefusedACdCommand) {
  const Answers dvd{Configuration(0x10), DvdPhysicalFormat(0x01, 1), {}, {}, {}, {}};
  auto drive = [&](const std::string& capacity, const std::string& discInfo, const std::string& atip) {
    std::string json = Bus(dvd);
    auto swap = [&](const std::string& member, const std::string& reply) {
      const auto at = json.find("\"" + member + "\": ");
      const auto end = json.find('}', at) + 1;
      json.replace(at, end - at, "\"" + member + "\": " + reply);
    };
    swap("read_capacity", capacity);
    swap("read_disc_information", discInfo);
    swap("read_atip", atip);
    return json;
  };
  const std::string ok = fmt::format(R"({{"data": "{}"}})", kCapacity);
  const std::string info = fmt::format(R"({{"data": "{}"}})", kAppendable);
  const std::string illegal = fmt::format(R"({{"sense": "{}"}})", kIllegalRequest);
  const std::string notReady = fmt::format(R"({{"sense": "{}"}})", kNotReady);
  const std::string atip = R"({"data": "00 1a 00 00 d0 00 c4 00 61 1a 41 00 4f 3b 4a 00 12 34 c0"})";
  struct Case {
    std::string capacity, discInfo, atip;
    bool runs;
  };
  const Case cases[] = {
      {illegal, info, atip, true},         // READ CAPACITY refused: "Request can't perform"
      {ok, illegal, atip, true},           // READ DISC INFORMATION refused likewise
      {ok, info, illegal, true},           // "ATIP request can't perform"
      {notReady, info, atip, false},       // "Drive not ready"
      {ok, notReady, atip, false},
      {ok, info, notReady, false},         // ATIP failed without a line
      {ok, info, R"({"status": "error"})", false},
      {ok, info, atip, false},             // a full CD-RW report
  };
  for (const Case& c : cases) {
    auto sim = testing::SimBus(drive(c.capacity, c.discInfo, c.atip));
    app::Program program(*sim, *sim);
    app::HeadlessForm form;
    app::StartUp(form, program);
    app::InfoCommand(form, program);
    // The media ID step's GET CONFIGURATION, request type 1.
    const bool sent46 = std::ranges::any_of(sim->SentCommands(),
                                            [](const auto& b) { return b.CDBByte[0] == 0x46 && b.CDBByte[1] == 0x01; });
    EXPECT_EQ(sent46, c.runs) << c.capacity << c.discInfo << c.atip;
    EXPECT_EQ(program.medium.has_value(), c.runs);
    if (c.runs) {
      EXPECT_EQ(form.report.back(), "Layers - 1");
    }
  }
}

// The gauge's refusal ends INFO at once: the error box, and no media ID step.
TEST(MediaIdStep, DoesNotRunAfterAnError) {
  std::string json = Bus({Configuration(0x10), {}, {}, {}, {}, {}});
  const std::string leadOut0001 = "00 20 01 01 01 01 01 20 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00";
  json.replace(json.find(kAppendable), std::string(kAppendable).size(), leadOut0001);
  auto sim = testing::SimBus(json);
  app::Program program(*sim, *sim);
  app::HeadlessForm form;
  app::StartUp(form, program);
  program.medium = disc::Medium{};  // from an INFO before: cleared
  EXPECT_THROW(app::InfoCommand(form, program), std::exception);
  EXPECT_FALSE(program.medium);
  EXPECT_FALSE(std::ranges::any_of(sim->SentCommands(), [](const auto& b) { return b.CDBByte[0] == 0x46; }));
}

}  // namespace
}  // namespace orvane
