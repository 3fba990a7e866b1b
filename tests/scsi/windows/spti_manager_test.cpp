#include "scsi/windows/spti_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "scsi/aspi.h"
#include "scsi/discovery.h"
#include "common/lines.h"

namespace orvane::scsi {
namespace {

using ::testing::ElementsAre;

// 36 bytes of standard INQUIRY data.
std::vector<std::uint8_t> Inquiry(std::uint8_t type, const std::string& vendor, const std::string& product) {
  std::vector<std::uint8_t> data(36, ' ');
  data[0] = type;
  for (int i = 1; i < 8; ++i) data[i] = 0;
  data[4] = 31;  // additional length
  std::memcpy(&data[8], vendor.data(), std::min<std::size_t>(vendor.size(), 8));
  std::memcpy(&data[16], product.data(), std::min<std::size_t>(product.size(), 16));
  std::memcpy(&data[32], "1.00", 4);
  return data;
}

// Drive letters, handles and the port driver's answers, from tables; every
// call is recorded.
class FakeSpti final : public SptiSystem {
 public:
  using Answer = std::function<std::uint32_t(SptiPassThrough&)>;
  struct Drive {
    bool cdrom = true;
    std::uint32_t openError = 0;
    std::uint32_t addressError = 0;
    SptiAddress address;
    std::uint32_t inquiryError = 0;
    std::vector<SptiBus> buses;
    std::uint32_t maxTransfer = 0;  // MaximumTransferLength; 0: the query fails
  };

  // A CD-ROM drive at an address, with the port's list of its buses.
  static Drive At(SptiAddress address, std::vector<SptiBus> buses = {}) {
    Drive d;
    d.address = address;
    d.buses = std::move(buses);
    return d;
  }
  static Drive NotCdrom() {
    Drive d;
    d.cdrom = false;
    return d;
  }
  static Drive Refusing(std::uint32_t error) {
    Drive d;
    d.openError = error;
    return d;
  }

  std::map<char, Drive> drives;
  std::deque<Answer> answers;  // one per pass-through; GOOD with no data when empty

  std::vector<std::string> opened;  // every path tried, in order
  std::vector<SptiPassThrough> requests;
  std::vector<char> requestDrives;  // the drive each pass-through went to
  int openHandles = 0;

