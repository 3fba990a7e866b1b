#include "scsi/sim/recording_manager.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "scsi/opcodes.h"
#include "scsi/pending.h"
#include "scsi/scsi_codes.h"

namespace orvane::scsi {

namespace {

// The commands whose answers a bus file holds, in SimDevice's order.
enum CommandKind { kInquiry, kReadCapacity, kReadDiscInformation, kReadAtip, kOther };

CommandKind KindOf(const SRB_ExecSCSICmd& b) {
  switch (b.CDBByte[0]) {
    case INQUIRY: return kInquiry;
    case READ_CAPACITY: return kReadCapacity;
    case READ_DISC_INFORMATION: return kReadDiscInformation;
    case READ_TOC_PMA_ATIP: return (b.CDBByte[2] & 0x0F) == TOC_FORMAT_ATIP ? kReadAtip : kOther;
    default: return kOther;
  }
}

bool IsSectorRead(const SRB_ExecSCSICmd& b) {
  return (b.CDBByte[0] == READ_10 && b.SRB_CDBLen >= 10) || (b.CDBByte[0] == READ_12 && b.SRB_CDBLen >= 12) ||
         (b.CDBByte[0] == READ_CD && b.SRB_CDBLen >= 12);
}

// The sectors a read asks for: READ(10) bytes 7-8, READ(12) 6-9, READ CD 6-8.
std::uint32_t SectorsAsked(const SRB_ExecSCSICmd& b) {
  const std::uint8_t* c = b.CDBByte;
  if (c[0] == READ_10) return static_cast<std::uint32_t>(c[7]) << 8 | c[8];
  if (c[0] == READ_CD) return static_cast<std::uint32_t>(c[6]) << 16 | static_cast<std::uint32_t>(c[7]) << 8 | c[8];
  return static_cast<std::uint32_t>(c[6]) << 24 | static_cast<std::uint32_t>(c[7]) << 16 |
         static_cast<std::uint32_t>(c[8]) << 8 | c[9];
}

// Gives k's sectors its kind: ranges of another kind keep what lies outside
// it, ranges of the same kind that overlap or touch it become one with it.
void AssignKind(std::map<std::uint32_t, SimSectors::Kind>& kinds, SimSectors::Kind k) {
  // From the range that holds the sector before k's first, which may touch it.
  auto it = kinds.upper_bound(k.first > 0 ? k.first - 1 : 0);
  if (it != kinds.begin()) --it;
  while (it != kinds.end() && it->second.first <= std::uint64_t{k.last} + 1) {
    const SimSectors::Kind old = it->second;
    const bool touches = std::uint64_t{old.last} + 1 >= k.first;
    const bool overlaps = old.last >= k.first && old.first <= k.last;
    if (!touches || (!overlaps && old.kind != k.kind)) {
      ++it;
      continue;
    }
    it = kinds.erase(it);
    if (old.kind == k.kind) {
      k.first = std::min(k.first, old.first);
      k.last = std::max(k.last, old.last);
      continue;
    }
    if (old.first < k.first) kinds.emplace(old.first, SimSectors::Kind{old.first, k.first - 1, old.kind});
    if (old.last > k.last) kinds.emplace(k.last + 1, SimSectors::Kind{k.last + 1, old.last, old.kind});
  }
  kinds.emplace(k.first, k);
}

std::uint32_t Big32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// The bytes of after up to the last one that differs from before.
std::vector<std::uint8_t> Changed(const std::uint8_t* after, const std::uint8_t* before, std::size_t size) {
  std::size_t end = size;
  while (end > 0 && after[end - 1] == before[end - 1]) --end;
  return std::vector<std::uint8_t>(after, after + end);
}

}  // namespace

std::uint32_t RecordingManager::GetASPI32SupportInfo() {
  const std::uint32_t info = aspi_.GetASPI32SupportInfo();
  std::lock_guard lock(mutex_);
  supportInfo_ = info;
  return info;
}

std::uint32_t RecordingManager::SendASPI32Command(void* srb) {
  // No block: nothing to record, and the answer every manager gives.
  if (srb == nullptr) return SS_INVALID_SRB;
  auto* bytes = static_cast<std::uint8_t*>(srb);
  switch (bytes[0]) {
    case SC_HA_INQUIRY: {
      auto& b = *static_cast<SRB_HAInquiry*>(srb);
      const std::uint32_t result = aspi_.SendASPI32Command(srb);
      const bool invalid = WaitWhilePending(b.SRB_Status) == SS_INVALID_HA;
      std::lock_guard lock(mutex_);
      AdapterSeen& a = adapters_[b.SRB_HaId];
      a.invalid = invalid;
      std::copy(std::begin(b.HA_Identifier), std::end(b.HA_Identifier), a.identifier.begin());
      a.scsiId = b.HA_SCSI_ID;
      a.maxTransfer = static_cast<std::uint32_t>(b.HA_Unique[4]) | static_cast<std::uint32_t>(b.HA_Unique[5]) << 8 |
                      static_cast<std::uint32_t>(b.HA_Unique[6]) << 16 |
                      static_cast<std::uint32_t>(b.HA_Unique[7]) << 24;
      return result;
    }
    case SC_GET_DEV_TYPE: {
      auto& b = *static_cast<SRB_GDEVBlock*>(srb);
      const std::uint32_t result = aspi_.SendASPI32Command(srb);
      const bool present = WaitWhilePending(b.SRB_Status) == SS_COMP;
      std::lock_guard lock(mutex_);
      devices_[{b.SRB_HaId, b.SRB_Target, b.SRB_Lun}].present = present;
      return result;
    }
    case SC_EXEC_SCSI_CMD: {
      auto& b = *static_cast<SRB_ExecSCSICmd*>(srb);
      if (IsSectorRead(b)) {
        const std::uint32_t result = aspi_.SendASPI32Command(srb);
        WaitWhilePending(b.SRB_Status);
        NoteSectorRead(b);
        return result;
      }
      // What the buffer and the sense area hold before the device answers.
      std::vector<std::uint8_t> dataBefore;
      if (b.SRB_BufPointer) dataBefore.assign(b.SRB_BufPointer, b.SRB_BufPointer + b.SRB_BufLen);
      std::array<std::uint8_t, sizeof b.SenseArea> senseBefore;
      std::memcpy(senseBefore.data(), b.SenseArea, sizeof b.SenseArea);
      const std::uint32_t result = aspi_.SendASPI32Command(srb);
      WaitWhilePending(b.SRB_Status);
      NoteCommand(b, dataBefore, senseBefore);
      return result;
    }
    default: return aspi_.SendASPI32Command(srb);
  }
}

void RecordingManager::NoteSectorRead(const SRB_ExecSCSICmd& b) {
  const std::uint32_t lba = Big32(b.CDBByte + 2);
  const std::uint32_t n = SectorsAsked(b);
  const std::uint64_t end = std::uint64_t{lba} + n;
  std::vector<std::uint8_t> sense;
  if (b.SRB_Status != SS_COMP && (b.SRB_TargStat & kStatusMask) == STATUS_CHKCOND)
    sense.assign(b.SenseArea, b.SenseArea + std::min<std::size_t>(b.SRB_SenseLen, SENSE_LEN));
  std::lock_guard lock(mutex_);
  DeviceSeen& device = devices_[{b.SRB_HaId, b.SRB_Target, b.SRB_Lun}];
  device.sectorsRead = true;
  device.sectorsEnd = std::max(device.sectorsEnd, end);
  // A block that failed is read again sector by sector: those reads place
  // the failure, and the block needs no note of its own.
  if (device.failedBlock && lba >= device.failedBlock->lba &&
      lba < std::uint64_t{device.failedBlock->lba} + device.failedBlock->count)
    device.failedBlock.reset();
  if (b.SRB_Status == SS_COMP) {
    // Read now: a failure before (the retry's first try) is not the disc's.
    auto& failed = device.failedSectors;
    const auto past = end > 0xFFFFFFFF ? failed.end() : failed.lower_bound(static_cast<std::uint32_t>(end));
    failed.erase(failed.lower_bound(lba), past);
    if (b.CDBByte[0] == READ_CD && n > 0) NoteCdSectors(device, b, lba, n);
  } else if (n == 1) {
    device.failedSectors[lba] = std::move(sense);
  } else if (n > 1) {
    device.failedBlock = DeviceSeen::FailedBlock{lba, n, std::move(sense)};
  }
}

void RecordingManager::NoteCdSectors(DeviceSeen& device, const SRB_ExecSCSICmd& b, std::uint32_t lba,
                                     std::uint32_t n) {
  // Byte 1 bits 4-2: the expected sector type; byte 9: what each sector returns.
  const unsigned expected = (b.CDBByte[1] >> 2) & 0x07;
  const std::uint32_t last = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{lba} + n - 1, 0xFFFFFFFF));
  if (expected == 1) AssignKind(device.kinds, {lba, last, SectorKind::Audio});
  if (expected == 0) AssignKind(device.kinds, {lba, last, SectorKind::Form2});
  // CD-DA's 2352 bytes of user data, then the 294 bytes of C2 error pointers.
  constexpr std::size_t kUser = 2352, kPointers = 294;
  if (expected != 1 || b.CDBByte[9] != 0x12 || b.SRB_BufPointer == nullptr) return;
  for (std::uint64_t i = 0; i < n && (i + 1) * (kUser + kPointers) <= b.SRB_BufLen; ++i) {
    const std::uint8_t* pointers = b.SRB_BufPointer + i * (kUser + kPointers) + kUser;
    std::uint32_t bits = 0;
    for (std::size_t k = 0; k < kPointers; ++k) bits += static_cast<std::uint32_t>(std::popcount(pointers[k]));
    const auto sector = static_cast<std::uint32_t>(lba + i);
    if (bits > 0)
      device.c2Bits[sector] = bits;
    else
      device.c2Bits.erase(sector);
  }
}

