// The read scan's rules, on a simulated drive: which sectors are read, in
// what blocks, and how each failure is counted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "scan/read_path.h"
#include "scan/scan.h"
#include "scsi/sim/bus_description.h"
#include "scsi/sim/simulated_manager.h"

namespace orvane::scan {
namespace {

using ::testing::ElementsAreArray;

constexpr const char* kMediumError = "70 00 03 00 00 00 00 0a 00 00 00 00 11 00";
constexpr const char* kOutOfRange = "70 00 05 00 00 00 00 0a 00 00 00 00 21 00";
constexpr const char* kNoDisc = "70 00 02 00 00 00 00 0a 00 00 00 00 3a 00";

const ReadSense k031100{0x03, 0x11, 0x00};
const ReadSense k052100{0x05, 0x21, 0x00};

// One drive at 0:1 whose disc holds `count` sectors, `bad` a JSON list of
// unreadable ranges; READ CAPACITY from the count unless `capacity` says
// otherwise (the last LBA + 1 it answers).
std::string Bus(std::uint32_t count, const std::string& bad, std::optional<std::uint32_t> capacity = std::nullopt,
                std::uint32_t maxTransfer = 65536) {
  std::string readCapacity;
  if (capacity) {
    const std::uint32_t last = *capacity - 1;
    readCapacity = fmt::format(R"("read_capacity": {{"data": "{:02x} {:02x} {:02x} {:02x} 00 00 08 00"}},)",
                               last >> 24, (last >> 16) & 0xFF, (last >> 8) & 0xFF, last & 0xFF);
  }
  return fmt::format(R"({{"adapters": [{{"max_transfer": {}, "devices": [{{"target": 1, {}
      "sectors": {{"count": {}, "unreadable": {}}}}}]}}]}})",
                     maxTransfer, readCapacity, count, bad);
}

std::string Bad(std::uint32_t first, std::uint32_t last, const char* sense = kMediumError) {
  return fmt::format(R"({{"first": {}, "last": {}, "sense": "{}"}})", first, last, sense);
}

ScanOutcome Scan(scsi::SimulatedManager& sim, bool all = false) {
  ScanOptions options;
  options.all = all;
  return ScanDisc(sim, 0, 1, nullptr, options);
}

struct Pattern {
  const char* name;
  std::string bus;
  bool all;
  std::uint32_t readable;
  std::vector<UnreadableRange> unreadable;
  std::vector<LbaRange> skipped;
  std::uint32_t runOut;
};

class ScanPatterns : public ::testing::TestWithParam<Pattern> {};

TEST_P(ScanPatterns, CountsEachSectorOnce) {
  const Pattern& p = GetParam();
  scsi::SimulatedManager sim(scsi::ParseBusDescription(p.bus, "bus.json"));
  sim.RecordSent(false);
  const ScanOutcome outcome = Scan(sim, p.all);
  ASSERT_TRUE(outcome.result) << outcome.whyNot;
  const ScanResult& r = *outcome.result;
  EXPECT_EQ(r.readable, p.readable);
  EXPECT_THAT(r.unreadable, ElementsAreArray(p.unreadable));
  EXPECT_THAT(r.skipped, ElementsAreArray(p.skipped));
  EXPECT_EQ(r.runOut, p.runOut);
  EXPECT_FALSE(r.stoppedAt);
  // Every sector is counted exactly once.
  EXPECT_EQ(r.readable + r.UnreadableCount() + r.SkippedCount() + r.runOut, r.sectors);
}

