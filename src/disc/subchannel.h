// READ SUB-CHANNEL of an audio CD: the media catalogue number (format 02h)
// and a track's ISRC (format 03h), each only where the drive sets its valid
// bit. 24 bytes: the 4-byte header (bytes 2-3 the bytes after it), byte 4
// the format, byte 6 the track (ISRC), byte 8 bit 7 MCVAL/TCVAL, the
// catalogue number in bytes 9-21, the ISRC in bytes 9-20.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace orvane::disc {

inline constexpr int kSubChannelLength = 0x18;
// 42 00 40 02 00 00 00 00 18 00 and 42 00 40 03 00 00 NN 00 18 00.
std::array<std::uint8_t, 10> CatalogueNumberCdb();
std::array<std::uint8_t, 10> IsrcCdb(unsigned track);

// What one answer holds: the text where its valid bit is set (13 digits;
// 12 letters and digits), or why it was not read (*fault set: an answer
// shorter than its fields, another format or track, text of other
// characters). Neither: the drive has none.
std::optional<std::string> DecodeCatalogueNumber(std::span<const std::uint8_t> answer, std::string* fault);
std::optional<std::string> DecodeIsrc(std::span<const std::uint8_t> answer, unsigned track, std::string* fault);

}  // namespace orvane::disc