void RecordingManager::NoteCommand(const SRB_ExecSCSICmd& b, const std::vector<std::uint8_t>& dataBefore,
                                   const std::array<std::uint8_t, sizeof SRB_ExecSCSICmd::SenseArea>& senseBefore) {
  const CommandKind kind = KindOf(b);
  Reply reply;
  if (b.SRB_Status == SS_COMP) {
    reply.kind = Reply::Kind::Data;
    if (b.SRB_BufPointer) reply.bytes = Changed(b.SRB_BufPointer, dataBefore.data(), dataBefore.size());
  } else {
    // The sense bytes the program asked for, when the manager wrote any.
    const std::size_t length = std::min<std::size_t>(b.SRB_SenseLen, SENSE_LEN);
    if (std::memcmp(b.SenseArea, senseBefore.data(), length) != 0) {
      reply.kind = Reply::Kind::Sense;
      reply.bytes.assign(b.SenseArea, b.SenseArea + length);
    } else if (b.SRB_Status == SS_ERR && b.SRB_HaStat != HASTAT_OK) {
      reply.kind = Reply::Kind::Busy;
    } else {
      reply.kind = b.SRB_Status == SS_ABORTED ? Reply::Kind::Aborted : Reply::Kind::Error;
    }
  }
  std::lock_guard lock(mutex_);
  DeviceSeen& device = devices_[{b.SRB_HaId, b.SRB_Target, b.SRB_Lun}];
  if (kind == kOther) {
    const std::size_t length = std::min<std::size_t>(b.SRB_CDBLen, sizeof b.CDBByte);
    if (length == 0) return;  // no command a bus file could name
    device.others[std::vector<std::uint8_t>(b.CDBByte, b.CDBByte + length)].push_back(std::move(reply));
  } else {
    device.replies[kind].push_back(std::move(reply));
  }
}

