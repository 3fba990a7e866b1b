// The drive's capabilities: the two CDBs, the feature list decoder and its
// paging against drives that follow the starting feature, ignore it, lie
// about their length or never stop; page 2Ah; the values derived from the
// features and the report lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "disc/drive_caps.h"
#include "drive_fixtures.h"

namespace orvane::disc {
namespace {

using namespace std::literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing::Descriptor;
using testing::DriveBytes;
using testing::FeatureAnswer;
using testing::ProfileList;

std::vector<unsigned> Codes(const std::vector<Feature>& features) {
  std::vector<unsigned> out;
  for (const auto& f : features) out.push_back(f.code);
  return out;
}

TEST(DriveCapabilityCdbs, AreTheStandardCommands) {
  EXPECT_THAT(GetFeaturesCdb(0), ElementsAre(0x46, 0x00, 0x00, 0x00, 0, 0, 0, 0x03, 0xE8, 0));
  EXPECT_THAT(GetFeaturesCdb(0x0108), ElementsAre(0x46, 0x00, 0x01, 0x08, 0, 0, 0, 0x03, 0xE8, 0));
  EXPECT_THAT(GetOneFeatureCdb(0x0108), ElementsAre(0x46, 0x02, 0x01, 0x08, 0, 0, 0, 0x03, 0xE8, 0));
  EXPECT_THAT(ModeSenseCapabilitiesCdb(), ElementsAre(0x5A, 0x00, 0x2A, 0, 0, 0, 0, 0x01, 0x00, 0));
}

TEST(DecodeFeaturePage, ReadsEachDescriptorAndItsFlags) {
  const auto page = DecodeFeaturePage(testing::QemuScsiCdFeatures(0x08));
  ASSERT_EQ(page.features.size(), 3u);
  EXPECT_FALSE(page.more);
  const Feature& profiles = page.features[0];
  EXPECT_EQ(profiles.code, 0x0000u);
  EXPECT_EQ(profiles.version, 0u);
  EXPECT_TRUE(profiles.persistent);
  EXPECT_TRUE(profiles.current);
  EXPECT_EQ(profiles.bytes.size(), 12u);
  EXPECT_EQ(page.features[1].code, 0x0001u);
  EXPECT_EQ(page.features[1].version, 2u);
  EXPECT_EQ(page.features[2].code, 0x0003u);
  EXPECT_THAT(page.features[2].bytes, ElementsAre(0x00, 0x03, 0x0B, 0x04, 0x39, 0x00, 0x00, 0x00));
}

// Only descriptors that end within the data length + 4 bytes, and within
// the 1000 bytes asked for, are read.
TEST(DecodeFeaturePage, ReadsOnlyWhatTheLengthCovers) {
  const DriveBytes core = Descriptor(0x0001, 0x0B, {0, 0, 0, 2});
  const DriveBytes removable = Descriptor(0x0003, 0x0B, {0x29, 0, 0, 0});
  struct Case {
    const char* what;
    DriveBytes answer;
    std::vector<unsigned> codes;
    bool more;
  };
  DriveBytes shortLength = FeatureAnswer(0, {core, removable});
  shortLength[3] = 4 + 8 + 4;  // the length ends inside the second descriptor
  DriveBytes zeroLength = FeatureAnswer(0, {core});
  zeroLength[3] = 0;
  DriveBytes pastEnd = FeatureAnswer(0, {core, Descriptor(0x0003, 0x0B, DriveBytes(250, 0))});
  pastEnd.resize(pastEnd.size() - 1);  // the last byte never came
  pastEnd[3] = static_cast<std::uint8_t>(pastEnd[3] + 1);
  DriveBytes huge = FeatureAnswer(0, {core});
  huge[0] = huge[1] = huge[2] = huge[3] = 0xFF;  // a length that no answer fills
  std::vector<DriveBytes> many(90, Descriptor(0x0100, 0x03, {0, 0, 0, 0, 0, 0, 0, 0}));
  for (unsigned i = 0; i < many.size(); ++i) many[i][1] = static_cast<std::uint8_t>(i);
  const DriveBytes cutAt1000 = FeatureAnswer(0, many, 1200);  // 8 + 90 * 12 = 1088 bytes sent
  const Case cases[] = {
      {"a length ending inside a descriptor", shortLength, {0x0001}, false},
      {"a length of 0", zeroLength, {}, false},
      {"a descriptor running past the bytes the length promises", pastEnd, {0x0001}, false},
      {"a length of FFFFFFFFh", huge, {0x0001}, true},
      {"more than 1000 bytes", cutAt1000, {}, true},
      {"nothing at all", {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto page = DecodeFeaturePage(c.answer);
    if (std::string(c.what) == "more than 1000 bytes") {
      // 82 descriptors of 12 bytes end by byte 992; the 83rd would end at 1004.
      EXPECT_EQ(page.features.size(), 82u);
    } else {
      EXPECT_THAT(Codes(page.features), ElementsAreArray(c.codes));
    }
    EXPECT_EQ(page.more, c.more);
  }
}

// A drive as MMC describes it: every feature from the starting one on, the
// data length counting them all, the transfer cut at the allocation length.
struct PagingDrive {
  std::vector<DriveBytes> descriptors;
  std::vector<unsigned> starts;  // the starting feature of every command
  std::optional<std::vector<std::uint8_t>> operator()(std::uint16_t start) {
    starts.push_back(start);
    std::vector<DriveBytes> from;
    for (const auto& d : descriptors)
      if (static_cast<unsigned>(d[0] << 8 | d[1]) >= start) from.push_back(d);
    return FeatureAnswer(0x001B, from);
  }
};

// A writer's full list, over 1000 bytes: the profile list, core, the
// write features, power management, the serial number, firmware date and
// vendor features with long bodies.
std::vector<DriveBytes> LongWriterList() {
  std::vector<DriveBytes> list = {
      ProfileList({0x0015, 0x0016, 0x002B, 0x001B, 0x001A, 0x0014, 0x0013, 0x0012, 0x0011, 0x0010, 0x000A,
                   0x0009, 0x0008},
                  {0x001B}),
      Descriptor(0x0001, 0x0B, {0, 0, 0, 2, 1, 0, 0, 0}),
      Descriptor(0x0003, 0x03, {0x29, 0, 0, 0}),
      Descriptor(0x0020, 0x04, DriveBytes(12, 0)),
      Descriptor(0x002A, 0x04, {0x01, 0, 0, 0}),
      Descriptor(0x002B, 0x01, {0x01, 0, 0, 0}),
      Descriptor(0x002D, 0x08, {0x5E, 0, 0, 0}),
      Descriptor(0x002F, 0x04, {0x4A, 0, 0, 0}),
      Descriptor(0x003B, 0x00, {0x01, 0, 0, 0}),
      Descriptor(0x0108, 0x03, testing::Text("K2K59XB0123 ")),
      Descriptor(0x010C, 0x03, testing::Text("20110314102201\0\0"sv)),
  };
  for (unsigned code = 0xFF00; code < 0xFF08; ++code) list.push_back(Descriptor(code, 0x03, DriveBytes(120, 0x5A)));
  return list;
}

TEST(ReadFeatureList, PagesThroughAListLongerThan1000Bytes) {
  PagingDrive drive{LongWriterList(), {}};
  const auto features = ReadFeatureList(std::ref(drive));
  EXPECT_THAT(Codes(features), ElementsAre(0x0000, 0x0001, 0x0003, 0x0020, 0x002A, 0x002B, 0x002D, 0x002F, 0x003B,
                                           0x0108, 0x010C, 0xFF00, 0xFF01, 0xFF02, 0xFF03, 0xFF04, 0xFF05, 0xFF06,
                                           0xFF07));
  ASSERT_EQ(drive.starts.size(), 2u);
  EXPECT_EQ(drive.starts[0], 0u);
  EXPECT_EQ(drive.starts[1], 0xFF06u);  // the last code the first answer held whole, + 1
}

// Every drive here answers the same bytes whatever it is asked: the paging
// must end, and read each feature once.
TEST(ReadFeatureList, EndsOnADriveThatRepeatsItself) {
  std::vector<DriveBytes> long100;
  for (unsigned code = 0; code < 100; ++code) long100.push_back(Descriptor(code, 0x03, DriveBytes(8, 0)));
  DriveBytes lying = testing::QemuScsiCdFeatures(0x08);
  lying[0] = 0x7F;  // claims far more than it sends
  DriveBytes endless = FeatureAnswer(0, {Descriptor(0xFFFF, 0x03, {})});
  endless[0] = 0x01;
  struct Case {
    const char* what;
    DriveBytes answer;
    std::size_t features;
    std::size_t commands;
  };
  const Case cases[] = {
      {"QEMU's SCSI drive: 40 bytes, start ignored", testing::QemuScsiCdFeatures(0x10), 3, 1},
      {"a long list, start ignored", FeatureAnswer(0, long100), 82, 2},
      {"a length that lies", lying, 3, 2},
      {"the last feature code FFFFh, more promised", endless, 1, 1},
      {"no descriptor", FeatureAnswer(0, {}), 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t commands = 0;
    const auto features = ReadFeatureList([&](std::uint16_t) {
      ++commands;
      return std::optional(c.answer);
    });
    EXPECT_EQ(features.size(), c.features);
    EXPECT_EQ(commands, c.commands);
    for (std::size_t i = 1; i < features.size(); ++i) EXPECT_GT(features[i].code, features[i - 1].code);
  }
}

TEST(ReadFeatureList, StopsAfterSixteenRounds) {
  // Each answer holds the one feature asked for and promises more.
  std::vector<unsigned> starts;
  const auto features = ReadFeatureList([&](std::uint16_t start) {
    starts.push_back(start);
    DriveBytes a = FeatureAnswer(0, {Descriptor(start, 0x03, {})});
    a[1] = 0x10;
    return std::optional(a);
  });
  EXPECT_EQ(features.size(), 16u);
  ASSERT_EQ(starts.size(), 16u);
  for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(starts[i], i);
}

TEST(ReadFeatureList, KeepsWhatWasReadWhenALaterRoundFails) {
  PagingDrive drive{LongWriterList(), {}};
  int round = 0;
  const auto features = ReadFeatureList([&](std::uint16_t start) -> std::optional<std::vector<std::uint8_t>> {
    if (round++ > 0) return std::nullopt;  // as QEMU's ATAPI drive refuses a starting feature
    return drive(start);
  });
  EXPECT_EQ(features.size(), 17u);
  EXPECT_THAT(ReadFeatureList([](std::uint16_t) { return std::optional<std::vector<std::uint8_t>>(); }), IsEmpty());
}

TEST(DecodeCapabilitiesPage, ReadsTheFieldsThePageHolds) {
  using Page = std::optional<CapabilitiesPage>;
  DriveBytes withDescriptor = testing::QemuScsiCdCapabilities();
  withDescriptor.insert(withDescriptor.begin() + 8, 8, 0x00);  // an 8-byte block descriptor
  withDescriptor[1] = static_cast<std::uint8_t>(withDescriptor[1] + 8);
  withDescriptor[7] = 8;
  DriveBytes savable = testing::QemuAtapiCapabilities();
  savable[8] = 0xAA;  // PS set: the page code is the low six bits
  DriveBytes otherPage = testing::QemuAtapiCapabilities();
  otherPage[8] = 0x0E;
  DriveBytes cutBeforeBuffer = testing::QemuAtapiCapabilities();
  cutBeforeBuffer[1] = 8 + 12 - 2;  // the mode data ends before the buffer size
  DriveBytes shortPage = testing::QemuAtapiCapabilities();
  shortPage[9] = 10;  // bytes 0-11 of the page: the buffer size is past its end
  DriveBytes headerOnly = testing::QemuAtapiCapabilities();
  headerOnly[1] = 6;
  DriveBytes farDescriptor = testing::QemuAtapiCapabilities();
  farDescriptor[6] = 0xFF;  // block descriptors past anything sent
  DriveBytes beforeLoading = testing::QemuAtapiCapabilities();
  beforeLoading[9] = 4;  // bytes 0-5 of the page: the loading mechanism is past its end
  struct Case {
    const char* what;
    DriveBytes answer;
    Page page;
  };
  const Case cases[] = {
      // QEMU's SCSI drive says it returns C2 error pointers (byte 5 bit 4).
      {"QEMU SCSI", testing::QemuScsiCdCapabilities(), CapabilitiesPage{8800, 2048, {}, 1, true}},
      {"QEMU ATAPI", testing::QemuAtapiCapabilities(), CapabilitiesPage{704, 512, {}, 1}},
      {"an old drive's 0Eh page", testing::PioneerDrUa124xCapabilities(), CapabilitiesPage{706, 128, {}, 0}},
      {"behind a block descriptor", withDescriptor, CapabilitiesPage{8800, 2048, {}, 1, true}},
      {"the PS bit set", savable, CapabilitiesPage{704, 512, {}, 1}},
      {"another page", otherPage, std::nullopt},
      {"the buffer size not sent", cutBeforeBuffer, CapabilitiesPage{704, std::nullopt, {}, 1}},
      {"a page that ends before the buffer size", shortPage, CapabilitiesPage{704, std::nullopt, {}, 1}},
      {"a page that ends before the loading mechanism", beforeLoading, std::nullopt},
      {"the header alone", headerOnly, std::nullopt},
      {"block descriptors past the answer", farDescriptor, std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodeCapabilitiesPage(c.answer), c.page);
  }
}

// An MMC-3 page of 1Ch bytes and more lists its write speeds; only as many
// as the page and the answer hold are read.
TEST(DecodeCapabilitiesPage, ReadsTheWriteSpeedsOfALongPage) {
  auto page = [](std::uint8_t length, unsigned count, std::size_t sent) {
    DriveBytes a(8 + 2 + length, 0);
    a[1] = static_cast<std::uint8_t>(a.size() - 2);
    a[8] = 0x2A;
    a[9] = length;
    a[8 + 8] = 0x1B;  // 6912 kB/s
    a[8 + 9] = 0x00;
    if (8 + 31 < a.size()) a[8 + 31] = static_cast<std::uint8_t>(count);
    const unsigned speeds[] = {7056, 5645, 4234, 2822};
    for (std::size_t i = 0; i < 4 && 8 + 35 + 4 * i < a.size(); ++i) {
      a[8 + 34 + 4 * i] = static_cast<std::uint8_t>(speeds[i] >> 8);
      a[8 + 35 + 4 * i] = static_cast<std::uint8_t>(speeds[i]);
    }
    a.resize(std::min(a.size(), sent));
    return DecodeCapabilitiesPage(a);
  };
  EXPECT_THAT(page(0x2E, 4, 256)->writeSpeedsKbps, ElementsAre(7056, 5645, 4234, 2822));
  EXPECT_THAT(page(0x2E, 9, 256)->writeSpeedsKbps, ElementsAre(7056, 5645, 4234, 2822));  // the page holds 4
  EXPECT_THAT(page(0x2E, 4, 8 + 40)->writeSpeedsKbps, ElementsAre(7056, 5645));  // the answer was cut
  EXPECT_THAT(page(0x1C, 4, 256)->writeSpeedsKbps, IsEmpty());  // 30 bytes: no descriptor fits
  EXPECT_THAT(page(0x1A, 4, 256)->writeSpeedsKbps, IsEmpty());  // shorter than 1Ch: not read
  EXPECT_THAT(page(0x2E, 0, 256)->writeSpeedsKbps, IsEmpty());
}

TEST(InterfaceAndLoading, NameEveryValue) {
  const std::pair<std::uint32_t, const char*> interfaces[] = {
      {0, "Unspecified"}, {1, "SCSI"}, {2, "ATAPI"}, {3, "IEEE 1394-1995"}, {4, "IEEE 1394A"},
      {5, "Fibre Channel"}, {6, "IEEE 1394B"}, {7, "Serial ATAPI"}, {8, "USB"}, {0xFFFF, "Vendor Unique"},
      {9, "Unknown (9)"}, {0x10000, "Unknown (65536)"}};
  for (auto [value, name] : interfaces) EXPECT_EQ(InterfaceName(value), name) << value;
  const std::pair<unsigned, const char*> loadings[] = {{0, "Caddy/Slot"}, {1, "Tray"}, {2, "Pop-up"},
                                                       {3, "Unknown (3)"}, {4, "Changer (individual discs)"},
                                                       {5, "Changer (magazine)"}, {7, "Unknown (7)"}};
  for (auto [value, name] : loadings) EXPECT_EQ(LoadingName(value), name) << value;
}

std::vector<Feature> Features(const std::vector<DriveBytes>& descriptors) {
  return DecodeFeaturePage(FeatureAnswer(0, descriptors)).features;
}

TEST(Derive, WritesEachMediumItsRuleNames) {
  const DriveBytes dvdRamProfile = ProfileList({0x0012});
  struct Case {
    const char* what;
    std::vector<DriveBytes> features;
    std::vector<std::string> writes;
  };
  const Case cases[] = {
      {"CD track at once", {Descriptor(0x002D, 0, {0, 0, 0, 0})}, {"CD-R"}},
      {"CD mastering", {Descriptor(0x002E, 0, {0, 0, 0, 0})}, {"CD-R"}},
      {"CD track at once with CD-RW", {Descriptor(0x002D, 0, {0x02, 0, 0, 0})}, {"CD-R", "CD-RW"}},
      {"CD-RW media write alone", {Descriptor(0x0037, 0, {0, 0xFF, 0, 0})}, {"CD-RW"}},
      {"DVD-R write", {Descriptor(0x002F, 0, {0, 0, 0, 0})}, {"DVD-R"}},
      {"DVD-R write, DVD-RW and dual layer bits", {Descriptor(0x002F, 0, {0x0A, 0, 0, 0})},
       {"DVD-R", "DVD-RW", "DVD-R DL"}},
      {"layer jump recording", {Descriptor(0x0033, 0, {})}, {"DVD-R DL"}},
      {"DVD+R without its write bit", {Descriptor(0x002B, 0, {0, 0, 0, 0})}, {}},
      {"DVD+R, DVD+RW, DVD+R DL",
       {Descriptor(0x002A, 0, {1, 0, 0, 0}), Descriptor(0x002B, 0, {1, 0, 0, 0}), Descriptor(0x003B, 0, {1, 0, 0, 0})},
       {"DVD+R", "DVD+RW", "DVD+R DL"}},
      {"a DVD+R descriptor too short for its write bit", {Descriptor(0x002B, 0, {})}, {}},
      {"random writable without the DVD-RAM profile", {Descriptor(0x0020, 0, DriveBytes(12, 0))}, {}},
      {"random writable with the DVD-RAM profile", {dvdRamProfile, Descriptor(0x0020, 0, DriveBytes(12, 0))},
       {"DVD-RAM"}},
      {"BD write, BD-R classes", {Descriptor(0x0041, 0, [] {
                                    DriveBytes b(20, 0);
                                    b[19] = 0x0E;  // descriptor byte 23
                                    return b;
                                  }())},
       {"BD-R"}},
      {"BD write, BD-RE classes", {Descriptor(0x0041, 0, [] {
                                     DriveBytes b(20, 0);
                                     b[5] = 0x01;  // descriptor byte 9
                                     return b;
                                   }())},
       {"BD-RE"}},
      {"BD write cut before its bitmaps", {Descriptor(0x0041, 0, {0, 0, 0, 0})}, {}},
      {"nothing written", {Descriptor(0x0001, 0, {0, 0, 0, 1})}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto d = Derive(Features(c.features), std::nullopt);
    ASSERT_TRUE(d);
    EXPECT_THAT(d->writes, ElementsAreArray(c.writes));
  }
}

TEST(Derive, ReadsProfilesInterfaceLoadingSerialAndFirmwareDate) {
  // The page says Tray; the feature, which wins, Pop-up.
  const auto d = Derive(Features({ProfileList({0x0010, 0x0008, 0x0010, 0x0999}, {0x0008, 0x0999}),
                                  Descriptor(0x0001, 0x0B, {0, 0, 0, 8, 1, 0, 0, 0}),
                                  Descriptor(0x0003, 0x0B, {0x49, 0, 0, 0}),
                                  Descriptor(0x0108, 0x03, testing::Text("  SN 42\0\0  "sv)),
                                  Descriptor(0x010C, 0x03, testing::Text("20110314102201\0\0"sv))}),
                        CapabilitiesPage{{}, {}, {}, 1});
  ASSERT_TRUE(d);
  EXPECT_THAT(d->profiles, ElementsAre(DriveProfile{0x0010, "DVD-ROM", false}, DriveProfile{0x0008, "CD-ROM", true},
                                       DriveProfile{0x0999, "Profile 0999h", true}));
  EXPECT_EQ(d->physicalInterface, "USB");
  EXPECT_EQ(d->loading, "Pop-up");
  EXPECT_EQ(d->serial, "  SN 42");
  EXPECT_EQ(d->firmwareDate, "2011-03-14 10:22:01");

  // As a drive sends it: CD-ROM current, then DVD-ROM, then CD-ROM again
  // with its current bit clear. The copy that says current counts.
  const DriveBytes twice = {0x00, 0x00, 0x03, 0x0C, 0x00, 0x08, 0x01, 0x00,
                            0x00, 0x10, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00};
  const auto cd = Derive(Features({twice}), std::nullopt);
  ASSERT_TRUE(cd);
  EXPECT_THAT(DriveCapabilityLines(*cd), ::testing::Contains("Drive Profiles - CD-ROM, DVD-ROM (current: CD-ROM)"));
}

TEST(Derive, LeavesOutTextThatIsNoText) {
  struct Case {
    const char* what;
    DriveBytes serial, date;
    std::optional<std::string> serialRead, dateRead;
  };
  const Case cases[] = {
      {"blanks and NULs only", testing::Text("    \0\0\0\0"sv), testing::Text("              \0\0"sv), {}, {}},
      {"a control byte", testing::Text("AB\x01" "CD   "), testing::Text("2011031\x7f" "102201\0\0"sv), {}, {}},
      {"Latin-1", testing::Text("\xC4" "BC     "), testing::Text("2011\xB0" "314102201\0\0"sv), {}, {}},
      {"empty descriptors", {}, {}, {}, {}},
      {"a date of another length, as it stands", testing::Text("X"), testing::Text("211901041014\0\0\0\0"sv), "X",
       "211901041014"},
      {"a date cut by its descriptor", testing::Text("X"), testing::Text("20110314"), "X", "20110314"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto d = Derive(Features({Descriptor(0x0108, 0x03, c.serial), Descriptor(0x010C, 0x03, c.date)}),
                          std::nullopt);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->serial, c.serialRead);
    EXPECT_EQ(d->firmwareDate, c.dateRead);
  }
}

TEST(Derive, ReadsNoFieldItsDescriptorDoesNotReach) {
  const auto d = Derive(Features({Descriptor(0x0001, 0x0B, {0, 0, 0}), Descriptor(0x0003, 0x0B, {})}), std::nullopt);
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->physicalInterface);
  EXPECT_FALSE(d->loading);
  EXPECT_FALSE(Derive({}, std::nullopt));
}

TEST(DriveCapabilityLines, FollowTheOrderAndLeaveOutWhatIsAbsent) {
  const auto full = Derive(Features({ProfileList({0x0008, 0x0009, 0x000A, 0x0010, 0x0011, 0x001B}, {0x001B}),
                                     Descriptor(0x0001, 0x0B, {0, 0, 0, 2}), Descriptor(0x0003, 0x0B, {0x29, 0, 0, 0}),
                                     Descriptor(0x002A, 0x04, {1, 0, 0, 0}), Descriptor(0x002B, 0x04, {1, 0, 0, 0}),
                                     Descriptor(0x002D, 0x08, {0x02, 0, 0, 0}), Descriptor(0x002F, 0x04, {0, 0, 0, 0}),
                                     Descriptor(0x0108, 0x03, testing::Text("K2K59XB0123")),
                                     Descriptor(0x010C, 0x03, testing::Text("20110314102201\0\0"sv))}),
                           CapabilitiesPage{7056, 2048, {}, {}});
  ASSERT_TRUE(full);
  EXPECT_THAT(DriveCapabilityLines(*full),
              ElementsAre("", "Drive Interface - ATAPI", "Drive Loading - Tray", "Drive Buffer - 2048 KB",
                          "Drive Profiles - CD-ROM, CD-R, CD-RW, DVD-ROM, DVD-R Sequential Recording, DVD+R "
                          "(current: DVD+R)",
                          "Drive Writes - CD-R, CD-RW, DVD-R, DVD+R, DVD+RW", "Drive Serial - K2K59XB0123",
                          "Drive Firmware Date - 2011-03-14 10:22:01"));

  const auto qemu = Derive(DecodeFeaturePage(testing::QemuScsiCdFeatures(0)).features, std::nullopt);
  EXPECT_THAT(DriveCapabilityLines(*qemu), ElementsAre("", "Drive Interface - SCSI", "Drive Loading - Tray",
                                                       "Drive Profiles - DVD-ROM, CD-ROM", "Drive Writes - None"));
  // An old drive that answers the page alone: its loading mechanism from
  // the page (the fixture's byte 6 is 0: caddy or slot).
  const auto pageOnly = Derive({}, DecodeCapabilitiesPage(testing::PioneerDrUa124xCapabilities()));
  EXPECT_THAT(DriveCapabilityLines(*pageOnly), ElementsAre("", "Drive Loading - Caddy/Slot", "Drive Buffer - 128 KB"));
  // A page without a buffer size and no features: nothing to show, no empty line.
  EXPECT_THAT(DriveCapabilityLines(*Derive({}, CapabilitiesPage{704, std::nullopt, {}, {}})), IsEmpty());
}

}  // namespace
}  // namespace orvane::disc
