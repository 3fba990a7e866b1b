// The disc's layout from the drive's answers: each source in the order of
// fallbacks, the discs people archive, and answers no disc should give.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "disc/cd_text.h"
#include "disc/read_layout.h"
#include "disc/subchannel.h"
#include "disc/toc.h"
#include "disc/track_info.h"
#include "layout_fixtures.h"
#include "support/sim_bus.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using disc::DiscLayout;
using disc::LayoutSource;
using namespace testing;  // the answers

// A drive answering from a table: CDB prefix (hex, no blanks) to answer,
// nullopt a refusal; the longest prefix wins, nothing fits: refused. An
// answer is cut to, or padded with zeros up to, the allocation.
struct Drive {
  std::map<std::string, std::optional<Bytes>> answers;
  std::vector<std::string> sent;

  std::optional<Bytes> operator()(std::span<const std::uint8_t> cdb) {
    std::string hex;
    for (auto b : cdb) hex += fmt::format("{:02x}", b);
    sent.push_back(hex);
    const std::optional<Bytes>* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& [key, answer] : answers)
      if (hex.starts_with(key) && key.size() >= bestLength) best = &answer, bestLength = key.size();
    if (!best || !*best) return std::nullopt;
    Bytes out = **best;
    out.resize(std::size_t{cdb[7]} << 8 | cdb[8]);
    return out;
  }
  DiscLayout Read(const disc::LayoutInputs& inputs) {
    return disc::ReadDiscLayout([this](std::span<const std::uint8_t> cdb) { return (*this)(cdb); }, inputs);
  }
};

std::string TrackKey(unsigned n) { return fmt::format("5201000000{:02x}", n); }

// One line per track: "S.N kind mode first-last", to compare layouts at a glance.
std::vector<std::string> Shape(const DiscLayout& layout) {
  std::vector<std::string> out;
  for (const auto& s : layout.sessions)
    for (const auto& t : s.tracks)
      out.push_back(fmt::format("{}.{} {}{} {}-{}", s.number, t.number, t.audio ? "audio" : "data",
                                t.mode ? fmt::format(" mode{}", *t.mode) : "", t.first, t.last));
  return out;
}

constexpr unsigned kAudio = 0, kData = 4;

struct DiscCase {
  const char* name;
  std::vector<TrackAnswer> tracks;
  unsigned sessions;
  std::uint32_t lastLba;
  std::optional<unsigned> profile;
  std::vector<std::string> shape;
};

