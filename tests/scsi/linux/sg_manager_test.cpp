#include "scsi/linux/sg_manager.h"

#include "scsi/linux/linux_platform.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "scsi/aspi.h"
#include "scsi/discovery.h"
#include "common/lines.h"
#include "support/fake_sg.h"

namespace orvane::scsi {
namespace {

using ::testing::ElementsAre;
using orvane::testing::FakeSysfs;
using orvane::testing::FakeSystem;

std::vector<std::string> Identifiers(const std::vector<SgManager::Adapter>& adapters) {
  std::vector<std::string> out;
  for (const auto& a : adapters) out.push_back(a.procName);
  return out;
}

SRB_HAInquiry HaInquiry(Wnaspi32& aspi, int ha) {
  SRB_HAInquiry b{};
  b.SRB_Cmd = SC_HA_INQUIRY;
  b.SRB_HaId = static_cast<std::uint8_t>(ha);
  SendAndWait(aspi, b);
  return b;
}

std::uint8_t DevType(Wnaspi32& aspi, int ha, int target, int lun = 0) {
  SRB_GDEVBlock b{};
  b.SRB_Cmd = SC_GET_DEV_TYPE;
  b.SRB_HaId = static_cast<std::uint8_t>(ha);
  b.SRB_Target = static_cast<std::uint8_t>(target);
  b.SRB_Lun = static_cast<std::uint8_t>(lun);
  SendAndWait(aspi, b);
  return b.SRB_Status;
}

// ---------------------------------------------------------------------------
// The sysfs layout as adapters and devices.

class SgManagerBus : public ::testing::Test {
 protected:
  // Nodes closed after every command unless a hold is given.
  std::unique_ptr<SgManager> Make(std::chrono::milliseconds holdOpen = std::chrono::milliseconds(0)) {
    auto sys = std::make_unique<FakeSystem>();
    sys->sysfs = sysfs.Root();
    system = sys.get();
    return std::make_unique<SgManager>(std::move(sys), sysfs.Root(), "/dev", holdOpen);
  }
  FakeSysfs sysfs;
  FakeSystem* system = nullptr;
};

TEST_F(SgManagerBus, OneAdapterPerHostAndChannelInNumericOrder) {
  sysfs.AddHost(10, "virtio_scsi");
  sysfs.AddHost(2, "sym53c8xx", "7");
  sysfs.AddHost(0, "ata_piix");
  sysfs.AddHost(1, "ata_piix");  // the second IDE channel, nothing on it
  sysfs.AddDevice("0:0:0:0", 5, "sg0", "sr0");
  sysfs.AddDevice("2:2:4:0", 0, "sg2");
  sysfs.AddDevice("2:0:1:0", 5, "sg1", "sr1");
  sysfs.AddDevice("10:0:0:3", 0, "sg3");
  auto sg = Make();

  EXPECT_EQ(sg->GetASPI32SupportInfo(), (static_cast<std::uint32_t>(SS_COMP) << 8) | 5u);
  std::vector<std::pair<int, int>> hostChannel;
  for (const auto& a : sg->Adapters()) hostChannel.emplace_back(a.host, a.channel);
  EXPECT_THAT(hostChannel, ElementsAre(std::pair(0, 0), std::pair(1, 0), std::pair(2, 0), std::pair(2, 2),
                                       std::pair(10, 0)));
  EXPECT_THAT(Identifiers(sg->Adapters()),
              ElementsAre("ata_piix", "ata_piix", "sym53c8xx", "sym53c8xx", "virtio_scsi"));

  // Each adapter answers for its own host and channel only.
  EXPECT_EQ(DevType(*sg, 0, 0), SS_COMP);
  EXPECT_EQ(DevType(*sg, 1, 0), SS_NO_DEVICE);
  EXPECT_EQ(DevType(*sg, 2, 1), SS_COMP);
  EXPECT_EQ(DevType(*sg, 2, 4), SS_NO_DEVICE);
  EXPECT_EQ(DevType(*sg, 3, 4), SS_COMP);
  EXPECT_EQ(DevType(*sg, 3, 1), SS_NO_DEVICE);
  EXPECT_EQ(DevType(*sg, 4, 0), SS_NO_DEVICE);  // LUN 3 only
  EXPECT_EQ(DevType(*sg, 4, 0, 3), SS_COMP);
  EXPECT_EQ(DevType(*sg, 5, 0), SS_INVALID_HA);
  EXPECT_EQ(HaInquiry(*sg, 5).SRB_Status, SS_INVALID_HA);
}

TEST_F(SgManagerBus, ADeviceThatComesLaterIsFoundByTheNextScan) {
  sysfs.AddHost(0, "ata_piix");
  sysfs.AddDevice("0:0:0:0", 0, "sg0");
  auto sg = Make();
  sg->GetASPI32SupportInfo();
  sysfs.AddDevice("0:0:1:0", 5, "sg1", "sr0");
  EXPECT_EQ(DevType(*sg, 0, 1), SS_NO_DEVICE);
  sg->GetASPI32SupportInfo();  // a scan begins
  EXPECT_EQ(DevType(*sg, 0, 1), SS_COMP);
  EXPECT_EQ(DevType(*sg, 0, 0), SS_COMP);
}

// --drive names a drive by its nodes: the block node, the generic node, a
// link to either, or a bare name under the device folder.
TEST_F(SgManagerBus, DeviceNodesNameTheDriveAtItsAddress) {
  sysfs.AddHost(0, "ata_piix");
  sysfs.AddHost(3, "usb-storage");
  sysfs.AddDevice("0:0:0:0", 0, "sg0");
  sysfs.AddDevice("0:0:1:0", 5, "sg1", "sr0");
  sysfs.AddDevice("3:0:0:0", 5, "sg2");  // no sr driver bound
  const std::filesystem::path dev = sysfs.Root() / "dev";
  std::filesystem::create_directories(dev);
  for (const char* node : {"sg0", "sg1", "sr0", "sg2"}) std::ofstream(dev / node) << "";
  std::filesystem::create_symlink("sr0", dev / "cdrom");
  SgManager sg(std::make_unique<FakeSystem>(), sysfs.Root(), dev.string());
  sg.GetASPI32SupportInfo();

  EXPECT_THAT(sg.DeviceNodes(0, 1), ElementsAre(dev.string() + "/sr0", dev.string() + "/sg1"));
  EXPECT_THAT(sg.DeviceNodes(1, 0), ElementsAre(dev.string() + "/sg2"));
  EXPECT_TRUE(sg.DeviceNodes(0, 5).empty());
  EXPECT_TRUE(sg.DeviceNodes(7, 0).empty());

  EXPECT_EQ(sg.FindNode((dev / "sr0").string()), std::pair(0, 1));
  EXPECT_EQ(sg.FindNode((dev / "sg1").string()), std::pair(0, 1));
  EXPECT_EQ(sg.FindNode((dev / "cdrom").string()), std::pair(0, 1));
  EXPECT_EQ(sg.FindNode("sg2"), std::pair(1, 0));
  EXPECT_EQ(sg.FindNode((dev / "sg0").string()), std::pair(0, 0));  // a disk: the caller keeps to CD-ROM drives
  EXPECT_EQ(sg.FindNode((dev / "sr9").string()), std::nullopt);
  EXPECT_EQ(sg.FindNode("/elsewhere/sr0"), std::nullopt);
}

TEST_F(SgManagerBus, AdapterIdentifierAndScsiId) {
  sysfs.AddHost(0, "a_driver_name_of_21_b");  // longer than the 16-byte field
  sysfs.AddHost(1, "ahc", "6");
  sysfs.AddHost(2, "ata_piix");               // no SPI transport: no id of its own
  sysfs.AddHost(3, "odd", "-1");              // id outside 0 to 255
  sysfs.AddHost(4, "", "300");
  auto sg = Make();
  sg->GetASPI32SupportInfo();

  const SRB_HAInquiry longName = HaInquiry(*sg, 0);
  EXPECT_EQ(longName.SRB_Status, SS_COMP);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(longName.HA_Identifier), 16), "a_driver_name_of");
  EXPECT_EQ(longName.HA_SCSI_ID, 7);
  EXPECT_EQ(longName.HA_Count, 5);
  // The largest transfer it carries, in HA_Unique bytes 4-7: 64 KiB.
  EXPECT_EQ(longName.HA_Unique[4] | longName.HA_Unique[5] << 8 | longName.HA_Unique[6] << 16 |
                longName.HA_Unique[7] << 24,
            65536);