  std::uint32_t LogicalDrives() override {
    std::uint32_t mask = 0;
    for (const auto& [letter, drive] : drives) mask |= 1u << (letter - 'A');
    return mask;
  }
  bool IsCdrom(char letter) override { return drives.at(letter).cdrom; }
  std::uint32_t Open(const std::string& path, SptiHandle& handle) override {
    opened.push_back(path);
    const char letter = path.size() == 6 ? path[4] : '?';
    if (path != "\\\\.\\" + std::string(1, letter) + ':' || !drives.contains(letter)) return 2;
    if (drives[letter].openError != 0) return drives[letter].openError;
    ++openHandles;
    handle = static_cast<SptiHandle>(letter);
    return 0;
  }
  std::uint32_t GetAddress(SptiHandle handle, SptiAddress& address) override {
    const Drive& d = drives.at(static_cast<char>(handle));
    if (d.addressError == 0) address = d.address;
    return d.addressError;
  }
  std::uint32_t GetInquiryData(SptiHandle handle, std::vector<SptiBus>& buses) override {
    const Drive& d = drives.at(static_cast<char>(handle));
    if (d.inquiryError == 0) buses = d.buses;
    return d.inquiryError;
  }
  std::uint32_t PassThrough(SptiHandle handle, SptiPassThrough& request) override {
    requests.push_back(request);
    requestDrives.push_back(static_cast<char>(handle));
    if (answers.empty()) return 0;
    Answer a = std::move(answers.front());
    answers.pop_front();
    return a(request);
  }
  std::uint32_t MaxTransfer(SptiHandle handle, std::uint32_t& bytes) override {
    const Drive& d = drives.at(static_cast<char>(handle));
    if (d.maxTransfer == 0) return 1;  // ERROR_INVALID_FUNCTION
    bytes = d.maxTransfer;
    return 0;
  }
  void Close(SptiHandle) override { --openHandles; }
};

SRB_HAInquiry HaInquiry(Wnaspi32& aspi, int ha) {
  SRB_HAInquiry b{};
  b.SRB_Cmd = SC_HA_INQUIRY;
  b.SRB_HaId = static_cast<std::uint8_t>(ha);
  SendAndWait(aspi, b);
  return b;
}

SRB_GDEVBlock DevType(Wnaspi32& aspi, int ha, int target, int lun = 0) {
  SRB_GDEVBlock b{};
  b.SRB_Cmd = SC_GET_DEV_TYPE;
  b.SRB_HaId = static_cast<std::uint8_t>(ha);
  b.SRB_Target = static_cast<std::uint8_t>(target);
  b.SRB_Lun = static_cast<std::uint8_t>(lun);
  SendAndWait(aspi, b);
  return b;
}

std::string Identifier(const SRB_HAInquiry& b) {
  return std::string(reinterpret_cast<const char*>(b.HA_Identifier), sizeof b.HA_Identifier).c_str();
}

// ---------------------------------------------------------------------------
// Drive letters, ports and paths as adapters and devices.

class SptiManagerBus : public ::testing::Test {
 protected:
  FakeSpti system;
  SptiManager manager{system};
};

TEST_F(SptiManagerBus, OneAdapterPerPortAndPathInAscendingOrder) {
  system.drives['C'] = FakeSpti::NotCdrom();
  // E: the second drive of port 0's first path, beside a disk; the port's
  // second path is empty and the adapter's id there is 6.
  system.drives['E'] = FakeSpti::At({0, 0, 1, 0}, {{0, 7,
                                                     {{0, 0, true, Inquiry(0x00, "ATA", "QEMU HARDDISK")},
                                                      {1, 0, true, Inquiry(0x05, "QEMU", "QEMU DVD-ROM")}}},
                                                    {1, 6, {}}});
  // D: alone on port 2, whose port keeps no list.
  system.drives['D'] = FakeSpti::At({2, 0, 3, 0});
  system.drives['D'].inquiryError = 1;
  // F: a drive that does not say where it sits.
  system.drives['F'].addressError = 1;

  EXPECT_EQ(manager.GetASPI32SupportInfo(), (static_cast<std::uint32_t>(SS_COMP) << 8) | 3u);
  std::vector<std::pair<int, int>> portPath;
  for (const auto& a : manager.Adapters()) portPath.emplace_back(a.port, a.path);
  EXPECT_THAT(portPath, ElementsAre(std::pair(0, 0), std::pair(0, 1), std::pair(2, 0)));

  const SRB_HAInquiry first = HaInquiry(manager, 0);
  EXPECT_EQ(first.SRB_Status, SS_COMP);
  EXPECT_EQ(first.HA_Count, 3);
  EXPECT_EQ(first.HA_SCSI_ID, 7);
  EXPECT_EQ(Identifier(first), "Port 0 Path 0");
  EXPECT_EQ(HaInquiry(manager, 1).HA_SCSI_ID, 6);
  EXPECT_EQ(Identifier(HaInquiry(manager, 2)), "Port 2 Path 0");
  EXPECT_EQ(HaInquiry(manager, 2).HA_SCSI_ID, 7);  // no list: the usual id
  EXPECT_EQ(HaInquiry(manager, 3).SRB_Status, SS_INVALID_HA);

  struct Case {
    int ha, target;
    std::uint8_t status, type;
  };
  for (const Case& c : {Case{0, 0, SS_COMP, 0x00}, Case{0, 1, SS_COMP, 0x05}, Case{0, 2, SS_NO_DEVICE, 0},
                        Case{1, 0, SS_NO_DEVICE, 0}, Case{2, 3, SS_COMP, 0x05}, Case{2, 0, SS_NO_DEVICE, 0},
                        Case{3, 0, SS_INVALID_HA, 0}}) {
    const SRB_GDEVBlock b = DevType(manager, c.ha, c.target);
    EXPECT_EQ(b.SRB_Status, c.status) << c.ha << ':' << c.target;
    if (c.status == SS_COMP) {
      EXPECT_EQ(b.SRB_DeviceType, c.type) << c.ha << ':' << c.target;
    }
  }
  // Only the CD-ROM letters are opened, each handle closed again.
  EXPECT_THAT(system.opened, ElementsAre("\\\\.\\D:", "\\\\.\\E:", "\\\\.\\F:"));
  EXPECT_EQ(system.openHandles, 0);
}

TEST_F(SptiManagerBus, TwoDrivesOfOnePortShareItsAdaptersAndTheTableIsReadAtEveryScan) {
  const std::vector<SptiBus> buses = {{0, 7, {{0, 0, true, Inquiry(0x05, "A", "ONE")}}},
                                      {1, 7, {{0, 0, true, Inquiry(0x05, "B", "TWO")}}}};
  system.drives['D'] = FakeSpti::At({1, 0, 0, 0}, buses);
  EXPECT_EQ(manager.GetASPI32SupportInfo() & 0xFF, 2u);
  system.drives['E'] = FakeSpti::At({1, 1, 0, 0}, buses);
  EXPECT_EQ(manager.Adapters().size(), 2u);  // not before the next scan
  EXPECT_EQ(manager.GetASPI32SupportInfo() & 0xFF, 2u);

  // Each device's commands go to its own letter.
  const std::array<std::uint8_t, 10> cdb = {0x25};
  EXPECT_TRUE(ExecScsiRequest(manager, 1, 0, cdb, 10, 8).Succeeded());
  EXPECT_TRUE(ExecScsiRequest(manager, 0, 0, cdb, 10, 8).Succeeded());
  EXPECT_THAT(system.requestDrives, ElementsAre('E', 'D'));
}

// A drive unplugged and plugged back at its letter: no scan keeps anything
// of it for the next, neither a handle nor a failure. A letter that opens
// and does not say where its drive sits (Wine's ERROR_INVALID_FUNCTION once
// the process's table of CD-ROM nodes is full) is left out of that scan.
TEST_F(SptiManagerBus, ADriveThatLeftIsListedAgainAtTheFirstScanItAnswers) {
  system.drives['D'] = FakeSpti::At({2, 0, 0, 0});
  system.drives['G'] = FakeSpti::At({2, 3, 0, 0});
  ASSERT_EQ(manager.GetASPI32SupportInfo() & 0xFF, 2u);
  struct Scan {
    const char* name;
    std::uint32_t openError, addressError;
    bool listed;
  };
  for (const Scan& s : {Scan{"unplugged", kSptiErrorFileNotFound, 0, false},
                        Scan{"back, its requests refused", 0, 1, false}, Scan{"back", 0, 0, true}}) {
    system.drives['G'].openError = s.openError;
    system.drives['G'].addressError = s.addressError;
    EXPECT_EQ(manager.GetASPI32SupportInfo() & 0xFF, s.listed ? 2u : 1u) << s.name;
    EXPECT_EQ(manager.FindLetter("G:"), s.listed ? std::optional(std::pair(1, 0)) : std::nullopt) << s.name;
    EXPECT_EQ(manager.DeviceIdentity(1, 0), s.listed ? "port 2 path 3 target 0 lun 0" : "") << s.name;
    EXPECT_EQ(system.openHandles, 0) << s.name;
  }
  const std::array<std::uint8_t, 10> cdb = {0x25};
  EXPECT_TRUE(ExecScsiRequest(manager, 1, 0, cdb, 10, 8).Succeeded());
  EXPECT_THAT(system.requestDrives, ElementsAre('G'));
}

// The adapter's MaximumTransferLength, the least of its drives', goes into
// HA_Unique bytes 4-7, at most 64 KiB; 64 KiB where no drive tells.
TEST_F(SptiManagerBus, TheAdapterCarriesWhatItsDrivesTake) {
  system.drives['D'] = FakeSpti::At({0, 0, 0, 0});
  system.drives['D'].maxTransfer = 128 * 1024;
  system.drives['E'] = FakeSpti::At({0, 0, 1, 0});
  system.drives['E'].maxTransfer = 32 * 1024;  // a bridge's
  system.drives['F'] = FakeSpti::At({1, 0, 0, 0});
  system.drives['F'].maxTransfer = 1024 * 1024;
  system.drives['G'] = FakeSpti::At({2, 0, 0, 0});  // the query fails
  ASSERT_EQ(manager.GetASPI32SupportInfo() & 0xFF, 3u);
  const auto most = [&](int ha) {
    const SRB_HAInquiry b = HaInquiry(manager, ha);
    return b.HA_Unique[4] | b.HA_Unique[5] << 8 | b.HA_Unique[6] << 16 | b.HA_Unique[7] << 24;
  };
  EXPECT_EQ(most(0), 32 * 1024);
  EXPECT_EQ(most(1), 64 * 1024);
  EXPECT_EQ(most(2), 64 * 1024);
}

// --drive names a drive by its letter, written as Windows users write it.
TEST_F(SptiManagerBus, DriveLettersNameTheDrives) {
  system.drives['D'] = FakeSpti::At({1, 0, 0, 0}, {{0, 7,
                                                     {{0, 0, true, Inquiry(0x05, "A", "ONE")},
                                                      {1, 0, true, Inquiry(0x00, "ATA", "DISK")}}}});
  system.drives['G'] = FakeSpti::At({3, 0, 2, 0});
  manager.GetASPI32SupportInfo();
  EXPECT_EQ(manager.DriveLetter(0, 0), "D:");
  EXPECT_EQ(manager.DriveLetter(1, 2), "G:");
  EXPECT_EQ(manager.DriveLetter(0, 1), std::nullopt);  // the disk beside it has no letter of ours
  EXPECT_EQ(manager.DriveLetter(2, 0), std::nullopt);
  for (const char* name : {"G:", "g:", "G:\\", "\\\\.\\G:"})
    EXPECT_EQ(manager.FindLetter(name), std::pair(1, 2)) << name;
  EXPECT_EQ(manager.FindLetter("D:"), std::pair(0, 0));
  for (const char* name : {"E:", "G", "GG:", "", "G:\\x"}) EXPECT_EQ(manager.FindLetter(name), std::nullopt) << name;
}

TEST_F(SptiManagerBus, NoCdDrivesIsAUsableManagerWithNoAdapters) {
  system.drives['C'] = FakeSpti::NotCdrom();
  EXPECT_EQ(manager.GetASPI32SupportInfo(), static_cast<std::uint32_t>(SS_COMP) << 8);
}

TEST_F(SptiManagerBus, TheScanListsTheDiskFromThePortsInquiryData) {
  system.drives['D'] = FakeSpti::At({0, 0, 1, 0}, {{0, 7,
                                                     {{0, 0, true, Inquiry(0x00, "ATA", "QEMU HARDDISK")},
                                                      {1, 0, true, Inquiry(0x05, "QEMU", "QEMU DVD-ROM")}}}});
  system.answers.push_back([](SptiPassThrough& r) {
    const auto answer = Inquiry(0x05, "QEMU", "QEMU DVD-ROM");
    std::copy_n(answer.begin(), std::min<std::size_t>(r.dataLength, answer.size()), r.data);
    return 0u;
  });
  VectorLines lines;
  CdromDrives drives;
  ScanScsiBus(manager, lines, drives);
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].TargetId, 1);
  // Only the drive's INQUIRY went to the drive; the disk's came from the port.
  ASSERT_EQ(system.requests.size(), 1u);
  EXPECT_EQ(system.requests[0].cdb[0], 0x12);
  EXPECT_THAT(lines.lines, ElementsAre("Hostadapter Port 0 Path 0 AspiNum: 0, SCSI-ID: 7",
                                       "   Device ID 0 , Typ 0=Disk Device",
                                       "   Devicename: ATA      QEMU HARDDISK    1.00",
                                       "   Device ID 1 , Typ 5=CD-ROM Device",
                                       "   Devicename: QEMU     QEMU DVD-ROM     1.00", ""));
}

