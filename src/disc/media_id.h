// What a DVD or BD says about itself when the CD commands do not apply: the
// drive's current profile, the DVD physical format (book type and layers),
// the manufacturer ID with its media type and revision, and the write speeds
// the drive offers for the disc. ReadMediaId builds each CDB, runs it through
// ExecScsiRequest and decodes the answer; the decoders are pure functions
// over the answer's bytes, and bytes past the end of a short answer read as 0.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disc/report_target.h"
#include "disc/steps.h"

namespace orvane::disc {

// GET CONFIGURATION (RT 01b: the feature header and the current profile),
// READ DISC STRUCTURE (media type 0 DVD, 1 BD) and GET PERFORMANCE type 03h
// (write speed descriptors, at most 16).
std::array<std::uint8_t, 10> GetConfigurationCdb();
std::array<std::uint8_t, 12> ReadDiscStructureCdb(std::uint8_t mediaType, std::uint8_t format,
                                                  std::uint16_t allocationLength);
std::array<std::uint8_t, 12> GetPerformanceWriteSpeedCdb();
inline constexpr int kGetConfigurationLength = 8;
inline constexpr int kPhysicalFormatLength = 36;     // DVD format 00h
inline constexpr int kAdipLength = 36;               // DVD format 11h
inline constexpr int kPreRecordedLength = 40;        // DVD format 0Eh
inline constexpr int kBdDiscInformationLength = 116;  // BD format 00h
inline constexpr int kWriteSpeedLength = 264;
inline constexpr std::uint8_t kDvdMedia = 0x00, kBdMedia = 0x01;
inline constexpr std::uint8_t kFormatPhysical = 0x00, kFormatPreRecorded = 0x0E, kFormatAdip = 0x11;

// Current Profile, bytes 6-7 of the feature header.
unsigned DecodeCurrentProfile(std::span<const std::uint8_t> answer);
std::string ProfileName(unsigned profile);

// DVD physical format information: Book Type (byte 4 bits 7-4) and Number
// of Layers (byte 6 bits 6-5, plus one).
struct PhysicalFormat {
  unsigned bookType = 0;
  unsigned layers = 0;
  bool operator==(const PhysicalFormat&) const = default;
};
PhysicalFormat DecodePhysicalFormat(std::span<const std::uint8_t> answer);
std::string BookTypeName(unsigned bookType);

// A manufacturer ID as a disc carries it, each text without the blanks that
// pad it; DVD-R/RW pre-recorded information has no media type or revision.
struct MediaIdFields {
  std::string manufacturerId;
  std::optional<std::string> mediaTypeId;
  std::optional<unsigned> revision;
  bool operator==(const MediaIdFields&) const = default;
};

// Not empty and printable ASCII (20h-7Eh) throughout: drives answer some of
// these requests with bytes that are no ID at all.
bool UsableManufacturerId(std::string_view id);

// Each gives the fields when the answer holds a usable manufacturer ID; a
// media type ID that is not printable ASCII is given empty.
// DVD+R/RW ADIP (format 11h); DVD+ media carry the same bytes in their
// physical format (format 00h), so this decodes that answer as well.
std::optional<MediaIdFields> DecodeDvdPlusMediaId(std::span<const std::uint8_t> answer);
// DVD-R/RW pre-recorded information (format 0Eh), field IDs 3 and 4.
std::optional<MediaIdFields> DecodeDvdMinusMediaId(std::span<const std::uint8_t> answer);
// BD disc information (format 00h), "DI" unit.
std::optional<MediaIdFields> DecodeBdMediaId(std::span<const std::uint8_t> answer);

// Write speeds in kB/s, one per performance descriptor the answer counts.
std::vector<std::uint32_t> DecodeWriteSpeeds(std::span<const std::uint8_t> answer);

// Everything the step read about the disc.
struct Medium {
  unsigned profile = 0;
  std::string profileName;
  std::optional<PhysicalFormat> physical;  // DVD only, when format 00h was read
  std::optional<MediaIdFields> mediaId;
  std::string manufacturer;  // the table's name for mediaId; empty without one
  std::vector<std::uint32_t> writeSpeeds;
  bool operator==(const Medium&) const = default;
};

// The report lines of a medium: an empty line, the profile, then what was read.
std::vector<std::string> MediumLines(const Medium& medium);

// The step. Appends its lines and returns what it read; nullopt, with
// nothing written, when the drive names no current profile.
std::optional<Medium> ReadMediaId(DiscSession& session, ReportTarget& report, int hostAdapter, int targetId);

}  // namespace orvane::disc