std::vector<Pattern> Patterns() {
  return {
      {"clean", Bus(1000, "[]"), false, 1000, {}, {}, 0},
      {"one_bad_sector", Bus(1000, "[" + Bad(100, 100) + "]"), false, 984, {{100, 100, k031100}}, {{101, 115}}, 0},
      // Sectors 60-70 cross the block boundary at 64; after 60 the rest are skipped.
      {"run_across_two_blocks", Bus(1000, "[" + Bad(60, 70) + "]"), false, 984, {{60, 60, k031100}}, {{61, 75}}, 0},
      {"run_across_two_blocks_all", Bus(1000, "[" + Bad(60, 70) + "]"), true, 989, {{60, 70, k031100}}, {}, 0},
      // A long run is met again after each skip.
      {"long_run", Bus(1000, "[" + Bad(60, 100) + "]"), false, 952,
       {{60, 60, k031100}, {76, 76, k031100}, {92, 92, k031100}}, {{61, 75}, {77, 91}, {93, 107}}, 0},
      {"bad_lba_0", Bus(1000, "[" + Bad(0, 0) + "]"), false, 984, {{0, 0, k031100}}, {{1, 15}}, 0},
      // The skip stops short of the last two sectors, which are read; three
      // failing at the end are no run-out.
      {"bad_at_the_end", Bus(1000, "[" + Bad(990, 999) + "]"), false, 990,
       {{990, 990, k031100}, {998, 999, k031100}}, {{991, 997}}, 0},
      {"three_bad_at_the_end", Bus(1000, "[" + Bad(997, 999) + "]"), false, 997, {{997, 999, k031100}}, {}, 0},
      {"run_out_two", Bus(1000, "[" + Bad(998, 999, kOutOfRange) + "]"), false, 998, {}, {}, 2},
      {"run_out_one", Bus(1000, "[" + Bad(999, 999) + "]"), false, 999, {}, {}, 1},
      // READ CAPACITY gives two sectors more than the drive reads: the
      // drive's ILLEGAL REQUEST, ASC 21h, for them is run-out...
      {"asc_21h_run_out", Bus(1000, "[]", 1002), false, 1000, {}, {}, 2},
      // ... five more, and they are unreadable inside the capacity.
      {"asc_21h_inside_capacity", Bus(995, "[]", 1000), false, 995,
       {{995, 995, k052100}, {998, 999, k052100}}, {{996, 997}}, 0},
      // Past the capacity nothing is read.
      {"sectors_past_the_capacity", Bus(1010, "[" + Bad(1005, 1009) + "]", 1000), false, 1000, {}, {}, 0},
      // A disc smaller than one block.
      {"tiny_disc", Bus(3, "[" + Bad(1, 1) + "]"), false, 2, {{1, 1, k031100}}, {}, 0},
  };
}

INSTANTIATE_TEST_SUITE_P(Rules, ScanPatterns, ::testing::ValuesIn(Patterns()),
                         [](const auto& info) { return std::string(info.param.name); });

// The reads themselves: READ(10) of 32 sectors into a 64 KiB buffer, or
// fewer where the adapter carries less, and never past the disc.
TEST(ScanReads, BlocksFitTheAdapterAndTheDisc) {
  for (const std::uint32_t most : {65536u, 8192u, 10000u}) {
    scsi::SimulatedManager sim(scsi::ParseBusDescription(Bus(70, "[]", std::nullopt, most), "bus.json"));
    ASSERT_TRUE(Scan(sim).result);
    const std::uint32_t blockSectors = std::min(most, 65536u) / 2048;
    std::uint32_t next = 0;
    for (const auto& b : sim.SentCommands()) {
      if (b.CDBByte[0] != 0x28) continue;
      const std::uint32_t lba = static_cast<std::uint32_t>(b.CDBByte[2]) << 24 | b.CDBByte[3] << 16 | b.CDBByte[4] << 8 |
                                b.CDBByte[5];
      const std::uint32_t n = static_cast<std::uint32_t>(b.CDBByte[7]) << 8 | b.CDBByte[8];
      EXPECT_EQ(lba, next);
      EXPECT_EQ(n, std::min(blockSectors, 70 - lba)) << "adapter " << most;
      EXPECT_EQ(b.SRB_BufLen, n * 2048);
      EXPECT_EQ(b.SRB_CDBLen, 10);
      EXPECT_EQ(b.CDBByte[1] | b.CDBByte[6] | b.CDBByte[9], 0);
      next = lba + n;
    }
    EXPECT_EQ(next, 70u);
  }
  EXPECT_EQ(ScanTransfer(std::nullopt), 65536u);
  EXPECT_EQ(ScanTransfer(1u << 20), 65536u);
  EXPECT_EQ(ScanTransfer(2047), 0u);
}

