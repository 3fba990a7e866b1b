// The read scan: is the disc still readable, and where does it fail?
//
// Only the recorded sectors of the disc's tracks are read (its layout,
// disc/layout.h); what lies between sessions and after the last track is
// never asked for. Data tracks are read with READ(10), in blocks of up to 32
// sectors of 2048 bytes (fewer near a track's end and where the adapter
// carries less); audio tracks with READ CD, expected sector type CD-DA, user
// data, in blocks of up to 24 sectors, with the C2 error pointers where the
// drive returns them. The rules:
//  - A block that fails is read again sector by sector. A sector that still
//    fails after one retry is unreadable and kept with its sense.
//  - A data sector that READ(10) refuses with 05/64/00 (illegal mode for
//    this track: Mode 2 Form 2) is read with READ CD, any sector type; the
//    rest of its track is read so. Read so, it is readable. So is a sector
//    of an audio track that READ CD of CD-DA refuses so (the data-coded
//    pre-gap of a data track after it, which a TOC counts into the audio
//    track), that sector alone.
//  - After an unreadable sector the next 15 are skipped (counted as skipped),
//    so that a badly damaged disc ends in bounded time; ScanOptions::all
//    reads every sector. A skip never runs past its track's end, nor into
//    the link blocks below, which are never skipped.
//  - Link blocks: a CD-R written track-at-once has run-out, link and run-in
//    blocks that no drive reads between its tracks, and two run-out blocks
//    at the end of a session. A run of at most 7 failing sectors within the
//    152 before a later track of the session, and the last one or two
//    sectors of a track that ends a session or that the next track does not
//    follow at once, where the sectors around them were read, are counted
//    as run-out, not unreadable.
//  - ILLEGAL REQUEST with ASC 21h (LBA out of range) for a sector inside the
//    track counts as unreadable: some drives answer so for a sector they
//    cannot read.
//  - A sector refused for copy protection (05/6Fh: a DVD-Video's sectors on
//    a drive that has not authenticated) is protected, not unreadable.
//  - A sector with C2 errors was read: it is readable and counted in c2.
//    RECOVERED ERROR with data is a read.
//  - A drive that says the disc has gone (NOT READY, ASC 3Ah), that it was
//    changed (UNIT ATTENTION), or that is no longer there, ends the scan
//    where it stands, as a stop does; so does one that refuses READ(10)
//    itself (ILLEGAL REQUEST, ASC 20h invalid operation code, 24h invalid
//    field, 25h no such unit), which says nothing of the sector and would
//    otherwise be asked three times for every 16 sectors of the disc. A
//    drive that refuses READ CD so cannot read audio sectors: its audio
//    tracks are left out, with a note; one that refuses it with C2 pointers
//    at the first audio read is asked without them, with a note. Once a
//    READ CD has read, or when the first sector of a block it refuses reads
//    when asked alone, the drive's refusal of it is the failure of the
//    sectors asked for, which are then read one by one. A drive that cannot
//    read Mode 2 Form 2 (no READ CD, or an adapter that carries no READ CD
//    sector) leaves the rest of such a track out, with a note, never
//    calling it unreadable.
//  - A read that fails for the host's reasons (no sense data, a host or
//    adapter error, a reset the drive reports as UNIT ATTENTION with ASC
//    29h, BUSY or RESERVATION CONFLICT, a drive another program holds) is
//    asked again after 100 ms, then after 1 s; failing still, it ends the
//    scan where it stands ("drive busy", "drive lost", "host error"). A
//    read that timed out is the drive failing on the sector.
//
// Time: LBA 0 to the last track's last sector is divided into 100 zones of
// equal LBA span; each zone's speed is the bytes read in it over the time
// its reads took (failed reads and retries included). The clock is
// injected, and so is the pause before a read is asked again.
//
// What the scan cannot tell: error rates below the point of failure. A
// sector the drive reads after its own retries and error correction is
// readable here; C2 pointers tell which bytes of an audio sector the drive
// could not correct (and may have interpolated), never how close a clean
// sector is to failing.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "disc/layout.h"
#include "scsi/sense.h"
#include "scsi/srb.h"
#include "scsi/wnaspi32.h"

