// READ TRACK INFORMATION by track number, and the fields of READ DISC
// INFORMATION that say which tracks to ask for. The decoders read only the
// bytes the answer's own length, the allocation and the buffer all cover.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace orvane::disc {

// What READ DISC INFORMATION says of the disc's tracks: byte 3 the first
// track on the disc, bytes 4 (LSB) and 9 (MSB) the number of sessions,
// bytes 6 (LSB) and 11 (MSB) the last track in the last session. nullopt
// when the answer does not reach byte 11.
struct DiscTracks {
  unsigned firstTrack = 0;
  unsigned sessions = 0;
  unsigned lastTrack = 0;
  bool operator==(const DiscTracks&) const = default;
};
std::optional<DiscTracks> DecodeDiscTracks(std::span<const std::uint8_t> answer);

// 52 01 00 00 00 NN 00 00 30 00: the track numbered NN (address type 01b).
inline constexpr int kTrackInformationLength = 0x30;
std::array<std::uint8_t, 10> TrackInformationCdb(unsigned track);

// One track's answer: bytes 2 and 32 the track number, 3 and 33 the session
// (LSB, MSB), byte 5 bits 3-0 the control nibble, byte 6 bit 6 blank and
// bits 3-0 the data mode, byte 7 bit 1 "last recorded address valid",
// bytes 8-11 the start, 24-27 the size, 28-31 the last recorded address.
struct TrackInformation {
  unsigned number = 0;
  unsigned session = 0;
  unsigned control = 0;
  unsigned dataMode = 0;
  bool blank = false;
  std::uint64_t start = 0;
  std::uint64_t size = 0;
  std::optional<std::uint64_t> lastRecorded;  // only where its valid bit is set and the answer holds it
  bool operator==(const TrackInformation&) const = default;
};
// nullopt when what was sent does not reach the track size (bytes 24-27).
std::optional<TrackInformation> DecodeTrackInformation(std::span<const std::uint8_t> answer);

}  // namespace orvane::disc