// A drive that answers a read with fewer bytes than asked, or more, says
// GOOD all the same: the sectors count as read and nothing lands outside
// the scan's buffer (the sanitizers watch).
TEST(ScanReads, ShortAndLongAnswers) {
  for (const char* data : {"00 11", ""}) {
    const std::string bus = fmt::format(R"({{"adapters": [{{"devices": [{{"target": 1,
        "read_capacity": {{"data": "00 00 00 63 00 00 08 00"}},
        "commands": {{"28": {{"data": "{}"}}}}}}]}}]}})",
                                        data);
    scsi::SimulatedManager sim(scsi::ParseBusDescription(bus, "bus.json"));
    const ScanOutcome outcome = Scan(sim);
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.result->readable, 100u);
  }
  std::string big;
  for (int i = 0; i < 70000; ++i) big += "ab";
  const std::string bus = fmt::format(R"({{"adapters": [{{"devices": [{{"target": 1,
      "read_capacity": {{"data": "00 00 00 03 00 00 08 00"}}, "commands": {{"28": {{"data": "{}"}}}}}}]}}]}})",
                                      big);
  scsi::SimulatedManager sim(scsi::ParseBusDescription(bus, "bus.json"));
  ASSERT_TRUE(Scan(sim).result);
}

TEST(ScanReads, NoDiscNoScan) {
  const std::string bus = fmt::format(
      R"({{"adapters": [{{"devices": [{{"target": 1, "read_capacity": {{"sense": "{}"}}}}]}}]}})", kNoDisc);
  scsi::SimulatedManager sim(scsi::ParseBusDescription(bus, "bus.json"));
  const ScanOutcome outcome = Scan(sim);
  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(outcome.whyNot, "READ CAPACITY failed (02/3A/00)");
  // Nothing is asked of the disc after that.
  for (const auto& b : sim.SentCommands()) EXPECT_NE(b.CDBByte[0], 0x28);
}

// A disc taken out in the middle ends the scan there rather than counting
// the rest as unreadable.
TEST(ScanReads, DiscTakenOutEndsTheScan) {
  scsi::SimulatedManager sim(scsi::ParseBusDescription(Bus(1000, "[" + Bad(500, 999, kNoDisc) + "]"), "bus.json"));
  const ScanOutcome outcome = Scan(sim);
  ASSERT_TRUE(outcome.result);
  EXPECT_EQ(outcome.result->stoppedAt, 480u);  // the block that met it
  EXPECT_EQ(outcome.result->stopReason, "the disc was removed or changed");
  EXPECT_TRUE(outcome.result->unreadable.empty());
  EXPECT_EQ(outcome.result->readable, 480u);
}

// A reset of the drive or its bus (UNIT ATTENTION, ASC 29h, which the host's
// reset after a command that timed out leaves) is no disc change: the read
// is asked again and the scan goes on.
TEST(ScanReads, AResetIsAskedAgain) {
  const std::string bus = R"({"adapters": [{"devices": [{"target": 1, "sectors": {"count": 1000},
      "commands": {"28 00 00 00 00 20": [{"sense": "70 00 06 00 00 00 00 0a 00 00 00 00 29 00"}, {"data": ""}]}}]}]})";
  scsi::SimulatedManager sim(scsi::ParseBusDescription(bus, "bus.json"));
  const ScanOutcome outcome = Scan(sim);
  ASSERT_TRUE(outcome.result);
  EXPECT_FALSE(outcome.result->stoppedAt) << outcome.result->stopReason;
  EXPECT_EQ(outcome.result->readable, 1000u);
}

// A drive without READ(10) (ILLEGAL REQUEST, invalid operation code) is
// not a disc of unreadable sectors: the scan ends at once, saying why.
TEST(ScanReads, ADriveThatRefusesTheCommandEndsTheScan) {
  const std::string bus = R"({"adapters": [{"devices": [{"target": 1,
      "read_capacity": {"data": "00 05 7d 5e 00 00 08 00"}}]}]})";
  scsi::SimulatedManager sim(scsi::ParseBusDescription(bus, "bus.json"));
  const ScanOutcome outcome = Scan(sim);
  ASSERT_TRUE(outcome.result);
  EXPECT_EQ(outcome.result->stoppedAt, 0u);
  EXPECT_EQ(outcome.result->stopReason, "the drive refuses READ(10): 05/20/00");
  EXPECT_TRUE(outcome.result->unreadable.empty());
  int reads = 0;
  for (const auto& b : sim.SentCommands()) reads += b.CDBByte[0] == 0x28;
  EXPECT_EQ(reads, 1);
}

TEST(ScanReads, DescriptorSenseIsRead) {
  const char* descriptor = "72 03 11 00 00 00 00 00";
  scsi::SimulatedManager sim(scsi::ParseBusDescription(Bus(100, "[" + Bad(40, 40, descriptor) + "]"), "bus.json"));
  const ScanOutcome outcome = Scan(sim);
  ASSERT_TRUE(outcome.result);
  ASSERT_EQ(outcome.result->unreadable.size(), 1u);
  EXPECT_EQ(SenseText(outcome.result->unreadable[0].sense), "03/11/00");
}

