// Load: the largest bus the manager can report (255 host adapters with a
// device at every target 0 to 7), INFO on every CD-ROM drive of it, and a
// long run of INFO on one drive with the heap measured before and after.
// Figures are printed for the record; nothing here is timed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rig.h"

namespace orvane::hardening {
namespace {

using scsi::BusDescription;
using scsi::Reply;
using scsi::SimAdapter;
using scsi::SimDevice;

Reply Data(std::vector<std::uint8_t> bytes) { return {Reply::Kind::Data, std::move(bytes)}; }

Reply Inquiry(std::uint8_t type, const std::string& product) {
  std::vector<std::uint8_t> b(36, ' ');
  b[0] = type;
  for (std::size_t i = 1; i < 8; ++i) b[i] = 0;
  const std::string vendor = "LOAD";
  for (std::size_t i = 0; i < vendor.size(); ++i) b[8 + i] = static_cast<std::uint8_t>(vendor[i]);
  for (std::size_t i = 0; i < product.size() && i < 16; ++i) b[16 + i] = static_cast<std::uint8_t>(product[i]);
  return Data(std::move(b));
}

// READ DISC INFORMATION: byte 2 (erasable, last session, status), sessions,
// disc type, and the lead-out M S F at bytes 21-23.
Reply DiscInfo(std::uint8_t flags, std::uint8_t m, std::uint8_t s, std::uint8_t f) {
  std::vector<std::uint8_t> b(34, 0);
  b[1] = 0x20;
  b[2] = flags;
  b[4] = 1;
  b[21] = m;
  b[22] = s;
  b[23] = f;
  return Data(std::move(b));
}

// ATIP: byte 6 (disc type, sub-type, A1 valid) and the lead-in M S F.
Reply Atip(std::uint8_t kind, std::uint8_t m, std::uint8_t s, std::uint8_t f) {
  std::vector<std::uint8_t> b(28, 0);
  b[1] = 0x1A;
  b[4] = 0xD0;
  b[6] = kind;
  b[8] = m;
  b[9] = s;
  b[10] = f;
  b[16] = 0x12;
  b[17] = 0x34;
  b[18] = 0xC0;
  return Data(std::move(b));
}

const Reply kNotReady{Reply::Kind::Sense, {0x70, 0, 0x02, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x3A, 0}};

// Eight devices: CD-ROM drives at targets 0, 3, 4 and 6 (a CD-RW, a CD-R, an
// empty drive, a closed disc), a disk, a tape, a scanner and a write-once
// device between them.
std::vector<SimDevice> EightDevices() {
  std::vector<SimDevice> d(8);
  for (std::uint8_t t = 0; t < 8; ++t) d[t].target = t;
  d[0].inquiry = Inquiry(5, "CD-RW");
  d[0].read_capacity = Data({0, 0, 0x12, 0x34, 0, 0, 8, 0});
  d[0].read_disc_information = DiscInfo(0x11, 79, 59, 74);
  d[0].read_atip = Atip(0xC4, 97, 26, 65);
  d[1].inquiry = Inquiry(0, "DISK");
  d[2].inquiry = Inquiry(1, "TAPE");
  d[3].inquiry = Inquiry(5, "CD-R");
  d[3].read_capacity = Data({0, 0x05, 0, 0, 0, 0, 8, 0});
  d[3].read_disc_information = DiscInfo(0x00, 74, 0, 0);
  d[3].read_atip = Atip(0x00, 97, 24, 1);
  d[4].inquiry = Inquiry(5, "NO DISC");
  d[4].read_capacity = kNotReady;
  d[5].inquiry = Inquiry(6, "SCANNER");
  d[6].inquiry = Inquiry(5, "CLOSED");
  d[6].read_capacity = Data({0, 0x04, 0xE3, 0x54, 0, 0, 8, 0});
  d[6].read_disc_information = DiscInfo(0x0E, 79, 59, 74);
  d[6].read_atip = Atip(0x4C, 97, 34, 23);
  d[7].inquiry = Inquiry(4, "WORM");
  return d;
}

BusDescription Bus(int adapters) {
  BusDescription bus;
  for (int a = 0; a < adapters; ++a) {
    SimAdapter adapter;
    const std::string id = "LOAD HBA " + std::to_string(a);
    for (std::size_t i = 0; i < id.size(); ++i) adapter.identifier[i] = static_cast<std::uint8_t>(id[i]);
    adapter.devices = EightDevices();
    bus.adapters.push_back(std::move(adapter));
  }
  return bus;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

TEST(Load, EveryCdromOf255AdaptersWithEightDevicesEach) {
  // What each adapter's four drives report, in entry order, on a bus of one.
  Rig one(Bus(1));
  ASSERT_EQ(one.StartUp(), "");
  ASSERT_EQ(one.form.DriveEntryCount(), 4);
  std::vector<Outcome> expected;
  for (int i = 0; i < 4; ++i) expected.push_back(one.Info(i));

  const auto start = std::chrono::steady_clock::now();
  Rig rig(Bus(255));
  ASSERT_EQ(rig.StartUp(), "");
  const double scanSeconds = Seconds(start);

  // Per adapter: its line, two lines for each of 8 devices, an empty line.
  ASSERT_EQ(rig.form.StatusLog().size(), 255u * 18u);
  EXPECT_EQ(rig.form.StatusLog()[254 * 18], "Hostadapter LOAD HBA 254 AspiNum: 254, SCSI-ID: 7");
  ASSERT_EQ(rig.program.cdromDrives.size(), 255u * 4u);
  ASSERT_EQ(rig.form.DriveEntryCount(), 255 * 4);

  const auto infoStart = std::chrono::steady_clock::now();
  const int targets[] = {0, 3, 4, 6};
  for (int i = 0; i < rig.form.DriveEntryCount(); ++i) {
    const int adapter = i / 4;
    const int target = targets[i % 4];
    rig.sim->ClearSent();
    const Outcome got = rig.Info(i);
    ASSERT_EQ(got, expected[static_cast<std::size_t>(i % 4)]) << rig.form.drives[static_cast<std::size_t>(i)];
    // Every command went to the drive of the entry, three-digit adapters included.
    for (const auto& block : rig.sim->SentCommands()) {
      ASSERT_EQ(block.SRB_HaId, adapter);
      ASSERT_EQ(block.SRB_Target, target);
    }
  }
  const double infoSeconds = Seconds(infoStart);
  std::printf("[ figures  ] scan of 255 x 8 devices: %.3f s; INFO on %d drives: %.3f s\n", scanSeconds,
              rig.form.DriveEntryCount(), infoSeconds);
}

int LongRunCommands() {
  if (const char* text = std::getenv("ORVANE_LOAD_COMMANDS")) {
    const int n = std::atoi(text);
    if (n > 0) return n;
  }
  return 20000;
}

TEST(Load, RepeatedInfoKeepsTheHeapFlat) {
  Rig rig(Bus(1));
  // As in the programs that run on the simulated bus: the manager keeps no
  // record of the blocks, so what is measured is the program's own memory.
  rig.sim->RecordSent(false);
  ASSERT_EQ(rig.StartUp(), "");
  ASSERT_EQ(rig.form.DriveEntryCount(), 4);
  // Round the adapter's four drives: a full report, a CD-R, a drive without
  // a disc and a closed disc.
  std::vector<Outcome> expected;
  for (int i = 0; i < 4; ++i) expected.push_back(rig.Info(i));
  ASSERT_EQ(expected[0].report.size(), 17u);

  // Warm up: the report's lines and the allocator's caches reach their size.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(rig.Info(i % 4), expected[static_cast<std::size_t>(i % 4)]);
  const std::size_t heapBefore = HeapInUse();
  const std::size_t rssBefore = ResidentBytes();

  const int commands = LongRunCommands();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < commands; ++i)
    ASSERT_EQ(rig.Info(i % 4), expected[static_cast<std::size_t>(i % 4)]) << "command " << i;
  const double seconds = Seconds(start);

  const std::size_t heapAfter = HeapInUse();
  const std::size_t rssAfter = ResidentBytes();
  const long long heapGrowth = static_cast<long long>(heapAfter) - static_cast<long long>(heapBefore);
  std::printf("[ figures  ] %d INFO commands in %.3f s; heap in use %zu -> %zu bytes (%+lld); "
              "resident %zu -> %zu KiB\n",
              commands, seconds, heapBefore, heapAfter, heapGrowth, rssBefore / 1024, rssAfter / 1024);
  // A leak of even one byte per command would pass this bound by the end.
  EXPECT_LT(heapGrowth, 16 * 1024);
  EXPECT_TRUE(rig.sim->Sent().empty());
}

}  // namespace
}  // namespace orvane::hardening
