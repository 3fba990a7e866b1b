#include "scsi/aspi.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "common/range_error.h"
#include "scsi/pending.h"
#include "support/sim_bus.h"

namespace orvane::scsi {
namespace {

using orvane::testing::SimBus;

constexpr const char* kOneDrive = R"({
  "adapters": [{"devices": [
    {"target": 3, "read_capacity": {"data": "00 00 12 34 00 00 08 00"},
                  "read_disc_information": {"data": "00 20 0e"},
                  "read_atip": {"sense": "70 00 25 00 00 00 00 0a"}},
    {"target": 4, "delay_us": 2000, "read_capacity": {"data": "01 02 03 04 05 06 07 08"},
                  "read_atip": {"sense": "70 00 06 00 00 00 00 0a 00 00 00 00 28 00"}},
    {"target": 5, "read_capacity": {"status": "error"}, "read_atip": {"status": "aborted"}}
  ]}]})";

TEST(ExecScsiRequest, FillsTheBlockAsTheStandardLaysItOut) {
  auto sim = SimBus(kOneDrive);
  const std::array<std::uint8_t, 10> cdb = {0x51, 0, 0, 0, 0, 0, 0, 0, 0x42, 0};
  const ScsiRequest request = ExecScsiRequest(*sim, 0, 3, cdb, 10, 66);
  ASSERT_EQ(sim->Sent().size(), 1u);
  const std::vector<std::uint8_t>& raw = sim->Sent()[0];
  ASSERT_EQ(raw.size(), 80u);

  const SRB_ExecSCSICmd b = sim->SentCommands().at(0);
  EXPECT_EQ(b.SRB_Cmd, SC_EXEC_SCSI_CMD);
  EXPECT_EQ(b.SRB_Status, SS_PENDING);  // as handed over
  EXPECT_EQ(b.SRB_HaId, 0);
  EXPECT_EQ(b.SRB_Flags, SRB_DIR_IN);
  EXPECT_EQ(b.SRB_Target, 3);
  EXPECT_EQ(b.SRB_Lun, 0);
  EXPECT_EQ(b.SRB_BufLen, 66u);
  // The block is packed: copy the pointer fields out rather than bind a
  // reference to a misaligned member.
  EXPECT_NE(static_cast<const void*>(b.SRB_BufPointer), nullptr);
  EXPECT_EQ(b.SRB_SenseLen, 14);
  EXPECT_EQ(b.SRB_CDBLen, 10);
  EXPECT_EQ(static_cast<const void*>(b.SRB_PostProc), nullptr);
  EXPECT_EQ(std::memcmp(b.CDBByte, cdb.data(), cdb.size()), 0);

  // Everything the request does not set is zero: header reserve, Rsvd1,
  // HaStat/TargStat, Rsvd2, CDB bytes past the CDB, and the sense area.
  auto zero = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) EXPECT_EQ(raw[i], 0) << "byte " << i;
  };
  zero(4, 8);
  zero(10, 12);
  zero(offsetof(SRB_ExecSCSICmd, SRB_HaStat), offsetof(SRB_ExecSCSICmd, SRB_PostProc));
  zero(offsetof(SRB_ExecSCSICmd, SRB_PostProc), 48);
  zero(48 + 10, 80);

  EXPECT_TRUE(request.Succeeded());
  EXPECT_EQ(request.DataBuffer()[2], 0x0E);
}

TEST(ExecScsiRequest, BytesTheDriveDidNotSendReadAsZero) {
  auto sim = SimBus(kOneDrive);
  const std::array<std::uint8_t, 10> cdb = {0x51};
  const ScsiRequest request = ExecScsiRequest(*sim, 0, 3, cdb, 10, 66);
  ASSERT_TRUE(request.Succeeded());
  ASSERT_EQ(request.DataBuffer().size(), 1001u);
  for (std::size_t i = 3; i < request.DataBuffer().size(); ++i) ASSERT_EQ(request.DataBuffer()[i], 0) << i;
}

TEST(ExecScsiRequest, TransfersNoMoreThanAskedFor) {
  auto sim = SimBus(kOneDrive);
  const std::array<std::uint8_t, 10> cdb = {0x25};
  const ScsiRequest request = ExecScsiRequest(*sim, 0, 3, cdb, 10, 3);
  ASSERT_TRUE(request.Succeeded());
  EXPECT_EQ(request.DataBuffer()[2], 0x12);
  EXPECT_EQ(request.DataBuffer()[3], 0x00);
}

TEST(ExecScsiRequest, WaitsForACompletionFromAnotherThread) {
  auto sim = SimBus(kOneDrive);
  const std::array<std::uint8_t, 10> capacity = {0x25};
  const ScsiRequest ok = ExecScsiRequest(*sim, 0, 4, capacity, 10, 8);
  ASSERT_TRUE(ok.Succeeded());
  EXPECT_EQ(ok.DataBuffer()[7], 0x08);

  const std::array<std::uint8_t, 10> atip = {0x43, 0, 4, 0, 0, 0, 0, 0, 0x1C, 0};
  const ScsiRequest failed = ExecScsiRequest(*sim, 0, 4, atip, 10, 28);
  EXPECT_FALSE(failed.Succeeded());
  EXPECT_EQ(failed.SenseKey(), 6);
}

