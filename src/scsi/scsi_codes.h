// Codes the SCSI standards define that the bus scan and the managers share:
// the peripheral device types of INQUIRY byte 0 and the target's status byte.
#pragma once

#include <cstdint>

namespace orvane::scsi {

// INQUIRY byte 0, bits 4-0: the peripheral device type.
inline constexpr std::uint8_t kCdromDeviceType = 0x05;
// "Unknown or no device type", also what a missing device reads as.
inline constexpr std::uint8_t kNoDeviceType = 0x1F;

// The status byte a target ends a command with. Bits 0 and 6-7 are reserved
// or vendor-specific and are masked off before it is read.
inline constexpr std::uint8_t kStatusMask = 0x3E;
inline constexpr std::uint8_t kStatusGood = 0x00;
// CHECK CONDITION is STATUS_CHKCOND, under its ASPI name in srb.h.

// The initiator's own id where the adapter does not tell it.
inline constexpr std::uint8_t kDefaultScsiId = 7;

}  // namespace orvane::scsi
