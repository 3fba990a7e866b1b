// A manager that records what another manager answers, for a bus file that
// replays it: wrap the machine's manager (or any other) in it, run the
// program on the wrapper, and take Recording() at the end.
//
// It passes every call on unchanged and notes:
//  - the support information;
//  - each adapter inquiry: refused (SS_INVALID_HA) or its identifier and
//    SCSI id;
//  - each device type request: whether a device answered at that target
//    and LUN;
//  - each INQUIRY, READ CAPACITY, READ DISC INFORMATION and READ TOC/PMA/ATIP
//    (ATIP format) sent to a device, in order: the data the device sent, its
//    sense bytes, or a failure without sense; every other command likewise,
//    under its whole CDB (the bus file's "commands");
//  - what the installation check asked of the platform and was told;
//  - of the reads of a scan (READ(10), READ(12), READ CD) only the disc's
//    size and the sectors that failed on their own, with their sense: the
//    bus file's "sectors", not every sector read. Of the sectors READ CD
//    read, their kind as its expected sector type tells it (CD-DA: audio;
//    any type, which the scan asks only of sectors READ(10) refuses as of
//    another mode: Mode 2 Form 2) and, read with C2 error pointers (user
//    data and the 294 pointer bytes), the C2 bits each had set: the bus
//    file's "kinds" and "c2". A sector that failed and then read
//    (the scan's retry) is kept as read; a failed block whose sectors were
//    not read one by one after it (the failure ended the scan: the disc
//    gone, the command refused) is kept at its first sector, so that the
//    replay's block fails there alike.
//
// An SC_EXEC_SCSI_CMD that the manager completes later, from another thread,
// is waited for inside SendASPI32Command, and its outcome read only once the
// status has left SS_PENDING. Waiting there rather than later is what makes
// it sound: the program releases the block as soon as it has read the
// answer, so the block cannot be looked at afterwards. The program waits for
// every request straight after sending it in any case, so nothing it sees
// changes.
//
// The data a device sent is told from what the buffer held before: the
// bytes up to the last one that changed. Bytes the device did not send are
// not recorded; trailing bytes it sent equal to what the buffer already held
// (zeros, as the program hands over a zero-filled buffer) replay the same.
//
// Commands to different drives may be sent from several threads at once:
// what is noted is noted under a lock, and each device's replies keep the
// order its commands were answered in, so a recording of drives inspected
// at the same time replays as they answered.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "scsi/sim/bus_description.h"
#include "scsi/srb.h"
#include "scsi/win32.h"
#include "scsi/wnaspi32.h"

namespace orvane::scsi {

class RecordingManager final : public Wnaspi32, public Win32 {
 public:
  RecordingManager(Wnaspi32& aspi, Win32& win) : aspi_(aspi), win_(win) {}

  std::uint32_t GetASPI32SupportInfo() override;
  std::uint32_t SendASPI32Command(void* srb) override;

  unsigned GetWindowsDirectoryA(char* buffer, unsigned size) override;
  bool GetVersionExA(OSVERSIONINFOA* info) override;
  bool FileExists(std::string_view path) override;

  // A bus that answers as the wrapped manager did: the adapters the support
  // information counts, the devices that answered, and per device and
  // command the replies in the order they were given (repeats of the last
  // reply left out, since the last one repeats on replay).
  BusDescription Recording() const;

 private:
  struct AdapterSeen {
    bool invalid = false;
    std::array<std::uint8_t, 16> identifier{};
    std::uint8_t scsiId = 7;
    std::uint32_t maxTransfer = 0;  // HA_Unique bytes 4-7; 0: not told
  };
  struct DeviceSeen {
    std::optional<bool> present;  // what the device type request said; unset: never asked
    std::array<std::vector<Reply>, 4> replies;  // by CommandKind
    std::map<std::vector<std::uint8_t>, std::vector<Reply>> others;  // by whole CDB
    bool sectorsRead = false;  // READ(10), READ(12) or READ CD was sent
    std::uint64_t sectorsEnd = 0;  // one past the highest sector asked for
    std::map<std::uint32_t, std::vector<std::uint8_t>> failedSectors;  // single-sector reads that failed: their sense
    // The last block read that failed, until a read inside it follows.
    struct FailedBlock {
      std::uint32_t lba = 0, count = 0;
      std::vector<std::uint8_t> sense;
    };
    std::optional<FailedBlock> failedBlock;
    // What READ CD read: the kinds of sectors, by first sector, in order and
    // apart (adjacent ranges of one kind are one); the C2 bits of each
    // sector that had any.
    std::map<std::uint32_t, SimSectors::Kind> kinds;
    std::map<std::uint32_t, std::uint32_t> c2Bits;
  };
  using Address = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>;  // adapter, target, LUN

  void NoteSectorRead(const SRB_ExecSCSICmd& b);
  static void NoteCdSectors(DeviceSeen& device, const SRB_ExecSCSICmd& b, std::uint32_t lba, std::uint32_t n);
  static SimSectors RecordedSectors(const DeviceSeen& seen);
  void NoteCommand(const SRB_ExecSCSICmd& b, const std::vector<std::uint8_t>& dataBefore,
                   const std::array<std::uint8_t, sizeof SRB_ExecSCSICmd::SenseArea>& senseBefore);

  Wnaspi32& aspi_;
  Win32& win_;
  mutable std::mutex mutex_;  // guards what follows
  std::optional<std::uint32_t> supportInfo_;
  std::map<std::uint8_t, AdapterSeen> adapters_;
  std::map<Address, DeviceSeen> devices_;
  std::optional<SimPlatform> platform_;
};

}  // namespace orvane::scsi
