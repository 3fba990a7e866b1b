/*
 * Builds the READ TOC commands and turns their answers into sessions of tracks with inclusive
 * first and last sectors. Both decoders collect the track starts by number, in whatever order the
 * descriptors come, and then derive each track's end from what follows it. The full TOC names the
 * session of every track; the plain TOC does not, so it is read as one session and split where the
 * session information says the last one begins. An answer that contradicts itself gives no layout
 * and a fault text.
 */
#include "disc/toc.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "disc/bytes.h"

namespace orvane::disc {

namespace {

std::array<std::uint8_t, 10> Toc(std::uint8_t msf, std::uint8_t format, std::uint8_t start, std::uint16_t allocation) {
  return {0x43, msf, format, 0, 0, 0, start, static_cast<std::uint8_t>(allocation >> 8),
          static_cast<std::uint8_t>(allocation), 0};
}

// Cuts the buffer to what the answer says it holds, what was asked for and what is there,
// whichever is least, so that zero padding is not read as descriptors.
std::span<const std::uint8_t> Sent(std::span<const std::uint8_t> a, std::size_t allocation) {
  return a.first(std::min({TocAnswerLength(a), allocation, a.size()}));
}

constexpr unsigned kLastTrackNumber = 99;
constexpr unsigned kPointFirst = 0xA0, kPointLast = 0xA1, kPointLeadOut = 0xA2, kTocLeadOut = 0xAA;

struct TrackStart {
  std::int64_t start = 0;
  unsigned control = 0;
};

// The starts of tracks 1 to 99 as an answer gives them, by number; a track
// given twice keeps the last.
class TrackStarts {
 public:
  void Set(unsigned track, TrackStart start) {
    if (track < starts_.size()) starts_[track] = start;
  }
  const TrackStart* Find(unsigned track) const {
    return track < starts_.size() && starts_[track] ? &*starts_[track] : nullptr;
  }
  std::size_t Count() const {
    return static_cast<std::size_t>(std::ranges::count_if(starts_, [](const auto& s) { return s.has_value(); }));
  }