TEST(DiscLayout, FromTrackInformation) {
  const DiscCase cases[] = {
      {"audio CD-R",
       {{1, 1, kAudio, 15, 0, 18775}, {2, 1, kAudio, 15, 18775, 20000}, {3, 1, kAudio, 15, 38775, 1000}},
       1, 39774, 0x09, {"1.1 audio 0-18774", "1.2 audio 18775-38774", "1.3 audio 38775-39774"}},
      // Track-at-once: each track's size holds its two run-out blocks; the
      // next starts after the link and run-in blocks and its pre-gap.
      {"track-at-once data tracks",
       {{1, 1, kData, 1, 0, 5002}, {2, 1, kData, 1, 5159, 3002}},
       1, 8160, 0x09, {"1.1 data mode1 0-5001", "1.2 data mode1 5159-8160"}},
      {"two sessions",
       {{1, 1, kData, 1, 0, 20000}, {2, 2, kData, 1, 31400, 10000}},
       2, 41399, 0x09, {"1.1 data mode1 0-19999", "2.2 data mode1 31400-41399"}},
      {"Video CD",
       {{1, 1, kData, 2, 0, 1000}, {2, 1, kData, 2, 1150, 30000}, {3, 1, kData, 2, 31300, 20000}},
       1, 51299, 0x09, {"1.1 data mode2 0-999", "1.2 data mode2 1150-31149", "1.3 data mode2 31300-51299"}},
      {"mixed mode",
       {{1, 1, kData, 1, 0, 30000}, {2, 1, kAudio, 15, 30150, 15000}},
       1, 45149, 0x09, {"1.1 data mode1 0-29999", "1.2 audio 30150-45149"}},
      {"CD-Extra",
       {{1, 1, kAudio, 15, 0, 15000}, {2, 1, kAudio, 15, 15000, 15000}, {3, 2, kData, 2, 41400, 5000}},
       2, 46399, 0x09, {"1.1 audio 0-14999", "1.2 audio 15000-29999", "2.3 data mode2 41400-46399"}},
      // DVD+R: two closed sessions and the invisible track, blank.
      {"DVD+R with two sessions",
       {{1, 1, kData, 1, 0, 100000}, {2, 2, kData, 1, 100000, 50000}, {3, 3, kData, 1, 150000, 2000000, true}},
       3, 149999, 0x1B, {"1.1 data mode1 0-99999", "2.2 data mode1 100000-149999"}},
      // BD-R: one open track whose last recorded address ends it.
      {"BD-R",
       {{1, 1, kData, 1, 0, 12219392, false, 4000000}},
       1, 4000000, 0x41, {"1.1 data mode1 0-4000000"}},
      // 8 cm CD-R with a track of size 0 and an unknown data mode.
      {"size 0 and mode unknown",
       {{1, 1, kData, 15, 0, 1000}, {2, 1, kData, 1, 1000, 0}},
       1, 999, 0x09, {"1.1 data 0-999"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Drive drive;
    for (const auto& t : c.tracks) drive.answers[TrackKey(t.number)] = TrackInformation(t);
    const unsigned last = c.tracks.back().number;
    const DiscLayout layout = drive.Read(
        {Capacity(c.lastLba), DiscInformation(c.tracks.front().number, c.sessions, last), c.profile});
    EXPECT_EQ(layout.source, LayoutSource::TrackInformation);
    EXPECT_EQ(Shape(layout), c.shape);
    EXPECT_THAT(layout.notes, ElementsAre());
  }
}

// A CD-R written in two sessions, as each source tells it.
const std::vector<TocSession> kTwoSessions = {
    {1, {{1, kData, 0}, {2, kAudio, 20000}}, 30000},
    {2, {{3, kData, 41400}}, 50000},
};
const Bytes kTwoSessionToc = Toc({{1, kData, 0}, {2, kAudio, 20000}, {3, kData, 41400}}, 50000);

TEST(DiscLayout, Fallbacks) {
  const std::vector<std::string> twoSessions = {"1.1 data 0-19999", "1.2 audio 20000-29999", "2.3 data 41400-49999"};
  struct Case {
    const char* name;
    std::map<std::string, std::optional<Bytes>> answers;
    std::optional<unsigned> profile;
    LayoutSource source;
    std::vector<std::string> shape;
    std::vector<std::string> sentPrefixes;  // the commands, in order (their first bytes)
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"track information refused: the full TOC",
       {{"430202", FullToc(kTwoSessions)}},
       0x09, LayoutSource::FullToc, twoSessions,
       {"520100000001", "4302020000000100", "430202"}, {}},
      // QEMU's ATAPI drive answers every READ TOC with the format-0 TOC.
      {"a full TOC answered with the TOC: the TOC and the session information",
       {{"43", kTwoSessionToc}, {"430001", SessionInfo(1, 2, 3, 41400)}},
       std::nullopt, LayoutSource::Toc, twoSessions,
       {"520100000001", "430202", "430202", "430000", "430000", "430001"},
       {"full_toc: the full TOC's length is not that of 11-byte descriptors",
        "the CD-Text answer is not made of 18-byte packs"}},
      {"full TOC refused",
       {{"430000", kTwoSessionToc}, {"430001", SessionInfo(1, 2, 3, 41400)}},
       0x0A, LayoutSource::Toc, twoSessions,
       {"520100000001", "430202", "430000", "430000", "430001"}, {}},
      {"nothing but READ CAPACITY", {}, 0x09, LayoutSource::Capacity, {"1.1 data 0-49999"},
       {"520100000001", "430202", "430000"}, {}},
      // No full TOC is asked of a DVD.
      {"DVD whose drive refuses track information",
       {{"430202", FullToc(kTwoSessions)}}, 0x11, LayoutSource::Capacity, {"1.1 data 0-49999"},
       {"520100000001", "430000"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Drive drive{c.answers, {}};
    const DiscLayout layout = drive.Read({Capacity(49999), DiscInformation(1, 2, 3), c.profile});
    EXPECT_EQ(layout.source, c.source);
    EXPECT_EQ(Shape(layout), c.shape);
    std::vector<std::string> sent;
    for (std::size_t i = 0; i < drive.sent.size() && i < c.sentPrefixes.size(); ++i)
      sent.push_back(drive.sent[i].substr(0, c.sentPrefixes[i].size()));
    EXPECT_EQ(sent, c.sentPrefixes);
    EXPECT_EQ(layout.notes, c.notes);
  }
}

TEST(DiscLayout, TocOfManySessionsEndsOnlyTheLastApart) {
  Drive drive{{{"430000", Toc({{1, kData, 0}, {2, kData, 20000}, {3, kData, 35000}}, 50000)},
               {"430001", SessionInfo(1, 3, 3, 35000)}},
              {}};
  const DiscLayout layout = drive.Read({Capacity(49999), DiscInformation(1, 3, 3), 0x09});
  EXPECT_EQ(Shape(layout), (std::vector<std::string>{"1.1 data 0-19999", "1.2 data 20000-28099", "3.3 data 35000-49999"}));
  EXPECT_THAT(layout.notes, ElementsAre(HasSubstr("does not tell sessions 1 to 2 apart")));
}

// An appendable CD-R, one session closed: READ DISC INFORMATION counts the
// empty session after it too, the session information names the one closed.
TEST(DiscLayout, TocOfAnAppendableDiscCountsTheClosedSessions) {
  Drive drive{{{"430000", Toc({{1, kAudio, 0}, {2, kAudio, 20000}}, 30000)}, {"430001", SessionInfo(1, 1, 1, 0)}}, {}};
  const DiscLayout layout = drive.Read({Capacity(29999), DiscInformation(1, 2, 3), 0x09});
  EXPECT_EQ(layout.source, LayoutSource::Toc);
  EXPECT_EQ(Shape(layout), (std::vector<std::string>{"1.1 audio 0-19999", "1.2 audio 20000-29999"}));
  EXPECT_THAT(layout.notes, ElementsAre());
}

// TOC answers that give a track twice (a drive that repeats a descriptor:
// the last one is kept) or tell a length above what they hold. The manager
// hands on the whole allocation, what the drive did not send as zeros: in
// the full TOC those are no positions and are passed over; in the TOC they
// read as track 0, and the layout falls back with a note, never a track
// that was not sent.
TEST(DiscLayout, TocsThatRepeatATrackOrOverstateTheirLength) {
  const auto overstated = [](Bytes b) {
    b[1] = static_cast<std::uint8_t>(b[1] + 11 * 8);  // 88 bytes more told than held
    return b;
  };
  Bytes repeatedFull = FullToc({{1, {{1, kData, 0}, {2, kData, 20000}}, 30000}});
  // Track 2's descriptor once more: the session still names tracks 1 and 2.
  repeatedFull.insert(repeatedFull.end(), repeatedFull.end() - 11, repeatedFull.end());
  repeatedFull[1] = static_cast<std::uint8_t>(repeatedFull[1] + 11);
  const std::vector<std::string> twoTracks = {"1.1 data 0-19999", "1.2 data 20000-29999"};
  struct Case {
    const char* name;
    std::map<std::string, std::optional<Bytes>> answers;
    LayoutSource source;
    std::vector<std::string> shape;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"TOC: track 2 twice, the last kept",
       {{"430000", Toc({{1, kData, 0}, {2, kData, 100}, {2, kData, 20000}}, 30000)}}, LayoutSource::Toc, twoTracks,
       {}},
      {"TOC: a length above the answer", {{"430000", overstated(Toc({{1, kData, 0}, {2, kData, 20000}}, 30000))}},
       LayoutSource::Capacity, {"1.1 data 0-29999"}, {"toc: the TOC names track 0"}},
      {"full TOC: track 2 twice", {{"430202", repeatedFull}}, LayoutSource::FullToc, twoTracks, {}},
      {"full TOC: a length above the answer",
       {{"430202", overstated(FullToc({{1, {{1, kData, 0}, {2, kData, 20000}}, 30000}}))}}, LayoutSource::FullToc,
       twoTracks, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Drive drive{c.answers, {}};
    const DiscLayout layout = drive.Read({Capacity(29999), DiscInformation(1, 1, 2), 0x09});
    EXPECT_EQ(layout.source, c.source);
    EXPECT_EQ(Shape(layout), c.shape);
    EXPECT_EQ(layout.notes, c.notes);
  }
}

// Answers no disc should give: each leaves a note and the next source's
// layout, never a track past the disc.
TEST(DiscLayout, BadAnswersFallBackWithANote) {
  const auto trackInfo = [](std::vector<TrackAnswer> tracks) {
    std::map<std::string, std::optional<Bytes>> a;
    for (std::size_t i = 0; i < tracks.size(); ++i)
      a[TrackKey(static_cast<unsigned>(i + 1))] = TrackInformation(tracks[i]);
    return a;
  };
  const auto withToc = [](std::map<std::string, std::optional<Bytes>> a) {
    a["430000"] = Toc({{1, kData, 0}, {2, kData, 20000}}, 30000);
    return a;
  };
  const auto fullToc = [](std::vector<TocSession> s) {
    return std::map<std::string, std::optional<Bytes>>{{"430202", FullToc(s)}};
  };
  Bytes shortTrack = TrackInformation({1, 1, kData, 1, 0, 20000});
  shortTrack[1] = 20;  // says 22 bytes: the size is not among them
  Bytes notFullToc = FullToc(kTwoSessions);
  notFullToc[1] = static_cast<std::uint8_t>(notFullToc[1] - 11);  // the last descriptor is left out
  struct Case {
    const char* name;
    std::map<std::string, std::optional<Bytes>> answers;
    LayoutSource source;
    const char* note;
  };
  const Case cases[] = {
      {"tracks out of order", withToc(trackInfo({{1, 1, kData, 1, 20000, 10000}, {2, 1, kData, 1, 0, 20000}})),
       LayoutSource::Toc, "track_information: track 2 does not come after track 1"},
      {"tracks overlapping", withToc(trackInfo({{1, 1, kData, 1, 0, 20001}, {2, 1, kData, 1, 20000, 10000}})),
       LayoutSource::Toc, "track_information: track 2 does not come after track 1"},
      {"a track past READ CAPACITY", withToc(trackInfo({{1, 1, kData, 1, 0, 20000}, {2, 1, kData, 1, 20000, 10001}})),
       LayoutSource::Toc, "track_information: track 2 ends at 30000, past the disc's last block 29999"},
      // The skip after an unreadable sector must not wrap: nor may a track's end.
      {"a track near LBA 2^32",
       withToc(trackInfo({{1, 1, kData, 1, 0, 20000}, {2, 1, kData, 1, 0xFFFFFF00u, 0x200}})), LayoutSource::Toc,
       "track_information: track 2 ends at 4294967551, past the disc's last block 29999"},
      {"another track answered", withToc(trackInfo({{1, 1, kData, 1, 0, 20000}, {1, 1, kData, 1, 20000, 10000}})),
       LayoutSource::Toc, "track_information: READ TRACK INFORMATION of track 2 answers track 1 of session 1"},
      {"a track's answer too short", withToc({{TrackKey(1), shortTrack}}), LayoutSource::Toc,
       "track_information: READ TRACK INFORMATION of track 1 is too short"},
      {"a session past the disc's", withToc(trackInfo({{1, 1, kData, 1, 0, 20000}, {2, 3, kData, 1, 20000, 10000}})),
       LayoutSource::Toc, "track_information: READ TRACK INFORMATION of track 2 answers track 2 of session 3"},
      {"full TOC: track 0", fullToc({{1, {{0, kData, 0}, {1, kData, 100}}, 30000}}), LayoutSource::Capacity,
       "full_toc: the full TOC names track 0"},
      {"full TOC: first track after the last", fullToc({{1, {{2, kData, 0}, {1, kData, 100}}, 30000}}),
       LayoutSource::Capacity, "full_toc: session 1 runs from track 2 to track 1"},
      {"full TOC: lead-out before its tracks", fullToc({{1, {{1, kData, 0}, {2, kData, 20000}}, 10000}}),
       LayoutSource::Capacity, "full_toc: track 2 starts at 20000, not before what follows it (10000)"},
      {"full TOC cut short", {{"430202", notFullToc}}, LayoutSource::Capacity,
       "full_toc: track 3 of session 2 is not in the answer"},
      {"TOC: track 100", {{"430000", Toc({{1, kData, 0}, {100, kData, 100}}, 30000)}}, LayoutSource::Capacity,
       "toc: the TOC names track 100"},
      {"TOC: more tracks than it holds",
       {{"430000", [] {
          Bytes b = Toc({{1, kData, 0}, {2, kData, 100}}, 30000);
          b[3] = 3;
          return b;
        }()}},
       LayoutSource::Capacity, "toc: track 3 of session 1 is not in the answer"},
      {"TOC: a negative start", {{"430000", Toc({{1, kData, -150}}, 30000)}}, LayoutSource::Capacity,
       "toc: track 1 starts at -150, not before what follows it (30000)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Drive drive{c.answers, {}};
    const DiscLayout layout = drive.Read({Capacity(29999), DiscInformation(1, 1, 2), 0x09});
    EXPECT_EQ(layout.source, c.source);
    EXPECT_LE(layout.LastSector(), 29999u);
    EXPECT_THAT(layout.notes, ElementsAre(c.note));
  }
}

TEST(DiscLayout, NoCapacityNoTracks) {
  Drive drive;
  const DiscLayout layout = drive.Read({{}, {}, std::nullopt});
  EXPECT_TRUE(layout.sessions.empty());
  EXPECT_EQ(layout.LastSector(), 0u);
  EXPECT_THAT(layout.notes, ElementsAre("no track was read, and READ CAPACITY gave no last block"));
  // READ DISC INFORMATION was asked, INFO having none.
  EXPECT_EQ(drive.sent.front(), "51000000000000004200");
}

TEST(DiscLayout, BlockLengthOtherThan2048IsNoted) {
  Drive drive;
  const DiscLayout layout = drive.Read({Capacity(999, 2352), DiscInformation(1, 1, 1), 0x08});
  EXPECT_EQ(layout.blockLength, 2352u);
  EXPECT_THAT(layout.notes, ElementsAre("READ CAPACITY gives blocks of 2352 bytes"));
}

// An audio CD: catalogue number, ISRCs where valid, CD-Text.
TEST(DiscLayout, AudioCdCatalogueIsrcAndCdText) {
  Drive drive;
  drive.answers[TrackKey(1)] = TrackInformation({1, 1, kAudio, 15, 0, 18775});
  drive.answers[TrackKey(2)] = TrackInformation({2, 1, kAudio, 15, 18775, 20000});
  drive.answers[TrackKey(3)] = TrackInformation({3, 1, kAudio, 15, 38775, 1000});
  drive.answers["4200400200"] = SubChannel(2, 0, "0724384260224");
  drive.answers["420040030000" "01"] = SubChannel(3, 1, "USRC17607839");
  drive.answers["420040030000" "02"] = SubChannel(3, 2, "USRC17607840", false);
  drive.answers["420040030000" "03"] = SubChannel(3, 3, "USRC1760");  // cut: fewer bytes than its field
  drive.answers["420040030000" "03"]->at(3) = 14;
  drive.answers["430005"] = CdText(CdTextPacks({{0x80, {"An Album Title", "One", "Two", "\t"}},
                                                 {0x81, {"The Band", "\t", "Guest", ""}}}));
  const DiscLayout layout = drive.Read({Capacity(39774), DiscInformation(1, 1, 3), 0x09});
  EXPECT_EQ(layout.mcn, "0724384260224");
  EXPECT_EQ(layout.title, "An Album Title");
  EXPECT_EQ(layout.performer, "The Band");
  const auto tracks = layout.Tracks();
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(tracks[0].isrc, "USRC17607839");
  EXPECT_EQ(tracks[1].isrc, std::nullopt);
  EXPECT_EQ(tracks[2].isrc, std::nullopt);
  EXPECT_EQ(tracks[0].title, "One");
  EXPECT_EQ(tracks[1].title, "Two");
  EXPECT_EQ(tracks[2].title, "Two");  // a tab: the track before's
  EXPECT_EQ(tracks[0].performer, "The Band");
  EXPECT_EQ(tracks[1].performer, "Guest");
  EXPECT_EQ(tracks[2].performer, std::nullopt);
  EXPECT_THAT(layout.notes, ElementsAre("the track 3 ISRC answer holds 18 bytes, too few for its fields"));
}

TEST(CdText, CrcIsCcittSentInverted) {
  const std::string check = "123456789";  // CRC-16/XMODEM of it: 31C3h
  EXPECT_EQ(disc::CdTextCrc(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())), 0xCE3C);
}

TEST(CdText, DamageAndOtherCodes) {
  const std::vector<CdTextStrings> text = {{0x80, {"Album", "A title longer than one pack", "Second", "Third"}}};
  std::vector<std::string> notes;
  struct Case {
    const char* name;
    Bytes answer;
    std::size_t allocation;
    std::map<unsigned, std::string> titles;
    std::vector<std::string> notes;
  };
  Bytes broken = CdText(CdTextPacks(text));
  broken[4 + 18 + 6] ^= 0x01;  // the second pack fails its CRC: track 1's middle
  // "Twelve chars" fills its pack: its NUL would be in the next, which is not sent.
  Bytes noNul = CdTextPacks({{0x80, {"Twelve chars"}}});
  noNul.erase(noNul.begin() + 18, noNul.begin() + 36);
  noNul = CdText(noNul);
  Bytes runsPast = CdText(CdTextPacks(text));
  runsPast[0] = 0x0E;  // says 200 packs more than it holds: 3,694 bytes
  runsPast[1] = 0x6C;
  const Case cases[] = {
      {"whole", CdText(CdTextPacks(text)), 0xFFFE,
       {{0, "Album"}, {1, "A title longer than one pack"}, {2, "Second"}, {3, "Third"}}, {}},
      {"a pack dropped", broken, 0xFFFE, {{0, "Album"}, {2, "Second"}, {3, "Third"}},
       {"1 CD-Text pack(s) failed their CRC and were left out"}},
      {"text without its NUL", noNul, 0xFFFE, {}, {"the CD-Text's last title has no end"}},
      {"length past the answer", runsPast, 0xFFFE,
       {{0, "Album"}, {1, "A title longer than one pack"}, {2, "Second"}, {3, "Third"}},
       {"the CD-Text says it holds 3694 bytes, the answer 94"}},
      {"cut by the allocation", CdText(CdTextPacks(text)), 4 + 18, {{0, "Album"}},
       {"the CD-Text says it holds 94 bytes, the answer 22", "the CD-Text's last title has no end"}},
      {"double-byte", CdText(CdTextPacks(text, 0x80)), 0xFFFE, {},
       {"the CD-Text is in a double-byte code (80h) and is not shown"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    EXPECT_EQ(disc::DecodeCdText(c.answer, c.allocation, &got).titles, c.titles);
    EXPECT_EQ(got, c.notes);
  }
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// Through the manager: a full TOC of 99 tracks is longer than the disc
// steps' buffer of 1001 bytes. It is asked for its header, then whole,
// each with a request block and buffer of the size the CDB allocates.
TEST(DiscLayout, LongFullTocThroughTheManager) {
  TocSession session{1, {}, 99 * 1000};
  for (unsigned n = 1; n <= 99; ++n) session.tracks.push_back({n, kAudio, std::int64_t{n - 1} * 1000});
  const Bytes toc = FullToc({session});
  ASSERT_GT(toc.size(), 1001u);
  std::string hex;
  for (auto b : toc) hex += fmt::format("{:02x}", b);
  auto sim = testing::SimBus(fmt::format(R"({{"adapters": [{{"devices": [{{"target": 1,
      "inquiry": {{"data": "{}"}}, "commands": {{"43 02 02": {{"data": "{}"}}}}}}]}}]}})",
                                         testing::InquiryHex(5, "ORVSIM", "CD-RW", "1.0"), hex));
  const DiscLayout layout = disc::ReadDiscLayout(*sim, 0, 1, {Capacity(98999), DiscInformation(1, 1, 99), 0x09});
  EXPECT_EQ(layout.source, LayoutSource::FullToc);
  ASSERT_EQ(layout.Tracks().size(), 99u);
  EXPECT_EQ(layout.Tracks().back().last, 98999u);
  const auto sent = sim->SentCommands();
  std::vector<std::pair<std::vector<std::uint8_t>, std::uint32_t>> tocs;
  for (const auto& b : sent)
    if (b.CDBByte[0] == 0x43 && b.CDBByte[2] == 0x02)
      tocs.emplace_back(std::vector<std::uint8_t>(b.CDBByte, b.CDBByte + b.SRB_CDBLen), b.SRB_BufLen);
  ASSERT_EQ(tocs.size(), 2u);
  EXPECT_THAT(tocs[0].first, ElementsAre(0x43, 0x02, 0x02, 0, 0, 0, 1, 0x00, 0x04, 0));
  EXPECT_EQ(tocs[0].second, 4u);
  EXPECT_THAT(tocs[1].first, ElementsAre(0x43, 0x02, 0x02, 0, 0, 0, 1, toc.size() >> 8, toc.size() & 0xFF, 0));
  EXPECT_EQ(tocs[1].second, toc.size());
  // The first command was READ TRACK INFORMATION of track 1, refused.
  EXPECT_THAT(std::vector<std::uint8_t>(sent[0].CDBByte, sent[0].CDBByte + 10),
              ElementsAre(0x52, 0x01, 0, 0, 0, 0x01, 0, 0, 0x30, 0));
  EXPECT_EQ(sent[0].SRB_BufLen, 48u);
}

}  // namespace
}  // namespace orvane
