#include "disc/track_info.h"

#include <algorithm>

#include "disc/bytes.h"

namespace orvane::disc {

namespace {

// What an answer with a two-byte length field in bytes 0-1 (the bytes after
// it) holds: the smaller of that, the allocation and the buffer.
std::span<const std::uint8_t> Sent(std::span<const std::uint8_t> a, std::size_t allocation) {
  const std::size_t told = std::size_t{Be16At(a, 0)} + 2;
  return a.first(std::min({told, allocation, a.size()}));
}

}  // namespace

std::optional<DiscTracks> DecodeDiscTracks(std::span<const std::uint8_t> answer) {
  const auto a = Sent(answer, answer.size());
  if (a.size() < 12) return std::nullopt;
  return DiscTracks{a[3], static_cast<unsigned>(a[9] << 8 | a[4]), static_cast<unsigned>(a[11] << 8 | a[6])};
}

std::array<std::uint8_t, 10> TrackInformationCdb(unsigned track) {
  return {0x52, 0x01, 0, 0, static_cast<std::uint8_t>(track >> 8), static_cast<std::uint8_t>(track), 0, 0,
          kTrackInformationLength, 0};
}

std::optional<TrackInformation> DecodeTrackInformation(std::span<const std::uint8_t> answer) {
  const auto a = Sent(answer, kTrackInformationLength);
  if (a.size() < 28) return std::nullopt;
  TrackInformation t;
  // The MSB bytes are there only in a longer answer; read as 0 otherwise.
  t.number = ByteAt(a, 32) << 8 | a[2];
  t.session = ByteAt(a, 33) << 8 | a[3];
  t.control = bits(a[5], 3, 0);
  t.blank = bits(a[6], 6, 6) != 0;
  t.dataMode = bits(a[6], 3, 0);
  t.start = Be32At(a, 8);
  t.size = Be32At(a, 24);
  if (bits(a[7], 1, 1) != 0 && a.size() >= 32) t.lastRecorded = Be32At(a, 28);
  return t;
}

}  // namespace orvane::disc
