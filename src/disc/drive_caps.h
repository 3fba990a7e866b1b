// What the drive itself can do, whatever disc it holds (or none): the
// features it lists in GET CONFIGURATION (every feature, paged) and the
// MM capabilities mode page (MODE SENSE(10), page 2Ah). The decoders are
// pure functions over the answers' bytes and read only what each answer's
// own length covers; ReadDriveCapabilities runs the commands through
// ExecScsiRequest.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disc/steps.h"

namespace orvane::disc {

// GET CONFIGURATION with request type 0 (every feature the drive has, current
// or not) from startingFeature on, allocation 1000; the same with request
// type 10b (the one feature named alone); MODE SENSE(10) of the current
// values of page 2Ah with block descriptors allowed, allocation 256.
std::array<std::uint8_t, 10> GetFeaturesCdb(std::uint16_t startingFeature);
std::array<std::uint8_t, 10> GetOneFeatureCdb(std::uint16_t feature);
std::array<std::uint8_t, 10> ModeSenseCapabilitiesCdb();
inline constexpr int kFeatureListLength = 1000;
inline constexpr int kCapabilitiesLength = 256;
// The most GET CONFIGURATION commands one reading sends.
inline constexpr int kMaxFeatureRounds = 16;

// One feature descriptor: bytes 0-1 the feature code, byte 2 bits 5-2 the
// version, bit 1 persistent, bit 0 current; byte 3 the additional length.
// bytes holds the whole descriptor as sent (4 + additional length bytes).
struct Feature {
  unsigned code = 0;
  unsigned version = 0;
  bool persistent = false;
  bool current = false;
  std::vector<std::uint8_t> bytes;
  bool operator==(const Feature&) const = default;
};

// One answer to GET CONFIGURATION: the descriptors that end within
// min(data length + 4, answer.size()) bytes, in the drive's order, and
// whether the drive has more than the answer holds (data length + 4 above
// the size asked for).
struct FeaturePage {
  std::vector<Feature> features;
  bool more = false;
  bool operator==(const FeaturePage&) const = default;
};
FeaturePage DecodeFeaturePage(std::span<const std::uint8_t> answer);

// The paging. ask(start) sends GET CONFIGURATION from feature `start` and
// gives the answer, or nullopt when the command failed. The first round
// starts at 0; while an answer says there is more, the next starts at the
// last feature code read + 1, at most kMaxFeatureRounds rounds in all. A
// descriptor whose code is not above the last one kept is dropped (drives
// that ignore the starting feature send the same list again), and a round
// that keeps no descriptor ends the reading, as does a failed one.
using FeatureAsk = std::function<std::optional<std::vector<std::uint8_t>>(std::uint16_t start)>;
std::vector<Feature> ReadFeatureList(const FeatureAsk& ask);

// The fields of page 2Ah that are read: each when the page's bytes up to it
// were sent and lie within the page.
struct CapabilitiesPage {
  std::optional<unsigned> maxReadKbps;  // bytes 8-9
  std::optional<unsigned> bufferKb;     // bytes 12-13
  // Descriptors from byte 32, as many as bytes 30-31 count and the page
  // holds: none unless the page length is at least 1Eh (it reaches the count).
  std::vector<unsigned> writeSpeedsKbps;
  std::optional<unsigned> loadingMechanism;  // byte 6 bits 7-5
  bool c2Pointers = false;                   // byte 5 bit 4: READ CD returns C2 error pointers
  bool operator==(const CapabilitiesPage&) const = default;
};
// nullopt when the answer holds no page 2Ah with any of these fields.
std::optional<CapabilitiesPage> DecodeCapabilitiesPage(std::span<const std::uint8_t> answer);

struct DriveProfile {
  unsigned profile = 0;
  std::string name;  // as the media step names it
  bool current = false;
  bool operator==(const DriveProfile&) const = default;
};

// Everything read about the drive.
struct DriveCapabilities {
  std::vector<Feature> features;  // empty when GET CONFIGURATION gave none
  std::optional<CapabilitiesPage> page;
  // Derived from the features.
  std::optional<std::string> physicalInterface;  // "interface" is a macro where <windows.h> is included
  std::optional<std::string> loading;
  std::vector<DriveProfile> profiles;
  std::vector<std::string> writes;
  std::optional<std::string> serial;
  std::optional<std::string> firmwareDate;  // "CCYY-MM-DD hh:mm:ss"
  bool operator==(const DriveCapabilities&) const = default;
};

// The values derived from a feature list and a page; nullopt when both are
// empty. The loading mechanism comes from the Removable Medium feature
// (0003h), and from the page where the features give none: old drives
// answer the page alone.
std::optional<DriveCapabilities> Derive(std::vector<Feature> features, std::optional<CapabilitiesPage> page);

// Whether the drive returns C2 error pointers with READ CD: feature 001Eh
// (CD Read) byte 4 bit 1, or page 2Ah byte 5 bit 4.
bool ReturnsC2Pointers(const DriveCapabilities& caps);

// Names of the feature fields.
std::string InterfaceName(std::uint32_t standard);
std::string LoadingName(unsigned mechanism);

// The report lines: an empty line, then "Drive Interface - …", "Drive
// Loading - …", "Drive Buffer - N KB", "Drive Profiles - …", "Drive Writes
// - …", "Drive Serial - …", "Drive Firmware Date - …", each when its value
// was read ("Drive Writes - None" when the features were read and the drive
// writes none of the known media).
std::vector<std::string> DriveCapabilityLines(const DriveCapabilities& drive);

// The step: GET CONFIGURATION (paged) and MODE SENSE(10) to the drive.
// Writes nothing; nullopt when neither command gave anything.
std::optional<DriveCapabilities> ReadDriveCapabilities(DiscSession& session, int hostAdapter, int targetId);

// The drive's serial number (feature 0108h), by which the watch knows a
// drive wherever it is plugged in. Asked for alone (request type 10b,
// starting at 0108h) and looked for wherever it stands in the answer: some
// drives ignore the request type and send their list from feature 0. Where
// the drive refuses that request (CHECK CONDITION), or its answer runs on
// past what it holds without the feature, the whole list is read, paged.
// nullopt where the drive lists none or cannot be asked.
std::optional<std::string> ReadDriveSerial(scsi::Wnaspi32& aspi, int hostAdapter, int targetId);

}  // namespace orvane::disc