  const SRB_HAInquiry spi = HaInquiry(*sg, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(spi.HA_Identifier)), "ahc");
  EXPECT_EQ(spi.HA_SCSI_ID, 6);
  for (std::size_t i = 3; i < 16; ++i) EXPECT_EQ(spi.HA_Identifier[i], 0);

  EXPECT_EQ(HaInquiry(*sg, 2).HA_SCSI_ID, 7);
  EXPECT_EQ(HaInquiry(*sg, 3).HA_SCSI_ID, 7);
  const SRB_HAInquiry empty = HaInquiry(*sg, 4);
  EXPECT_EQ(empty.HA_SCSI_ID, 7);
  EXPECT_EQ(empty.HA_Identifier[0], 0);
}

// The adapter carries what the least of its drives' block queues takes
// (max_hw_sectors_kb; for a CD drive without a block node, what its sg node
// says), at most 64 KiB; 64 KiB where no drive tells.
TEST_F(SgManagerBus, TheAdapterCarriesWhatItsDrivesQueuesTake) {
  sysfs.AddHost(0, "ahci");
  sysfs.AddDevice("0:0:0:0", 5, "sg0", "sr0");
  sysfs.SetMaxHwSectorsKb("0:0:0:0", "sr0", "32767");
  sysfs.AddDevice("0:0:1:0", 5, "sg1", "sr1");
  sysfs.SetMaxHwSectorsKb("0:0:1:0", "sr1", "32");  // a bridge's 32 KiB
  sysfs.AddHost(1, "usb-storage");
  sysfs.AddDevice("1:0:0:0", 5, "sg2", "sr2");
  sysfs.SetMaxHwSectorsKb("1:0:0:0", "sr2", "120");
  sysfs.AddHost(2, "odd");
  sysfs.AddDevice("2:0:0:0", 5, "sg3", "sr3");  // no queue to read
  sysfs.AddDevice("2:0:1:0", 5, "sg4", "sr4");
  sysfs.SetMaxHwSectorsKb("2:0:1:0", "sr4", "nonsense");
  sysfs.AddHost(3, "tiny");
  sysfs.AddDevice("3:0:0:0", 5, "sg5", "sr5");
  sysfs.SetMaxHwSectorsKb("3:0:0:0", "sr5", "1");
  sysfs.AddHost(4, "usb-storage");
  sysfs.AddDevice("4:0:0:0", 5, "sg6");  // no sr driver: the sg node tells
  sysfs.AddDevice("4:0:1:0", 0, "sg7");  // a disk: its node is not opened
  sysfs.AddHost(5, "usb-storage");
  sysfs.AddDevice("5:0:0:0", 5, "sg8");  // an sg node that does not tell
  sysfs.AddHost(6, "usb-storage");
  sysfs.AddDevice("6:0:0:0", 5, "sg9");  // held by another program
  auto sg = Make();
  system->maxTransfers = {{"/dev/sg6", 32 * 1024 + 512}, {"/dev/sg7", 4096}, {"/dev/sg9", 4096}};
  system->openErrors = {{"/dev/sg9", -EBUSY}};
  sg->GetASPI32SupportInfo();
  const auto most = [&](int ha) {
    const SRB_HAInquiry b = HaInquiry(*sg, ha);
    return b.HA_Unique[4] | b.HA_Unique[5] << 8 | b.HA_Unique[6] << 16 | b.HA_Unique[7] << 24;
  };
  EXPECT_EQ(most(0), 32 * 1024);
  EXPECT_EQ(most(1), 64 * 1024);
  EXPECT_EQ(most(2), 64 * 1024);
  EXPECT_EQ(most(3), 1024);
  EXPECT_EQ(most(4), 32 * 1024);
  EXPECT_EQ(most(5), 64 * 1024);
  EXPECT_EQ(most(6), 64 * 1024);
  EXPECT_EQ(std::count(system->opened.begin(), system->opened.end(), "/dev/sg7"), 0);
  EXPECT_EQ(system->openFds, 0);
}