unsigned RecordingManager::GetWindowsDirectoryA(char* buffer, unsigned size) {
  const unsigned length = win_.GetWindowsDirectoryA(buffer, size);
  std::lock_guard lock(mutex_);
  SimPlatform& p = platform_ ? *platform_ : platform_.emplace();
  if (length < size) {
    // The whole text the length counts, NULs inside and all.
    if (buffer) p.windows_directory.assign(buffer, length);
  } else {
    // The buffer was too small and nothing was written: a directory as long
    // as the buffer is refused the same way.
    p.windows_directory.assign(size, '?');
  }
  return length;
}

bool RecordingManager::GetVersionExA(OSVERSIONINFOA* info) {
  const bool ok = win_.GetVersionExA(info);
  std::lock_guard lock(mutex_);
  SimPlatform& p = platform_ ? *platform_ : platform_.emplace();
  // What the caller reads back: the platform, or what it set before the call.
  if (info) p.platform_id = info->dwPlatformId;
  return ok;
}

bool RecordingManager::FileExists(std::string_view path) {
  const bool exists = win_.FileExists(path);
  std::lock_guard lock(mutex_);
  SimPlatform& p = platform_ ? *platform_ : platform_.emplace();
  if (exists && std::find(p.files.begin(), p.files.end(), path) == p.files.end()) p.files.emplace_back(path);
  return exists;
}