TEST_F(SptiManagerBus, ADeviceWithoutALetterAnswersOnlyTheStandardInquiry) {
  system.drives['D'] = FakeSpti::At({0, 0, 1, 0}, {{0, 7, {{0, 0, true, Inquiry(0x00, "ATA", "DISK")}}}});
  manager.GetASPI32SupportInfo();
  const std::array<std::uint8_t, 6> inquiry = {0x12, 0, 0, 0, 5, 0};
  const ScsiRequest shortInquiry = ExecScsiRequest(manager, 0, 0, inquiry, 6, 36);
  EXPECT_TRUE(shortInquiry.Succeeded());
  EXPECT_EQ(shortInquiry.DataBuffer()[0], 0x00);
  EXPECT_EQ(shortInquiry.DataBuffer()[4], 31);  // within the allocation length
  EXPECT_EQ(shortInquiry.DataBuffer()[5], 0);   // past it
  const std::array<std::uint8_t, 6> vpd = {0x12, 1, 0x80, 0, 36, 0};
  EXPECT_FALSE(ExecScsiRequest(manager, 0, 0, vpd, 6, 36).Succeeded());
  const std::array<std::uint8_t, 10> capacity = {0x25};
  EXPECT_FALSE(ExecScsiRequest(manager, 0, 0, capacity, 10, 8).Succeeded());
  EXPECT_TRUE(system.requests.empty());
}

