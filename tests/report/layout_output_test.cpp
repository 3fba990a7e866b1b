// The layout as the report shows it: the text block's lines, device text
// made printable in the terminal and carried as characters in JSON, and the
// layout read from a simulated audio CD-R through the report session.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "common/latin1.h"
#include "scan/layout_output.h"
#include "report/report.h"
#include "scsi/sim/bus_description.h"
#include "scsi/sim/simulated_manager.h"

namespace orvane::report {
namespace {

using ::testing::ElementsAre;
using scan::LayoutJson;
using scan::LayoutLines;

disc::DiscLayout TwoSessions() {
  disc::DiscLayout layout;
  layout.source = disc::LayoutSource::FullToc;
  layout.mcn = "1234567890128";
  layout.title = "Caf\xe9 \x1b[31mRed";  // Latin-1 é and an escape sequence, as a disc may hold them
  disc::LayoutTrack audio;
  audio.number = 1;
  audio.audio = true;
  audio.first = 0;
  audio.last = 18774;
  audio.title = "One";
  audio.performer = "Band";
  audio.isrc = "QZORV2600001";
  disc::LayoutTrack data;
  data.number = 2;
  data.mode = 2;
  data.first = 31400;
  data.last = 41399;
  layout.sessions = {{1, {audio}}, {2, {data}}};
  layout.notes = {"a note"};
  return layout;
}

TEST(LayoutOutput, TextLines) {
  EXPECT_THAT(LayoutLines(TwoSessions()),
              ElementsAre("Layout - from the full TOC, 2 sessions, 2 tracks", "Catalogue Number - 1234567890128",
                          "Album - \"Caf\xe9 \x1b[31mRed\"", "Session 1 - track 1",
                          "Track 1 - Audio, 0-18,774, 4m 10s, \"One\" / Band, ISRC QZORV2600001",
                          "Session 2 - track 2", "Track 2 - Data Mode 2, 31,400-41,399, 10,000 sectors",
                          "Layout Note - a note"));
  // Through the terminal rule every device text takes.
  EXPECT_EQ(PrintableText(LayoutLines(TwoSessions())[2]), "Album - \"Caf\xc3\xa9 \\x1b[31mRed\"");
}

TEST(LayoutOutput, Json) {
  const auto json = LayoutJson(TwoSessions());
  EXPECT_EQ(json["source"], "full_toc");
  EXPECT_EQ(json["title"], "Caf\xc3\xa9 \x1b[31mRed");
  EXPECT_TRUE(json["performer"].is_null());
  EXPECT_EQ(json["sessions"][1]["number"], 2);
  EXPECT_EQ(json["sessions"][1]["tracks"][0]["kind"], "data");
  EXPECT_EQ(json["sessions"][1]["tracks"][0]["mode"], 2);
  EXPECT_TRUE(json["sessions"][0]["tracks"][0]["mode"].is_null());
  EXPECT_EQ(json["sessions"][0]["tracks"][0]["last"], 18774);
  EXPECT_TRUE(LayoutJson(std::nullopt).is_null());
}

// The audio CD-R of data/: read by the report session, in the drive's JSON
// after "drive" and before "scan".
TEST(LayoutOutput, AudioCdThroughTheReport) {
  scsi::SimulatedManager sim(scsi::LoadBusFile(ORVANE_AUDIO_CD_BUS));
  const BusReport report = RunReport(sim, sim);
  ASSERT_EQ(report.drives.size(), 1u);
  ASSERT_TRUE(report.drives[0].layout);
  const disc::DiscLayout& layout = *report.drives[0].layout;
  EXPECT_EQ(layout.source, disc::LayoutSource::TrackInformation);
  EXPECT_EQ(layout.Tracks().size(), 5u);
  EXPECT_EQ(layout.title, "Songs from the Shelf");
  EXPECT_EQ(layout.Tracks()[4].performer, "The Archivists");  // a tab: track 4's
  EXPECT_EQ(layout.Tracks()[3].title, "Interlude");           // a tab: track 3's
  EXPECT_THAT(layout.notes, ElementsAre());
  const auto json = nlohmann::ordered_json::parse(ToJson(report));
  std::vector<std::string> members;
  for (const auto& [key, value] : json["drives"][0].items()) members.push_back(key);
  EXPECT_THAT(members, ::testing::Contains("layout"));
  const auto at = std::find(members.begin(), members.end(), "layout") - members.begin();
  EXPECT_EQ(members[static_cast<std::size_t>(at - 1)], "drive");
  EXPECT_EQ(members[static_cast<std::size_t>(at + 1)], "scan");
}

}  // namespace
}  // namespace orvane::report
