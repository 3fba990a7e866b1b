// SCSI/MMC operation codes the program sends, named as the standards name them.
#pragma once

#include <cstdint>

namespace orvane::scsi {

inline constexpr std::uint8_t TEST_UNIT_READY = 0x00;
inline constexpr std::uint8_t INQUIRY = 0x12;
inline constexpr std::uint8_t READ_CAPACITY = 0x25;
inline constexpr std::uint8_t READ_10 = 0x28;
inline constexpr std::uint8_t READ_12 = 0xA8;
inline constexpr std::uint8_t READ_TOC_PMA_ATIP = 0x43;
inline constexpr std::uint8_t READ_DISC_INFORMATION = 0x51;
inline constexpr std::uint8_t MODE_SENSE_10 = 0x5A;
inline constexpr std::uint8_t GET_CONFIGURATION = 0x46;
inline constexpr std::uint8_t GET_EVENT_STATUS_NOTIFICATION = 0x4A;
inline constexpr std::uint8_t GET_PERFORMANCE = 0xAC;
inline constexpr std::uint8_t READ_DISC_STRUCTURE = 0xAD;
inline constexpr std::uint8_t READ_CD = 0xBE;
// READ TOC/PMA/ATIP format field (CDB byte 2, bits 3-0): the ATIP.
inline constexpr std::uint8_t TOC_FORMAT_ATIP = 0x04;
// MODE SENSE page code (CDB byte 2, bits 5-0): MM capabilities and
// mechanical status.
inline constexpr std::uint8_t MODE_PAGE_CAPABILITIES = 0x2A;
// GET PERFORMANCE type field (CDB byte 10): write speed descriptors.
inline constexpr std::uint8_t PERFORMANCE_TYPE_WRITE_SPEED = 0x03;

}  // namespace orvane::scsi