// ---------------------------------------------------------------------------
// One command: what is sent, and how the answer ends.

class SptiManagerExec : public SptiManagerBus {
 protected:
  void SetUp() override {
    system.drives['E'] = FakeSpti::At({1, 0, 2, 0}, {{0, 7, {{2, 0, true, Inquiry(5, "V", "CD")}}}});
    manager.GetASPI32SupportInfo();
  }
  // READ DISC INFORMATION.
  ScsiRequest Run(int transferLength = 34) {
    const std::array<std::uint8_t, 10> cdb = {0x51, 0, 0, 0, 0, 0, 0, 0, 0x22, 0};
    return ExecScsiRequest(manager, 0, 2, cdb, 10, transferLength);
  }
};

TEST_F(SptiManagerExec, SendsTheCdbDataInThroughTheDrivesLetter) {
  system.answers.push_back([](SptiPassThrough& r) {
    r.data[1] = 0x20;
    r.dataLength = 2;  // a short transfer
    return 0u;
  });
  const ScsiRequest r = Run();
  EXPECT_TRUE(r.Succeeded());
  EXPECT_EQ(r.DataBuffer()[1], 0x20);
  for (std::size_t i = 2; i < 34; ++i) EXPECT_EQ(r.DataBuffer()[i], 0) << i;
  ASSERT_EQ(system.requests.size(), 1u);
  const SptiPassThrough& sent = system.requests[0];
  EXPECT_EQ(sent.cdbLength, 10);
  EXPECT_EQ(sent.cdb[0], 0x51);
  EXPECT_EQ(sent.cdb[8], 0x22);
  EXPECT_EQ(sent.dataLength, 34u);
  EXPECT_EQ(sent.timeoutSeconds, 60u);
  EXPECT_EQ(sent.address.port, 1);
  EXPECT_EQ(sent.address.target, 2);
  EXPECT_GE(sent.senseLength, 18);
  EXPECT_EQ(system.opened.back(), "\\\\.\\E:");
  EXPECT_EQ(system.openHandles, 0);
}