TEST_F(SgManagerBus, NoScsiHostsIsAUsableManagerWithNoAdapters) {
  auto sg = Make();
  EXPECT_EQ(sg->GetASPI32SupportInfo(), static_cast<std::uint32_t>(SS_COMP) << 8);
}

TEST(SgManagerNoSysfs, WithoutSysfsTheManagerIsNotAvailable) {
  SgManager sg(std::make_unique<FakeSystem>(), "/nonexistent-orvane-sysfs", "/dev");
  EXPECT_NE((sg.GetASPI32SupportInfo() >> 8) & 0xFF, SS_COMP);
}

TEST_F(SgManagerBus, ScanListsTheBusAndNamesTheDeniedDrive) {
  sysfs.AddHost(0, "ata_piix");
  sysfs.AddHost(1, "ata_piix");
  sysfs.AddDevice("0:0:0:0", 0, "sg0");
  sysfs.AddDevice("0:0:1:0", 5, "sg1", "sr0");
  auto sg = Make();
  system->openErrors["/dev/sg0"] = -EACCES;  // a disk: group 'disk', no hint wanted
  system->openErrors["/dev/sg1"] = -EACCES;
  system->openErrors["/dev/sr0"] = -EACCES;
  system->groups["/dev/sg1"] = "cdrom";

  VectorLines lines;
  CdromDrives drives;
  ScanScsiBus(*sg, lines, drives);
  EXPECT_THAT(lines.lines, ElementsAre("Hostadapter ata_piix AspiNum: 0, SCSI-ID: 7", "  Inquiry failed..??",
                                       "  Inquiry failed..??", "", "Hostadapter ata_piix AspiNum: 1, SCSI-ID: 7",
                                       ""));
  EXPECT_TRUE(drives.empty());
  EXPECT_THAT(sg->PermissionHints(),
              ElementsAre("orvane: cannot open /dev/sg1 (permission denied): add yourself to the group 'cdrom' "
                          "(sudo adduser $USER cdrom) and log in again"));
  EXPECT_EQ(system->openFds, 0);
}

// ---------------------------------------------------------------------------
// One command: what is sent, and how the answer ends.

class SgManagerExec : public SgManagerBus {
 protected:
  void SetUp() override {
    sysfs.AddHost(0, "sym53c8xx", "7");
    sysfs.AddDevice("0:0:2:0", 5, "sg1", "sr0");
    sysfs.AddDevice("0:0:3:0", 0, "sg2");
    manager = Make();
  }
  // READ DISC INFORMATION at target 2, or another target.
  ScsiRequest Run(int target = 2, int transferLength = 34) {
    const std::array<std::uint8_t, 10> cdb = {0x51, 0, 0, 0, 0, 0, 0, 0, 0x22, 0};
    return ExecScsiRequest(*manager, 0, target, cdb, 10, transferLength);
  }
  std::unique_ptr<SgManager> manager;
};

