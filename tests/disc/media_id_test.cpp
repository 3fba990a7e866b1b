// The DVD/BD decoders and the maker table, on the answers of media_fixtures.h.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "disc/media_id.h"
#include "disc/media_manufacturer.h"
#include "media_fixtures.h"

namespace orvane::disc {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using testing::BdDiscInformation;
using testing::Bytes;
using testing::DvdMinusPreRecorded;
using testing::DvdPlusAdip;
using testing::Zeros;

// The expected bytes are written out by hand while the lengths come from the header's constants,
// so changing a constant fails here. READ DISC STRUCTURE carries the media type in byte 1, the
// format in byte 7 and the big-endian allocation length in bytes 8 and 9: 0x24 asks for 36 bytes,
// 0x28 for 40 and 0x74 for 116.
TEST(MediaIdCdbs, AreTheStandardCommands) {
  EXPECT_THAT(GetConfigurationCdb(), ElementsAre(0x46, 0x01, 0, 0, 0, 0, 0, 0, 0x08, 0));
  EXPECT_THAT(ReadDiscStructureCdb(kDvdMedia, kFormatPhysical, kPhysicalFormatLength),
              ElementsAre(0xAD, 0, 0, 0, 0, 0, 0, 0x00, 0, 0x24, 0, 0));
  EXPECT_THAT(ReadDiscStructureCdb(kDvdMedia, kFormatAdip, kAdipLength),
              ElementsAre(0xAD, 0, 0, 0, 0, 0, 0, 0x11, 0, 0x24, 0, 0));
  EXPECT_THAT(ReadDiscStructureCdb(kDvdMedia, kFormatPreRecorded, kPreRecordedLength),
              ElementsAre(0xAD, 0, 0, 0, 0, 0, 0, 0x0E, 0, 0x28, 0, 0));
  EXPECT_THAT(ReadDiscStructureCdb(kBdMedia, kFormatPhysical, kBdDiscInformationLength),
              ElementsAre(0xAD, 0x01, 0, 0, 0, 0, 0, 0x00, 0, 0x74, 0, 0));
  // Bytes 8 and 9 ask for at most 0x10 = 16 descriptors, the same limit DecodeWriteSpeeds keeps
  // to; byte 10 selects the write speed type.
  EXPECT_THAT(GetPerformanceWriteSpeedCdb(), ElementsAre(0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x03, 0));
}

TEST(ProfileName, NamesTheMmcProfilesAndNumbersTheRest) {
  // An unnamed profile falls back to its number as four upper-case hex digits, zero-padded: 0x0019
  // gives 0019h.
  const std::pair<unsigned, const char*> cases[] = {
      {0x0002, "Removable Disk"}, {0x0008, "CD-ROM"}, {0x0010, "DVD-ROM"},
      {0x0011, "DVD-R Sequential Recording"}, {0x0015, "DVD-R Dual Layer Sequential Recording"},
      {0x001B, "DVD+R"}, {0x002B, "DVD+R Dual Layer"}, {0x0041, "BD-R Sequential Recording"},
      {0x0043, "BD-RE"}, {0x005A, "HD DVD-RW Dual Layer"}, {0x00FF, "Profile 00FFh"},
      {0x0019, "Profile 0019h"}, {0xFFFF, "Profile FFFFh"}, {0x0001, "Profile 0001h"}};
  // A failure prints the profile in decimal, so 0x001B shows up as 27.
  for (auto [profile, name] : cases) EXPECT_EQ(ProfileName(profile), name) << profile;
}

TEST(BookTypeName, NamesTheBooksAndNumbersTheRest) {
  // Unlike the profiles, an unnamed book is numbered in decimal. The value is a nibble, so 15 is
  // the highest a disc can give.
  const std::pair<unsigned, const char*> cases[] = {{0, "DVD-ROM"},  {2, "DVD-R"},       {3, "DVD-RW"},
                                                    {6, "HD DVD-R"}, {7, "Unknown (7)"}, {9, "DVD+RW"},
                                                    {10, "DVD+R"},   {14, "DVD+R DL"},   {15, "Unknown (15)"}};
  for (auto [book, name] : cases) EXPECT_EQ(BookTypeName(book), name) << book;
}

TEST(DecodeCurrentProfile, ReadsBytesSixAndSeven) {
  Bytes b = Zeros(8);
  b[3] = 0x2C;  // data length: the profile list is not asked for
  b[6] = 0x00;
  b[7] = 0x1B;
  EXPECT_EQ(DecodeCurrentProfile(b), 0x001Bu);
  // A nonzero high byte proves that both bytes count: 0x01 << 8 | 0x1B = 0x011B.
  b[6] = 0x01;
  EXPECT_EQ(DecodeCurrentProfile(b), 0x011Bu);
  EXPECT_EQ(DecodeCurrentProfile(Bytes{0, 0, 0, 8, 0, 0}), 0u);  // short: bytes not sent read as 0
}

TEST(DecodePhysicalFormat, ReadsBookTypeAndLayers) {
  Bytes b = Zeros(36);
  // The high nibble is the book type, 0xA = 10; the low nibble, the part version, must not leak
  // into it.
  b[4] = 0xA1;  // DVD+R, part version 1
  // Bits 5 and 6 hold the layer count minus one: 0x31 has 01 there, so 1 + 1 = 2. Bit 4 is the
  // track path and must be masked off.
  b[6] = 0x31;  // two layers, opposite track path
  EXPECT_EQ(DecodePhysicalFormat(b), (PhysicalFormat{10, 2}));
  b[4] = 0x01;  // DVD-ROM book, as a compatibility-marked DVD+R reads
  b[6] = 0x01;
  EXPECT_EQ(DecodePhysicalFormat(b), (PhysicalFormat{0, 1}));
  // An empty answer still decodes, and to one layer rather than none, because the stored count is
  // one less than the real one.
  EXPECT_EQ(DecodePhysicalFormat(Bytes{}), (PhysicalFormat{0, 1}));
}

TEST(DecodeDvdPlusMediaId, ReadsTheAdipFields) {
  EXPECT_EQ(DecodeDvdPlusMediaId(DvdPlusAdip()), (MediaIdFields{"RICOHJPN", "R01", 2u}));
  // The ID stops at its first NUL; the type likewise.
  EXPECT_EQ(DecodeDvdPlusMediaId(DvdPlusAdip("MCC", "004", 0)), (MediaIdFields{"MCC", "004", 0u}));
  // A blank inside is part of the text; the blanks that pad a field are not.
  EXPECT_EQ(DecodeDvdPlusMediaId(DvdPlusAdip("CMC MAG ", "M01")), (MediaIdFields{"CMC MAG", "M01", 2u}));
  // The first ID fills all eight bytes of its field, so no NUL ends it and only trimming the
  // blanks gives the short form.
  EXPECT_EQ(DecodeDvdPlusMediaId(DvdPlusAdip("MCC     ", "R  ")), (MediaIdFields{"MCC", "R", 2u}));
  // A media type ID that is no text is shown empty, never as its bytes.
  EXPECT_EQ(DecodeDvdPlusMediaId(DvdPlusAdip("MCC", "\xff\xff\xff")), (MediaIdFields{"MCC", "", 2u}));
  // The BD decoder treats its type field the same way. One unprintable byte empties the whole
  // field instead of cutting it to "T", and the valid manufacturer ID still gives a result.
  EXPECT_EQ(DecodeBdMediaId(BdDiscInformation("MEI", "T\x01\x02")), (MediaIdFields{"MEI", "", 0u}));
}

// The manufacturer ID alone decides whether there is a result: a good type beside an empty ID is
// dropped, whereas a bad type beside a good ID is only blanked.
TEST(DecodeDvdPlusMediaId, RefusesEmptyOrUnprintableIds) {
  EXPECT_EQ(DecodeDvdPlusMediaId(DvdPlusAdip("", "R01")), std::nullopt);
  EXPECT_EQ(DecodeDvdPlusMediaId(DvdPlusAdip("\xff\xff\xff\xff")), std::nullopt);
  EXPECT_EQ(DecodeDvdPlusMediaId(DvdPlusAdip("MCC\x01")), std::nullopt);
  // 0x7F lies just above the last printable ASCII character, 0x7E, so this pins the upper edge of
  // the accepted range.
  EXPECT_EQ(DecodeDvdPlusMediaId(DvdPlusAdip("MCC\x7f")), std::nullopt);
  EXPECT_EQ(DecodeDvdPlusMediaId(Zeros(36)), std::nullopt);
  // Nothing but padding is no ID.
  EXPECT_EQ(DecodeDvdPlusMediaId(DvdPlusAdip("        ")), std::nullopt);
  // A short answer that stops inside the ID field: the rest reads as 0.
  Bytes shortAnswer = DvdPlusAdip();
  // The ID field starts at byte 23, so 27 bytes keep its first four characters and lose the type
  // and the revision behind it.
  shortAnswer.resize(27);
  EXPECT_EQ(DecodeDvdPlusMediaId(shortAnswer), (MediaIdFields{"RICO", "", 0u}));
}

// Each field holds six characters, and a longer ID runs on from field three into field four with
// nothing put between them. This format has no separate type or revision, so both stay unset,
// which is not the same as the empty text and 0 of a DVD+ answer.
TEST(DecodeDvdMinusMediaId, JoinsFieldsThreeAndFour) {
  EXPECT_EQ(DecodeDvdMinusMediaId(DvdMinusPreRecorded()), (MediaIdFields{"MCC 03RG20", {}, {}}));
  EXPECT_EQ(DecodeDvdMinusMediaId(DvdMinusPreRecorded("TYG02", "")), (MediaIdFields{"TYG02", {}, {}}));
  EXPECT_EQ(DecodeDvdMinusMediaId(DvdMinusPreRecorded("CMC MA", "G. AE1")), (MediaIdFields{"CMC MAG. AE1", {}, {}}));
  EXPECT_EQ(DecodeDvdMinusMediaId(DvdMinusPreRecorded("RITEKG", "05    ")), (MediaIdFields{"RITEKG05", {}, {}}));
}

TEST(DecodeDvdMinusMediaId, NeedsBothFieldIds) {
  Bytes b = DvdMinusPreRecorded();
  // Fields follow the 4-byte header at 8-byte steps, each opening with its own number: field three
  // is at 4 + 2 * 8 = 20, field four at 28.
  b[20] = 0;
  EXPECT_EQ(DecodeDvdMinusMediaId(b), std::nullopt);
  b = DvdMinusPreRecorded();
  // A wrong number is refused as well as a zero one, though the text of both fields is intact.
  b[28] = 5;
  EXPECT_EQ(DecodeDvdMinusMediaId(b), std::nullopt);
  // Some drives send only the 4-byte header for this format.
  EXPECT_EQ(DecodeDvdMinusMediaId(Bytes{0, 2, 0, 0}), std::nullopt);
  EXPECT_EQ(DecodeDvdMinusMediaId(DvdMinusPreRecorded("", "")), std::nullopt);
  EXPECT_EQ(DecodeDvdMinusMediaId(DvdMinusPreRecorded("\x80\x80")), std::nullopt);
}

TEST(DecodeBdMediaId, ReadsTheDiUnit) {
  EXPECT_EQ(DecodeBdMediaId(BdDiscInformation()), (MediaIdFields{"VERBAT", "IMe", 0u}));
  EXPECT_EQ(DecodeBdMediaId(BdDiscInformation("MEI", "T02", 1)), (MediaIdFields{"MEI", "T02", 1u}));
  Bytes b = BdDiscInformation();
  // The unit opens with the letters "DI" at bytes 4 and 5; without them the rest is not read as an
  // ID.
  b[5] = 'X';
  EXPECT_EQ(DecodeBdMediaId(b), std::nullopt);
  EXPECT_EQ(DecodeBdMediaId(BdDiscInformation("")), std::nullopt);
  Bytes shortAnswer = BdDiscInformation();
  // The signature survives this cut, but the manufacturer ID starts only at byte 104.
  shortAnswer.resize(100);
  EXPECT_EQ(DecodeBdMediaId(shortAnswer), std::nullopt);
}

TEST(DecodeWriteSpeeds, CountsDescriptorsFromTheLength) {
  // Builds an answer whose length field is independent of the speeds stored, so the two can
  // disagree. The buffer is 8 + 16 * 16 = 264 bytes, which leaves room for at most 16 speeds.
  auto answer = [](std::uint32_t length, std::vector<std::uint32_t> speeds) {
    Bytes b = Zeros(264);
    b[0] = static_cast<std::uint8_t>(length >> 24);
    b[1] = static_cast<std::uint8_t>(length >> 16);
    b[2] = static_cast<std::uint8_t>(length >> 8);
    b[3] = static_cast<std::uint8_t>(length);
    for (std::size_t i = 0; i < speeds.size(); ++i) {
      // Each 16-byte descriptor ends with its write speed, big-endian: the second one's is at 8 +
      // 16 + 12 = 36.
      const std::size_t at = 8 + 16 * i + 12;
      b[at] = static_cast<std::uint8_t>(speeds[i] >> 24);
      b[at + 1] = static_cast<std::uint8_t>(speeds[i] >> 16);
      b[at + 2] = static_cast<std::uint8_t>(speeds[i] >> 8);
      b[at + 3] = static_cast<std::uint8_t>(speeds[i]);
    }
    return b;
  };
  // The length counts the bytes after itself, including the 4 reserved ones before the first
  // descriptor: (36 - 4) / 16 = 2.
  EXPECT_THAT(DecodeWriteSpeeds(answer(4 + 2 * 16, {11080, 5540})), ElementsAre(11080u, 5540u));
  // The 15 extra bytes are not a whole descriptor: (51 - 4) / 16 still gives 2.
  EXPECT_THAT(DecodeWriteSpeeds(answer(4 + 2 * 16 + 15, {11080, 5540})), ElementsAre(11080u, 5540u));
  EXPECT_THAT(DecodeWriteSpeeds(answer(4, {11080})), IsEmpty());
  // A length below 4 has to be caught before the subtraction, since 3 - 4 in unsigned arithmetic
  // would wrap to a huge count.
  EXPECT_THAT(DecodeWriteSpeeds(answer(3, {11080})), IsEmpty());
  EXPECT_THAT(DecodeWriteSpeeds(answer(0, {})), IsEmpty());
  EXPECT_EQ(DecodeWriteSpeeds(answer(0xFFFFFFFF, {})).size(), 16u);  // never past the 16 asked for
  EXPECT_EQ(DecodeWriteSpeeds(Bytes{0, 0, 0, 0x24}).size(), 2u);   // short: speeds read as 0
}

// One Medium is changed step by step, so fields set earlier carry over unless they are reset.
TEST(MediumLines, FollowTheProfileWithWhatWasRead) {
  Medium m;
  m.profile = 0x0008;
  m.profileName = "CD-ROM";
  EXPECT_THAT(MediumLines(m), ElementsAre("", "Media Profile - CD-ROM"));
  // The profile number stays at 0x0008; the line is taken from the name alone.
  m.profileName = "DVD+R";
  m.physical = PhysicalFormat{0, 1};
  m.mediaId = MediaIdFields{"RICOHJPN", "R01", 2u};
  m.manufacturer = "Ricoh Co. Ltd.";
  EXPECT_THAT(MediumLines(m),
              ElementsAre("", "Media Profile - DVD+R", "Book Type - DVD-ROM", "Layers - 1", "Manufacturer ID - RICOHJPN",
                          "Media Type ID - R01", "Product Revision - 2", "Media Manufacturer - Ricoh Co. Ltd."));
  // Each unset part drops just its own lines: no physical format removes book type and layers, and
  // an unset type and revision remove theirs, while the manufacturer lines stay.
  m.physical.reset();
  m.mediaId = MediaIdFields{"XYZ 99", {}, {}};
  m.manufacturer = "Not registered";
  EXPECT_THAT(MediumLines(m), ElementsAre("", "Media Profile - DVD+R", "Manufacturer ID - XYZ 99",
                                          "Media Manufacturer - Not registered"));
}

// A code matches when the ID begins with it, so whatever follows the code is ignored. Where one
// code is the start of another, both match the longer ID and the longer code must win.
TEST(MediaManufacturerName, TakesTheLongestCodeThatStartsTheId) {
  const std::pair<const char*, const char*> cases[] = {
      {"MCC 03RG20", "Mitsubishi Chemical Corp."},
      {"MKM", "Mitsubishi Kagaku Media Co. Ltd."},
      {"VERBAT", "Mitsubishi Kagaku Media Co. Ltd."},
      {"RICOHJPN", "Ricoh Co. Ltd."},
      {"TYG02", "Taiyo Yuden Co. Ltd."},
      {"YUDEN000", "Taiyo Yuden Co. Ltd."},
      {"CMC MAG. AE1", "CMC Magnetics Corp."},
      {"CMCMAG", "CMC Magnetics Corp."},
      {"PHILIPS", "Philips"},        // the longer code wins ...
      {"PHILIP", "Moser Baer India Ltd."},  // ... over its prefix
      {"BeAll000", "BeAll Developers Inc."},
      {"YUDEN", "Taiyo Yuden Co. Ltd."},  // the last entry
      {"Daxon", "Daxon Technology Inc."},
      {"daxon", "Not registered"},  // case counts
      {"PH", "Not registered"},     // shorter than every code it starts
      {"", "Not registered"},
      {"ZZZ", "Not registered"},
      {"ACME", "Not registered"},
  };
  for (auto [id, name] : cases) EXPECT_EQ(MediaManufacturerName(id), name) << id;
}

}  // namespace
}  // namespace orvane::disc
