#include "scsi/sim/recording_manager.h"

#include <algorithm>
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
  return (b.CDBByte[0] == READ_10 && b.SRB_CDBLen >= 10) || (b.CDBByte[0] == READ_12 && b.SRB_CDBLen >= 12);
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
  const std::uint32_t n =
      b.CDBByte[0] == READ_10 ? (static_cast<std::uint32_t>(b.CDBByte[7]) << 8 | b.CDBByte[8]) : Big32(b.CDBByte + 6);
  // Several drives' scans run at once.
  std::lock_guard lock(mutex_);
  DeviceSeen& device = devices_[{b.SRB_HaId, b.SRB_Target, b.SRB_Lun}];
  device.sectorsRead = true;
  device.sectorsEnd = std::max(device.sectorsEnd, std::uint64_t{lba} + n);
  // A block that fails is read again sector by sector; those reads place
  // the failure.
  if (b.SRB_Status == SS_COMP || n != 1) return;
  std::vector<std::uint8_t> sense;
  if ((b.SRB_TargStat & kStatusMask) == STATUS_CHKCOND)
    sense.assign(b.SenseArea, b.SenseArea + std::min<std::size_t>(b.SRB_SenseLen, SENSE_LEN));
  device.failedSectors[lba] = std::move(sense);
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
  for (const auto& [lba, sense] : seen.failedSectors) {
    if (lba >= s.count) break;
    if (!s.unreadable.empty() && s.unreadable.back().last + 1 == lba && s.unreadable.back().sense == sense)
      s.unreadable.back().last = lba;
    else
      s.unreadable.push_back({lba, lba, sense});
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
