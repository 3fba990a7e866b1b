#include "scsi/discovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "scsi/srb.h"
#include "support/sim_bus.h"

namespace orvane::scsi {
namespace {

using ::testing::ElementsAre;
using orvane::testing::InquiryHex;
using orvane::testing::SimBus;

struct Scan {
  VectorLines lines;
  CdromDrives drives;
};

Scan ScanOf(std::string_view json) {
  auto sim = SimBus(json);
  Scan scan;
  ScanScsiBus(*sim, scan.lines, scan.drives);
  return scan;
}

std::string Device(int target, const std::string& inquiryHex) {
  return fmt::format(R"({{"target": {}, "inquiry": {{"data": "{}"}}}})", target, inquiryHex);
}

TEST(ScanScsiBus, ManagerNotUsable) {
  const Scan s = ScanOf(R"({"manager_status": 4, "adapters": [{"devices": [{"target": 0}]}]})");
  EXPECT_THAT(s.lines.lines, ElementsAre("SCSI-Manager not available (perhaps not installed?)"));
  EXPECT_TRUE(s.drives.empty());
}

TEST(ScanScsiBus, NoAdaptersWritesNothing) {
  const Scan s = ScanOf(R"({"adapters": []})");
  EXPECT_TRUE(s.lines.lines.empty());
  EXPECT_TRUE(s.drives.empty());
}

TEST(ScanScsiBus, RefusedAdapterGetsOneLineAndTheNextIsStillAsked) {
  const Scan s = ScanOf(R"({"adapters": [{"invalid": true}, {"identifier": "B", "scsi_id": 3}]})");
  EXPECT_THAT(s.lines.lines, ElementsAre("ASPI Error at Hostadapter 0", "Hostadapter B AspiNum: 1, SCSI-ID: 3", ""));
}

TEST(ScanScsiBus, OneCdromGivesFourLinesAndOneDrive) {
  const Scan s = ScanOf(R"({"adapters": [{"identifier": "SIM ATAPI", "devices": [)" +
                     Device(1, InquiryHex(5, "VENDOR", "PRODUCT", "REV")) + "]}]}");
  EXPECT_THAT(s.lines.lines,
              ElementsAre("Hostadapter SIM ATAPI AspiNum: 0, SCSI-ID: 7", "   Device ID 1 , Typ 5=CD-ROM Device",
                          "   Devicename: VENDOR   PRODUCT          REV ", ""));
  ASSERT_EQ(s.drives.size(), 1u);
  EXPECT_EQ(s.drives[0].HostAdapter, 0);
  EXPECT_EQ(s.drives[0].TargetId, 1);
  EXPECT_EQ(s.drives[0].Lun, 0);
  EXPECT_EQ(s.drives[0].DeviceType, 5);
  EXPECT_EQ(s.drives[0].DeviceName, "VENDOR   PRODUCT          REV ");
}

TEST(ScanScsiBus, OnlyTypeFiveEntersTheDriveList) {
  // The peripheral qualifier (bits 7-5) is ignored: 0x65 is a CD-ROM.
  const Scan s = ScanOf(R"({"adapters": [{"identifier": "A", "devices": [)" + Device(0, InquiryHex(4, "W", "O", "R")) +
                     "," + Device(2, InquiryHex(31, "N", "T", "R")) + "," + Device(3, InquiryHex(0x65, "C", "D", "R")) +
                     "," + Device(4, InquiryHex(9, "M", "D", "M")) + "," + Device(5, InquiryHex(10, "X", "Y", "Z")) +
                     "]}]}");
  EXPECT_THAT(s.lines.lines,
              ElementsAre("Hostadapter A AspiNum: 0, SCSI-ID: 7", "   Device ID 0 , Typ 4=WriteOnce Device",
                          "   Devicename: W        O                R   ", "   Device ID 2 , Typ 31=",
                          "   Devicename: N        T                R   ", "   Device ID 3 , Typ 5=CD-ROM Device",
                          "   Devicename: C        D                R   ", "   Device ID 4 , Typ 9=Comunication Device",
                          "   Devicename: M        D                M   ", "   Device ID 5 , Typ 10=",
                          "   Devicename: X        Y                Z   ", ""));
  ASSERT_EQ(s.drives.size(), 1u);
  EXPECT_EQ(s.drives[0].TargetId, 3);
}

TEST(ScanScsiBus, EmptyAdapterGetsItsLineAndAnEmptyLine) {
  const Scan s = ScanOf(R"({"adapters": [{"identifier": "EMPTY", "scsi_id": 0}]})");
  EXPECT_THAT(s.lines.lines, ElementsAre("Hostadapter EMPTY AspiNum: 0, SCSI-ID: 0", ""));
}

TEST(ScanScsiBus, IdentifierTakenUpToNulOrSixteenBytes) {
  const Scan s = ScanOf(R"({"adapters": [
      {"identifier": "ABCDEFGHIJKLMNOPQRST"},
      {"identifier_hex": "00 41 42"},
      {"identifier_hex": "41 42 00 43"},
      {"identifier": "100% %s %n {}"}]})");
  EXPECT_THAT(s.lines.lines,
              ElementsAre("Hostadapter ABCDEFGHIJKLMNOP AspiNum: 0, SCSI-ID: 7", "",
                          "Hostadapter  AspiNum: 1, SCSI-ID: 7", "", "Hostadapter AB AspiNum: 2, SCSI-ID: 7", "",
                          "Hostadapter 100% %s %n {} AspiNum: 3, SCSI-ID: 7", ""));
}

