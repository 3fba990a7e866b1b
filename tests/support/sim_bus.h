// Small helpers for tests that run on a simulated bus given as JSON text.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "scsi/sim/bus_description.h"
#include "scsi/sim/simulated_manager.h"

namespace orvane::testing {

inline std::unique_ptr<scsi::SimulatedManager> SimBus(std::string_view json) {
  return std::make_unique<scsi::SimulatedManager>(scsi::ParseBusDescription(json, "test-bus.json"));
}

// 36 bytes of INQUIRY data: device type, then vendor, product and revision
// padded with blanks to 8, 16 and 4 characters, as hex pairs.
inline std::string InquiryHex(int type, std::string_view vendor, std::string_view product,
                              std::string_view revision) {
  std::string bytes(36, '\0');
  bytes[0] = static_cast<char>(type);
  auto put = [&](std::size_t at, std::size_t width, std::string_view text) {
    for (std::size_t i = 0; i < width; ++i) bytes[at + i] = i < text.size() ? text[i] : ' ';
  };
  put(8, 8, vendor);
  put(16, 16, product);
  put(32, 4, revision);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!hex.empty()) hex += ' ';
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// The commands that ask the drive what it can do (GET CONFIGURATION of every
// feature, request type 0, and MODE SENSE(10)), sent at the end of every
// INFO whatever the disc steps found; tests of the disc steps leave them out.
inline bool AsksDriveCapabilities(const scsi::SRB_ExecSCSICmd& c) {
  return (c.CDBByte[0] == 0x46 && (c.CDBByte[1] & 0x03) == 0) || c.CDBByte[0] == 0x5A;
}

}  // namespace orvane::testing
