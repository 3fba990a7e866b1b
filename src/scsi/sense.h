// Sense data: what a drive says about a command it ended with CHECK
// CONDITION. Drives answer in one of two formats (SPC):
//   fixed (response code 70h current, 71h deferred): byte 2 bits 3-0 the
//     sense key, byte 12 the additional sense code, byte 13 its qualifier;
//   descriptor (72h, 73h): byte 1 bits 3-0 the key, byte 2 the code,
//     byte 3 the qualifier.
// Everything that reads sense reads it here.
#pragma once

#include <cstdint>
#include <span>

namespace orvane::scsi {

// Sense keys the program acts on.
inline constexpr std::uint8_t kSenseNoSense = 0x0;
inline constexpr std::uint8_t kSenseNotReady = 0x2;
inline constexpr std::uint8_t kSenseIllegalRequest = 0x5;
inline constexpr std::uint8_t kSenseUnitAttention = 0x6;

// Additional sense codes the program acts on.
inline constexpr std::uint8_t kAscBecomingReady = 0x04;  // LOGICAL UNIT NOT READY, ...
inline constexpr std::uint8_t kAscNoMedium = 0x3A;       // MEDIUM NOT PRESENT

struct Sense {
  std::uint8_t key = 0, asc = 0, ascq = 0;
  bool operator==(const Sense&) const = default;
};

// Reads the sense bytes given, and only those: a field past the end reads
// as 0. Response codes other than 72h/73h are read as fixed format, which
// is where a drive that sends no response code at all puts its key too.
Sense DecodeSense(std::span<const std::uint8_t> sense);

}  // namespace orvane::scsi