namespace orvane::scan {

inline constexpr std::uint32_t kSectorBytes = 2048;
inline constexpr std::uint32_t kBlockSectors = 32;
inline constexpr std::uint32_t kCdBlockSectors = 24;
inline constexpr std::uint32_t kSkipAfterUnreadable = 15;
inline constexpr std::uint32_t kRunOutSectors = 2;
// Link blocks between the tracks of a session: at most 7 failing sectors
// (2 run-out, 1 link, 4 run-in) within the 152 before a track's start.
inline constexpr std::uint32_t kLinkSectors = 7;
inline constexpr std::uint32_t kLinkZoneSectors = 152;
inline constexpr std::uint32_t kZoneCount = 100;

// Sense key, additional sense code and qualifier of a failed read; all 0
// when the failure came without sense data.
using ReadSense = scsi::Sense;
// "03/11/00".
std::string SenseText(const ReadSense& sense);

// What one read did.
struct ReadAnswer {
  enum class Kind {
    Read,       // GOOD (or RECOVERED ERROR): the sectors were read
    Failed,     // the drive could not read them (sense tells why; a timeout has none)
    DiscGone,   // NOT READY / medium not present, or UNIT ATTENTION
    DriveGone,  // the manager no longer knows the drive or adapter
    CommandRefused,  // ILLEGAL REQUEST for the command itself (ASC 20h, 24h, 25h)
    // The host's trouble, not the disc's: asked again before the scan ends.
    DriveBusy,  // BUSY, RESERVATION CONFLICT, held by another program
    DriveLost,  // no status and no sense, or the selection timed out
    HostError,  // an adapter error, or CHECK CONDITION without sense data
  };
  Kind kind = Kind::Read;
  ReadSense sense;
  // READ CD with C2 pointers: the sectors with any C2 bit set, and the bits.
  std::uint32_t c2Sectors = 0;
  std::uint64_t c2Bits = 0;
};

// Which sectors READ CD expects: CD-DA only, or any type.
enum class CdSectorType { Audio, Any };

// Where sectors come from: the manager (read_path.h), or a test's pattern.
class SectorSource {
 public:
  virtual ~SectorSource() = default;
  // The most sectors one Read may ask for (at least 1).
  virtual std::uint32_t MaxSectors() const = 0;
  // Reads count sectors (1 to MaxSectors()) from lba with READ(10).
  virtual ReadAnswer Read(std::uint32_t lba, std::uint32_t count) = 0;
  // The most sectors one ReadCd may ask for; 0: no READ CD.
  virtual std::uint32_t MaxCdSectors(bool /*c2*/) const { return 0; }
  // Reads count sectors' user data from lba with READ CD; c2: with their C2
  // error pointers, counted into the answer.
  virtual ReadAnswer ReadCd(std::uint32_t /*lba*/, std::uint32_t /*count*/, CdSectorType /*type*/, bool /*c2*/) {
    return {ReadAnswer::Kind::CommandRefused, {0x05, 0x20, 0x00}};
  }
};

struct LbaRange {
  std::uint64_t first = 0, last = 0;
  bool operator==(const LbaRange&) const = default;
};
struct UnreadableRange {
  std::uint64_t first = 0, last = 0;
  ReadSense sense;
  bool operator==(const UnreadableRange&) const = default;
};
struct Zone {
  std::uint64_t first = 0, last = 0;
  std::uint64_t bytes = 0;       // read in the zone
  std::chrono::nanoseconds time{0};  // its reads took
  bool recorded = true;  // holds a sector of a track
  // kB/s (1000 bytes); 0 where nothing was timed.
  double Kbps() const;
};

// 1x of the disc's kind, in kB/s of user data: CD 153.6, DVD 1385, BD 4496.
double OneTimesKbps(unsigned profile);

// One track as the scan read it.
struct TrackScan {
  unsigned number = 1;
  std::uint64_t first = 0, last = 0;
  bool readCd = false;  // READ CD (audio); READ(10) otherwise
  std::uint64_t readable = 0;
  std::uint64_t unreadable = 0;
  std::uint64_t c2Sectors = 0;  // readable sectors with C2 errors
  bool operator==(const TrackScan&) const = default;
};

struct C2Count {
  std::uint64_t sectors = 0;  // with any C2 bit set
  std::uint64_t bits = 0;
  bool operator==(const C2Count&) const = default;
};

struct ScanResult {
  std::uint64_t sectors = 0;  // the tracks' recorded sectors the scan covers
  std::uint64_t span = 0;     // LBA 0 to the last track's last sector: the zones' range
  std::uint64_t readable = 0;
  std::vector<UnreadableRange> unreadable;  // adjacent sectors with the same sense in one range
  std::vector<LbaRange> skipped;
  std::uint64_t runOut = 0;
  std::vector<LbaRange> runOutRanges;
  std::uint64_t protectedSectors = 0;  // refused for copy protection
  std::optional<C2Count> c2;  // where audio tracks were read with C2 pointers
  std::vector<TrackScan> tracks;
  std::vector<LbaRange> sessions;  // each session's first to last recorded sector
  // One data track in one session from LBA 0: the scan is shown as it always was.
  bool oneDataTrack = true;
  std::vector<std::string> notes;
  std::vector<Zone> zones;  // up to where the scan got
  std::chrono::nanoseconds time{0};  // the whole scan
  std::optional<std::uint64_t> stoppedAt;  // the first LBA not looked at, when it ended early
  std::string stopReason;  // why, when it did not stop on request
  unsigned profile = 0;  // the disc's current profile; 0 when the drive named none
  double oneTimesKbps = 153.6;

