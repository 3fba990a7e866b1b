#include "disc/media_id.h"

#include <fmt/format.h>

#include <algorithm>

#include "disc/bytes.h"
#include "disc/media_manufacturer.h"
#include "scsi/aspi.h"
#include "scsi/opcodes.h"

namespace orvane::disc {

namespace {

// Byte numbers below count from the first byte the drive returns, the
// 4-byte header of each answer included.
//
// GET CONFIGURATION feature header:
//   bytes 0-3 Data Length, bytes 6-7 Current Profile
constexpr std::size_t kCurrentProfile = 6;

// READ DISC STRUCTURE format 00h, DVD physical format information:
//   byte 4  bits 7-4 Disk Category (book type), bits 3-0 Part Version
//   byte 6  bits 6-5 Number of Layers - 1, bit 4 Track Path, bits 3-0 Layer Type
constexpr std::size_t kBookTypeByte = 4, kLayersByte = 6;

// READ DISC STRUCTURE format 11h, DVD+R/RW ADIP information; DVD+ media also
// repeat it in their physical format's disc-specific bytes:
//   bytes 23-30 Disc Manufacturer ID, 31-33 Media Type ID, 34 Product Revision
constexpr std::size_t kPlusIdFirst = 23, kPlusIdLast = 30;
constexpr std::size_t kPlusTypeFirst = 31, kPlusTypeLast = 33, kPlusRevision = 34;

// READ DISC STRUCTURE format 0Eh, DVD-R/RW pre-recorded information: 6-byte
// fields behind a field ID byte. Field 3 holds the first half of the
// manufacturer ID, field 4 the second.
//   byte 20 Field ID (3), bytes 21-26 Disc Manufacturer Name 1
//   byte 28 Field ID (4), bytes 29-34 Disc Manufacturer Name 2
constexpr std::size_t kMinusField3 = 20, kMinusName1First = 21, kMinusName1Last = 26;
constexpr std::size_t kMinusField4 = 28, kMinusName2First = 29, kMinusName2Last = 34;

// READ DISC STRUCTURE media type 1 (BD) format 00h, disc information; the
// first DI unit:
//   bytes 4-5 DI Identifier "DI"
//   bytes 104-109 Disc Manufacturer ID, 110-112 Media Type ID,
//   byte 115 Product Revision Number
constexpr std::size_t kDiSignature = 4;
constexpr std::size_t kBdIdFirst = 104, kBdIdLast = 109;
constexpr std::size_t kBdTypeFirst = 110, kBdTypeLast = 112, kBdRevision = 115;

// GET PERFORMANCE type 03h: bytes 0-3 Performance Data Length (the bytes
// after it), descriptors of 16 bytes from byte 8; in each, bytes 12-15
// Write Speed in kB/s.
constexpr std::size_t kFirstDescriptor = 8, kWriteSpeedAt = 12;
constexpr std::uint32_t kDescriptorSize = 16;
constexpr std::uint32_t kMaxDescriptors = 16;

// A byte of the answer, and a 32-bit number; past the end of a short one, 0.
constexpr auto At = ByteAt;
constexpr auto Be32 = Be32At;

// An ID field, bytes first to last: copied up to the first NUL, each byte as
// the character of the same value, and the blanks that pad it to its width
// cut ("MCC     " is MCC).
std::string Text(std::span<const std::uint8_t> a, std::size_t first, std::size_t last) {
  std::string out;
  for (std::size_t i = first; i <= last && At(a, i) != 0; ++i) out += static_cast<char>(At(a, i));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool Printable(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// No ID at all without a usable manufacturer ID; a media type ID that is no
// text (ADIP of FF FF FF) is shown empty.
std::optional<MediaIdFields> Usable(MediaIdFields fields) {
  if (!UsableManufacturerId(fields.manufacturerId)) return std::nullopt;
  if (fields.mediaTypeId && !Printable(*fields.mediaTypeId)) fields.mediaTypeId = "";
  return fields;
}

bool IsDvd(unsigned profile) { return profile >= 0x0010 && profile <= 0x002B; }
bool IsBd(unsigned profile) { return profile >= 0x0040 && profile <= 0x0043; }

// DVD+R/RW books: DVD+RW, DVD+R, DVD+RW DL, DVD+R DL; their profiles alike.
bool PlusBook(unsigned book) { return book == 9 || book == 10 || book == 13 || book == 14; }
bool PlusProfile(unsigned p) { return p == 0x001A || p == 0x001B || p == 0x002A || p == 0x002B; }
// DVD-R and DVD-RW books; the DVD-R/RW sequential, restricted overwrite and
// dual layer profiles (0011h, 0013h-0017h). The download profile, 0018h, is
// not counted: such a disc carries no pre-recorded manufacturer ID.
bool DashBook(unsigned book) { return book == 2 || book == 3; }
bool DashProfile(unsigned p) { return p == 0x0011 || (p >= 0x0013 && p <= 0x0017); }

}  // namespace

std::array<std::uint8_t, 10> GetConfigurationCdb() {
  return {scsi::GET_CONFIGURATION, 0x01, 0, 0, 0, 0, 0, 0, kGetConfigurationLength, 0};
}

std::array<std::uint8_t, 12> ReadDiscStructureCdb(std::uint8_t mediaType, std::uint8_t format,
                                                  std::uint16_t allocationLength) {
  return {scsi::READ_DISC_STRUCTURE, mediaType, 0, 0, 0, 0, 0, format,
          static_cast<std::uint8_t>(allocationLength >> 8), static_cast<std::uint8_t>(allocationLength & 0xFF),
          0, 0};
}

std::array<std::uint8_t, 12> GetPerformanceWriteSpeedCdb() {
  return {scsi::GET_PERFORMANCE, 0, 0, 0, 0, 0, 0, 0, 0, kMaxDescriptors, scsi::PERFORMANCE_TYPE_WRITE_SPEED, 0};
}

unsigned DecodeCurrentProfile(std::span<const std::uint8_t> a) {
  return At(a, kCurrentProfile) * 256u + At(a, kCurrentProfile + 1);
}

std::string ProfileName(unsigned profile) {
  switch (profile) {
    case 0x0002: return "Removable Disk";
    case 0x0008: return "CD-ROM";
    case 0x0009: return "CD-R";
    case 0x000A: return "CD-RW";
    case 0x0010: return "DVD-ROM";
    case 0x0011: return "DVD-R Sequential Recording";
    case 0x0012: return "DVD-RAM";
    case 0x0013: return "DVD-RW Restricted Overwrite";
    case 0x0014: return "DVD-RW Sequential Recording";
    case 0x0015: return "DVD-R Dual Layer Sequential Recording";
    case 0x0016: return "DVD-R Dual Layer Jump Recording";
    case 0x0017: return "DVD-RW Dual Layer";
    case 0x0018: return "DVD-Download Disc Recording";
    case 0x001A: return "DVD+RW";
    case 0x001B: return "DVD+R";
    case 0x002A: return "DVD+RW Dual Layer";
    case 0x002B: return "DVD+R Dual Layer";
    case 0x0040: return "BD-ROM";
    case 0x0041: return "BD-R Sequential Recording";
    case 0x0042: return "BD-R Random Recording";
    case 0x0043: return "BD-RE";
    case 0x0050: return "HD DVD-ROM";
    case 0x0051: return "HD DVD-R";
    case 0x0052: return "HD DVD-RAM";
    case 0x0053: return "HD DVD-RW";
    case 0x0058: return "HD DVD-R Dual Layer";
    case 0x005A: return "HD DVD-RW Dual Layer";
    default: return fmt::format("Profile {:04X}h", profile);
  }
}

PhysicalFormat DecodePhysicalFormat(std::span<const std::uint8_t> a) {
  return {bits(At(a, kBookTypeByte), 7, 4), bits(At(a, kLayersByte), 6, 5) + 1};
}

std::string BookTypeName(unsigned bookType) {
  switch (bookType) {
    case 0: return "DVD-ROM";
    case 1: return "DVD-RAM";
    case 2: return "DVD-R";
    case 3: return "DVD-RW";
    case 4: return "HD DVD-ROM";
    case 5: return "HD DVD-RAM";
    case 6: return "HD DVD-R";
    case 9: return "DVD+RW";
    case 10: return "DVD+R";
    case 13: return "DVD+RW DL";
    case 14: return "DVD+R DL";
    default: return fmt::format("Unknown ({})", bookType);
  }
}

bool UsableManufacturerId(std::string_view id) { return !id.empty() && Printable(id); }

std::optional<MediaIdFields> DecodeDvdPlusMediaId(std::span<const std::uint8_t> a) {
  return Usable({Text(a, kPlusIdFirst, kPlusIdLast), Text(a, kPlusTypeFirst, kPlusTypeLast), At(a, kPlusRevision)});
}

std::optional<MediaIdFields> DecodeDvdMinusMediaId(std::span<const std::uint8_t> a) {
  // Without both field IDs the bytes are some other field's.
  if (At(a, kMinusField3) != 3 || At(a, kMinusField4) != 4) return std::nullopt;
  return Usable(
      {Text(a, kMinusName1First, kMinusName1Last) + Text(a, kMinusName2First, kMinusName2Last), {}, {}});
}

std::optional<MediaIdFields> DecodeBdMediaId(std::span<const std::uint8_t> a) {
  if (At(a, kDiSignature) != 'D' || At(a, kDiSignature + 1) != 'I') return std::nullopt;
  return Usable({Text(a, kBdIdFirst, kBdIdLast), Text(a, kBdTypeFirst, kBdTypeLast), At(a, kBdRevision)});
}

std::vector<std::uint32_t> DecodeWriteSpeeds(std::span<const std::uint8_t> a) {
  const std::uint32_t length = Be32(a, 0);
  std::vector<std::uint32_t> speeds;
  if (length < 4) return speeds;
  const std::uint32_t count = std::min((length - 4) / kDescriptorSize, kMaxDescriptors);
  for (std::uint32_t i = 0; i < count; ++i)
    speeds.push_back(Be32(a, kFirstDescriptor + kDescriptorSize * i + kWriteSpeedAt));
  return speeds;
}

std::vector<std::string> MediumLines(const Medium& m) {
  std::vector<std::string> lines{"", "Media Profile - " + m.profileName};
  if (m.physical) {
    lines.push_back("Book Type - " + BookTypeName(m.physical->bookType));
    lines.push_back(fmt::format("Layers - {}", m.physical->layers));
  }
  if (m.mediaId) {
    lines.push_back("Manufacturer ID - " + m.mediaId->manufacturerId);
    if (m.mediaId->mediaTypeId) lines.push_back("Media Type ID - " + *m.mediaId->mediaTypeId);
    if (m.mediaId->revision) lines.push_back(fmt::format("Product Revision - {}", *m.mediaId->revision));
    lines.push_back("Media Manufacturer - " + m.manufacturer);
  }
  return lines;
}

namespace {

// One READ DISC STRUCTURE; the answer when the drive completed it.
std::optional<std::vector<std::uint8_t>> ReadStructure(DiscSession& session, int hostAdapter, int targetId,
                                                       std::uint8_t mediaType, std::uint8_t format, int length) {
  const auto request = scsi::ExecScsiRequest(session.aspi, hostAdapter, targetId,
                                             ReadDiscStructureCdb(mediaType, format, static_cast<std::uint16_t>(length)),
                                             12, length);
  if (!request.Succeeded()) return std::nullopt;
  const auto data = request.DataBuffer().first(static_cast<std::size_t>(length));
  return std::vector<std::uint8_t>(data.begin(), data.end());
}

// Where a DVD keeps its manufacturer ID depends on its family, and drives
// often name a finalized or compatibility-marked DVD±R a DVD-ROM, in the
// profile, the book type or both (a DVD+R of book type DVD-ROM under profile
// 001Bh is common). So the sources are tried in turn: ADIP unless the disc is
// plainly a DVD-R/RW, pre-recorded information unless it is plainly a
// DVD+R/RW, and last the DVD+ copy in the physical format. A pressed DVD-ROM
// answers none of them.
void ReadDvd(DiscSession& session, int hostAdapter, int targetId, Medium& m) {
  const auto physical = ReadStructure(session, hostAdapter, targetId, kDvdMedia, kFormatPhysical, kPhysicalFormatLength);
  if (physical) m.physical = DecodePhysicalFormat(*physical);
  const bool plus = (m.physical && PlusBook(m.physical->bookType)) || PlusProfile(m.profile);
  const bool dash = (m.physical && DashBook(m.physical->bookType)) || DashProfile(m.profile);

  if (!(dash && !plus)) {
    if (auto adip = ReadStructure(session, hostAdapter, targetId, kDvdMedia, kFormatAdip, kAdipLength))
      m.mediaId = DecodeDvdPlusMediaId(*adip);
  }
  if (!m.mediaId && !(plus && !dash)) {
    if (auto pre = ReadStructure(session, hostAdapter, targetId, kDvdMedia, kFormatPreRecorded, kPreRecordedLength))
      m.mediaId = DecodeDvdMinusMediaId(*pre);
  }
  if (!m.mediaId && plus && physical) m.mediaId = DecodeDvdPlusMediaId(*physical);
}

void ReadBd(DiscSession& session, int hostAdapter, int targetId, Medium& m) {
  if (auto di = ReadStructure(session, hostAdapter, targetId, kBdMedia, kFormatPhysical, kBdDiscInformationLength))
    m.mediaId = DecodeBdMediaId(*di);
}

}  // namespace

std::optional<Medium> ReadMediaId(DiscSession& session, ReportTarget& report, int hostAdapter, int targetId) {
  const auto configuration = scsi::ExecScsiRequest(session.aspi, hostAdapter, targetId, GetConfigurationCdb(), 10,
                                                   kGetConfigurationLength);
  if (!configuration.Succeeded()) return std::nullopt;
  Medium m;
  m.profile = DecodeCurrentProfile(configuration.DataBuffer());
  if (m.profile == 0) return std::nullopt;  // no disc, or none the drive can name
  m.profileName = ProfileName(m.profile);

  const bool dvd = IsDvd(m.profile), bd = IsBd(m.profile);
  if (dvd) ReadDvd(session, hostAdapter, targetId, m);
  if (bd) ReadBd(session, hostAdapter, targetId, m);
  if (m.mediaId) m.manufacturer = MediaManufacturerName(m.mediaId->manufacturerId);

  if (dvd || bd) {
    const auto performance = scsi::ExecScsiRequest(session.aspi, hostAdapter, targetId, GetPerformanceWriteSpeedCdb(),
                                                   12, kWriteSpeedLength);
    if (performance.Succeeded())
      m.writeSpeeds = DecodeWriteSpeeds(performance.DataBuffer().first(kWriteSpeedLength));
  }

  for (const auto& line : MediumLines(m)) report.AppendReportLine(line);
  return m;
}

}  // namespace orvane::disc
