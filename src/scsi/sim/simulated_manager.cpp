#include "scsi/sim/simulated_manager.h"

#include "scsi/manager_blocks.h"
#include "scsi/opcodes.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <chrono>
#include <cstring>

namespace orvane::scsi {

namespace {

// What a drive answers to an operation code it does not have:
// CHECK CONDITION, ILLEGAL REQUEST, ASC 20h (invalid command operation code).
const Reply kInvalidOpcode{Reply::Kind::Sense,
                           {0x70, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00}};


// CHECK CONDITION, ILLEGAL REQUEST, ASC 21h: the read reaches past the disc.
const Reply kOutOfRange{Reply::Kind::Sense,
                        {0x70, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x21, 0x00}};

std::uint32_t Big32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// The first sector and the number of sectors of a READ(10) or READ(12);
// nullopt for any other command.
std::optional<std::pair<std::uint32_t, std::uint32_t>> ReadExtent(const SRB_ExecSCSICmd& b) {
  if (b.CDBByte[0] == READ_10 && b.SRB_CDBLen >= 10)
    return std::pair{Big32(b.CDBByte + 2), static_cast<std::uint32_t>(b.CDBByte[7]) << 8 | b.CDBByte[8]};
  if (b.CDBByte[0] == READ_12 && b.SRB_CDBLen >= 12) return std::pair{Big32(b.CDBByte + 2), Big32(b.CDBByte + 6)};
  return std::nullopt;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

SimulatedManager::SimulatedManager(BusDescription bus) : bus_(std::move(bus)) {}

SimulatedManager::~SimulatedManager() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

std::uint32_t SimulatedManager::GetASPI32SupportInfo() {
  return (static_cast<std::uint32_t>(bus_.manager_status) << 8) |
         static_cast<std::uint32_t>(bus_.adapters.size() & 0xFF);
}

bool SimulatedManager::ValidAdapter(std::uint8_t ha) const {
  return ha < bus_.adapters.size() && !bus_.adapters[ha].invalid;
}

std::uint8_t SimulatedManager::FindDevice(std::uint8_t ha, std::uint8_t target, std::uint8_t lun,
                                          const SimDevice*& device) const {
  device = nullptr;
  if (!ValidAdapter(ha)) return SS_INVALID_HA;
  for (const SimDevice& d : bus_.adapters[ha].devices)
    if (d.target == target && d.lun == lun) device = &d;
  return device ? SS_COMP : SS_NO_DEVICE;
}

std::uint32_t SimulatedManager::SendASPI32Command(void* srb) {
  auto* bytes = static_cast<std::uint8_t*>(srb);
  switch (bytes[0]) {
    case SC_HA_INQUIRY:
      Record(bytes, bytes + sizeof(SRB_HAInquiry));
      return HaInquiry(*static_cast<SRB_HAInquiry*>(srb));
    case SC_GET_DEV_TYPE:
      Record(bytes, bytes + sizeof(SRB_GDEVBlock));
      return GetDevType(*static_cast<SRB_GDEVBlock*>(srb));
    case SC_EXEC_SCSI_CMD:
      Record(bytes, bytes + sizeof(SRB_ExecSCSICmd));
      return ExecScsiCmd(*static_cast<SRB_ExecSCSICmd*>(srb));
    default:
      Record(bytes, bytes + 8);
      bytes[1] = SS_INVALID_CMD;
      return SS_INVALID_CMD;
  }
}

std::uint8_t SimulatedManager::HaInquiry(SRB_HAInquiry& b) {
  if (!ValidAdapter(b.SRB_HaId)) return b.SRB_Status = SS_INVALID_HA;
  const SimAdapter& a = bus_.adapters[b.SRB_HaId];
  b.HA_Count = static_cast<std::uint8_t>(bus_.adapters.size());
  b.HA_SCSI_ID = a.scsi_id;
  for (int i = 0; i < 4; ++i) b.HA_Unique[4 + i] = static_cast<std::uint8_t>(a.max_transfer >> (8 * i));
  static constexpr char kManagerId[16] = {'O', 'R', 'V', 'A', 'N', 'E', ' ', 'S', 'I', 'M'};
  std::memcpy(b.HA_ManagerId, kManagerId, sizeof b.HA_ManagerId);
  std::memcpy(b.HA_Identifier, a.identifier.data(), sizeof b.HA_Identifier);
  return b.SRB_Status = SS_COMP;
}

std::uint8_t SimulatedManager::GetDevType(SRB_GDEVBlock& b) {
  const SimDevice* d = nullptr;
  const std::uint8_t status = FindDevice(b.SRB_HaId, b.SRB_Target, b.SRB_Lun, d);
  if (d) {
    const bool typed = !d->inquiry.empty() && d->inquiry.First().kind == Reply::Kind::Data &&
                       !d->inquiry.First().bytes.empty();
    b.SRB_DeviceType = typed ? d->inquiry.First().bytes[0] & 0x1F : 0x1F;
  }
  return b.SRB_Status = status;
}

std::uint8_t SimulatedManager::ExecScsiCmd(SRB_ExecSCSICmd& b) {
  const SimDevice* d = nullptr;
  if (const std::uint8_t status = FindDevice(b.SRB_HaId, b.SRB_Target, b.SRB_Lun, d); !d) {
    return b.SRB_Status = status;
  }
  std::uint32_t sectorDelayUs = 0;
  std::optional<Reply> sectorReply;
  std::uint32_t lateUs = 0;
  {
    std::lock_guard lock(mutex_);
    sectorReply = SectorReply(*d, b, sectorDelayUs);
    if (sectorReply && lateMaxUs_ > 0) lateUs = std::uniform_int_distribution<std::uint32_t>(0, lateMaxUs_)(lateRandom_) + 1;
  }
  if (sectorReply) {
    auto owned = std::make_shared<const Reply>(std::move(*sectorReply));
    const std::uint32_t delay = lateUs > 0 ? lateUs : d->delay_us;
    if (delay == 0) {
      if (sectorDelayUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(sectorDelayUs));
      Complete(b, *owned);
      return b.SRB_Status;
    }
    StoreStatus(b.SRB_Status, SS_PENDING);
    Enqueue({&b, owned.get(), owned}, delay + sectorDelayUs);
    return SS_PENDING;
  }
  const Replies* chosen = nullptr;
  switch (b.CDBByte[0]) {
    case INQUIRY: chosen = &d->inquiry; break;
    case READ_CAPACITY: chosen = &d->read_capacity; break;
    case READ_DISC_INFORMATION: chosen = &d->read_disc_information; break;
    case READ_TOC_PMA_ATIP:
      if ((b.CDBByte[2] & 0x0F) == TOC_FORMAT_ATIP) chosen = &d->read_atip;
      break;
    default: break;
  }
  // The named members win; every other command goes to the commands map.
  if (!chosen || chosen->empty())
    chosen = d->CommandReplies({b.CDBByte, std::min<std::size_t>(b.SRB_CDBLen, sizeof b.CDBByte)});
  std::uint32_t delay = 0;
  const Reply* reply = &kInvalidOpcode;
  bool late = false;
  {
    std::lock_guard lock(mutex_);
    if (chosen && !chosen->empty()) reply = &chosen->ForCommand(served_[chosen]++);
    late = lateMaxUs_ > 0;
    if (late) {
      delay = std::uniform_int_distribution<std::uint32_t>(0, lateMaxUs_)(lateRandom_);
    } else {
      delay = reply->delay_us.value_or(d->delay_us);
    }
  }
  if (!late && delay == 0) {
    Complete(b, *reply);
    return b.SRB_Status;
  }
  StoreStatus(b.SRB_Status, SS_PENDING);
  Enqueue({&b, reply, nullptr}, delay);
  return SS_PENDING;
}

std::optional<Reply> SimulatedManager::SectorReply(const SimDevice& d, const SRB_ExecSCSICmd& b,
                                                   std::uint32_t& delayUs) {
  if (!d.sectors) return std::nullopt;
  const SimSectors& disc = *d.sectors;
  const std::uint8_t op = b.CDBByte[0];
  // READ CAPACITY from the sectors when the device has no answer of its own.
  if (op == READ_CAPACITY && d.read_capacity.empty()) {
    const std::uint32_t last = disc.count - 1;
    return Reply{Reply::Kind::Data,
                 {static_cast<std::uint8_t>(last >> 24), static_cast<std::uint8_t>(last >> 16),
                  static_cast<std::uint8_t>(last >> 8), static_cast<std::uint8_t>(last), 0x00, 0x00, 0x08, 0x00}};
  }
  const auto extent = ReadExtent(b);
  // A read that a "commands" key names gets that key's replies, in turn: a
  // sector can fail once and read at the retry.
  if (!extent || d.CommandReplies({b.CDBByte, std::min<std::size_t>(b.SRB_CDBLen, sizeof b.CDBByte)}))
    return std::nullopt;
  const auto [lba, n] = *extent;
  constexpr std::uint64_t kSector = 2048;
  if (std::uint64_t{lba} + n > disc.count) return kOutOfRange;
  if (const SimSectors::Unreadable* bad = disc.FirstUnreadable(lba, n)) {
    if (bad->sense.empty()) return Reply{Reply::Kind::Error, {}};
    return Reply{Reply::Kind::Sense, bad->sense};
  }
  // The bytes asked for, as far as the buffer holds them.
  const std::uint64_t bytes = std::min<std::uint64_t>(n * kSector, b.SRB_BufLen);
  Reply reply{Reply::Kind::Data, std::vector<std::uint8_t>(static_cast<std::size_t>(bytes))};
  if (!disc.dataFile.empty() && bytes > 0) {
    std::ifstream& image = images_[&d];
    if (!image.is_open()) image.open(disc.dataPath, std::ios::binary);
    image.clear();
    image.seekg(static_cast<std::streamoff>(lba * kSector));
    // Past the image's end the sectors read as zeros.
    if (image) image.read(reinterpret_cast<char*>(reply.bytes.data()), static_cast<std::streamsize>(bytes));
  }
  if (disc.kbps > 0) delayUs = static_cast<std::uint32_t>(std::min<std::uint64_t>(n * kSector * 1000 / disc.kbps, 60'000'000));
  return reply;
}

void SimulatedManager::Complete(SRB_ExecSCSICmd& b, const Reply& reply) {
  std::uint8_t status = SS_COMP;
  switch (reply.kind) {
    case Reply::Kind::Data: {
      const std::size_t n = std::min<std::size_t>(reply.bytes.size(), b.SRB_BufLen);
      if (n > 0) std::memcpy(b.SRB_BufPointer, reply.bytes.data(), n);
      b.SRB_TargStat = 0;
      break;
    }
    case Reply::Kind::Sense: {
      CopySense(b, reply.bytes);
      b.SRB_TargStat = STATUS_CHKCOND;
      status = SS_ERR;
      break;
    }
    case Reply::Kind::Error: status = SS_ERR; break;
    case Reply::Kind::Aborted: status = SS_ABORTED; break;
    case Reply::Kind::Busy:
      // Another program holds the drive: the command never reached it.
      b.SRB_HaStat = HASTAT_TIMEOUT;
      status = SS_ERR;
      break;
  }
  StoreStatus(b.SRB_Status, status);
}

void SimulatedManager::CompleteLate(std::uint32_t maxDelayUs, std::uint32_t seed) {
  std::lock_guard lock(mutex_);
  lateMaxUs_ = maxDelayUs == 0 ? 1 : maxDelayUs;
  lateRandom_.seed(seed);
}

void SimulatedManager::Enqueue(Job job, std::uint32_t delayUs) {
  {
    std::lock_guard lock(mutex_);
    jobs_.emplace(std::chrono::steady_clock::now() + std::chrono::microseconds(delayUs), job);
    if (!worker_.joinable()) worker_ = std::thread([this] { WorkerLoop(); });
  }
  wake_.notify_one();
}

void SimulatedManager::WorkerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, nothing left
    // The earliest due; a later command may bring an earlier one, which
    // wakes the wait. Stopping, every answer is given at once.
    const auto due = jobs_.begin()->first;
    if (!stopping_ && std::chrono::steady_clock::now() < due) {
      wake_.wait_until(lock, due);
      continue;
    }
    const Job job = jobs_.begin()->second;
    jobs_.erase(jobs_.begin());
    lock.unlock();
    Complete(*job.srb, *job.reply);
    lock.lock();
  }
}

std::vector<SRB_ExecSCSICmd> SimulatedManager::SentCommands() const {
  std::vector<SRB_ExecSCSICmd> out;
  for (const auto& block : sent_) {
    if (block.size() == sizeof(SRB_ExecSCSICmd) && block[0] == SC_EXEC_SCSI_CMD) {
      SRB_ExecSCSICmd b;
      std::memcpy(&b, block.data(), sizeof b);
      out.push_back(b);
    }
  }
  return out;
}

unsigned SimulatedManager::GetWindowsDirectoryA(char* buffer, unsigned size) {
  const std::string& dir = bus_.platform.windows_directory;
  if (dir.size() + 1 > size) return static_cast<unsigned>(dir.size() + 1);
  std::memcpy(buffer, dir.data(), dir.size());
  buffer[dir.size()] = '\0';
  return static_cast<unsigned>(dir.size());
}

bool SimulatedManager::GetVersionExA(OSVERSIONINFOA* info) {
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) return false;
  info->dwPlatformId = bus_.platform.platform_id;
  return true;
}

bool SimulatedManager::FileExists(std::string_view path) {
  return std::any_of(bus_.platform.files.begin(), bus_.platform.files.end(), [&](const std::string& file) {
    return file.size() == path.size() &&
           std::equal(file.begin(), file.end(), path.begin(), [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
  });
}

}  // namespace orvane::scsi