TEST_F(SgManagerExec, SendsTheCdbDataInToTheSgNode) {
  system->answers.push_back([](sg_io_hdr_t& h) {
    static_cast<std::uint8_t*>(h.dxferp)[0] = 0x00;
    static_cast<std::uint8_t*>(h.dxferp)[1] = 0x20;
    return 0;
  });
  const ScsiRequest r = Run();
  EXPECT_TRUE(r.Succeeded());
  EXPECT_EQ(r.DataBuffer()[1], 0x20);
  EXPECT_THAT(system->opened, ElementsAre("/dev/sg1"));
  EXPECT_EQ(system->openFlags[0] & O_ACCMODE, O_RDWR);
  EXPECT_NE(system->openFlags[0] & O_NONBLOCK, 0);
  ASSERT_EQ(system->headers.size(), 1u);
  const sg_io_hdr_t& h = system->headers[0];
  EXPECT_EQ(h.interface_id, 'S');
  EXPECT_EQ(h.dxfer_direction, SG_DXFER_FROM_DEV);
  EXPECT_EQ(h.dxfer_len, 34u);
  EXPECT_GE(h.timeout, 30'000u);
  EXPECT_GE(h.mx_sb_len, 18);
  EXPECT_THAT(system->cdbs[0], ElementsAre(0x51, 0, 0, 0, 0, 0, 0, 0, 0x22, 0));
  EXPECT_EQ(system->openFds, 0);
}

TEST_F(SgManagerExec, ShortTransferLeavesZerosWhateverTheResidue) {
  // The caller's buffer is not cleared; what the drive did not send must not
  // show through, and a residue of 0 where 26 bytes are missing changes nothing.
  for (int resid : {26, 0}) {
    system->answers.push_back([resid](sg_io_hdr_t& h) {
      auto* p = static_cast<std::uint8_t*>(h.dxferp);
      for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(0x10 + i);
      h.resid = resid;
      return 0;
    });
    std::array<std::uint8_t, 64> buffer;
    buffer.fill(0xAA);
    SRB_ExecSCSICmd b{};
    b.SRB_Cmd = SC_EXEC_SCSI_CMD;
    b.SRB_Flags = SRB_DIR_IN;
    b.SRB_Target = 2;
    b.SRB_BufLen = 34;
    b.SRB_BufPointer = buffer.data();
    b.SRB_SenseLen = SENSE_LEN;
    b.SRB_CDBLen = 10;
    b.CDBByte[0] = 0x51;
    SendAndWait(*manager, b);
    EXPECT_EQ(b.SRB_Status, SS_COMP);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(buffer[i], 0x10 + i) << "resid " << resid;
    for (int i = 8; i < 34; ++i) EXPECT_EQ(buffer[i], 0) << "byte " << i << " resid " << resid;
    for (int i = 34; i < 64; ++i) EXPECT_EQ(buffer[i], 0xAA) << "beyond SRB_BufLen, byte " << i;
  }
}

// What the answer of one SG_IO (or of the open before it) becomes.
struct OutcomeCase {
  const char* name;
  std::map<std::string, int> openErrors;
  std::vector<FakeSystem::Answer> answers;
  std::uint8_t status;
  std::vector<std::uint8_t> sense;  // the 16 bytes of SenseArea expected; empty: all 0
  std::uint8_t haStat = HASTAT_OK;  // not OK: the drive is there, the command did not get through
};

std::vector<std::uint8_t> Sense18() {
  // Fixed-format sense, NOT READY (2), ASC 3A (medium not present), 18 bytes.
  return {0x70, 0, 0x02, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x3A, 0x01, 0, 0x11, 0xEE, 0xFF};
}

FakeSystem::Answer Fails(int err) {
  return [err](sg_io_hdr_t&) { return -err; };
}
FakeSystem::Answer Answers(unsigned host, unsigned driver, std::uint8_t status, std::vector<std::uint8_t> sense = {}) {
  return [=](sg_io_hdr_t& h) {
    h.host_status = static_cast<unsigned short>(host);
    h.driver_status = static_cast<unsigned short>(driver);
    h.status = status;
    const std::size_t n = std::min<std::size_t>(sense.size(), h.mx_sb_len);
    std::copy_n(sense.begin(), n, h.sbp);
    h.sb_len_wr = static_cast<unsigned char>(n);
    if (h.dxfer_len > 0) static_cast<std::uint8_t*>(h.dxferp)[0] = 0x42;
    return 0;
  };
}

TEST_F(SgManagerExec, OutcomeMapping) {
  // SRB_SenseLen is 14: bytes 14 and 15 of the area stay 0.
  std::vector<std::uint8_t> sense16 = Sense18();
  sense16.resize(14);
  sense16.resize(16, 0);
  const std::vector<OutcomeCase> cases = {
      // Only a node that is gone means the drive is gone.
      {"no node can be opened", {{"/dev/sg1", -ENOENT}, {"/dev/sr0", -ENXIO}}, {}, SS_NO_DEVICE, {}},
      {"held by another program", {{"/dev/sg1", -EBUSY}, {"/dev/sr0", -EBUSY}}, {}, SS_ERR, {}, HASTAT_TIMEOUT},
      {"sg held by another program, sr not gone round to", {{"/dev/sg1", -EBUSY}}, {}, SS_ERR, {}, HASTAT_TIMEOUT},
      {"refused for rights", {{"/dev/sg1", -EACCES}, {"/dev/sr0", -EACCES}}, {}, SS_ERR, {}, HASTAT_TIMEOUT},
      {"sg refused, sr opens", {{"/dev/sg1", -EACCES}}, {Answers(0, 0, 0)}, SS_COMP, {}},
      {"ioctl fails", {}, {Fails(EIO)}, SS_ERR, {}, HASTAT_PHASE_ERR},
      {"device gone at the ioctl", {}, {Fails(ENODEV)}, SS_NO_DEVICE, {}},
      {"interrupted, then answered", {}, {Fails(EINTR), Answers(0, 0, 0)}, SS_COMP, {}},
      {"interrupted every time", {}, {Fails(EINTR), Fails(EINTR), Fails(EINTR), Fails(EINTR)},
       SS_ERR, {}, HASTAT_TIMEOUT},
      {"no connection to the target", {}, {Answers(0x01, 0, 0)}, SS_ERR, {}, HASTAT_SEL_TO},
      {"driver error", {}, {Answers(0, 0x04, 0)}, SS_ERR, {}, HASTAT_PHASE_ERR},
      {"host error wins over CHECK CONDITION", {}, {Answers(0x07, 0x08, 0x02, Sense18())}, SS_ERR, {},
       HASTAT_PHASE_ERR},
      {"DID_BUS_BUSY", {}, {Answers(0x02, 0, 0)}, SS_ERR, {}, HASTAT_TIMEOUT},
      {"DID_RESET", {}, {Answers(0x08, 0, 0)}, SS_ERR, {}, HASTAT_BUS_RESET},
      {"DID_SOFT_ERROR", {}, {Answers(0x0B, 0, 0)}, SS_ERR, {}, HASTAT_TIMEOUT},
      {"CHECK CONDITION, sense cut at SRB_SenseLen", {}, {Answers(0, 0x08, 0x02, Sense18())}, SS_ERR, sense16},
      {"CHECK CONDITION without sense", {}, {Answers(0, 0, 0x02)}, SS_ERR, {}},
      {"BUSY", {}, {Answers(0, 0, 0x08)}, SS_ERR, {}},
      {"GOOD with DRIVER_SENSE", {}, {Answers(0, 0x08, 0, Sense18())}, SS_COMP, {}},
      {"timed out in the HBA", {}, {Answers(0x03, 0, 0)}, SS_ABORTED, {}, HASTAT_COMMAND_TIMEOUT},
      {"timed out in the driver", {}, {Answers(0, 0x06, 0)}, SS_ABORTED, {}, HASTAT_COMMAND_TIMEOUT},
      {"aborted", {}, {Answers(0x05, 0, 0)}, SS_ABORTED, {}, HASTAT_PHASE_ERR},
      {"the call timed out", {}, {Fails(ETIMEDOUT)}, SS_ABORTED, {}, HASTAT_COMMAND_TIMEOUT},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.name);
    system->openErrors = c.openErrors;
    system->answers.assign(c.answers.begin(), c.answers.end());
    const ScsiRequest r = Run();
    EXPECT_EQ(r.RequestBlock().SRB_Status, c.status);
    EXPECT_EQ(r.RequestBlock().SRB_HaStat, c.haStat);
    std::vector<std::uint8_t> expected = c.sense;
    expected.resize(16, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(r.RequestBlock().SenseArea, r.RequestBlock().SenseArea + 16), expected);
    if (c.status == SS_COMP) {
      EXPECT_EQ(r.DataBuffer()[0], 0x42);
    }
    EXPECT_TRUE(system->answers.empty());
    EXPECT_EQ(system->openFds, 0);
  }
  // Every node that was refused for rights had another way in, but one.
  EXPECT_EQ(manager->PermissionHints().size(), 1u);
}

