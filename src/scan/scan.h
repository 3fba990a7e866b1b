// The read scan: is the disc still readable, and where does it fail?
//
// Every sector from LBA 0 to the last one READ CAPACITY gives is read with
// READ(10), in blocks of up to 32 sectors of 2048 bytes (fewer near the end
// and where the adapter carries less). The rules:
//  - A block that fails is read again sector by sector. A sector that still
//    fails after one retry is unreadable and kept with its sense.
//  - After an unreadable sector the next 15 are skipped (counted as skipped),
//    so that a badly damaged disc ends in bounded time; ScanOptions::all
//    reads every sector. The last two sectors are never skipped: they decide
//    the run-out below.
//  - ILLEGAL REQUEST with ASC 21h (LBA out of range) for a sector inside the
//    capacity counts as unreadable: some drives answer so for a sector they
//    cannot read.
//  - A CD-R written track-at-once ends in two run-out blocks that no drive
//    reads: when exactly the last one or two sectors fail, and the one before
//    them was read, they are counted as run-out, not unreadable.
//  - A drive that says the disc has gone (NOT READY, ASC 3Ah), that it was
//    changed (UNIT ATTENTION), or that is no longer there, ends the scan
//    where it stands, as a stop does; so does one that refuses the command
//    itself (ILLEGAL REQUEST, ASC 20h invalid operation code, 24h invalid
//    field, 25h no such unit), which says nothing of the sector and would
//    otherwise be asked three times for every 16 sectors of the disc.
//
// Time: the disc is divided into 100 zones of equal LBA span; each zone's
// speed is the bytes read in it over the time its reads took (failed reads
// and retries included). The clock is injected.
//
// What the scan cannot tell: error rates below the point of failure. A
// sector the drive reads after its own retries and error correction is
// readable here; C1/C2 or PI/PO counts need vendor commands it never sends.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scsi/sense.h"
#include "scsi/srb.h"
#include "scsi/wnaspi32.h"

namespace orvane::scan {

inline constexpr std::uint32_t kSectorBytes = 2048;
inline constexpr std::uint32_t kBlockSectors = 32;
inline constexpr std::uint32_t kSkipAfterUnreadable = 15;
inline constexpr std::uint32_t kRunOutSectors = 2;
inline constexpr std::uint32_t kZoneCount = 100;

// Sense key, additional sense code and qualifier of a failed read; all 0
// when the failure came without sense data.
using ReadSense = scsi::Sense;
// "03/11/00".
std::string SenseText(const ReadSense& sense);

// What one read did.
struct ReadAnswer {
  enum class Kind {
    Read,       // GOOD: the sectors were read
    Failed,     // the drive could not read them (sense tells why)
    DiscGone,   // NOT READY / medium not present, or UNIT ATTENTION
    DriveGone,  // the manager no longer knows the drive or adapter
    CommandRefused,  // ILLEGAL REQUEST for the command itself (ASC 20h, 24h, 25h)
  };
  Kind kind = Kind::Read;
  ReadSense sense;
};

// Where sectors come from: the manager (read_path.h), or a test's pattern.
class SectorSource {
 public:
  virtual ~SectorSource() = default;
  // The most sectors one Read may ask for (at least 1).
  virtual std::uint32_t MaxSectors() const = 0;
  // Reads count sectors (1 to MaxSectors()) from lba.
  virtual ReadAnswer Read(std::uint32_t lba, std::uint32_t count) = 0;
};

struct LbaRange {
  std::uint32_t first = 0, last = 0;
  bool operator==(const LbaRange&) const = default;
};
struct UnreadableRange {
  std::uint32_t first = 0, last = 0;
  ReadSense sense;
  bool operator==(const UnreadableRange&) const = default;
};
struct Zone {
  std::uint32_t first = 0, last = 0;
  std::uint64_t bytes = 0;       // read in the zone
  std::chrono::nanoseconds time{0};  // its reads took
  // kB/s (1000 bytes); 0 where nothing was timed.
  double Kbps() const;
};

// 1x of the disc's kind, in kB/s of user data: CD 153.6, DVD 1385, BD 4496.
double OneTimesKbps(unsigned profile);

struct ScanResult {
  std::uint32_t sectors = 0;  // from LBA 0 to the last READ CAPACITY gives
  std::uint32_t readable = 0;
  std::vector<UnreadableRange> unreadable;  // adjacent sectors with the same sense in one range
  std::vector<LbaRange> skipped;
  std::uint32_t runOut = 0;
  std::vector<Zone> zones;  // up to where the scan got
  std::chrono::nanoseconds time{0};  // the whole scan
  std::optional<std::uint32_t> stoppedAt;  // the first LBA not looked at, when it ended early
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
  std::uint32_t lba = 0;  // the next sector to look at
  std::uint32_t sectors = 0;
  std::uint64_t unreadable = 0;
  double currentKbps = 0;  // of the zone being read
  std::chrono::nanoseconds elapsed{0};
  double oneTimesKbps = 153.6;
};

struct ScanOptions {
  bool all = false;  // --scan=all: no sectors skipped
  // The clock; steady_clock when not given.
  std::function<std::chrono::nanoseconds()> now;
  // Asked before every read; true ends the scan with stoppedAt set.
  std::function<bool()> stopRequested;
  std::function<void(const Progress&)> progress;
};

// The rules above over a source of `sectors` sectors.
ScanResult ScanSectors(SectorSource& source, std::uint32_t sectors, const ScanOptions& options);

// The scan of the disc in one drive: READ CAPACITY for its size, GET
// CONFIGURATION for its kind (CD when the drive names none), the adapter's
// transfer limit, then the reads. nullopt, with why in `whyNot`, when there
// is no size to scan (no disc, READ CAPACITY refused) or the adapter cannot
// carry a sector.
struct ScanOutcome {
  std::optional<ScanResult> result;
  std::string whyNot;
};
ScanOutcome ScanDisc(scsi::Wnaspi32& aspi, int hostAdapter, int targetId, const ScanOptions& options);

// Byte 0 to 3 of READ CAPACITY: the last LBA. nullopt for a short answer.
std::optional<std::uint32_t> DecodeLastLba(const std::uint8_t* answer, std::size_t size);

// The sense of a request that failed; zeros without CHECK CONDITION.
ReadSense FailureSense(const scsi::SRB_ExecSCSICmd& block);

}  // namespace orvane::scan
