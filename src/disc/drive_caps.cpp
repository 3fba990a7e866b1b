#include "disc/drive_caps.h"

#include <fmt/format.h>

#include <algorithm>

#include "disc/bytes.h"
#include "disc/media_id.h"
#include "scsi/aspi.h"
#include "scsi/opcodes.h"
#include "scsi/scsi_codes.h"

namespace orvane::disc {

namespace {

// Byte numbers below count from the first byte the drive returns.
//
// GET CONFIGURATION: bytes 0-3 Data Length (the bytes after it), bytes 6-7
// Current Profile, feature descriptors from byte 8.
constexpr std::size_t kFirstFeature = 8;
constexpr std::size_t kFeatureHeader = 4;

// Feature codes, and the bytes of each descriptor that are read (from the
// descriptor's first byte).
constexpr unsigned kProfileList = 0x0000;   // profile descriptors of 4 bytes from byte 4
constexpr unsigned kCore = 0x0001;          // bytes 4-7 Physical Interface Standard
constexpr unsigned kRemovableMedium = 0x0003;  // byte 4 bits 7-5 Loading Mechanism Type
constexpr unsigned kRandomWritable = 0x0020;   // DVD-RAM among others
constexpr unsigned kDvdPlusRw = 0x002A;        // byte 4 bit 0 Write
constexpr unsigned kDvdPlusR = 0x002B;         // byte 4 bit 0 Write
constexpr unsigned kCdTrackAtOnce = 0x002D;    // byte 4 bit 1 CD-RW
constexpr unsigned kCdMastering = 0x002E;
constexpr unsigned kDvdMinusRWrite = 0x002F;   // byte 4 bit 1 DVD-RW, bit 3 dual layer
constexpr unsigned kLayerJump = 0x0033;
constexpr unsigned kCdRwMediaWrite = 0x0037;
constexpr unsigned kDvdPlusRDualLayer = 0x003B;  // byte 4 bit 0 Write
constexpr unsigned kBdWrite = 0x0041;  // bytes 8-15 BD-RE class bitmaps, 16-23 BD-R class bitmaps
constexpr unsigned kSerialNumber = 0x0108;   // bytes 4 to the end
constexpr unsigned kFirmwareDate = 0x010C;   // bytes 4-17 "CCYYMMDDhhmmss"
constexpr unsigned kDvdRamProfile = 0x0012;

// MODE SENSE(10): bytes 0-1 Mode Data Length (the bytes after it), bytes 6-7
// Block Descriptor Length; the page follows the block descriptors. In page
// 2Ah: byte 0 bits 5-0 the page code, byte 1 the page length (the bytes
// after it), byte 6 bits 7-5 Loading Mechanism Type (as in feature 0003h),
// bytes 8-9 Maximum Read Speed (kB/s), bytes 12-13 Buffer Size (KB), bytes
// 30-31 the number of write speed descriptors, each of 4 bytes from byte 32
// with the write speed (kB/s) in its bytes 2-3.
constexpr std::size_t kModeHeader = 8;
constexpr std::size_t kPageLoading = 6;
constexpr std::size_t kMaxReadSpeed = 8, kBufferSize = 12, kSpeedCount = 30, kFirstSpeed = 34;
// The shortest page that reaches the count of write speeds.
constexpr unsigned kSpeedsPageLength = 0x1E;

// GET CONFIGURATION byte 1 bits 1-0, the request type: 00b every feature
// from the starting one, 10b the starting feature alone.
constexpr std::uint8_t kRequestAll = 0x00, kRequestOne = 0x02;

const Feature* Find(const std::vector<Feature>& features, unsigned code) {
  const auto it = std::ranges::find(features, code, &Feature::code);
  return it == features.end() ? nullptr : &*it;
}

bool Has(const std::vector<Feature>& features, unsigned code) { return Find(features, code) != nullptr; }

// Byte `at` of a feature's descriptor, 0 past its end (or without the feature).
std::uint8_t FeatureByte(const std::vector<Feature>& features, unsigned code, std::size_t at) {
  const Feature* f = Find(features, code);
  return f ? ByteAt(f->bytes, at) : 0;
}

bool AnyNonZero(const Feature* f, std::size_t first, std::size_t last) {
  if (!f) return false;
  for (std::size_t i = first; i <= last; ++i)
    if (ByteAt(f->bytes, i) != 0) return true;
  return false;
}

// Device text: the bytes from `first` to the descriptor's end, trailing
// blanks and NULs cut; nullopt when nothing is left or a byte is not
// printable ASCII.
std::optional<std::string> PrintableText(const Feature& f, std::size_t first, std::size_t last) {
  std::string text;
  for (std::size_t i = first; i <= last && i < f.bytes.size(); ++i) text += static_cast<char>(f.bytes[i]);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= 0x20 && c <= 0x7E; })) return std::nullopt;
  return text;
}