TEST_F(SgManagerExec, SenseIsCutAtASmallerSenseLen) {
  system->answers.push_back(Answers(0, 0, 0x02, Sense18()));
  SRB_ExecSCSICmd b{};
  b.SRB_Cmd = SC_EXEC_SCSI_CMD;
  b.SRB_Flags = SRB_DIR_IN;
  b.SRB_Target = 2;
  b.SRB_SenseLen = 3;
  b.SRB_CDBLen = 6;
  SendAndWait(*manager, b);
  EXPECT_EQ(b.SRB_Status, SS_ERR);
  EXPECT_EQ(SenseKey(b), 2);
  EXPECT_EQ(b.SenseArea[3], 0);
  EXPECT_EQ(system->headers.at(0).dxfer_direction, SG_DXFER_NONE);
}

TEST_F(SgManagerExec, PermissionHintOncePerNodeAndOnlyForCdDrives) {
  system->openErrors = {{"/dev/sg1", -EACCES}, {"/dev/sr0", -EACCES}, {"/dev/sg2", -EPERM}};
  system->groups = {{"/dev/sg1", "cdrom"}, {"/dev/sg2", "disk"}};
  EXPECT_EQ(Run().RequestBlock().SRB_Status, SS_ERR);
  EXPECT_EQ(Run().RequestBlock().SRB_Status, SS_ERR);
  EXPECT_EQ(Run(3).RequestBlock().SRB_Status, SS_ERR);
  EXPECT_THAT(manager->PermissionHints(),
              ElementsAre("orvane: cannot open /dev/sg1 (permission denied): add yourself to the group 'cdrom' "
                          "(sudo adduser $USER cdrom) and log in again"));
}