SimSectors RecordingManager::RecordedSectors(const DeviceSeen& seen) {
  SimSectors s;
  // The disc's size from the last READ CAPACITY it answered, else as far as
  // it was read.
  std::uint64_t count = seen.sectorsEnd;
  for (const Reply& reply : seen.replies[kReadCapacity])
    if (reply.kind == Reply::Kind::Data && reply.bytes.size() >= 4) count = std::uint64_t{Big32(reply.bytes.data())} + 1;
  s.count = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(count, 1, 0xFFFFFFFF));
  std::map<std::uint32_t, std::vector<std::uint8_t>> failed = seen.failedSectors;
  // A block whose failure ended the scan fails at its first sector.
  if (seen.failedBlock) failed.emplace(seen.failedBlock->lba, seen.failedBlock->sense);
  for (const auto& [lba, sense] : failed) {
    if (lba >= s.count) break;
    if (!s.unreadable.empty() && s.unreadable.back().last + 1 == lba && s.unreadable.back().sense == sense)
      s.unreadable.back().last = lba;
    else
      s.unreadable.push_back({lba, lba, sense});
  }
  for (const auto& [first, k] : seen.kinds) {
    if (first >= s.count) break;
    s.kinds.push_back({k.first, std::min(k.last, s.count - 1), k.kind});
  }
  for (const auto& [lba, bits] : seen.c2Bits) {
    if (lba >= s.count) break;
    if (!s.c2.empty() && s.c2.back().last + 1 == lba && s.c2.back().bits == bits)
      s.c2.back().last = lba;
    else
      s.c2.push_back({lba, lba, bits});
  }
  return s;
}

BusDescription RecordingManager::Recording() const {
  std::lock_guard lock(mutex_);
  BusDescription bus;
  if (platform_) bus.platform = *platform_;
  if (!supportInfo_) return bus;
  bus.manager_status = static_cast<std::uint8_t>(*supportInfo_ >> 8);
  bus.adapters.resize(*supportInfo_ & 0xFF);
  for (const auto& [number, seen] : adapters_) {
    if (number >= bus.adapters.size()) continue;
    SimAdapter& a = bus.adapters[number];
    a.invalid = seen.invalid;
    if (seen.invalid) continue;
    a.identifier = seen.identifier;
    a.scsi_id = seen.scsiId;
    if (seen.maxTransfer != 0) a.max_transfer = seen.maxTransfer;
  }
  for (const auto& [address, seen] : devices_) {
    const auto [ha, target, lun] = address;
    // A target that the device type request found empty stays empty, whatever
    // a command sent there got back.
    if (ha >= bus.adapters.size() || bus.adapters[ha].invalid || seen.present == false) continue;
    SimDevice d;
    d.target = target;
    d.lun = lun;
    // The last reply repeats on replay; copies of it at the end add nothing.
    const auto replies = [](std::vector<Reply> list) {
      while (list.size() > 1 && list[list.size() - 1] == list[list.size() - 2]) list.pop_back();
      Replies out;
      out.list = std::move(list);
      return out;
    };
    Replies* kinds[] = {&d.inquiry, &d.read_capacity, &d.read_disc_information, &d.read_atip};
    for (std::size_t k = 0; k < seen.replies.size(); ++k) *kinds[k] = replies(seen.replies[k]);
    for (const auto& [cdb, list] : seen.others) d.commands[cdb] = replies(list);
    if (seen.sectorsRead) d.sectors = RecordedSectors(seen);
    bus.adapters[ha].devices.push_back(std::move(d));
  }
  return bus;
}

}  // namespace orvane::scsi