// The DVD and BD commands are 12 bytes long: every byte of the CDB and its
// length reach the port, a 10-byte CDB stays 10 bytes, and the answer comes
// back into the caller's buffer.
TEST_F(SptiManagerExec, CarriesTenAndTwelveByteCdbsWhole) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> cdb;
    int transferLength;
  };
  const Case cases[] = {
      {"READ DISC STRUCTURE, ADIP", {0xAD, 0, 0, 0, 0, 0, 0, 0x11, 0, 0x24, 0, 0}, 36},
      {"READ DISC STRUCTURE, AGID and control set", {0xAD, 0, 0, 0, 0, 0, 0, 0x0E, 0, 0x28, 0x40, 0x80}, 40},
      {"GET PERFORMANCE", {0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x03, 0}, 264},
      {"GET CONFIGURATION", {0x46, 0x01, 0, 0, 0, 0, 0, 0, 0x08, 0}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    system.requests.clear();
    system.answers.push_back([](SptiPassThrough& r) {
      for (std::uint32_t i = 0; i < r.dataLength; ++i) r.data[i] = static_cast<std::uint8_t>(0x40 + i);
      return 0u;
    });
    const ScsiRequest r = ExecScsiRequest(manager, 0, 2, c.cdb, static_cast<int>(c.cdb.size()), c.transferLength);
    EXPECT_TRUE(r.Succeeded());
    ASSERT_EQ(system.requests.size(), 1u);
    const SptiPassThrough& sent = system.requests[0];
    EXPECT_EQ(sent.cdbLength, c.cdb.size());
    EXPECT_THAT(std::vector(sent.cdb.begin(), sent.cdb.begin() + sent.cdbLength), ::testing::ElementsAreArray(c.cdb));
    EXPECT_EQ(sent.dataLength, static_cast<std::uint32_t>(c.transferLength));
    for (int i = 0; i < c.transferLength; ++i)
      EXPECT_EQ(r.DataBuffer()[i], static_cast<std::uint8_t>(0x40 + i)) << "byte " << i;
  }
}

// A read scan's block: READ(10) of 32 sectors, 64 KiB, reaches the port
// and comes back whole; a byte more is refused before the port is asked.
TEST_F(SptiManagerExec, CarriesA64KiBRead) {
  system.answers.push_back([](SptiPassThrough& r) {
    for (std::uint32_t i = 0; i < r.dataLength; ++i) r.data[i] = static_cast<std::uint8_t>(i * 7);
    return 0u;
  });
  std::vector<std::uint8_t> buffer(65536 + 16, 0xAA);
  SRB_ExecSCSICmd b{};
  b.SRB_Cmd = SC_EXEC_SCSI_CMD;
  b.SRB_Flags = SRB_DIR_IN;
  b.SRB_Target = 2;
  b.SRB_BufLen = 65536;
  b.SRB_BufPointer = buffer.data();
  b.SRB_SenseLen = SENSE_LEN;
  b.SRB_CDBLen = 10;
  const std::uint8_t read10[10] = {0x28, 0, 0, 0, 0x12, 0x34, 0, 0, 0x20, 0};
  std::copy(std::begin(read10), std::end(read10), b.CDBByte);
  SendAndWait(manager, b);
  EXPECT_EQ(b.SRB_Status, SS_COMP);
  ASSERT_EQ(system.requests.size(), 1u);
  EXPECT_EQ(system.requests[0].dataLength, 65536u);
  for (std::size_t i = 0; i < 65536; ++i) ASSERT_EQ(buffer[i], static_cast<std::uint8_t>(i * 7)) << i;
  for (std::size_t i = 65536; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xAA) << i;

  b.SRB_BufLen = 65537;
  SendAndWait(manager, b);
  EXPECT_EQ(b.SRB_Status, SS_INVALID_SRB);
  EXPECT_EQ(system.requests.size(), 1u);

  const SRB_HAInquiry inquiry = HaInquiry(manager, 0);
  EXPECT_EQ(inquiry.HA_Unique[4] | inquiry.HA_Unique[5] << 8 | inquiry.HA_Unique[6] << 16 | inquiry.HA_Unique[7] << 24,
            65536);
}