// A block a manager keeps pending (an installed library, a drive that takes
// 50 ms) is looked at on every pass, and between passes the wait gives the
// core away: a few yields at first, then sleeps that grow to a millisecond
// and stay there. Pass by pass through the pause it is given, the manager
// completing the block at the 200th.
TEST(WaitWhilePending, ReadsEveryPassAndSleepsUpToAMillisecond) {
  using std::chrono::microseconds;
  std::uint8_t status = SS_PENDING;
  std::vector<microseconds> pauses;
  const std::uint8_t final = WaitWhilePending(status, [&](unsigned pass) {
    EXPECT_EQ(pass, pauses.size());
    pauses.push_back(PendingPause(pass));
    if (pauses.size() == 200) status = SS_COMP;
  });
  EXPECT_EQ(final, SS_COMP);
  ASSERT_EQ(pauses.size(), 200u);
  for (std::size_t i = 0; i < pauses.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(pauses[i], microseconds(1000));
    EXPECT_EQ(pauses[i] == microseconds(0), i < kPendingSpinPasses);
    EXPECT_GE(pauses[i], i > 0 ? pauses[i - 1] : microseconds(0));
  }
  EXPECT_EQ(pauses.back(), microseconds(1000));
  // The spin is short: a waiter on a request that takes 50 ms sleeps for
  // nearly all of it.
  microseconds asleep{0};
  unsigned pass = 0;
  for (; asleep < microseconds(50000); ++pass) asleep += PendingPause(pass);
  EXPECT_LT(pass, 150u);
  // A status already final is returned without a pause.
  status = SS_ERR;
  EXPECT_EQ(WaitWhilePending(status, [](unsigned) { ADD_FAILURE(); }), SS_ERR);
}

TEST(ExecScsiRequest, SenseKeyIsTheLowFourBitsOrZeroWithoutSense) {
  auto sim = SimBus(kOneDrive);
  const std::array<std::uint8_t, 10> atip = {0x43, 0, 4, 0, 0, 0, 0, 0, 0x1C, 0};
  const std::array<std::uint8_t, 10> capacity = {0x25};
  struct Case {
    int target;
    std::array<std::uint8_t, 10> cdb;
    std::uint8_t status;
    std::uint8_t senseKey;
  };
  for (const Case& c : {Case{3, atip, SS_ERR, 5}, Case{5, capacity, SS_ERR, 0}, Case{5, atip, SS_ABORTED, 0}}) {
    const ScsiRequest r = ExecScsiRequest(*sim, 0, c.target, c.cdb, 10, 28);
    EXPECT_FALSE(r.Succeeded());
    EXPECT_EQ(r.RequestBlock().SRB_Status, c.status);
    EXPECT_EQ(r.SenseKey(), c.senseKey);
  }
}

TEST(ExecScsiRequest, AnOpcodeTheDriveLacksIsAnIllegalRequest) {
  auto sim = SimBus(kOneDrive);
  const std::array<std::uint8_t, 6> inquiry = {0x12, 0, 0, 0, 36, 0};
  const ScsiRequest r = ExecScsiRequest(*sim, 0, 3, inquiry, 6, 36);
  EXPECT_FALSE(r.Succeeded());
  EXPECT_EQ(r.SenseKey(), 5);
}

TEST(ExecScsiRequest, RaisesTheRangeErrorBeforeSendingAnything) {
  auto sim = SimBus(kOneDrive);
  const std::array<std::uint8_t, 10> cdb = {0x25};
  EXPECT_THROW(ExecScsiRequest(*sim, 256, 0, cdb, 10, 8), RangeError);
  EXPECT_THROW(ExecScsiRequest(*sim, 0, -1, cdb, 10, 8), RangeError);
  EXPECT_THROW(ExecScsiRequest(*sim, 0, 3, cdb, 10, 1002), RangeError);
  EXPECT_THROW(ExecScsiRequest(*sim, 0, 3, cdb, 17, 8), RangeError);
  EXPECT_TRUE(sim->Sent().empty());
  try {
    ExecScsiRequest(*sim, 300, 0, cdb, 10, 8);
  } catch (const RangeError& e) {
    EXPECT_STREQ(e.what(), "Range check error");
  }
  // The edges of the ranges are accepted.
  EXPECT_FALSE(ExecScsiRequest(*sim, 255, 255, cdb, 10, 1001).Succeeded());
}