TEST_F(SgManagerExec, PermissionHintForANodeOnlyRootMayOpen) {
  system->openErrors = {{"/dev/sg1", -ENOENT}, {"/dev/sr0", -EACCES}};
  system->groups = {{"/dev/sr0", "root"}};
  Run();
  EXPECT_THAT(manager->PermissionHints(),
              ElementsAre("orvane: cannot open /dev/sr0 (permission denied): only root may open it; have the "
                          "administrator give the drive to the group 'cdrom'"));
}

TEST_F(SgManagerExec, DeviceGoneBeforeTheCommandEndsItAtOnce) {
  // Seen by the scan, unplugged before INFO.
  EXPECT_EQ(DevType(*manager, 0, 2), SS_COMP);
  sysfs.RemoveDevice("0:0:2:0");
  EXPECT_EQ(DevType(*manager, 0, 2), SS_NO_DEVICE);
  EXPECT_EQ(Run().RequestBlock().SRB_Status, SS_NO_DEVICE);
  EXPECT_TRUE(system->opened.empty());
}

// A read scan's block: READ(10) of 32 sectors into buffer, bufLen bytes.
SRB_ExecSCSICmd Read10Block(std::vector<std::uint8_t>& buffer, std::uint32_t bufLen) {
  SRB_ExecSCSICmd b{};
  b.SRB_Cmd = SC_EXEC_SCSI_CMD;
  b.SRB_Flags = SRB_DIR_IN;
  b.SRB_Target = 2;
  b.SRB_BufLen = bufLen;
  b.SRB_BufPointer = buffer.data();
  b.SRB_SenseLen = SENSE_LEN;
  b.SRB_CDBLen = 10;
  const std::uint8_t read10[10] = {0x28, 0, 0, 0, 0x12, 0x34, 0, 0, 0x20, 0};
  std::copy(std::begin(read10), std::end(read10), b.CDBByte);
  return b;
}

// 64 KiB carried whole in both directions, the sg node's reserved buffer
// grown to carry it; a byte more is refused before the drive is asked.
TEST_F(SgManagerExec, CarriesA64KiBRead) {
  system->answers.push_back([](sg_io_hdr_t& h) {
    for (unsigned i = 0; i < h.dxfer_len; ++i) static_cast<std::uint8_t*>(h.dxferp)[i] = static_cast<std::uint8_t>(i * 7);
    return 0;
  });
  std::vector<std::uint8_t> buffer(65536 + 16, 0xAA);
  SRB_ExecSCSICmd b = Read10Block(buffer, 65536);
  SendAndWait(*manager, b);
  EXPECT_EQ(b.SRB_Status, SS_COMP);
  ASSERT_EQ(system->headers.size(), 1u);
  EXPECT_EQ(system->headers[0].dxfer_len, 65536u);
  EXPECT_THAT(system->cdbs[0], ElementsAre(0x28, 0, 0, 0, 0x12, 0x34, 0, 0, 0x20, 0));
  for (std::size_t i = 0; i < 65536; ++i) ASSERT_EQ(buffer[i], static_cast<std::uint8_t>(i * 7)) << i;
  for (std::size_t i = 65536; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xAA) << i;
  EXPECT_THAT(system->reserved, ElementsAre(std::pair<std::string, int>("/dev/sg1", 65536)));

  b.SRB_BufLen = 65537;
  SendAndWait(*manager, b);
  EXPECT_EQ(b.SRB_Status, SS_INVALID_SRB);
  EXPECT_EQ(system->headers.size(), 1u);
}

TEST_F(SgManagerExec, RefusesWhatItCannotCarry) {
  const std::array<std::uint8_t, 6> cdb = {0x12, 0, 0, 0, 36, 0};
  EXPECT_EQ(ExecScsiRequest(*manager, 1, 2, cdb, 6, 36).RequestBlock().SRB_Status, SS_INVALID_HA);
  EXPECT_EQ(ExecScsiRequest(*manager, 0, 2, cdb, 0, 36).RequestBlock().SRB_Status, SS_INVALID_SRB);
  EXPECT_EQ(ExecScsiRequest(*manager, 0, 5, cdb, 6, 36).RequestBlock().SRB_Status, SS_NO_DEVICE);

  SRB_ExecSCSICmd out{};
  out.SRB_Cmd = SC_EXEC_SCSI_CMD;
  out.SRB_Flags = SRB_DIR_OUT;
  out.SRB_Target = 2;
  out.SRB_CDBLen = 6;
  SendAndWait(*manager, out);
  EXPECT_EQ(out.SRB_Status, SS_INVALID_SRB);

  SRB_GDEVBlock unknown{};
  unknown.SRB_Cmd = 0x07;
  SendAndWait(*manager, unknown);
  EXPECT_EQ(unknown.SRB_Status, SS_INVALID_CMD);
  EXPECT_TRUE(system->opened.empty());
}