TEST_F(SptiManagerExec, OutcomeMapping) {
  struct Case {
    const char* name;
    std::uint32_t error;
    std::uint8_t scsiStatus;
    std::uint8_t senseWritten;
    std::uint8_t status;
    std::uint8_t senseKey;
    std::uint8_t haStat = HASTAT_OK;  // not OK: the drive is there, the command did not get through
  };
  const std::vector<Case> cases = {
      {"good", 0, 0x00, 0, SS_COMP, 0},
      {"check condition, sense copied", 0, 0x02, 18, SS_ERR, 0x05},
      {"check condition without sense", 0, 0x02, 0, SS_ERR, 0},
      {"busy", 0, 0x08, 0, SS_ERR, 0},
      {"port timeout (STATUS_IO_TIMEOUT)", kSptiErrorSemTimeout, 0, 0, SS_ABORTED, 0, HASTAT_COMMAND_TIMEOUT},
      {"timeout", kSptiErrorTimeout, 0, 0, SS_ABORTED, 0, HASTAT_COMMAND_TIMEOUT},
      // Any other failure: no answer, and no sign that the drive is held.
      {"device error", 1117, 0, 0, SS_ERR, 0},
      {"not ready", 21, 0, 0, SS_ERR, 0},
      {"invalid function", 1, 0, 0, SS_ERR, 0},
      // Held by another program: the host adapter says so, asked again.
      {"held by another program", kSptiErrorSharingViolation, 0, 0, SS_ERR, 0, HASTAT_TIMEOUT},
      {"locked", kSptiErrorLockViolation, 0, 0, SS_ERR, 0, HASTAT_TIMEOUT},
      {"busy", kSptiErrorBusy, 0, 0, SS_ERR, 0, HASTAT_TIMEOUT},
      // Only a device that no longer exists is gone.
      {"device not connected", kSptiErrorDeviceNotConnected, 0, 0, SS_NO_DEVICE, 0},
      {"file not found", kSptiErrorFileNotFound, 0, 0, SS_NO_DEVICE, 0},
  };
  for (const Case& c : cases) {
    system.answers.push_back([&c](SptiPassThrough& r) {
      r.data[0] = 0x77;
      r.scsiStatus = c.scsiStatus;
      for (std::size_t i = 0; i < r.sense.size(); ++i) r.sense[i] = static_cast<std::uint8_t>(0xA0 + i);
      r.sense[2] = 0x05;  // ILLEGAL REQUEST
      r.senseLength = c.senseWritten;
      return c.error;
    });
    const ScsiRequest r = Run();
    const SRB_ExecSCSICmd& b = r.RequestBlock();
    EXPECT_EQ(b.SRB_Status, c.status) << c.name;
    EXPECT_EQ(b.SRB_HaStat, c.haStat) << c.name;
    EXPECT_EQ(r.SenseKey(), c.senseKey) << c.name;
    // Data only with GOOD; sense only with CHECK CONDITION, at most SRB_SenseLen bytes.
    EXPECT_EQ(r.DataBuffer()[0], c.status == SS_COMP ? 0x77 : 0) << c.name;
    const std::size_t copied = c.scsiStatus == 0x02 && c.error == 0 ? std::min<std::size_t>(c.senseWritten, SENSE_LEN) : 0;
    for (std::size_t i = 0; i < sizeof b.SenseArea; ++i)
      EXPECT_EQ(b.SenseArea[i], i < copied ? (i == 2 ? 0x05 : 0xA0 + i) : 0) << c.name << " byte " << i;
    if (c.error == 0) {
      EXPECT_EQ(b.SRB_TargStat, c.scsiStatus) << c.name;
    }
  }
  EXPECT_EQ(system.openHandles, 0);
}

TEST_F(SptiManagerExec, RefusesWhatItCannotCarry) {
  const auto send = [this](auto change) {
    std::vector<std::uint8_t> buffer(16);
    SRB_ExecSCSICmd b{};
    b.SRB_Cmd = SC_EXEC_SCSI_CMD;
    b.SRB_Flags = SRB_DIR_IN;
    b.SRB_Target = 2;
    b.SRB_BufLen = 16;
    b.SRB_BufPointer = buffer.data();
    b.SRB_SenseLen = SENSE_LEN;
    b.SRB_CDBLen = 6;
    change(b);
    SendAndWait(manager, b);
    return b.SRB_Status;
  };
  EXPECT_EQ(send([](SRB_ExecSCSICmd& b) { b.SRB_Flags = SRB_DIR_OUT; }), SS_INVALID_SRB);
  EXPECT_EQ(send([](SRB_ExecSCSICmd& b) { b.SRB_CDBLen = 0; }), SS_INVALID_SRB);
  EXPECT_EQ(send([](SRB_ExecSCSICmd& b) { b.SRB_CDBLen = 17; }), SS_INVALID_SRB);
  EXPECT_EQ(send([](SRB_ExecSCSICmd& b) { b.SRB_BufLen = 65 * 1024; }), SS_INVALID_SRB);
  EXPECT_EQ(send([](SRB_ExecSCSICmd& b) { b.SRB_BufPointer = nullptr; }), SS_INVALID_SRB);
  EXPECT_EQ(send([](SRB_ExecSCSICmd& b) { b.SRB_HaId = 1; }), SS_INVALID_HA);
  EXPECT_EQ(send([](SRB_ExecSCSICmd& b) { b.SRB_Target = 3; }), SS_NO_DEVICE);
  EXPECT_EQ(send([](SRB_ExecSCSICmd& b) { b.SRB_Lun = 1; }), SS_NO_DEVICE);
  EXPECT_EQ(send([](SRB_ExecSCSICmd& b) { b.SRB_BufLen = 0; }), SS_COMP);  // no data: TEST UNIT READY
  EXPECT_EQ(system.requests.size(), 1u);
  EXPECT_EQ(system.requests[0].data, nullptr);

  std::array<std::uint8_t, 4> unknown = {0x7F};
  EXPECT_EQ(manager.SendASPI32Command(unknown.data()), SS_INVALID_CMD);
  EXPECT_EQ(manager.SendASPI32Command(nullptr), SS_INVALID_SRB);
}