std::vector<DriveProfile> Profiles(const Feature* list) {
  std::vector<DriveProfile> out;
  if (!list) return out;
  for (std::size_t at = kFeatureHeader; at + 4 <= list->bytes.size(); at += 4) {
    const unsigned number = Be16At(list->bytes, at);
    const bool current = (list->bytes[at + 2] & 0x01) != 0;
    const auto seen = std::ranges::find(out, number, &DriveProfile::profile);
    if (seen != out.end()) {
      seen->current = seen->current || current;  // kept once, where it came first
    } else {
      out.push_back({number, ProfileName(number), current});
    }
  }
  return out;
}

std::vector<std::string> Writes(const std::vector<Feature>& f, const std::vector<DriveProfile>& profiles) {
  const auto bit = [&](unsigned code, unsigned n) { return ((FeatureByte(f, code, 4) >> n) & 1) != 0; };
  const bool dvdRamProfile = std::ranges::find(profiles, kDvdRamProfile, &DriveProfile::profile) != profiles.end();
  const std::pair<const char*, bool> rules[] = {
      {"CD-R", Has(f, kCdTrackAtOnce) || Has(f, kCdMastering)},
      {"CD-RW", bit(kCdTrackAtOnce, 1) || Has(f, kCdRwMediaWrite)},
      {"DVD-R", Has(f, kDvdMinusRWrite)},
      {"DVD-RW", bit(kDvdMinusRWrite, 1)},
      {"DVD-R DL", bit(kDvdMinusRWrite, 3) || Has(f, kLayerJump)},
      {"DVD+R", bit(kDvdPlusR, 0)},
      {"DVD+RW", bit(kDvdPlusRw, 0)},
      {"DVD+R DL", bit(kDvdPlusRDualLayer, 0)},
      {"DVD-RAM", Has(f, kRandomWritable) && dvdRamProfile},
      {"BD-R", AnyNonZero(Find(f, kBdWrite), 16, 23)},
      {"BD-RE", AnyNonZero(Find(f, kBdWrite), 8, 15)},
  };
  std::vector<std::string> out;
  for (const auto& [name, holds] : rules)
    if (holds) out.emplace_back(name);
  return out;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

}  // namespace

namespace {

std::array<std::uint8_t, 10> GetConfigurationCdb(std::uint8_t requestType, std::uint16_t startingFeature) {
  return {scsi::GET_CONFIGURATION,
          requestType,
          static_cast<std::uint8_t>(startingFeature >> 8),
          static_cast<std::uint8_t>(startingFeature & 0xFF),
          0,
          0,
          0,
          static_cast<std::uint8_t>(kFeatureListLength >> 8),
          static_cast<std::uint8_t>(kFeatureListLength & 0xFF),
          0};
}

}  // namespace

std::array<std::uint8_t, 10> GetFeaturesCdb(std::uint16_t startingFeature) {
  return GetConfigurationCdb(kRequestAll, startingFeature);
}

std::array<std::uint8_t, 10> GetOneFeatureCdb(std::uint16_t feature) { return GetConfigurationCdb(kRequestOne, feature); }

std::array<std::uint8_t, 10> ModeSenseCapabilitiesCdb() {
  return {scsi::MODE_SENSE_10, 0, scsi::MODE_PAGE_CAPABILITIES, 0, 0, 0, 0,
          static_cast<std::uint8_t>(kCapabilitiesLength >> 8), static_cast<std::uint8_t>(kCapabilitiesLength & 0xFF),
          0};
}

FeaturePage DecodeFeaturePage(std::span<const std::uint8_t> a) {
  FeaturePage page;
  const std::uint64_t total = std::uint64_t{Be32At(a, 0)} + 4;
  page.more = total > static_cast<std::uint64_t>(kFeatureListLength);
  const std::size_t end = static_cast<std::size_t>(
      std::min<std::uint64_t>({total, static_cast<std::uint64_t>(kFeatureListLength), a.size()}));
  std::size_t at = kFirstFeature;
  while (at + kFeatureHeader <= end) {
    const std::size_t size = kFeatureHeader + a[at + 3];
    if (at + size > end) break;  // runs past what the answer holds
    Feature f;
    f.code = Be16At(a, at);
    f.version = bits(a[at + 2], 5, 2);
    f.persistent = (a[at + 2] & 0x02) != 0;
    f.current = (a[at + 2] & 0x01) != 0;
    f.bytes.assign(a.begin() + static_cast<std::ptrdiff_t>(at), a.begin() + static_cast<std::ptrdiff_t>(at + size));
    page.features.push_back(std::move(f));
    at += size;
  }
  return page;
}