// A device's later commands open the node its first found in sysfs, once
// the node says it is still the device's.
TEST_F(SgManagerExec, LaterCommandsOpenTheDevicesNodeOnceItSaysWhoseItIs) {
  EXPECT_TRUE(Run().Succeeded());
  EXPECT_TRUE(system->askedWhose.empty());  // found through sysfs
  EXPECT_TRUE(Run().Succeeded());
  EXPECT_THAT(system->askedWhose, ElementsAre("/dev/sg1"));
  EXPECT_THAT(system->ioPaths, ElementsAre("/dev/sg1", "/dev/sg1"));

  // Unplugged and plugged back without a scan: the drive's old node went to
  // the disk that came meanwhile, the drive has another. The old node is
  // opened, says it is the disk's, and the drive is looked up anew.
  sysfs.RemoveDevice("0:0:2:0");
  sysfs.RemoveDevice("0:0:3:0");
  sysfs.AddDevice("0:0:3:0", 0, "sg1");
  sysfs.AddDevice("0:0:2:0", 5, "sg4", "sr0");
  EXPECT_TRUE(Run().Succeeded());
  EXPECT_EQ(system->ioPaths.back(), "/dev/sg4");
  EXPECT_THAT(system->opened, ElementsAre("/dev/sg1", "/dev/sg1", "/dev/sg1", "/dev/sg4"));
  EXPECT_EQ(system->openFds, 0);

  // A node that cannot say whose it is, and one that does not open, are
  // forgotten too: the command goes where sysfs says.
  system->sysfs.clear();
  EXPECT_TRUE(Run().Succeeded());
  system->openErrors["/dev/sg4"] = -EBUSY;
  sysfs.RemoveDevice("0:0:2:0");
  sysfs.AddDevice("0:0:2:0", 5, "sg5", "sr0");
  system->sysfs = sysfs.Root();
  EXPECT_TRUE(Run().Succeeded());
  EXPECT_TRUE(Run().Succeeded());
  EXPECT_THAT(std::vector(system->ioPaths.end() - 3, system->ioPaths.end()),
              ElementsAre("/dev/sg4", "/dev/sg5", "/dev/sg5"));
  EXPECT_EQ(system->openFds, 0);

  // A scan forgets every node: the next command looks its device up.
  const std::size_t asked = system->askedWhose.size();
  manager->GetASPI32SupportInfo();
  EXPECT_TRUE(Run().Succeeded());
  EXPECT_EQ(system->askedWhose.size(), asked);
}

// A known node that another program takes for itself and never gives back,
// and one that never says whose it is: neither makes the drive gone, and
// each command goes the way sysfs says.
TEST_F(SgManagerExec, AKnownNodeHeldOrSilentForEver) {
  EXPECT_TRUE(Run().Succeeded());
  system->openErrors["/dev/sg1"] = -EBUSY;
  for (int i = 0; i < 3; ++i) {
    const ScsiRequest r = Run();
    EXPECT_EQ(r.RequestBlock().SRB_Status, SS_ERR);
    EXPECT_EQ(r.RequestBlock().SRB_HaStat, HASTAT_TIMEOUT);
  }
  system->openErrors.clear();
  EXPECT_TRUE(Run().Succeeded());

  system->sysfs.clear();  // SG_GET_SCSI_ID answers ENOTTY from now on
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Run().Succeeded());
  EXPECT_EQ(system->ioPaths.size(), 5u);
  for (const std::string& path : system->ioPaths) EXPECT_EQ(path, "/dev/sg1");
  EXPECT_EQ(system->openFds, 0);
}

// Nodes held open between reads: a scan's thousands of READ(10)s open the
// node once, and a device that leaves meanwhile is still seen to be gone.
class SgManagerHeld : public SgManagerExec {
 protected:
  std::uint8_t Read(int target = 2, std::uint32_t bufLen = 65536) {
    buffer.assign(bufLen, 0xAA);
    SRB_ExecSCSICmd b = Read10Block(buffer, bufLen);
    b.SRB_Target = static_cast<std::uint8_t>(target);
    SendAndWait(*manager, b);
    return b.SRB_Status;
  }
  std::vector<std::uint8_t> buffer;
};

TEST_F(SgManagerHeld, ReadsOfADeviceShareItsNodeAndNothingElseDoes) {
  manager = Make(std::chrono::hours(1));
  EXPECT_EQ(Read(), SS_COMP);
  EXPECT_EQ(Read(), SS_COMP);
  EXPECT_EQ(Read(3), SS_COMP);
  EXPECT_EQ(Read(), SS_COMP);
  EXPECT_THAT(system->opened, ElementsAre("/dev/sg1", "/dev/sg2"));
  EXPECT_THAT(system->ioPaths, ElementsAre("/dev/sg1", "/dev/sg1", "/dev/sg2", "/dev/sg1"));
  EXPECT_EQ(system->openFds, 2);
  // The held node's reserve grows once for the reads of 64 KiB.
  EXPECT_THAT(system->reserved, ElementsAre(std::pair<std::string, int>("/dev/sg1", 65536),
                                            std::pair<std::string, int>("/dev/sg2", 65536)));

  // Any other command opens a node of its own, whose reserve the kernel
  // cleared, and closes it.
  EXPECT_TRUE(Run().Succeeded());
  EXPECT_EQ(system->opened.size(), 3u);
  EXPECT_EQ(system->openFds, 2);

  // A node whose SG_IO fails is not kept.
  system->answers.push_back(Fails(EIO));
  EXPECT_EQ(Read(), SS_ERR);
  EXPECT_EQ(system->openFds, 1);
  EXPECT_EQ(Read(), SS_COMP);
  EXPECT_EQ(system->opened.size(), 4u);
}