 private:
  // Indexed by the track number itself, hence one slot more than 99; slot 0 stays empty because
  // both decoders pass only 1 to 99.
  std::array<std::optional<TrackStart>, kLastTrackNumber + 1> starts_{};
};

// Tracks [first, last] of one session from their starts and the lead-out:
// each runs to the next one's start − 1, the last to the lead-out − 1.
std::optional<LayoutSession> Session(unsigned number, unsigned first, unsigned last, const TrackStarts& starts,
                                     std::int64_t leadOut, std::string* fault) {
  if (first == 0 || last > kLastTrackNumber || first > last) {
    *fault = fmt::format("session {} runs from track {} to track {}", number, first, last);
    return std::nullopt;
  }
  // Every track is looked up before any is built, because the next loop dereferences the starts of
  // n and n + 1 without a test.
  for (unsigned n = first; n <= last; ++n) {
    if (!starts.Find(n)) {
      *fault = fmt::format("track {} of session {} is not in the answer", n, number);
      return std::nullopt;
    }
  }
  LayoutSession session{number, {}};
  for (unsigned n = first; n <= last; ++n) {
    const TrackStart& track = *starts.Find(n);
    const std::int64_t end = n == last ? leadOut : starts.Find(n + 1)->start;
    // Keeps both casts to unsigned below from wrapping, and every track at least one sector long.
    // With starts 0 and 15000 and the lead-out at 30000, the tracks are 0-14999 and 15000-29999.
    if (track.start < 0 || end <= track.start) {
      *fault = fmt::format("track {} starts at {}, not before what follows it ({})", n, track.start, end);
      return std::nullopt;
    }
    LayoutTrack t;
    t.number = n;
    // Control bit 2 marks a data track.
    t.audio = (track.control & 0x04) == 0;
    t.first = static_cast<std::uint64_t>(track.start);
    t.last = static_cast<std::uint64_t>(end - 1);
    session.tracks.push_back(t);
  }
  return session;
}

}  // namespace

std::array<std::uint8_t, 10> FullTocCdb(std::uint16_t allocation) { return Toc(0x02, 0x02, 1, allocation); }
// With the MSF bit clear the starts come as block addresses, while the full TOC's come as minute,
// second and frame and are converted when decoded.
std::array<std::uint8_t, 10> TocCdb(std::uint16_t allocation) { return Toc(0x00, 0x00, 1, allocation); }
std::array<std::uint8_t, 10> SessionInfoCdb() { return Toc(0x00, 0x01, 0, kSessionInfoLength); }

std::size_t TocAnswerLength(std::span<const std::uint8_t> a) {
  return a.size() < 2 ? 0 : std::size_t{Be16At(a, 0)} + 2;
}

std::optional<std::vector<LayoutSession>> SessionsFromFullToc(std::span<const std::uint8_t> answer,
                                                              std::size_t allocation, std::string* fault) {
  const std::size_t told = TocAnswerLength(answer);
  // Checks the length the drive states, not the bytes received: three points and one track make 4
  // + 4 * 11 = 48. An answer cut by the allocation passes here, and what it lacks is found missing
  // further down.
  if (told < 4 || (told - 4) % 11 != 0) {
    *fault = "the full TOC's length is not that of 11-byte descriptors";
    return std::nullopt;
  }
  const auto a = Sent(answer, allocation);
  struct Points {
    std::optional<unsigned> first, last;
    std::optional<std::int64_t> leadOut;
    TrackStarts tracks;
  };
  std::map<unsigned, Points> sessions;
  for (std::size_t at = 4; at + 11 <= a.size(); at += 11) {
    // Byte 0 the session, 1 ADR (bits 7-4) and control, 3 the point,
    // 8-10 PMIN, PSEC, PFRAME.
    if (bits(a[at + 1], 7, 4) != 1) continue;  // not a position: B0h, C0h and the like
    const unsigned point = a[at + 3], pmin = a[at + 8];
    // 00:02:00 is block 0: (0 * 60 + 2) * 75 + 0 - 150 = 0. For A0h and A1h the minute byte holds
    // a track number instead, and this value goes unused.
    const std::int64_t lba = (std::int64_t{pmin} * 60 + a[at + 9]) * 75 + a[at + 10] - 150;
    // The map keeps the sessions in ascending order however the descriptors are ordered.
    Points& p = sessions[a[at]];
    if (point == kPointFirst) p.first = pmin;
    else if (point == kPointLast) p.last = pmin;
    else if (point == kPointLeadOut) p.leadOut = lba;
    else if (point >= 1 && point <= kLastTrackNumber) p.tracks.Set(point, {lba, bits(a[at + 1], 3, 0)});
    else if (point < kPointFirst) {
      *fault = fmt::format("the full TOC names track {}", point);
      return std::nullopt;
    }
  }
  if (sessions.empty()) {
    *fault = "the full TOC names no session";
    return std::nullopt;
  }
  std::vector<LayoutSession> out;
  for (const auto& [number, p] : sessions) {
    if (!p.first || !p.last || !p.leadOut) {
      *fault = fmt::format("session {} has no A0h, A1h and A2h points: not a full TOC", number);
      return std::nullopt;
    }
    auto session = Session(number, *p.first, *p.last, p.tracks, *p.leadOut, fault);
    if (!session) return std::nullopt;
    // Session has already found every track from first to last, so a differing count can only mean
    // extra tracks outside that range.
    if (p.tracks.Count() != session->tracks.size()) {
      *fault = fmt::format("session {} names tracks outside {} to {}", number, *p.first, *p.last);
      return std::nullopt;
    }
    out.push_back(std::move(*session));
  }
  return out;
}

std::optional<LastSessionStart> DecodeSessionInfo(std::span<const std::uint8_t> answer) {
  const auto a = Sent(answer, kSessionInfoLength);
  // The 4-byte header and one 8-byte descriptor.
  if (a.size() < 12) return std::nullopt;
  return LastSessionStart{a[6], static_cast<std::int32_t>(Be32At(a, 8)), a[3]};
}

std::optional<std::vector<LayoutSession>> SessionsFromToc(std::span<const std::uint8_t> answer,
                                                          std::size_t allocation, unsigned sessions,
                                                          std::optional<LastSessionStart> lastSession,
                                                          std::string* fault, std::vector<std::string>* notes) {
  const auto a = Sent(answer, allocation);
  if (a.size() < 4) {
    *fault = "the TOC holds no header";
    return std::nullopt;
  }
  const unsigned first = a[2], last = a[3];
  // Descriptors of 8 bytes: byte 1 ADR and control, 2 the track (AAh the
  // lead-out), 4-7 the start, signed.
  TrackStarts starts;
  std::optional<std::int64_t> leadOut;
  for (std::size_t at = 4; at + 8 <= a.size(); at += 8) {
    const unsigned track = a[at + 2];
    // Goes through a signed 32-bit value so that a start before block 0 stays negative and is
    // refused by Session, not taken for a huge address.
    const std::int64_t start = static_cast<std::int32_t>(Be32At(a, at + 4));
    if (track == kTocLeadOut) leadOut = start;
    else if (track >= 1 && track <= kLastTrackNumber) starts.Set(track, {start, bits(a[at + 1], 3, 0)});
    else {
      *fault = fmt::format("the TOC names track {}", track);
      return std::nullopt;
    }
  }
  if (!leadOut) {
    *fault = "the TOC has no lead-out";
    return std::nullopt;
  }
  // All tracks are checked and given ends as if they formed one session; the split below then only
  // has to shorten the track before the last session.
  auto one = Session(1, first, last, starts, *leadOut, fault);
  if (!one) return std::nullopt;
  // The session information can lower the count but not raise it: 3 sessions passed in with a last
  // session of 2 give 2.
  if (lastSession && lastSession->session >= 1 && lastSession->session < sessions) sessions = lastSession->session;
  if (sessions <= 1) return std::vector<LayoutSession>{std::move(*one)};
  if (!lastSession) {
    notes->push_back(fmt::format("the disc has {} sessions, but the drive did not say where the last begins: "
                                 "the gaps between them are read as tracks",
                                 sessions));
    return std::vector<LayoutSession>{std::move(*one)};
  }
  auto& tracks = one->tracks;
  const auto split = std::ranges::find(tracks, lastSession->track, &LayoutTrack::number);
  // The order of the tests matters: split may be dereferenced only once it is known not to be the
  // end. A split at the first track is refused too, since it would leave nothing before it to
  // shorten.
  if (split == tracks.begin() || split == tracks.end() ||
      static_cast<std::int64_t>(split->first) != lastSession->start) {
    *fault = fmt::format("the last session begins with track {} at {}, which the TOC does not have",
                         lastSession->track, lastSession->start);
    return std::nullopt;
  }
  // With exactly two sessions the gap follows the first one; with more, the last session follows a
  // later one, which has its own gap length.
  const std::int64_t gap = sessions > 2 ? kLaterSessionGap : kFirstSessionGap;
  LayoutTrack& before = *(split - 1);
  // Until now the track before ran right up to the last session's start; this takes the gap off
  // its end. The sum stays signed so that a gap larger than the start shows as negative and is
  // caught before the cast.
  const std::int64_t end = lastSession->start - gap - 1;
  if (end < static_cast<std::int64_t>(before.first)) {
    *fault = fmt::format("track {} would end before it starts, {} sectors before track {}", before.number, gap,
                         lastSession->track);
    return std::nullopt;
  }
  before.last = static_cast<std::uint64_t>(end);
  if (sessions > 2)
    notes->push_back(fmt::format("the TOC does not tell sessions 1 to {} apart: they are shown as one, and the "
                                 "gaps between them are read as tracks",
                                 sessions - 1));
  // The last session keeps its real number: with 4 sessions the result holds two entries, numbered
  // 1 and 4.
  std::vector<LayoutSession> out{{1, {tracks.begin(), split}}, {sessions, {split, tracks.end()}}};
  return out;
}

}  // namespace orvane::disc
