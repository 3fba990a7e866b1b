/*
 * Picks the key, code and qualifier out of raw sense bytes, at offsets chosen by the response
 * code, with missing bytes read as 0.
 */
#include "scsi/sense.h"

namespace orvane::scsi {

namespace {

constexpr std::uint8_t kResponseCodeMask = 0x7F;  // bit 7 is VALID
constexpr std::uint8_t kDescriptorCurrent = 0x72;
constexpr std::uint8_t kDescriptorDeferred = 0x73;

std::uint8_t At(std::span<const std::uint8_t> s, std::size_t i) { return i < s.size() ? s[i] : 0; }

}  // namespace

Sense DecodeSense(std::span<const std::uint8_t> s) {
  Sense out;
  // Without the mask, F2h (72h with VALID set) would be read at the fixed-format offsets.
  const std::uint8_t format = At(s, 0) & kResponseCodeMask;
  if (format == kDescriptorCurrent || format == kDescriptorDeferred) {
    out.key = At(s, 1) & 0x0F;
    out.asc = At(s, 2);
    out.ascq = At(s, 3);
  } else {
    out.key = At(s, 2) & 0x0F;
    out.asc = At(s, 12);
    out.ascq = At(s, 13);
  }
  return out;
}

}  // namespace orvane::scsi
