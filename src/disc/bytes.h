// Small helpers for reading drive answers the way MMC tables are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvane::disc {

// Bits hi..lo of a byte, shifted down: bits(0xC4, 5, 3) reads "byte 6 bits 5-3".
constexpr unsigned bits(std::uint8_t byte, unsigned hi, unsigned lo) {
  return (static_cast<unsigned>(byte) >> lo) & ((1u << (hi - lo + 1)) - 1);
}
static_assert(bits(0xC4, 6, 6) == 1 && bits(0xC4, 5, 3) == 0 && bits(0xC4, 2, 2) == 1);
static_assert(bits(0x34, 6, 4) == 3 && bits(0x34, 3, 1) == 2 && bits(0xFF, 7, 0) == 0xFF);

// Bounded readers: a byte of an answer, or a big-endian number made of its
// bytes; a byte past the answer's end reads as 0.
constexpr std::uint8_t ByteAt(std::span<const std::uint8_t> a, std::size_t at) { return at < a.size() ? a[at] : 0; }
constexpr std::uint32_t Be16At(std::span<const std::uint8_t> a, std::size_t at) {
  return (std::uint32_t{ByteAt(a, at)} << 8) | ByteAt(a, at + 1);
}
constexpr std::uint32_t Be32At(std::span<const std::uint8_t> a, std::size_t at) {
  return (Be16At(a, at) << 16) | Be16At(a, at + 2);
}

constexpr std::uint32_t be24(std::span<const std::uint8_t> b, std::size_t at) {
  return (static_cast<std::uint32_t>(b[at]) << 16) | (static_cast<std::uint32_t>(b[at + 1]) << 8) | b[at + 2];
}

}  // namespace orvane::disc