TEST(ScanScsiBus, NameFieldsStopAtNulAndKeepTheirBlanks) {
  // All three fields begin with NUL: two blanks. Bytes above 0x7F pass as they are.
  std::string allNul = "05";
  for (int i = 1; i < 36; ++i) allNul += " 00";
  std::string latin = InquiryHex(5, "AB", "C%sD", "1");
  latin.replace(8 * 3 + 2 * 3, 2, "e9");  // vendor byte 2 = 0xE9
  const Scan s = ScanOf(R"({"adapters": [{"identifier": "A", "devices": [)" + Device(0, allNul) + "," +
                     Device(1, latin) + "]}]}");
  ASSERT_EQ(s.drives.size(), 2u);
  EXPECT_EQ(s.drives[0].DeviceName, "  ");
  EXPECT_EQ(s.drives[1].DeviceName, "AB\xE9      C%sD             1   ");
  EXPECT_EQ(s.lines.lines[4], "   Devicename: AB\xE9      C%sD             1   ");
}

TEST(ScanScsiBus, FailedInquiryIsReportedAndNotKept) {
  const Scan s = ScanOf(R"({"adapters": [{"identifier": "A", "devices": [
      {"target": 0, "inquiry": {"sense": "70 00 02"}},
      {"target": 1}]}]})");
  EXPECT_THAT(s.lines.lines, ElementsAre("Hostadapter A AspiNum: 0, SCSI-ID: 7", "  Inquiry failed..??",
                                         "  Inquiry failed..??", ""));
  EXPECT_TRUE(s.drives.empty());
}

TEST(ScanScsiBus, ProbesTargetsZeroToSevenAtLunZeroOnly) {
  auto sim = SimBus(R"({"adapters": [{"identifier": "A", "devices": [
      {"target": 8, "inquiry": {"data": "05"}},
      {"target": 2, "lun": 1, "inquiry": {"data": "05"}}]}]})");
  Scan s;
  ScanScsiBus(*sim, s.lines, s.drives);
  EXPECT_THAT(s.lines.lines, ElementsAre("Hostadapter A AspiNum: 0, SCSI-ID: 7", ""));

  // One adapter inquiry, then device-type requests for targets 0 to 7 at LUN 0,
  // all through the same two blocks.
  ASSERT_EQ(sim->Sent().size(), 9u);
  EXPECT_EQ(sim->Sent()[0].size(), sizeof(SRB_HAInquiry));
  for (std::size_t t = 0; t < 8; ++t) {
    const auto& b = sim->Sent()[1 + t];
    ASSERT_EQ(b.size(), sizeof(SRB_GDEVBlock));
    EXPECT_EQ(b[0], SC_GET_DEV_TYPE);
    EXPECT_EQ(b[2], 0);
    EXPECT_EQ(b[3], 0);  // flags
    EXPECT_EQ(b[8], t);  // target
    EXPECT_EQ(b[9], 0);  // LUN
  }
}

TEST(ScanScsiBus, InquirySendsTheStandardCdb) {
  auto sim = SimBus(R"({"adapters": [{}, {"devices": [{"target": 6, "inquiry": {"data": "05"}}]}]})");
  Scan s;
  ScanScsiBus(*sim, s.lines, s.drives);
  const auto commands = sim->SentCommands();
  ASSERT_EQ(commands.size(), 1u);
  const SRB_ExecSCSICmd& c = commands[0];
  EXPECT_EQ(c.SRB_HaId, 1);
  EXPECT_EQ(c.SRB_Target, 6);
  EXPECT_EQ(c.SRB_CDBLen, 6);
  EXPECT_EQ(c.SRB_BufLen, 36u);
  const std::uint8_t expected[16] = {0x12, 0, 0, 0, 36, 0};
  EXPECT_EQ(std::memcmp(c.CDBByte, expected, 16), 0);
  // A one-byte answer: the name fields read as zero, so the name is two blanks.
  ASSERT_EQ(s.drives.size(), 1u);
  EXPECT_EQ(s.drives[0].DeviceName, "  ");
}

TEST(ScanScsiBus, DrivesInAdapterThenTargetOrder) {
  const std::string cd = InquiryHex(5, "V", "P", "R");
  std::string json = R"({"adapters": [)";
  for (int a = 0; a < 13; ++a) {
    if (a) json += ",";
    json += a == 0 || a == 12 ? R"({"devices": [)" + Device(7, cd) + "," + Device(1, cd) + "]}" : "{}";
  }
  json += "]}";
  const Scan s = ScanOf(json);
  ASSERT_EQ(s.drives.size(), 4u);
  EXPECT_EQ(s.drives[0].TargetId, 1);
  EXPECT_EQ(s.drives[1].TargetId, 7);
  EXPECT_EQ(s.drives[2].HostAdapter, 12);
  EXPECT_EQ(s.drives[2].TargetId, 1);
}

}  // namespace
}  // namespace orvane::scsi
