// READ TOC/PMA/ATIP in the formats that give a CD's tracks: the full TOC
// (format 2), the TOC (format 0, LBA form) and the session information
// (format 1). Each is read within the answer's own length (bytes 0-1, the
// bytes after them), the allocation and the buffer, whichever is smallest.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disc/layout.h"

namespace orvane::disc {

// 43 02 02 00 00 00 01 LL LL 00: the full TOC from session 1, MSF.
std::array<std::uint8_t, 10> FullTocCdb(std::uint16_t allocation);
// 43 00 00 00 00 00 01 LL LL 00: the TOC from track 1, LBA.
std::array<std::uint8_t, 10> TocCdb(std::uint16_t allocation);
// 43 00 01 00 00 00 00 00 0C 00: the first track of the last session.
inline constexpr int kSessionInfoLength = 12;
std::array<std::uint8_t, 10> SessionInfoCdb();

// The bytes a TOC answer says it holds: its length field + 2; 0 when the
// answer does not reach the field.
std::size_t TocAnswerLength(std::span<const std::uint8_t> answer);

// The sessions a full TOC gives: per session the A0h (first track), A1h
// (last track) and A2h (lead-out) points of ADR 1, and points 01h-63h with
// each track's start. nullopt, with the reason in *fault, for an answer
// that is not a full TOC (length − 2 not a multiple of 11, a session
// without its A0h/A1h/A2h: QEMU's ATAPI drive answers every format with
// the format-0 TOC) or whose tracks cannot be (see LayoutFault).
std::optional<std::vector<LayoutSession>> SessionsFromFullToc(std::span<const std::uint8_t> answer,
                                                              std::size_t allocation, std::string* fault);

// The first track of the last session and its start, from format 1, and
// that session's number (byte 3, the last complete session); nullopt when
// the answer does not reach them.
struct LastSessionStart {
  unsigned track = 0;
  std::int64_t start = 0;
  unsigned session = 0;
  bool operator==(const LastSessionStart&) const = default;
};
std::optional<LastSessionStart> DecodeSessionInfo(std::span<const std::uint8_t> answer);

// The sessions the TOC gives. With `sessions` above 1 and the last
// session's first track known, the track before it ends 11,400 sectors
// before that track's start (6,900 with more than two sessions: the
// sessions before the last are then taken as one, and *notes says so).
// `sessions` is READ DISC INFORMATION's count, which on an appendable disc
// holds the empty session that would be written next; the last complete
// session that format 1 names, when fewer, is the count of those the TOC has.
std::optional<std::vector<LayoutSession>> SessionsFromToc(std::span<const std::uint8_t> answer,
                                                          std::size_t allocation, unsigned sessions,
                                                          std::optional<LastSessionStart> lastSession,
                                                          std::string* fault, std::vector<std::string>* notes);

// The sectors between the last track of a session and the first of the
// next (lead-out, lead-in, pre-gap): after the first session, and after
// each later one.
inline constexpr std::int64_t kFirstSessionGap = 11400;
inline constexpr std::int64_t kLaterSessionGap = 6900;

}  // namespace orvane::disc