  std::uint64_t UnreadableCount() const;
  std::uint64_t SkippedCount() const;
  double Seconds() const { return std::chrono::duration<double>(time).count(); }
  // The bytes read over the whole scan's time, in kB/s; 0 without time.
  double AverageKbps() const;
};

// What the progress line shows, after every read.
struct Progress {
  std::uint64_t lba = 0;  // the next sector to look at
  std::uint64_t sectors = 0;
  std::uint64_t unreadable = 0;
  double currentKbps = 0;  // of the zone being read
  std::chrono::nanoseconds elapsed{0};
  double oneTimesKbps = 153.6;
  // On a disc of more than one track: the sectors looked at so far (lba
  // otherwise) and the track being read.
  std::optional<std::uint64_t> done;
  unsigned track = 0;
};

struct ScanOptions {
  bool all = false;  // --scan=all: no sectors skipped
  // The disc's current profile (0: the drive named none): the result's, and
  // the 1x its speeds are told in, from the first progress on.
  unsigned profile = 0;
  // The drive returns C2 error pointers (disc::ReturnsC2Pointers): audio
  // sectors are read with them.
  bool c2Pointers = false;
  // The clock; steady_clock when not given.
  std::function<std::chrono::nanoseconds()> now;
  // The pause before a read the host failed is asked again; a sleep when
  // not given.
  std::function<void(std::chrono::milliseconds)> pause;
  // Asked before every read; true ends the scan with stoppedAt set.
  std::function<bool()> stopRequested;
  std::function<void(const Progress&)> progress;
  // With each progress, when given: the scan so far, made only when asked
  // for (a window draws its map from it), as if it had stopped at the next
  // sector to look at (stoppedAt): its zones up to there and the ranges
  // found so far. Link blocks are told from unreadable sectors only when the
  // scan ends: until then they show as unreadable.
  std::function<void(const Progress&, const std::function<ScanResult()>& soFar)> soFar;
};

// The rules above over the tracks of a layout.
ScanResult ScanSectors(SectorSource& source, const disc::DiscLayout& layout, const ScanOptions& options);

// The scan of the disc in one drive: READ CAPACITY (always: a disc taken
// out since the layout was read ends the scan here), its layout (nullptr:
// one data track from LBA 0 to the last sector READ CAPACITY gives), GET
// CONFIGURATION for
// its kind (CD when the drive names none), the adapter's transfer limit,
// then the reads. nullopt, with why in `whyNot`, when there is no size to
// scan (no disc, READ CAPACITY refused) or the adapter cannot carry a
// sector.
struct ScanOutcome {
  std::optional<ScanResult> result;
  std::string whyNot;
};
ScanOutcome ScanDisc(scsi::Wnaspi32& aspi, int hostAdapter, int targetId, const disc::DiscLayout* layout,
                     const ScanOptions& options);

// Byte 0 to 3 of READ CAPACITY: the last LBA. nullopt for a short answer.
std::optional<std::uint32_t> DecodeLastLba(const std::uint8_t* answer, std::size_t size);

// The sense of a request that failed; zeros without CHECK CONDITION.
ReadSense FailureSense(const scsi::SRB_ExecSCSICmd& block);

// What a finished READ(10) or READ CD block says, for the scan.
ReadAnswer ClassifyRead(const scsi::SRB_ExecSCSICmd& block);

}  // namespace orvane::scan
