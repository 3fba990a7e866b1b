// CD-Text (READ TOC/PMA/ATIP format 5): the packs of block 0, 18 bytes
// each after the 4-byte header. A pack: byte 0 its type (80h title, 81h
// performer, 8Fh size information), byte 1 bits 6-0 the track its first
// character belongs to, byte 2 its sequence number, byte 3 bit 7 a
// double-byte code, bits 6-4 the block, bits 3-0 how many characters of
// its first string earlier packs hold; 12 bytes of text; a CRC-16
// (polynomial 1021h) of bytes 0-15, sent inverted. Strings end in NUL and
// follow each other track by track; a string of one tab repeats the
// previous track's.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace orvane::disc {

// 43 00 05 00 00 00 00 LL LL 00.
std::array<std::uint8_t, 10> CdTextCdb(std::uint16_t allocation);

// The CRC the pack's bytes 0-15 should carry in bytes 16-17 (already inverted).
std::uint16_t CdTextCrc(std::span<const std::uint8_t> pack);

// Titles and performers by track number, 0 for the album; text as the disc
// holds it, one byte per character (ISO 8859-1 or ASCII).
struct CdText {
  std::map<unsigned, std::string> titles;
  std::map<unsigned, std::string> performers;
  bool operator==(const CdText&) const = default;
};

// Packs failing their CRC are dropped (a string they held a part of is
// lost); a block in a double-byte code is not decoded. What was not read
// as expected is added to *notes.
CdText DecodeCdText(std::span<const std::uint8_t> answer, std::size_t allocation, std::vector<std::string>* notes);

}  // namespace orvane::disc