// ---------------------------------------------------------------------------
// Refused opens.

TEST_F(SptiManagerBus, ARefusedDriveIsNamedOnceWithTheRightsItNeeds) {
  system.drives['D'] = FakeSpti::Refusing(kSptiErrorAccessDenied);
  system.drives['E'] = FakeSpti::Refusing(32);  // in use: no rights would help
  system.drives['F'] = FakeSpti::At({0, 0, 0, 0});
  EXPECT_EQ(manager.GetASPI32SupportInfo() & 0xFF, 1u);
  manager.GetASPI32SupportInfo();  // a second scan meets it again
  EXPECT_THAT(manager.PermissionHints(),
              ElementsAre("orvane: cannot open drive D: (\\\\.\\D:, access denied): commands to a drive need "
                          "administrator rights; start Orvane with \"Run as administrator\""));

  // A drive that opened at the scan and refuses the command.
  system.drives['F'].openError = kSptiErrorAccessDenied;
  const std::array<std::uint8_t, 10> cdb = {0x25};
  const ScsiRequest r = ExecScsiRequest(manager, 0, 0, cdb, 10, 8);
  EXPECT_EQ(r.RequestBlock().SRB_Status, SS_ERR);
  ExecScsiRequest(manager, 0, 0, cdb, 10, 8);
  ASSERT_EQ(manager.PermissionHints().size(), 2u);
  EXPECT_THAT(manager.PermissionHints()[1], ::testing::StartsWith("orvane: cannot open drive F: "));
  EXPECT_TRUE(system.requests.empty());
  EXPECT_EQ(system.openHandles, 0);

  // Held by another program (a sharing violation): there, not gone; a
  // letter that leads nowhere any more: gone.
  system.drives['F'].openError = kSptiErrorSharingViolation;
  const ScsiRequest held = ExecScsiRequest(manager, 0, 0, cdb, 10, 8);
  EXPECT_EQ(held.RequestBlock().SRB_Status, SS_ERR);
  EXPECT_EQ(held.RequestBlock().SRB_HaStat, HASTAT_TIMEOUT);
  system.drives['F'].openError = kSptiErrorFileNotFound;
  EXPECT_EQ(ExecScsiRequest(manager, 0, 0, cdb, 10, 8).RequestBlock().SRB_Status, SS_NO_DEVICE);
}

// ---------------------------------------------------------------------------
// The port's answer to IOCTL_SCSI_GET_INQUIRY_DATA, from its bytes.

