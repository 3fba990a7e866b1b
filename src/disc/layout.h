// The disc's layout: its sessions and tracks, where each track's recorded
// sectors lie, what kind of sectors they hold, and for an audio CD its
// catalogue number, the tracks' ISRCs and its CD-Text. The read scan reads
// only the recorded sectors of the tracks; the report prints the layout.
//
// Where the layout comes from, in this order: READ TRACK INFORMATION per
// track; on a CD whose drive refuses that, the full TOC (READ TOC format 2);
// then the TOC (format 0, with format 1 for the last session's first track);
// and with none of these, one data track from LBA 0 to READ CAPACITY's last
// block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::disc {

enum class LayoutSource { TrackInformation, FullToc, Toc, Capacity };

// "track_information", "full_toc", "toc", "capacity".
const char* LayoutSourceName(LayoutSource source);

struct LayoutTrack {
  unsigned number = 1;  // 1 to 99
  bool audio = false;   // control nibble bit 2 clear: audio; set: data
  // The data mode READ TRACK INFORMATION gives (1 or 2); nullopt for audio
  // tracks, tracks read from a TOC, and a mode the drive calls unknown.
  std::optional<unsigned> mode;
  // The LBAs of the track's recorded sectors, both included.
  std::uint64_t first = 0, last = 0;
  std::optional<std::string> isrc;       // audio tracks, where the drive gives a valid one
  // CD-Text as the disc holds it: device text, one Latin-1 character a
  // byte, made printable where it is shown as every other device text is.
  std::optional<std::string> title;
  std::optional<std::string> performer;
  bool operator==(const LayoutTrack&) const = default;
};

struct LayoutSession {
  unsigned number = 1;
  std::vector<LayoutTrack> tracks;  // never empty, in LBA order
  bool operator==(const LayoutSession&) const = default;
};

struct DiscLayout {
  LayoutSource source = LayoutSource::Capacity;
  std::optional<std::string> mcn;        // media catalogue number, 13 digits
  std::optional<std::string> title;      // CD-Text of the album (Latin-1 bytes)
  std::optional<std::string> performer;  // CD-Text of the album (Latin-1 bytes)
  std::vector<LayoutSession> sessions;   // in order, none empty
  // What was not read as expected (an answer that was not used, sessions a
  // TOC could not tell apart, CD-Text in a double-byte code), one line each.
  std::vector<std::string> notes;
  // READ CAPACITY's block length when it is not 2048.
  std::optional<std::uint32_t> blockLength;
  bool operator==(const DiscLayout&) const = default;

  // Every track of every session, in order.
  std::vector<LayoutTrack> Tracks() const;
  // The last recorded sector of the last track; 0 without tracks.
  std::uint64_t LastSector() const;
};

// One data track from LBA 0 to lastLba in one session: the layout of a disc
// that gives no other.
DiscLayout CapacityLayout(std::uint64_t lastLba);

}  // namespace orvane::disc