TEST(ClearBuffer, ZeroesUpToTheDataBufferAndRaisesPastIt) {
  std::vector<std::uint8_t> buffer(1001, 0xAA);
  ClearBuffer(buffer.data(), 1001);
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 1001);

  std::fill(buffer.begin(), buffer.end(), 0xAA);
  EXPECT_THROW(ClearBuffer(buffer.data(), 1002), RangeError);
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 1001);

  std::fill(buffer.begin(), buffer.end(), 0xAA);
  ClearBuffer(buffer.data(), 12);
  EXPECT_EQ(buffer[11], 0);
  EXPECT_EQ(buffer[12], 0xAA);
}

struct InstallCase {
  const char* name;
  std::string directory;
  int platform;
  std::vector<std::string> files;
  bool expected;
  friend void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }
};

class CheckAspiInstalledTest : public ::testing::TestWithParam<InstallCase> {};

TEST_P(CheckAspiInstalledTest, Decides) {
  const InstallCase& c = GetParam();
  BusDescription bus;
  bus.platform.windows_directory = c.directory;
  bus.platform.platform_id = static_cast<std::uint32_t>(c.platform);
  bus.platform.files = c.files;
  SimulatedManager sim(bus);
  EXPECT_EQ(CheckAspiInstalled(sim), c.expected);
}

const std::vector<std::string> kNt = {"C:\\WINNT\\system32\\wnaspi32.dll", "C:\\WINNT\\system\\winaspi.dll",
                                      "C:\\WINNT\\system32\\drivers\\aspi32.sys", "C:\\WINNT\\system\\wowpost.exe"};
const std::vector<std::string> k9x = {"C:\\WINDOWS\\system\\wnaspi32.dll", "C:\\WINDOWS\\system\\winaspi.dll",
                                      "C:\\WINDOWS\\system\\aspienum.vxd", "C:\\WINDOWS\\system\\iosubsys\\apix.vxd"};
std::vector<std::string> Rebase(std::vector<std::string> files, std::string_view from, std::string_view to) {
  for (auto& f : files) f = std::string(to) + f.substr(from.size());
  return files;
}
std::vector<std::string> Some(const std::vector<std::string>& files, std::initializer_list<int> which) {
  std::vector<std::string> out;
  for (int i : which) out.push_back(files[static_cast<std::size_t>(i)]);
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckAspiInstalledTest,
    ::testing::Values(
        InstallCase{"NtAllFour", "C:\\WINNT", 2, kNt, true},
        InstallCase{"NtNone", "C:\\WINNT", 2, {}, true},
        InstallCase{"NtOne", "C:\\WINNT", 2, Some(kNt, {0}), false},
        InstallCase{"NtTwo", "C:\\WINNT", 2, Some(kNt, {1, 3}), false},
        InstallCase{"NtThree", "C:\\WINNT", 2, Some(kNt, {0, 1, 2}), false},
        InstallCase{"NtIgnoresTheOtherList", "C:\\WINNT", 2,
                    [] { auto v = Rebase(k9x, "C:\\WINDOWS", "C:\\WINNT"); v.insert(v.end(), kNt.begin(), kNt.end()); return v; }(), true},
        InstallCase{"OtherIgnoresTheNtList", "C:\\WINDOWS", 1,
                    [] { auto v = Rebase(kNt, "C:\\WINNT", "C:\\WINDOWS"); v.insert(v.end(), k9x.begin(), k9x.end()); return v; }(), true},
        InstallCase{"NtPartlyPlusOtherList", "C:\\WINNT", 2,
                    [] { auto v = Rebase(k9x, "C:\\WINDOWS", "C:\\WINNT"); v.push_back(kNt[0]); return v; }(), false},
        InstallCase{"NinetyFiveAllFour", "C:\\WINDOWS", 1, k9x, true},
        InstallCase{"NinetyFiveThree", "C:\\WINDOWS", 1, Some(k9x, {0, 1, 3}), false},
        InstallCase{"Win32sUsesTheOtherList", "C:\\WINDOWS", 0, k9x, true},
        InstallCase{"CaseDoesNotMatter", "c:\\windows", 1,
                    {"C:\\WINDOWS\\SYSTEM\\WNASPI32.DLL", "c:\\windows\\system\\winaspi.dll",
                     "C:\\Windows\\System\\AspiEnum.vxd", "C:\\WINDOWS\\SYSTEM\\IOSUBSYS\\APIX.VXD"},
                    true},
        InstallCase{"RootGetsNoSecondBackslash", "C:\\", 2, Rebase(kNt, "C:\\WINNT\\", "C:\\"), true},
        InstallCase{"RootWithDoubledBackslashIsWrong", "C:\\", 2,
                    {"C:\\\\system32\\wnaspi32.dll", "C:\\system\\winaspi.dll", "C:\\system32\\drivers\\aspi32.sys",
                     "C:\\system\\wowpost.exe"},
                    false},
        InstallCase{"NulEndsTheDirectory", std::string("C:\\WINNT\0junk", 13), 2, kNt, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckAspiInstalled, WithoutAPlatformInTheBusFileItPasses) {
  auto sim = SimBus(R"({"adapters": []})");
  EXPECT_TRUE(CheckAspiInstalled(*sim));
}

}  // namespace
}  // namespace orvane::scsi