// Nodes still held when the manager ends are closed with it.
TEST(HeldNodes, EndingClosesEveryNodeHeld) {
  FakeSystem system;
  {
    HeldNodes held(system, std::chrono::hours(1));
    held.GiveBack({0, 0, 2, 0}, {system.Open("/dev/sg1", O_RDWR), kSgDefaultReserve});
    held.GiveBack({0, 0, 3, 0}, {system.Open("/dev/sg2", O_RDWR), kSgDefaultReserve});
    // A second node given back for a device that has one: the older goes.
    held.GiveBack({0, 0, 2, 0}, {system.Open("/dev/sg1", O_RDWR), kSgDefaultReserve});
    EXPECT_EQ(system.openFds, 2);
    const auto taken = held.Take({0, 0, 3, 0});
    ASSERT_TRUE(taken);
    EXPECT_EQ(system.fdPaths.at(taken->fd), "/dev/sg2");
    EXPECT_FALSE(held.Take({0, 0, 3, 0}));
    system.Close(taken->fd);
  }
  EXPECT_EQ(system.openFds, 0);
}

TEST_F(SgManagerHeld, WhatTheDriveSaysItDidNotSendReadsAsZero) {
  manager = Make(std::chrono::hours(1));
  // A residue the HBA counts right (half the transfer, or all of it: the
  // drive sent nothing), and one larger than the transfer (a bridge that
  // lies), which is no measure of anything and leaves the data.
  struct Case {
    int resid;
    std::uint8_t at0, at2047, at2048;
  };
  for (const Case c : {Case{2048, 0x55, 0x55, 0}, Case{4096, 0, 0, 0}, Case{99999, 0x55, 0x55, 0x55},
                       Case{-5, 0x55, 0x55, 0x55}}) {
    SCOPED_TRACE(c.resid);
    system->answers.push_back([resid = c.resid](sg_io_hdr_t& h) {
      std::fill_n(static_cast<std::uint8_t*>(h.dxferp), h.dxfer_len, 0x55);  // what the reserve held
      h.resid = resid;
      return 0;
    });
    EXPECT_EQ(Read(2, 4096), SS_COMP);
    EXPECT_EQ(buffer[0], c.at0);
    EXPECT_EQ(buffer[2047], c.at2047);
    EXPECT_EQ(buffer[2048], c.at2048);
    EXPECT_EQ(buffer[4095], c.at2048);
  }
}

TEST_F(SgManagerHeld, NodeOfADeviceThatLeftIsPutAside) {
  struct Case {
    const char* name;
    bool deviceStillListed;  // another device (or the same, plugged back) at its address
    std::uint8_t status;
    std::vector<std::string> opened;
  };
  // Unplugged, its node goes too and does not open.
  const std::vector<Case> cases = {
      {"unplugged", false, SS_NO_DEVICE, {"/dev/sg1", "/dev/sg1"}},
      {"plugged back at the same address", true, SS_COMP, {"/dev/sg1", "/dev/sg1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sysfs.AddDevice("0:0:2:0", 5, "sg1", "sr0");
    manager = Make(std::chrono::hours(1));
    EXPECT_EQ(Read(), SS_COMP);
    if (!c.deviceStillListed) {
      sysfs.RemoveDevice("0:0:2:0");
      system->openErrors["/dev/sg1"] = -ENOENT;
    }
    system->answers.push_back(Fails(ENODEV));  // the held node's device has gone
    EXPECT_EQ(Read(), c.status);
    EXPECT_EQ(system->opened, c.opened);
    EXPECT_EQ(system->openFds, c.status == SS_COMP ? 1 : 0);
  }
}

TEST_F(SgManagerHeld, IdleNodeIsClosedByItself) {
  manager = Make(std::chrono::milliseconds(1));
  // No timing is asserted: the node is closed some time after its hold.
  const auto awaitNoOpenNode = [&] {
    for (int i = 0; i < 10'000 && system->openFds != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  EXPECT_EQ(Read(), SS_COMP);
  awaitNoOpenNode();
  EXPECT_EQ(system->openFds, 0);
  // The closing thread, idle since, closes the next read's node too.
  EXPECT_EQ(Read(), SS_COMP);
  EXPECT_THAT(system->opened, ElementsAre("/dev/sg1", "/dev/sg1"));
  awaitNoOpenNode();
  EXPECT_EQ(system->openFds, 0);
}

TEST(LinuxWin32, TheInstallationCheckPasses) {
  LinuxWin32 win;
  EXPECT_TRUE(CheckAspiInstalled(win));
}

}  // namespace
}  // namespace orvane::scsi