std::vector<Feature> ReadFeatureList(const FeatureAsk& ask) {
  std::vector<Feature> out;
  std::uint16_t start = 0;
  for (int round = 0; round < kMaxFeatureRounds; ++round) {
    const auto answer = ask(start);
    if (!answer) break;
    FeaturePage page = DecodeFeaturePage(*answer);
    bool kept = false;
    for (Feature& f : page.features) {
      if (!out.empty() && f.code <= out.back().code) continue;
      out.push_back(std::move(f));
      kept = true;
    }
    if (!kept || !page.more || out.back().code >= 0xFFFF) break;
    start = static_cast<std::uint16_t>(out.back().code + 1);
  }
  return out;
}

std::optional<CapabilitiesPage> DecodeCapabilitiesPage(std::span<const std::uint8_t> a) {
  // What the drive sent: the mode data length counts the bytes after itself.
  const std::size_t sent = std::min<std::size_t>(Be16At(a, 0) + 2, a.size());
  const std::size_t page = kModeHeader + Be16At(a, 6);
  if (page + 2 > sent || (a[page] & 0x3F) != scsi::MODE_PAGE_CAPABILITIES) return std::nullopt;
  const unsigned length = a[page + 1];
  const std::size_t limit = std::min<std::size_t>(sent, page + 2 + length);
  // A two-byte field at `at` of the page, when both its bytes can be read.
  const auto field = [&](std::size_t at) -> std::optional<unsigned> {
    if (page + at + 2 > limit) return std::nullopt;
    return Be16At(a, page + at);
  };
  CapabilitiesPage out;
  if (page + kPageLoading < limit) out.loadingMechanism = bits(a[page + kPageLoading], 7, 5);
  out.maxReadKbps = field(kMaxReadSpeed);
  out.bufferKb = field(kBufferSize);
  if (length >= kSpeedsPageLength) {
    const unsigned count = field(kSpeedCount).value_or(0);
    for (unsigned i = 0; i < count; ++i) {
      const auto speed = field(kFirstSpeed + 4 * std::size_t{i});
      if (!speed) break;
      out.writeSpeedsKbps.push_back(*speed);
    }
  }
  out.c2Pointers = page + 5 < limit && (a[page + 5] & 0x10) != 0;
  if (!out.loadingMechanism && !out.maxReadKbps && !out.bufferKb && out.writeSpeedsKbps.empty()) return std::nullopt;
  return out;
}

bool ReturnsC2Pointers(const DriveCapabilities& caps) {
  constexpr unsigned kCdRead = 0x001E;
  for (const Feature& f : caps.features)
    if (f.code == kCdRead && f.bytes.size() > 4 && (f.bytes[4] & 0x02) != 0) return true;
  return caps.page && caps.page->c2Pointers;
}

std::string InterfaceName(std::uint32_t standard) {
  switch (standard) {
    case 0: return "Unspecified";
    case 1: return "SCSI";
    case 2: return "ATAPI";
    case 3: return "IEEE 1394-1995";
    case 4: return "IEEE 1394A";
    case 5: return "Fibre Channel";
    case 6: return "IEEE 1394B";
    case 7: return "Serial ATAPI";
    case 8: return "USB";
    case 0xFFFF: return "Vendor Unique";
    default: return fmt::format("Unknown ({})", standard);
  }
}

std::string LoadingName(unsigned mechanism) {
  switch (mechanism) {
    case 0: return "Caddy/Slot";
    case 1: return "Tray";
    case 2: return "Pop-up";
    case 4: return "Changer (individual discs)";
    case 5: return "Changer (magazine)";
    default: return fmt::format("Unknown ({})", mechanism);
  }
}

std::optional<DriveCapabilities> Derive(std::vector<Feature> features, std::optional<CapabilitiesPage> page) {
  if (features.empty() && !page) return std::nullopt;
  DriveCapabilities d;
  d.features = std::move(features);
  d.page = std::move(page);
  const auto& f = d.features;
  // Fields the descriptor does not reach are not read.
  if (const Feature* core = Find(f, kCore); core && core->bytes.size() >= 8)
    d.physicalInterface = InterfaceName(Be32At(core->bytes, 4));
  if (const Feature* removable = Find(f, kRemovableMedium); removable && removable->bytes.size() >= 5)
    d.loading = LoadingName(bits(removable->bytes[4], 7, 5));
  else if (d.page && d.page->loadingMechanism)
    d.loading = LoadingName(*d.page->loadingMechanism);
  d.profiles = Profiles(Find(f, kProfileList));
  if (!f.empty()) d.writes = Writes(f, d.profiles);
  if (const Feature* serial = Find(f, kSerialNumber)) d.serial = PrintableText(*serial, 4, serial->bytes.size());
  if (const Feature* date = Find(f, kFirmwareDate)) {
    if (auto text = PrintableText(*date, 4, 17)) {
      const std::string& t = *text;
      // CCYYMMDDhhmmss as a date and a time; anything else as it stands.
      d.firmwareDate = t.size() == 14 ? fmt::format("{}-{}-{} {}:{}:{}", t.substr(0, 4), t.substr(4, 2), t.substr(6, 2),
                                                    t.substr(8, 2), t.substr(10, 2), t.substr(12, 2))
                                      : t;
    }
  }
  return d;
}

