// Recordable CD makers, told apart by the ATIP start time of lead-in.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvane::disc {

// M * 1000 + S * 10 + (F div 10): one key covers ten frames of one second.
constexpr std::int32_t ManufacturerKey(std::uint8_t m, std::uint8_t s, std::uint8_t f) {
  return m * 1000 + s * 10 + f / 10;
}

// The maker for a key, or "Not registered". Texts are returned exactly as
// the table holds them, marks ("!~", "~") and spellings included.
std::string_view ManufacturerName(std::int32_t key);

}  // namespace orvane::disc
