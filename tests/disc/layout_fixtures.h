// Drive answers about a disc's tracks, laid out by hand from the MMC tables
// of READ DISC INFORMATION, READ TRACK INFORMATION, READ TOC/PMA/ATIP
// (formats 0, 1, 2 and 5) and READ SUB-CHANNEL, as a drive fills them in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disc/cd_text.h"

namespace orvane::testing {

using Bytes = std::vector<std::uint8_t>;

inline void Put32(Bytes& b, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
inline void Length16(Bytes& b) {
  const std::size_t n = b.size() - 2;
  b[0] = static_cast<std::uint8_t>(n >> 8);
  b[1] = static_cast<std::uint8_t>(n);
}

// READ CAPACITY: the last block and the block length.
inline Bytes Capacity(std::uint32_t last, std::uint32_t blockLength = 2048) {
  Bytes b(8);
  Put32(b, 0, last);
  Put32(b, 4, blockLength);
  return b;
}

// READ DISC INFORMATION, 34 bytes: first track, sessions, last track in the
// last session; complete disc, finalised.
inline Bytes DiscInformation(unsigned firstTrack, unsigned sessions, unsigned lastTrack) {
  Bytes b(34);
  Length16(b);
  b[2] = 0x0E;
  b[3] = static_cast<std::uint8_t>(firstTrack);
  b[4] = static_cast<std::uint8_t>(sessions);
  b[5] = static_cast<std::uint8_t>(lastTrack);
  b[6] = static_cast<std::uint8_t>(lastTrack);
  b[9] = static_cast<std::uint8_t>(sessions >> 8);
  b[11] = static_cast<std::uint8_t>(lastTrack >> 8);
  return b;
}

// READ TRACK INFORMATION, 48 bytes.
struct TrackAnswer {
  TrackAnswer(unsigned n, unsigned s, unsigned c, unsigned m, std::uint64_t first, std::uint64_t sectors,
              bool isBlank = false, std::optional<std::uint64_t> lra = std::nullopt)
      : number(n), session(s), control(c), dataMode(m), start(first), size(sectors), blank(isBlank),
        lastRecorded(lra) {}
  unsigned number = 1, session = 1;
  unsigned control = 4;  // 0 audio, 4 data
  unsigned dataMode = 1;  // 1, 2, or 0Fh
  std::uint64_t start = 0, size = 0;
  bool blank = false;
  std::optional<std::uint64_t> lastRecorded;
};
inline Bytes TrackInformation(const TrackAnswer& t) {
  Bytes b(48);
  Length16(b);
  b[2] = static_cast<std::uint8_t>(t.number);
  b[3] = static_cast<std::uint8_t>(t.session);
  b[5] = static_cast<std::uint8_t>(t.control);
  b[6] = static_cast<std::uint8_t>((t.blank ? 0x40 : 0) | t.dataMode);
  b[7] = t.lastRecorded ? 0x02 : 0;
  Put32(b, 8, t.start);
  Put32(b, 24, t.size);
  if (t.lastRecorded) Put32(b, 28, *t.lastRecorded);
  b[32] = static_cast<std::uint8_t>(t.number >> 8);
  b[33] = static_cast<std::uint8_t>(t.session >> 8);
  return b;
}

// A track's start on a CD and its control nibble.
struct TocTrack {
  unsigned number = 1;
  unsigned control = 4;
  std::int64_t start = 0;
};

// The full TOC: per session its A0h, A1h and A2h points and its tracks
// (MSF, binary), ADR 1.
struct TocSession {
  unsigned number = 1;
  std::vector<TocTrack> tracks;
  std::int64_t leadOut = 0;
};
inline void Msf(Bytes& b, std::size_t at, std::int64_t lba) {
  const std::int64_t f = lba + 150;
  b[at] = static_cast<std::uint8_t>(f / 75 / 60);
  b[at + 1] = static_cast<std::uint8_t>(f / 75 % 60);
  b[at + 2] = static_cast<std::uint8_t>(f % 75);
}
inline Bytes FullToc(const std::vector<TocSession>& sessions) {
  Bytes b(4);
  const auto descriptor = [&](unsigned session, unsigned control, unsigned point, std::int64_t lba, int pmin) {
    Bytes d(11);
    d[0] = static_cast<std::uint8_t>(session);
    d[1] = static_cast<std::uint8_t>(0x10 | control);
    d[3] = static_cast<std::uint8_t>(point);
    Msf(d, 8, lba);
    if (pmin >= 0) d = {d[0], d[1], 0, d[3], 0, 0, 0, 0, static_cast<std::uint8_t>(pmin), 0, 0};
    b.insert(b.end(), d.begin(), d.end());
  };
  for (const auto& s : sessions) {
    descriptor(s.number, s.tracks.front().control, 0xA0, 0, static_cast<int>(s.tracks.front().number));
    descriptor(s.number, s.tracks.back().control, 0xA1, 0, static_cast<int>(s.tracks.back().number));
    descriptor(s.number, s.tracks.back().control, 0xA2, s.leadOut, -1);
    for (const auto& t : s.tracks) descriptor(s.number, t.control, t.number, t.start, -1);
  }
  Length16(b);
  b[2] = static_cast<std::uint8_t>(sessions.front().number);
  b[3] = static_cast<std::uint8_t>(sessions.back().number);
  return b;
}

// The TOC (format 0, LBA): every track and the lead-out (AAh).
inline Bytes Toc(const std::vector<TocTrack>& tracks, std::int64_t leadOut) {
  Bytes b(4);
  const auto descriptor = [&](unsigned control, unsigned number, std::int64_t start) {
    Bytes d(8);
    d[1] = static_cast<std::uint8_t>(0x10 | control);
    d[2] = static_cast<std::uint8_t>(number);
    Put32(d, 4, static_cast<std::uint32_t>(start));
    b.insert(b.end(), d.begin(), d.end());
  };
  for (const auto& t : tracks) descriptor(t.control, t.number, t.start);
  descriptor(tracks.back().control, 0xAA, leadOut);
  Length16(b);
  b[2] = static_cast<std::uint8_t>(tracks.front().number);
  b[3] = static_cast<std::uint8_t>(tracks.back().number);
  return b;
}

// READ TOC format 1: the first track of the last session and its start.
inline Bytes SessionInfo(unsigned firstSession, unsigned lastSession, unsigned track, std::int64_t start) {
  Bytes b(12);
  Length16(b);
  b[2] = static_cast<std::uint8_t>(firstSession);
  b[3] = static_cast<std::uint8_t>(lastSession);
  b[5] = 0x14;
  b[6] = static_cast<std::uint8_t>(track);
  Put32(b, 8, static_cast<std::uint32_t>(start));
  return b;
}

// READ SUB-CHANNEL of format 2 (catalogue number) or 3 (ISRC of `track`).
inline Bytes SubChannel(unsigned format, unsigned track, std::string_view text, bool valid = true) {
  Bytes b(24);
  b[3] = 20;
  b[4] = static_cast<std::uint8_t>(format);
  b[5] = 0x10;
  b[6] = static_cast<std::uint8_t>(track);
  b[8] = valid ? 0x80 : 0;
  for (std::size_t i = 0; i < text.size() && 9 + i < 24; ++i) b[9 + i] = static_cast<std::uint8_t>(text[i]);
  return b;
}

// CD-Text of block 0: the strings of each type (album first, then track
// by track, each ending in NUL) cut into packs of 12 characters, with the
// size information pack giving the character code, each pack with its CRC.
struct CdTextStrings {
  unsigned type = 0x80;
  std::vector<std::string> strings;  // track 0 (the album), 1, 2, ...
};
inline Bytes CdTextPacks(const std::vector<CdTextStrings>& types, std::uint8_t characterCode = 0x00) {
  Bytes packs;
  unsigned sequence = 0;
  const auto pack = [&](unsigned type, unsigned track, unsigned position, const Bytes& text) {
    Bytes p(18);
    p[0] = static_cast<std::uint8_t>(type);
    p[1] = static_cast<std::uint8_t>(track);
    p[2] = static_cast<std::uint8_t>(sequence++);
    p[3] = static_cast<std::uint8_t>(std::min(position, 15u));
    for (std::size_t i = 0; i < 12 && i < text.size(); ++i) p[4 + i] = text[i];
    const std::uint16_t crc = disc::CdTextCrc(p);
    p[16] = static_cast<std::uint8_t>(crc >> 8);
    p[17] = static_cast<std::uint8_t>(crc);
    packs.insert(packs.end(), p.begin(), p.end());
  };
  for (const auto& t : types) {
    Bytes all;
    std::vector<std::pair<unsigned, unsigned>> owner;  // the track and position of each byte
    for (std::size_t track = 0; track < t.strings.size(); ++track) {
      for (std::size_t i = 0; i <= t.strings[track].size(); ++i) {
        all.push_back(i < t.strings[track].size() ? static_cast<std::uint8_t>(t.strings[track][i]) : 0);
        owner.emplace_back(static_cast<unsigned>(track), static_cast<unsigned>(i));
      }
    }
    for (std::size_t at = 0; at < all.size(); at += 12)
      pack(t.type, owner[at].first, owner[at].second,
           Bytes(all.begin() + static_cast<std::ptrdiff_t>(at),
                 all.begin() + static_cast<std::ptrdiff_t>(std::min(at + 12, all.size()))));
  }
  pack(0x8F, 0, 0, Bytes{characterCode, 1, 1});
  return packs;
}
inline Bytes CdText(const Bytes& packs) {
  Bytes b(4 + packs.size());
  std::copy(packs.begin(), packs.end(), b.begin() + 4);
  Length16(b);
  return b;
}

}  // namespace orvane::testing