std::vector<std::string> DriveCapabilityLines(const DriveCapabilities& d) {
  std::vector<std::string> lines{""};
  if (d.physicalInterface) lines.push_back("Drive Interface - " + *d.physicalInterface);
  if (d.loading) lines.push_back("Drive Loading - " + *d.loading);
  if (d.page && d.page->bufferKb) lines.push_back(fmt::format("Drive Buffer - {} KB", *d.page->bufferKb));
  if (!d.profiles.empty()) {
    std::vector<std::string> all, current;
    for (const auto& p : d.profiles) {
      all.push_back(p.name);
      if (p.current) current.push_back(p.name);
    }
    lines.push_back("Drive Profiles - " + Joined(all) + (current.empty() ? "" : " (current: " + Joined(current) + ")"));
  }
  if (!d.features.empty()) lines.push_back("Drive Writes - " + (d.writes.empty() ? std::string("None") : Joined(d.writes)));
  if (d.serial) lines.push_back("Drive Serial - " + *d.serial);
  if (d.firmwareDate) lines.push_back("Drive Firmware Date - " + *d.firmwareDate);
  if (lines.size() == 1) lines.clear();  // nothing to show: no empty line either
  return lines;
}

namespace {

// The drive's feature list, paged, through the manager.
std::vector<Feature> AskFeatureList(scsi::Wnaspi32& aspi, int hostAdapter, int targetId) {
  return ReadFeatureList([&](std::uint16_t start) -> std::optional<std::vector<std::uint8_t>> {
    const auto request =
        scsi::ExecScsiRequest(aspi, hostAdapter, targetId, GetFeaturesCdb(start), 10, kFeatureListLength);
    if (!request.Succeeded()) return std::nullopt;
    const auto data = request.DataBuffer().first(kFeatureListLength);
    return std::vector<std::uint8_t>(data.begin(), data.end());
  });
}

}  // namespace

std::optional<DriveCapabilities> ReadDriveCapabilities(DiscSession& session, int hostAdapter, int targetId) {
  auto features = AskFeatureList(session.aspi, hostAdapter, targetId);
  const auto mode = scsi::ExecScsiRequest(session.aspi, hostAdapter, targetId, ModeSenseCapabilitiesCdb(), 10,
                                          kCapabilitiesLength);
  std::optional<CapabilitiesPage> page;
  if (mode.Succeeded()) page = DecodeCapabilitiesPage(mode.DataBuffer().first(kCapabilitiesLength));
  return Derive(std::move(features), std::move(page));
}

namespace {

std::optional<std::string> SerialOf(const std::vector<Feature>& features) {
  if (const Feature* serial = Find(features, kSerialNumber)) return PrintableText(*serial, 4, serial->bytes.size());
  return std::nullopt;
}

// The drive answered the command itself and refused it: it may still give
// the whole list. A host error (the drive held by another program, gone)
// means it could not be asked at all.
bool RefusedByTheDrive(const scsi::ScsiRequest& request) {
  const auto& block = request.RequestBlock();
  return block.SRB_Status == scsi::SS_ERR && (block.SRB_TargStat & scsi::kStatusMask) == scsi::STATUS_CHKCOND;
}

}  // namespace

std::optional<std::string> ReadDriveSerial(scsi::Wnaspi32& aspi, int hostAdapter, int targetId) {
  const auto one = scsi::ExecScsiRequest(aspi, hostAdapter, targetId, GetOneFeatureCdb(kSerialNumber), 10,
                                         kFeatureListLength);
  if (one.Succeeded()) {
    const FeaturePage page = DecodeFeaturePage(one.DataBuffer().first(kFeatureListLength));
    // Wherever it stands: a drive that ignores the request type sends its
    // list from feature 0.
    if (Find(page.features, kSerialNumber) || !page.more) return SerialOf(page.features);
  } else if (!RefusedByTheDrive(one)) {
    return std::nullopt;
  }
  return SerialOf(AskFeatureList(aspi, hostAdapter, targetId));
}

}  // namespace orvane::disc