// An answer of our own making: the bus table, then the entries.
class BusInfoBytes {
 public:
  explicit BusInfoBytes(std::uint8_t buses) : bytes_(kBusInfoBusDataOffset + buses * kBusDataSize) {
    bytes_[0] = buses;
  }
  void Bus(int i, std::uint8_t units, std::uint8_t initiator, std::uint32_t firstEntry) {
    const std::size_t at = kBusInfoBusDataOffset + i * kBusDataSize;
    bytes_[at] = units;
    bytes_[at + 1] = initiator;
    Put32(at + kBusDataInquiryOffset, firstEntry);
  }
  // Appends an entry; returns its offset.
  std::uint32_t Entry(std::uint8_t path, std::uint8_t target, std::uint32_t length,
                      const std::vector<std::uint8_t>& inquiry, std::uint32_t next = 0) {
    const auto at = static_cast<std::uint32_t>(bytes_.size());
    bytes_.resize(at + kInquiryDataBytesOffset);
    bytes_[at] = path;
    bytes_[at + 1] = target;
    bytes_[at + 3] = 1;
    Put32(at + kInquiryDataLengthOffset, length);
    Put32(at + kInquiryDataNextOffset, next);
    bytes_.insert(bytes_.end(), inquiry.begin(), inquiry.end());
    return at;
  }
  void Put32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes_.size()); }
  // The answer without its last `cut` bytes, in a buffer of its own size, so
  // that AddressSanitizer reports a byte read past its end.
  std::vector<SptiBus> Parse(std::size_t cut = 0) const {
    const std::vector<std::uint8_t> answer(bytes_.begin(), bytes_.end() - static_cast<std::ptrdiff_t>(cut));
    return ParseAdapterBusInfo(answer.data(), answer.size());
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

TEST(SptiBusInfo, BusesAndTheirChainsOfEntries) {
  BusInfoBytes b(2);
  const std::uint32_t second = b.Entry(0, 3, 36, Inquiry(0x00, "ATA", "DISK"));
  const std::uint32_t first = b.Entry(0, 1, 36, Inquiry(0x05, "ATA", "CD"), second);
  b.Bus(0, 2, 7, first);
  b.Bus(1, 0, 6, 0);
  const std::vector<SptiBus> buses = b.Parse();
  ASSERT_EQ(buses.size(), 2u);
  EXPECT_EQ(buses[0].initiatorId, 7);
  ASSERT_EQ(buses[0].devices.size(), 2u);
  EXPECT_EQ(buses[0].devices[0].target, 1);
  EXPECT_EQ(buses[0].devices[0].inquiry, Inquiry(0x05, "ATA", "CD"));
  EXPECT_TRUE(buses[0].devices[0].claimed);
  EXPECT_EQ(buses[0].devices[1].target, 3);
  EXPECT_EQ(buses[1].path, 1);
  EXPECT_EQ(buses[1].initiatorId, 6);
  EXPECT_TRUE(buses[1].devices.empty());
}

TEST(SptiBusInfo, TheEntriesNameThePath) {
  // Wine: each drive's own path, listed as bus 0.
  BusInfoBytes b(1);
  b.Bus(0, 1, 7, b.Entry(2, 2, 36, Inquiry(0x05, "QEMU", "CD")));
  const std::vector<SptiBus> buses = b.Parse();
  ASSERT_EQ(buses.size(), 1u);
  EXPECT_EQ(buses[0].path, 2);
}

// Each bus's devices, as the lengths of their INQUIRY bytes.
std::vector<std::vector<std::size_t>> InquiryLengths(const std::vector<SptiBus>& buses) {
  std::vector<std::vector<std::size_t>> out;
  for (const SptiBus& bus : buses) {
    out.emplace_back();
    for (const SptiBusDevice& d : bus.devices) out.back().push_back(d.inquiry.size());
  }
  return out;
}

TEST(SptiBusInfo, NothingIsReadOutsideTheAnswer) {
  // An entry's 12-byte header, then `length` bytes of INQUIRY data, as the
  // last thing in the answer; the answer is then cut by `cut` bytes.
  struct Case {
    const char* what;
    std::uint32_t length;
    std::size_t inquiryBytes;
    std::size_t cut;
    std::vector<std::size_t> expected;  // the lengths of the devices read
  };
  const Case cases[] = {
      {"the header ends exactly at the end", 36, 0, 0, {0}},
      {"the header one byte past the end", 36, 0, 1, {}},
      {"the header eleven bytes past the end", 36, 0, 11, {}},
      {"the INQUIRY bytes end exactly at the end", 36, 36, 0, {36}},
      {"the INQUIRY bytes one byte past the end", 36, 36, 1, {35}},
      {"a length far beyond the end", 4000, 36, 6, {30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BusInfoBytes b(1);
    b.Bus(0, 1, 7, b.Entry(0, 0, c.length, std::vector<std::uint8_t>(c.inquiryBytes, 0x05)));
    EXPECT_EQ(InquiryLengths(b.Parse(c.cut)), std::vector<std::vector<std::size_t>>{c.expected});
  }

  // A chain whose next entry starts in the answer's last few bytes, or far
  // outside it; a bus whose first entry is outside.
  for (const std::uint32_t fromEnd : {11u, 1u}) {
    SCOPED_TRACE(fromEnd);
    BusInfoBytes b(1);
    const std::uint32_t first = b.Entry(0, 0, 36, Inquiry(0x05, "V", "P"));
    b.Put32(first + kInquiryDataNextOffset, b.Size() - fromEnd);
    b.Bus(0, 3, 7, first);
    EXPECT_EQ(InquiryLengths(b.Parse()), (std::vector<std::vector<std::size_t>>{{36}}));
  }
  {
    BusInfoBytes b(2);
    b.Bus(0, 3, 7, b.Entry(0, 0, 36, Inquiry(0x05, "V", "P"), 0xFFFFFFF0u));
    b.Bus(1, 1, 7, 0xFFFFFFFFu);
    EXPECT_EQ(InquiryLengths(b.Parse()), (std::vector<std::vector<std::size_t>>{{36}, {}}));
  }
  {  // a chain that comes back to itself ends with the bus's count
    BusInfoBytes b(1);
    const std::uint32_t at = b.Entry(0, 0, 36, Inquiry(0x05, "V", "P"));
    b.Put32(at + kInquiryDataNextOffset, at);
    b.Bus(0, 3, 7, at);
    EXPECT_EQ(b.Parse()[0].devices.size(), 3u);
  }
  {  // more buses counted than the answer holds
    BusInfoBytes b(2);
    EXPECT_EQ(b.Parse(kBusDataSize).size(), 1u);
    EXPECT_TRUE(ParseAdapterBusInfo(nullptr, 0).empty());
  }
}

}  // namespace
}  // namespace orvane::scsi