// A source whose reads take the time an injected clock gives them.
class TimedSource final : public SectorSource {
 public:
  TimedSource(std::chrono::nanoseconds& clock, std::uint32_t slowFrom, std::uint32_t slowTo)
      : clock_(clock), slowFrom_(slowFrom), slowTo_(slowTo) {}
  std::uint32_t MaxSectors() const override { return 32; }
  ReadAnswer Read(std::uint32_t lba, std::uint32_t count) override {
    // 1 ms a block; ten times as long inside the slow part.
    const bool slow = lba >= slowFrom_ && lba < slowTo_;
    clock_ += std::chrono::nanoseconds(slow ? 10'000'000 : 1'000'000) * count / 32;
    ++reads;
    return {};
  }
  int reads = 0;

 private:
  std::chrono::nanoseconds& clock_;
  std::uint32_t slowFrom_, slowTo_;
};

TEST(ScanZones, SpeedPerZoneFromTheClock) {
  std::chrono::nanoseconds clock{0};
  // 3200 sectors: 100 zones of 32, one block each; zone 50 is slow.
  TimedSource source(clock, 1600, 1632);
  ScanOptions options;
  options.now = [&] { return clock; };
  std::vector<Progress> seen;
  options.progress = [&](const Progress& p) { seen.push_back(p); };
  const ScanResult r = ScanSectors(source, disc::CapacityLayout(3199), options);
  ASSERT_EQ(r.zones.size(), 100u);
  EXPECT_EQ(r.zones[0].first, 0u);
  EXPECT_EQ(r.zones[0].last, 31u);
  EXPECT_EQ(r.zones[99].last, 3199u);
  EXPECT_DOUBLE_EQ(r.zones[0].Kbps(), 65536.0);
  EXPECT_DOUBLE_EQ(r.zones[50].Kbps(), 6553.6);
  EXPECT_EQ(r.time, std::chrono::microseconds(99 * 1000 + 10'000));
  EXPECT_DOUBLE_EQ(r.AverageKbps(), 3200.0 * 2048 / 1000 / 0.109);
  ASSERT_EQ(seen.size(), 100u);
  EXPECT_EQ(seen.back().lba, 3200u);
  EXPECT_DOUBLE_EQ(seen[50].currentKbps, 6553.6);
}

TEST(ScanZones, ReadsAcrossZonesAreSharedOut) {
  std::chrono::nanoseconds clock{0};
  TimedSource source(clock, 0, 0);
  ScanOptions options;
  options.now = [&] { return clock; };
  // 50 sectors: 50 zones of one sector each, every block spread over many.
  const ScanResult small = ScanSectors(source, disc::CapacityLayout(49), options);
  ASSERT_EQ(small.zones.size(), 50u);
  for (const Zone& z : small.zones) {
    EXPECT_EQ(z.first, z.last);
    EXPECT_EQ(z.bytes, 2048u);
    EXPECT_DOUBLE_EQ(z.Kbps(), 65536.0);
  }
}

TEST(ScanStop, StopsWhereItStands) {
  std::chrono::nanoseconds clock{0};
  TimedSource source(clock, 0, 0);
  ScanOptions options;
  int asked = 0;
  options.stopRequested = [&] { return ++asked > 10; };
  const ScanResult r = ScanSectors(source, disc::CapacityLayout(3199), options);
  EXPECT_EQ(r.stoppedAt, 320u);
  EXPECT_EQ(r.readable, 320u);
  EXPECT_EQ(source.reads, 10);
  EXPECT_TRUE(r.stopReason.empty());
  ASSERT_EQ(r.zones.size(), 10u);
}

TEST(ScanSpeed, OneTimesFromTheProfile) {
  EXPECT_DOUBLE_EQ(OneTimesKbps(0x09), 153.6);  // CD-R
  EXPECT_DOUBLE_EQ(OneTimesKbps(0x1B), 1385.0);  // DVD+R
  EXPECT_DOUBLE_EQ(OneTimesKbps(0x11), 1385.0);  // DVD-R
  EXPECT_DOUBLE_EQ(OneTimesKbps(0x41), 4496.0);  // BD-R
  EXPECT_DOUBLE_EQ(OneTimesKbps(0), 153.6);      // not named: CD
}

}  // namespace
}  // namespace orvane::scan
