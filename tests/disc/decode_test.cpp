#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <utility>

#include "disc/steps.h"

namespace orvane::disc {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A zeroed answer buffer with the given bytes set.
std::array<std::uint8_t, 1001> Answer(std::initializer_list<std::pair<std::size_t, std::uint8_t>> set) {
  std::array<std::uint8_t, 1001> a{};
  for (auto [at, value] : set) a[at] = value;
  return a;
}

TEST(Cdbs, AreTheStandardCommands) {
  EXPECT_THAT(ReadCapacityCdb(), ElementsAre(0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_THAT(ReadDiscInformationCdb(), ElementsAre(0x51, 0, 0, 0, 0, 0, 0, 0, 0x42, 0));
  EXPECT_THAT(ReadAtipCdb(), ElementsAre(0x43, 0, 0x04, 0, 0, 0, 0, 0, 0x1C, 0));
}

TEST(SenseKeyMessage, ChoosesByKey) {
  const std::pair<int, const char*> cases[] = {{2, "Drive not ready"}, {5, "Request can't perform"},
                                               {6, "New Disk in Drive"}, {0, "Error"},
                                               {3, "Error"}, {15, "Error"}};
  for (auto [key, line] : cases) EXPECT_EQ(SenseKeyMessage(key), line) << key;
}

TEST(DecodeUsedBlocks, KeepsTheLowerThreeBytes) {
  EXPECT_EQ(DecodeUsedBlocks(Answer({{0, 0x01}, {2, 0x01}, {3, 0x02}, {4, 0xFF}, {7, 0x08}})), 258);
  EXPECT_EQ(DecodeUsedBlocks(Answer({{2, 0x01}, {3, 0x02}})), 258);
  EXPECT_EQ(DecodeUsedBlocks(Answer({{1, 0xFF}, {2, 0xFF}, {3, 0xFF}})), 16777215);
}

TEST(DecodeDiscInfo, AppendableDisc) {
  const auto d = DecodeDiscInfo(
      Answer({{2, 0x01 | (1 << 2)}, {4, 2}, {8, 0x20}, {21, 79}, {22, 59}, {23, 74}}), 4660);
  EXPECT_THAT(d.linesBeforeGauge, ElementsAre("->", "No Rewritable Disk", "Disk Incomplete (Appendable)",
                                              "Last Possible Start Time of Lead-out - 79m 59s 74f"));
  EXPECT_EQ(d.gaugeMaximum, (79 * 60 + 59) * 75 - 150);
  EXPECT_EQ(d.gaugeProgress, 4660);
  EXPECT_THAT(d.linesAfterGauge,
              ElementsAre("Number of Sessions - 2", "Last Session Incomplete", "CD-ROM XA Disc", ""));
}

TEST(DecodeDiscInfo, ClosedDiscIsFullWithoutALeadOutLine) {
  const auto d = DecodeDiscInfo(Answer({{2, 0x10 | (3 << 2) | 2}, {4, 1}, {21, 1}, {22, 1}}), 999);
  EXPECT_THAT(d.linesBeforeGauge, ElementsAre("->", "Rewritable Disk", "Disk Complete (Last session is closed)"));
  EXPECT_EQ(d.gaugeMaximum, 100);
  EXPECT_EQ(d.gaugeProgress, 100);
  EXPECT_THAT(d.linesAfterGauge,
              ElementsAre("Number of Sessions - 1", "Last Session Complete", "CD-DA or CD-ROM Disc", ""));
}

TEST(DecodeDiscInfo, LinesThatAreEmptyByDesign) {
  // Disc status 3, last-session state 2, and a disc type without a text.
  const auto d = DecodeDiscInfo(Answer({{2, 3 | (2 << 2)}, {8, 0x01}, {21, 0}, {22, 5}}), 0);
  EXPECT_THAT(d.linesBeforeGauge, ElementsAre("->", "No Rewritable Disk", "", "Last Possible Start Time of Lead-out - 00m 05s 00f"));
  EXPECT_THAT(d.linesAfterGauge, ElementsAre("Number of Sessions - 0", "", "", ""));
  const std::pair<std::uint8_t, const char*> types[] = {
      {0x00, "CD-DA or CD-ROM Disc"}, {0x10, "CD-I Disc"}, {0x20, "CD-ROM XA Disc"},
      {0xFF, "Undefined Disk Type"},  {0x30, ""},          {0x01, ""}};
  for (auto [type, line] : types) EXPECT_EQ(DecodeDiscInfo(Answer({{8, type}}), 0).linesAfterGauge[2], line);
  const std::pair<std::uint8_t, const char*> states[] = {
      {0, "Last Session Empty"}, {1, "Last Session Incomplete"}, {2, ""}, {3, "Last Session Complete"}};
  for (auto [state, line] : states)
    EXPECT_EQ(DecodeDiscInfo(Answer({{2, static_cast<std::uint8_t>(state << 2)}}), 0).linesAfterGauge[1], line);
  EXPECT_EQ(DecodeDiscInfo(Answer({}), 0).linesBeforeGauge[2], "Disk Empty");
}

TEST(DecodeDiscInfo, LeadOutFormattingAndMaximum) {
  struct Case {
    std::uint8_t m, s, f;
    const char* line;
    std::int32_t maximum;
  };
  const Case cases[] = {
      {79, 59, 74, "Last Possible Start Time of Lead-out - 79m 59s 74f", (79 * 60 + 59) * 75 - 150},
      {79, 59, 0, "Last Possible Start Time of Lead-out - 79m 59s 00f", (79 * 60 + 59) * 75 - 150},
      {255, 255, 255, "Last Possible Start Time of Lead-out - 255m 255s 255f", (255 * 60 + 255) * 75 - 150},
      {0, 2, 0, "Last Possible Start Time of Lead-out - 00m 02s 00f", 0},
      {0, 1, 0, "Last Possible Start Time of Lead-out - 00m 01s 00f", -75},
      {0, 0, 0, "Last Possible Start Time of Lead-out - 00m 00s 00f", -150},
  };
  for (const Case& c : cases) {
    const auto d = DecodeDiscInfo(Answer({{21, c.m}, {22, c.s}, {23, c.f}}), 7);
    EXPECT_EQ(d.linesBeforeGauge.back(), c.line);
    EXPECT_EQ(d.gaugeMaximum, c.maximum);
  }
  EXPECT_EQ(DecodeDiscInfo(Answer({{4, 255}}), 0).linesAfterGauge[0], "Number of Sessions - 255");
}

TEST(DecodeAtip, TheWorkedExampleGivesNineLines) {
  const auto lines = DecodeAtip(
      Answer({{4, 0xD0}, {6, 0xC4}, {8, 97}, {9, 26}, {10, 65}, {16, 0x12}, {17, 0x34}, {18, 0xC0}}));
  EXPECT_THAT(lines, ElementsAre("Media Type - CD-RW",
                                 "Start time of Lead-in - 97m 26s 65f  (Media Manufacturer Mark)",
                                 "Media Manufacturer - CMC Magnetics Corp.",
                                 "Media Type Code - 5 (Short Strategy I3 write pulse)",
                                 "Indicative Target Writing Power - 5", "Highest Usable CLV Recording Speed - 4X",
                                 "Power Multiplication Factor - 3",
                                 "Target value of the Modulation/Power function - 2",
                                 "Recommended Erase/Write Power Ratio (Peo/Weo) - 4"));
}

TEST(DecodeAtip, MediaTypeSpeedClassAndA1Lines) {
  struct Case {
    const char* name;
    std::uint8_t byte6;
    const char* mediaLine;
    bool clvLine;
    std::size_t lineCount;
  };
  const Case cases[] = {
      {"CD-R, A1 clear", 0x80, "Media Type - CD-R", false, 6},
      {"CD-R with sub-type bits, A1 set", 0x80 | (5 << 3) | 0x04, "Media Type - CD-R", true, 9},
      {"CD-RW sub-type 1, A1 set", 0xC0 | (1 << 3) | 0x04, "Media Type - High Speed(10X) CD-RW", false, 8},
      {"CD-RW sub-type 2, A1 set", 0xC0 | (2 << 3) | 0x04, "Media Type - Ultra Speed(24X) CD-RW", false, 8},
      {"CD-RW sub-type 3, A1 set", 0xC0 | (3 << 3) | 0x04, "Media Type - CD-RW", false, 8},
      {"CD-RW sub-type 7, A1 clear", 0xC0 | (7 << 3), "Media Type - CD-RW", false, 6},
      {"CD-RW sub-type 0, A1 set", 0xC4, "Media Type - CD-RW", true, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = DecodeAtip(Answer({{6, c.byte6}, {16, 0x0F}}));
    ASSERT_EQ(lines.size(), c.lineCount);
    EXPECT_EQ(lines[0], c.mediaLine);
    EXPECT_EQ(lines[5] == "Highest Usable CLV Recording Speed - 30X", c.clvLine);
    if (c.lineCount == 6) {
      EXPECT_EQ(lines[5], "A1 marker = 0");
    }
  }
  EXPECT_EQ(DecodeAtip(Answer({{6, 0x84}}))[5], "Highest Usable CLV Recording Speed - 0X");
}

TEST(DecodeAtip, LeadInStrategyAndManufacturer) {
  struct Case {
    std::uint8_t m, s, f;
    const char* leadIn;
    const char* maker;
    const char* code;
  };
  const Case cases[] = {
      {97, 24, 1, "97m 24s 01f", "Tayio Yuden Co. Ltd.", "1 (Long Strategy I3 write pulse)"},
      {97, 24, 4, "97m 24s 04f", "Tayio Yuden Co. Ltd.", "4 (Long Strategy I3 write pulse)"},
      {97, 24, 5, "97m 24s 05f", "Tayio Yuden Co. Ltd.", "5 (Short Strategy I3 write pulse)"},
      {97, 24, 9, "97m 24s 09f", "Tayio Yuden Co. Ltd.", "9 (Short Strategy I3 write pulse)"},
      {97, 24, 10, "97m 24s 10f", "Sony Corp.", "0 (Long Strategy I3 write pulse)"},
      {97, 16, 0, "97m 16s 00f", "Not registered", "0 (Long Strategy I3 write pulse)"},
      {97, 24, 100, "97m 24s 100f", "Not registered", "0 (Long Strategy I3 write pulse)"},
      {5, 3, 2, "05m 03s 02f", "Not registered", "2 (Long Strategy I3 write pulse)"},
  };
  for (const Case& c : cases) {
    const auto lines = DecodeAtip(Answer({{8, c.m}, {9, c.s}, {10, c.f}}));
    EXPECT_EQ(lines[1], std::string("Start time of Lead-in - ") + c.leadIn + "  (Media Manufacturer Mark)");
    EXPECT_EQ(lines[2], std::string("Media Manufacturer - ") + c.maker);
    EXPECT_EQ(lines[3], std::string("Media Type Code - ") + c.code);
  }
}

TEST(DecodeAtip, PowerAndA1FieldsUseOnlyTheirBits) {
  const auto lines = DecodeAtip(Answer({{4, 0xFF}, {6, 0xFF}, {16, 0xFF}, {17, 0xFF}, {18, 0xFF}}));
  // 0xFF: CD-RW, sub-type 7, A1 valid: no CLV line.
  EXPECT_THAT(lines, ElementsAreArray({std::string("Media Type - CD-RW"),
                                       std::string("Start time of Lead-in - 00m 00s 00f  (Media Manufacturer Mark)"),
                                       std::string("Media Manufacturer - Not registered"),
                                       std::string("Media Type Code - 0 (Long Strategy I3 write pulse)"),
                                       std::string("Indicative Target Writing Power - 7"),
                                       std::string("Power Multiplication Factor - 7"),
                                       std::string("Target value of the Modulation/Power function - 7"),
                                       std::string("Recommended Erase/Write Power Ratio (Peo/Weo) - 7")}));
}

}  // namespace
}  // namespace orvane::disc
