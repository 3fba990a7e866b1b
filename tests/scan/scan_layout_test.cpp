// The read scan over discs of several tracks and sessions: which command
// reads which track, what is never read, the link blocks, protected sectors,
// C2 errors, and reads that fail for the host's reasons.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "scan/read_path.h"
#include "scan/scan.h"
#include "scan/scan_output.h"
#include "scan/scan_plot.h"
#include "scan/scan_progress.h"
#include "scsi/sim/bus_description.h"
#include "scsi/sim/simulated_manager.h"

namespace orvane::scan {
namespace {

using ::testing::ElementsAreArray;

constexpr const char* kMediumError = "70 00 03 00 00 00 00 0a 00 00 00 00 11 00";
constexpr const char* kNoKey = "70 00 05 00 00 00 00 0a 00 00 00 00 6f 01";  // CSS: key not established
const ReadSense k031100{0x03, 0x11, 0x00};

struct Track {
  unsigned number;
  bool audio;
  std::uint64_t first, last;
};

// Sessions of tracks, as the layout reader gives them.
disc::DiscLayout Layout(const std::vector<std::vector<Track>>& sessions) {
  disc::DiscLayout layout;
  layout.source = disc::LayoutSource::TrackInformation;
  unsigned number = 1;
  for (const auto& tracks : sessions) {
    disc::LayoutSession session;
    session.number = number++;
    for (const Track& t : tracks) {
      disc::LayoutTrack track;
      track.number = t.number;
      track.audio = t.audio;
      track.first = t.first;
      track.last = t.last;
      session.tracks.push_back(track);
    }
    layout.sessions.push_back(session);
  }
  return layout;
}

std::string Range(std::uint64_t first, std::uint64_t last, const char* sense) {
  return fmt::format(R"({{"first": {}, "last": {}, "sense": "{}"}})", first, last, sense);
}

struct Disc {
  const char* name;
  disc::DiscLayout layout;
  std::string sectors;  // the bus file's "sectors"
  bool c2Pointers;
  std::uint64_t readable;
  std::vector<UnreadableRange> unreadable;
  std::vector<LbaRange> skipped;
  std::uint64_t runOut;
  std::uint64_t protectedSectors;
  std::optional<C2Count> c2;
  std::vector<const char*> readWith;  // per track
};

// The gap between two sessions of a CD-R, which no drive reads.
const std::string kGap = Range(1000, 12399, kMediumError);

std::vector<Disc> Discs() {
  const auto audio2 = Layout({{{1, true, 0, 999}, {2, true, 1000, 2999}}});
  const auto twoSessions = Layout({{{1, false, 0, 999}}, {{2, false, 12400, 13399}}});
  const auto trackAtOnce = Layout({{{1, false, 0, 1149}, {2, false, 1150, 2299}}});
  const auto audioThenData = Layout({{{1, true, 0, 1149}, {2, false, 1150, 2999}}});
  const auto trackInfoTao = Layout({{{1, false, 0, 1149}, {2, false, 1307, 2456}}});
  const auto videoCd = Layout({{{1, false, 0, 999}, {2, false, 1000, 2999}}});
  const auto mixed = Layout({{{1, false, 0, 999}, {2, true, 1000, 1999}, {3, true, 2000, 2999}}});
  const auto cdExtra = Layout({{{1, true, 0, 999}, {2, true, 1000, 1999}}, {{3, false, 13400, 14399}}});
  const auto dvd = Layout({{{1, false, 0, 9999}}, {{2, false, 15000, 19999}}});
  const auto bd = Layout({{{1, false, 0, 4999}, {2, false, 5000, 9999}}});
  const std::string audioKinds = R"("kinds": [{"first": 0, "last": 2999, "kind": "audio"}])";
  const std::string vcdKinds =
      R"("kinds": [{"first": 0, "last": 999, "kind": "mode2"}, {"first": 1000, "last": 2999, "kind": "form2"}])";
  const std::string mixedKinds = R"("kinds": [{"first": 1000, "last": 2999, "kind": "audio"}])";
  const std::string extraKinds = R"("kinds": [{"first": 0, "last": 1999, "kind": "audio"}])";
  const std::string c2 = R"("c2": [{"first": 200, "last": 209, "bits": 5}])";
  const std::string sessionEnds = Range(998, 12399, kMediumError) + ", " + Range(13398, 13399, kMediumError);
  const std::vector<const char*> cd2{"READ CD", "READ CD"};
  const std::vector<const char*> data1{"READ(10)", "READ(10)"};
  return {
      {"audio", audio2, R"({"count": 3000, )" + audioKinds + "}", false, 3000, {}, {}, 0, 0, std::nullopt, cd2},
      {"audio_damaged_c2", audio2,
       R"({"count": 3000, )" + audioKinds + ", " + c2 + R"(, "unreadable": [)" + Range(1500, 1502, kMediumError) + "]}",
       true, 2984, {{1500, 1500, k031100}}, {{1501, 1515}}, 0, 0, C2Count{10, 50}, cd2},
      // The first session ends in two run-out blocks, the gap is never read.
      {"two_sessions", twoSessions, R"({"count": 13400, "unreadable": [)" + sessionEnds + "]}", false, 1996, {}, {}, 4,
       0, std::nullopt, data1},
      {"two_sessions_damaged", twoSessions,
       R"({"count": 13400, "unreadable": [)" + Range(500, 500, kMediumError) + ", " + sessionEnds + "]}", false, 1980,
       {{500, 500, k031100}}, {{501, 515}}, 4, 0, std::nullopt, data1},
      // Run-out, link and run-in blocks between the tracks, run-out at the end.
      {"track_at_once", trackAtOnce,
       R"({"count": 2300, "unreadable": [)" + Range(1143, 1149, kMediumError) + ", " + Range(2298, 2299, kMediumError) +
           "]}",
       false, 2291, {}, {}, 9, 0, std::nullopt, data1},
      // Eight failing sectors are no link: unreadable, each read, none skipped.
      {"track_at_once_damaged", trackAtOnce,
       R"({"count": 2300, "unreadable": [)" + Range(1142, 1149, kMediumError) + ", " + Range(2298, 2299, kMediumError) +
           "]}",
       false, 2290, {{1142, 1149, k031100}}, {}, 2, 0, std::nullopt, data1},
      // The same tracks as READ TRACK INFORMATION gives them: each track's
      // size holds its run-out blocks; the link, run-in and pre-gap before
      // the next one's start are no track's.
      {"track_at_once_by_track_information", trackInfoTao,
       R"({"count": 2457, "unreadable": [)" + Range(1148, 1306, kMediumError) + ", " + Range(2455, 2456, kMediumError) +
           "]}",
       false, 2296, {}, {}, 4, 0, std::nullopt, data1},
      // Audio, then data in the same session, as a TOC gives them: the audio
      // track holds the data track's pre-gap, coded as data, which READ CD
      // of CD-DA refuses and READ CD of any type reads.
      {"audio_then_data", audioThenData, R"({"count": 3000, "kinds": [{"first": 0, "last": 999, "kind": "audio"}]})",
       true, 3000, {}, {}, 0, 0, C2Count{0, 0}, {"READ CD", "READ(10)"}},
      {"video_cd", videoCd, R"({"count": 3000, )" + vcdKinds + "}", false, 3000, {}, {}, 0, 0, std::nullopt, data1},
      {"video_cd_damaged", videoCd,
       R"({"count": 3000, )" + vcdKinds + R"(, "unreadable": [)" + Range(2000, 2000, kMediumError) + "]}", false, 2984,
       {{2000, 2000, k031100}}, {{2001, 2015}}, 0, 0, std::nullopt, data1},
      {"mixed_mode", mixed, R"({"count": 3000, )" + mixedKinds + "}", true, 3000, {}, {}, 0, 0, C2Count{0, 0},
       {"READ(10)", "READ CD", "READ CD"}},
      {"mixed_mode_damaged", mixed,
       R"({"count": 3000, )" + mixedKinds + R"(, "unreadable": [)" + Range(1500, 1500, kMediumError) + "]}", true,
       2984, {{1500, 1500, k031100}}, {{1501, 1515}}, 0, 0, C2Count{0, 0}, {"READ(10)", "READ CD", "READ CD"}},
      {"cd_extra", cdExtra,
       R"({"count": 14400, )" + extraKinds + ", " + c2 + R"(, "unreadable": [)" + Range(2000, 13399, kMediumError) +
           "]}",
       true, 3000, {}, {}, 0, 0, C2Count{10, 50}, {"READ CD", "READ CD", "READ(10)"}},
      {"dvd_two_sessions", dvd, R"({"count": 20000, "unreadable": [)" + Range(10000, 14999, kMediumError) + "]}", false,
       15000, {}, {}, 0, 0, std::nullopt, data1},
      {"dvd_two_sessions_damaged", dvd,
       R"({"count": 20000, "unreadable": [)" + Range(9000, 9001, kMediumError) + ", " +
           Range(10000, 14999, kMediumError) + "]}",
       false, 14984, {{9000, 9000, k031100}}, {{9001, 9015}}, 0, 0, std::nullopt, data1},
      {"bd_r", bd, R"({"count": 10000})", false, 10000, {}, {}, 0, 0, std::nullopt, data1},
      // A skip ends where the 152 sectors before the next track start.
      {"bd_r_damaged", bd, R"({"count": 10000, "unreadable": [)" + Range(4840, 4840, kMediumError) + "]}", false, 9992,
       {{4840, 4840, k031100}}, {{4841, 4847}}, 0, 0, std::nullopt, data1},
      {"dvd_video_not_authenticated", Layout({{{1, false, 0, 999}}}),
       R"({"count": 1000, "unreadable": [)" + Range(300, 399, kNoKey) + "]}", false, 900, {}, {}, 0, 100, std::nullopt,
       {"READ(10)"}},
  };
}

class ScanLayouts : public ::testing::TestWithParam<Disc> {};

TEST_P(ScanLayouts, ReadsTheTracksAndNothingElse) {
  const Disc& d = GetParam();
  scsi::SimulatedManager sim(scsi::ParseBusDescription(
      R"({"adapters": [{"devices": [{"target": 1, "sectors": )" + d.sectors + "}]}]}", "bus.json"));
  ScanOptions options;
  options.c2Pointers = d.c2Pointers;
  const ScanOutcome outcome = ScanDisc(sim, 0, 1, &d.layout, options);
  ASSERT_TRUE(outcome.result) << outcome.whyNot;
  const ScanResult& r = *outcome.result;
  EXPECT_EQ(r.readable, d.readable);
  EXPECT_THAT(r.unreadable, ElementsAreArray(d.unreadable));
  EXPECT_THAT(r.skipped, ElementsAreArray(d.skipped));
  EXPECT_EQ(r.runOut, d.runOut);
  EXPECT_EQ(r.protectedSectors, d.protectedSectors);
  EXPECT_EQ(r.c2, d.c2);
  EXPECT_FALSE(r.stoppedAt) << r.stopReason;
  std::uint64_t recorded = 0;
  for (const auto& t : d.layout.Tracks()) recorded += t.last - t.first + 1;
  EXPECT_EQ(r.sectors, recorded);
  EXPECT_EQ(r.readable + r.UnreadableCount() + r.SkippedCount() + r.runOut + r.protectedSectors, r.sectors);
  ASSERT_EQ(r.tracks.size(), d.readWith.size());
  for (std::size_t i = 0; i < r.tracks.size(); ++i)
    EXPECT_EQ(std::string(r.tracks[i].readCd ? "READ CD" : "READ(10)"), d.readWith[i]) << "track " << i + 1;
  // Every read lies within one track's recorded sectors.
  const auto tracks = d.layout.Tracks();
  for (const auto& b : sim.SentCommands()) {
    const std::uint8_t op = b.CDBByte[0];
    if (op != 0x28 && op != 0xBE) continue;
    const std::uint64_t lba = std::uint64_t{b.CDBByte[2]} << 24 | b.CDBByte[3] << 16 | b.CDBByte[4] << 8 | b.CDBByte[5];
    const std::uint64_t n = op == 0x28 ? (b.CDBByte[7] << 8 | b.CDBByte[8])
                                       : (b.CDBByte[6] << 16 | b.CDBByte[7] << 8 | b.CDBByte[8]);
    EXPECT_TRUE(std::any_of(tracks.begin(), tracks.end(),
                            [&](const auto& t) { return t.first <= lba && lba + n - 1 <= t.last; }))
        << "a read of " << n << " from " << lba;
    if (op == 0xBE) {
      EXPECT_LE(n, 24u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Discs, ScanLayouts, ::testing::ValuesIn(Discs()),
                         [](const auto& info) { return std::string(info.param.name); });

// Zones span LBA 0 to the last track's last sector; those in the gap
// between sessions hold no track's sector and have no speed.
TEST(ScanLayoutZones, TheGapBetweenSessionsHasNoSpeed) {
  const auto layout = Layout({{{1, false, 0, 999}}, {{2, false, 12400, 13399}}});
  scsi::SimulatedManager sim(
      scsi::ParseBusDescription(R"({"adapters": [{"devices": [{"target": 1, "sectors": {"count": 13400}}]}]})", "b"));
  const ScanOutcome outcome = ScanDisc(sim, 0, 1, &layout, {});
  ASSERT_TRUE(outcome.result);
  const auto json = ScanJson(*outcome.result);
  ASSERT_EQ(json["zones"].size(), 100u);
  EXPECT_EQ(json["zones"][99]["last"], 13399);
  EXPECT_FALSE(json["zones"][0]["kbps"].is_null());
  EXPECT_TRUE(json["zones"][50]["kbps"].is_null());
  EXPECT_FALSE(json["zones"][99]["kbps"].is_null());
  EXPECT_EQ(json["tracks"].size(), 2u);
  EXPECT_EQ(json["protected"], 0);
  // The picture: each track's start marked, the speed curve broken over the
  // gap, the band of read sectors under each session alone.
  const std::string svg = ScanPlotSvg(*outcome.result, "CD-R", "drive");
  const auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (auto at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("stroke-dasharray"), 2u);
  EXPECT_EQ(count("<polyline"), 2u);
  EXPECT_EQ(count(R"(fill="#e8f3e8")"), 3u);  // two sessions and the legend
  // The progress line: the share of the tracks' sectors, and the track.
  Progress p;
  p.lba = 12400;
  p.sectors = 2000;
  p.done = 1000;
  p.track = 2;
  EXPECT_EQ(ScanProgressText(0, 1, p), "Scan [0:1]  50%  track 2  LBA 12,400  0.0x  0 unreadable  0s left");
}

// A source that answers each sector as a rule says, counting its reads.
class RuleSource final : public SectorSource {
 public:
  using Rule = std::function<ReadAnswer(std::uint32_t lba, bool readCd)>;
  explicit RuleSource(Rule rule, bool hasReadCd = true) : rule_(std::move(rule)), hasReadCd_(hasReadCd) {}
  std::uint32_t MaxSectors() const override { return 32; }
  std::uint32_t MaxCdSectors(bool) const override { return 24; }
  ReadAnswer Read(std::uint32_t lba, std::uint32_t count) override { return Answer(lba, count, false); }
  ReadAnswer ReadCd(std::uint32_t lba, std::uint32_t count, CdSectorType, bool) override {
    if (!hasReadCd_) return {ReadAnswer::Kind::CommandRefused, {0x05, 0x20, 0x00}};
    return Answer(lba, count, true);
  }
  std::vector<std::uint32_t> lbas;  // of every read

 private:
  ReadAnswer Answer(std::uint32_t lba, std::uint32_t count, bool readCd) {
    lbas.push_back(lba);
    for (std::uint32_t i = 0; i < count; ++i)
      if (const ReadAnswer a = rule_(lba + i, readCd); a.kind != ReadAnswer::Kind::Read) return a;
    return {};
  }
  Rule rule_;
  bool hasReadCd_;
};

// A drive that answers BUSY for ever ends the scan as "drive busy" after
// two pauses, in three reads; one that answers once more does not.
TEST(ScanHost, ADriveBusyForEverEndsTheScan) {
  RuleSource busy([](std::uint32_t, bool) { return ReadAnswer{ReadAnswer::Kind::DriveBusy, {}}; });
  std::vector<std::chrono::milliseconds> pauses;
  ScanOptions options;
  options.pause = [&](std::chrono::milliseconds p) { pauses.push_back(p); };
  const ScanResult r = ScanSectors(busy, disc::CapacityLayout(999), options);
  EXPECT_EQ(r.stoppedAt, 0u);
  EXPECT_EQ(r.stopReason, "drive busy");
  EXPECT_EQ(busy.lbas.size(), 3u);
  EXPECT_THAT(pauses, ElementsAreArray({std::chrono::milliseconds(100), std::chrono::milliseconds(1000)}));
  EXPECT_TRUE(r.unreadable.empty());

  int failures = 2;
  RuleSource lostTwice([&](std::uint32_t lba, bool) {
    if (lba != 64 || failures == 0) return ReadAnswer{};
    --failures;
    return ReadAnswer{ReadAnswer::Kind::DriveLost, {}};
  });
  const ScanResult again = ScanSectors(lostTwice, disc::CapacityLayout(999), options);
  EXPECT_FALSE(again.stoppedAt);
  EXPECT_EQ(again.readable, 1000u);
}

// The skip after an unreadable sector near LBA 2^32 ends at the track's
// link blocks; no LBA wraps to 0.
TEST(ScanHost, NoWrapNearTheLastAddress) {
  const auto layout = Layout({{{1, false, 0xFFFFF000u, 0xFFFFFFFFu}}});
  RuleSource source([](std::uint32_t lba, bool) {
    return lba >= 0xFFFFFFF0u ? ReadAnswer{ReadAnswer::Kind::Failed, k031100} : ReadAnswer{};
  });
  const ScanResult r = ScanSectors(source, layout, {});
  EXPECT_FALSE(r.stoppedAt);
  EXPECT_THAT(r.unreadable, ElementsAreArray({UnreadableRange{0xFFFFFFF0u, 0xFFFFFFF0u, k031100},
                                              UnreadableRange{0xFFFFFFFEu, 0xFFFFFFFFu, k031100}}));
  EXPECT_THAT(r.skipped, ElementsAreArray({LbaRange{0xFFFFFFF1u, 0xFFFFFFFDu}}));
  for (const std::uint32_t lba : source.lbas) EXPECT_GE(lba, 0xFFFFF000u);
}

// A drive without READ CD reads the data track and leaves the audio tracks
// out with a note, never calling them unreadable.
TEST(ScanHost, ADriveWithoutReadCd) {
  const auto layout = Layout({{{1, false, 0, 999}, {2, true, 1000, 1999}, {3, true, 2000, 2999}}});
  RuleSource source([](std::uint32_t, bool) { return ReadAnswer{}; }, false);
  const ScanResult r = ScanSectors(source, layout, {});
  EXPECT_FALSE(r.stoppedAt);
  EXPECT_EQ(r.readable, 1000u);
  EXPECT_EQ(r.sectors, 1000u);
  EXPECT_TRUE(r.unreadable.empty());
  EXPECT_THAT(r.notes, ElementsAreArray({"this drive cannot read audio sectors"}));
  EXPECT_THAT(ScanLines(r), ::testing::Contains("Note - this drive cannot read audio sectors"));
}

// A drive that has read with READ CD and then refuses it for one sector (a
// damaged sector answered with a command's sense) calls that sector
// unreadable: it can still read audio and Form 2, and the sectors after it
// are read as before.
TEST(ScanHost, ReadCdRefusedForOneSectorAfterItRead) {
  const auto layout = Layout({{{1, true, 0, 999}, {2, false, 1000, 1999}}});
  RuleSource source([](std::uint32_t lba, bool readCd) {
    if (lba >= 1000 && !readCd) return ReadAnswer{ReadAnswer::Kind::Failed, {0x05, 0x64, 0x00}};  // Form 2
    if (lba == 500) return ReadAnswer{ReadAnswer::Kind::CommandRefused, {0x05, 0x25, 0x00}};
    if (lba == 1500) return ReadAnswer{ReadAnswer::Kind::CommandRefused, {0x05, 0x20, 0x00}};
    return ReadAnswer{};
  });
  const ScanResult r = ScanSectors(source, layout, {});
  EXPECT_FALSE(r.stoppedAt);
  EXPECT_TRUE(r.notes.empty());
  EXPECT_THAT(r.unreadable, ElementsAreArray({UnreadableRange{500, 500, {0x05, 0x25, 0x00}},
                                              UnreadableRange{1500, 1500, {0x05, 0x20, 0x00}}}));
  EXPECT_EQ(r.readable, 2000u - 2 - r.SkippedCount());
  EXPECT_EQ(r.SkippedCount(), 30u);
}

// READ CD refused for the first block it is asked, whose fourth sector is
// damaged: the block's first sector asked alone reads, so the drive has READ
// CD and only the damaged sector is unreadable.
TEST(ScanHost, ReadCdRefusedForItsFirstBlockOnly) {
  RuleSource source([](std::uint32_t lba, bool readCd) {
    if (!readCd) return ReadAnswer{ReadAnswer::Kind::Failed, {0x05, 0x64, 0x00}};  // Form 2
    if (lba == 3) return ReadAnswer{ReadAnswer::Kind::CommandRefused, {0x05, 0x25, 0x00}};
    return ReadAnswer{};
  });
  const ScanResult r = ScanSectors(source, Layout({{{1, false, 0, 999}}}), {});
  EXPECT_TRUE(r.notes.empty());
  EXPECT_THAT(r.unreadable, ElementsAreArray({UnreadableRange{3, 3, {0x05, 0x25, 0x00}}}));
  EXPECT_EQ(r.readable + r.SkippedCount() + 1, 1000u);
}

// A drive without READ CD cannot read a Video CD's Form 2 sectors: they are
// left out with a note, never called unreadable; its Form 1 track reads.
TEST(ScanHost, Form2OnADriveWithoutReadCd) {
  RuleSource source([](std::uint32_t lba, bool) {
    return lba >= 1000 ? ReadAnswer{ReadAnswer::Kind::Failed, {0x05, 0x64, 0x00}} : ReadAnswer{};
  }, false);
  const ScanResult r = ScanSectors(source, Layout({{{1, false, 0, 999}, {2, false, 1000, 4999}}}), {});
  EXPECT_FALSE(r.stoppedAt);
  EXPECT_TRUE(r.unreadable.empty());
  EXPECT_EQ(r.readable, 1000u);
  EXPECT_EQ(r.sectors, 1000u);
  EXPECT_THAT(r.notes, ElementsAreArray({"this drive cannot read Mode 2 Form 2 sectors"}));
}

// A drive that says it returns C2 pointers and refuses READ CD with them
// (ILLEGAL REQUEST, invalid field) reads its audio without them, with a
// note; it is no drive without READ CD.
TEST(ScanHost, ADriveThatRefusesC2Pointers) {
  class NoC2 final : public SectorSource {
   public:
    std::uint32_t MaxSectors() const override { return 32; }
    std::uint32_t MaxCdSectors(bool) const override { return 24; }
    ReadAnswer Read(std::uint32_t, std::uint32_t) override { return {}; }
    ReadAnswer ReadCd(std::uint32_t, std::uint32_t, CdSectorType, bool c2) override {
      return c2 ? ReadAnswer{ReadAnswer::Kind::CommandRefused, {0x05, 0x24, 0x00}} : ReadAnswer{};
    }
  } source;
  ScanOptions options;
  options.c2Pointers = true;
  const ScanResult r = ScanSectors(source, Layout({{{1, true, 0, 999}, {2, true, 1000, 1999}}}), options);
  EXPECT_FALSE(r.stoppedAt);
  EXPECT_EQ(r.readable, 2000u);
  EXPECT_FALSE(r.c2);
  EXPECT_THAT(r.notes, ElementsAreArray({"this drive refuses READ CD with C2 error pointers: audio sectors read without them"}));
}

// What a finished read says: the host's troubles apart from the disc's.
TEST(ScanHost, ClassifyRead) {
  struct Case {
    std::uint8_t status, targetStatus, hostStatus, senseKey;
    ReadAnswer::Kind kind;
  };
  using K = ReadAnswer::Kind;
  const Case cases[] = {
      {scsi::SS_COMP, 0, 0, 0, K::Read},
      {scsi::SS_ERR, scsi::STATUS_CHKCOND, 0, 0x01, K::Read},      // RECOVERED ERROR
      {scsi::SS_ERR, scsi::STATUS_CHKCOND, 0, 0x03, K::Failed},    // MEDIUM ERROR
      {scsi::SS_ERR, scsi::STATUS_CHKCOND, 0, 0x00, K::HostError},  // no sense data
      {scsi::SS_ERR, 0x08, 0, 0, K::DriveBusy},                    // BUSY
      {scsi::SS_ERR, 0x18, 0, 0, K::DriveBusy},                    // RESERVATION CONFLICT
      {scsi::SS_ERR, 0, scsi::HASTAT_TIMEOUT, 0, K::DriveBusy},    // held by another program
      {scsi::SS_ERR, 0, scsi::HASTAT_COMMAND_TIMEOUT, 0, K::Failed},  // timed out on the sector
      // How SgManager and SptiManager end a command that timed out.
      {scsi::SS_ABORTED, 0, scsi::HASTAT_COMMAND_TIMEOUT, 0, K::Failed},
      {scsi::SS_ABORTED, 0, scsi::HASTAT_PHASE_ERR, 0, K::HostError},  // aborted by the host
      {scsi::SS_ERR, 0, scsi::HASTAT_SEL_TO, 0, K::DriveLost},
      {scsi::SS_ERR, 0, scsi::HASTAT_BUS_RESET, 0, K::HostError},
      {scsi::SS_ERR, 0, 0, 0, K::DriveLost},                       // no status, no sense
      {scsi::SS_ABORTED, 0, 0, 0, K::HostError},
      {scsi::SS_NO_DEVICE, 0, 0, 0, K::DriveGone},
  };
  for (const Case& c : cases) {
    scsi::SRB_ExecSCSICmd b{};
    b.SRB_Status = c.status;
    b.SRB_TargStat = c.targetStatus;
    b.SRB_HaStat = c.hostStatus;
    b.SRB_SenseLen = scsi::SENSE_LEN;
    b.SenseArea[0] = 0x70;
    b.SenseArea[2] = c.senseKey;
    b.SenseArea[7] = 10;
    b.SenseArea[12] = c.senseKey == 0x03 ? 0x11 : 0x00;
    EXPECT_EQ(ClassifyRead(b).kind, c.kind) << int(c.status) << " " << int(c.targetStatus) << " " << int(c.hostStatus);
  }
}

}  // namespace
}  // namespace orvane::scan
