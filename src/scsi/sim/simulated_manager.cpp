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

// CHECK CONDITION, ILLEGAL REQUEST, ASC 64h: illegal mode for this track,
// what a drive answers to a read of sectors the command does not read.
const Reply kIllegalMode{Reply::Kind::Sense,
                         {0x70, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00}};

constexpr std::uint64_t kSector = 2048;
// The most READ CD returns of one sector: 2352 bytes, the C2 pointers and
// the block error byte with its pad.
constexpr std::uint64_t kLongestCdSector = 2352 + 296;

// The sectors a read asks for. READ CD: the expected sector type (byte 1
// bits 4-2) and what each sector returns (byte 9).
struct SectorRead {
  std::uint32_t lba = 0, n = 0;
  bool readCd = false;
  std::uint8_t expected = 0;
  std::uint8_t fields = 0;
};

std::optional<SectorRead> SectorReadOf(const SRB_ExecSCSICmd& b) {
  const std::uint8_t* c = b.CDBByte;
  SectorRead r;
  r.lba = Big32(c + 2);
  if (c[0] == READ_10 && b.SRB_CDBLen >= 10) {
    r.n = static_cast<std::uint32_t>(c[7]) << 8 | c[8];
  } else if (c[0] == READ_12 && b.SRB_CDBLen >= 12) {
    r.n = Big32(c + 6);
  } else if (c[0] == READ_CD && b.SRB_CDBLen >= 12) {
    r.n = static_cast<std::uint32_t>(c[6]) << 16 | static_cast<std::uint32_t>(c[7]) << 8 | c[8];
    r.readCd = true;
    r.expected = (c[1] >> 2) & 0x07;
    r.fields = c[9];
  } else {
    return std::nullopt;
  }
  return r;
}

// Whether the read reads a sector of this kind. READ(10) and READ(12) read
// 2048-byte data sectors only; READ CD the kinds its expected sector type
// names: 0 any, 1 CD-DA, 2 Mode 1, 3 Mode 2 formless (either form), 4 Mode 2
// Form 1, 5 Mode 2 Form 2.
bool Reads(const SectorRead& r, SectorKind kind) {
  if (!r.readCd) return kind == SectorKind::Mode1 || kind == SectorKind::Mode2;
  switch (r.expected) {
    case 0: return true;
    case 1: return kind == SectorKind::Audio;
    case 2: return kind == SectorKind::Mode1;
    case 3: return kind == SectorKind::Mode2 || kind == SectorKind::Form2;
    case 4: return kind == SectorKind::Mode2;
    case 5: return kind == SectorKind::Form2;
    default: return false;
  }
}

// The first sector of [lba, lba + n) the read does not read; nullopt when it
// reads them all. Goes from range to range of the kinds, never sector by
// sector.
std::optional<std::uint64_t> FirstNotRead(const SimSectors& disc, const SectorRead& r) {
  const std::uint64_t end = std::uint64_t{r.lba} + r.n;
  std::uint64_t at = r.lba;
  auto range = std::lower_bound(disc.kinds.begin(), disc.kinds.end(), r.lba,
                                [](const SimSectors::Kind& k, std::uint32_t lba) { return k.last < lba; });
  while (at < end) {
    if (range == disc.kinds.end() || at < range->first) {
      // Mode 1 up to the next range.
      if (!Reads(r, SectorKind::Mode1)) return at;
      if (range == disc.kinds.end()) return std::nullopt;
      at = range->first;
      continue;
    }
    if (!Reads(r, range->kind)) return at;
    at = std::uint64_t{range->last} + 1;
    ++range;
  }
  return std::nullopt;
}

// Past the disc, an unreadable sector or one the command does not read: the
// answer of the first sector that fails. nullopt when all of them read.
std::optional<Reply> Refusal(const SimSectors& disc, const SectorRead& r) {
  if (std::uint64_t{r.lba} + r.n > disc.count) return kOutOfRange;
  const SimSectors::Unreadable* bad = disc.FirstUnreadable(r.lba, r.n);
  const std::optional<std::uint64_t> wrongKind = FirstNotRead(disc, r);
  if (wrongKind && (!bad || *wrongKind < std::max(bad->first, r.lba))) return kIllegalMode;
  if (!bad) return std::nullopt;
  if (bad->sense.empty()) return Reply{Reply::Kind::Error, {}};
  return Reply{Reply::Kind::Sense, bad->sense};
}

// Where a sector's user data lies in what READ CD returns of it, and how
// long that is: byte 9 bit 7 the 12 sync bytes, bits 6-5 the header (01b),
// the Mode 2 subheader (10b) or both (11b), bit 4 the user data, bit 3 the
// EDC and ECC; bits 2-1 01b the 294 bytes of C2 error pointers, 10b those
// and the block error byte with its pad byte. A CD-DA sector is 2352 bytes
// of user data whatever else is asked.
struct SectorShape {
  std::uint32_t userOffset = 0, userBytes = 0;
  std::uint32_t c2Offset = 0;  // where the C2 pointers start, when asked
  std::uint32_t bytes = 0;     // the whole sector as returned
  bool c2 = false;
};

SectorShape ShapeOf(SectorKind kind, std::uint8_t expected, std::uint8_t fields) {
  SectorShape s;
  const bool formless = expected == 3 && kind != SectorKind::Mode1;
  if (kind == SectorKind::Audio) {
    s.userBytes = (fields & 0xF8) != 0 ? 2352 : 0;
  } else {
    const bool subheader = !formless && (kind == SectorKind::Mode2 || kind == SectorKind::Form2);
    s.userOffset = ((fields & 0x80) ? 12 : 0) + ((fields & 0x20) ? 4 : 0) + ((fields & 0x40) && subheader ? 8 : 0);
    const std::uint32_t user = formless ? 2336 : kind == SectorKind::Form2 ? 2324 : 2048;
    const std::uint32_t edc = formless ? 0 : kind == SectorKind::Mode1 ? 288 : kind == SectorKind::Mode2 ? 280 : 4;
    s.userBytes = (fields & 0x10) ? user : 0;
    s.c2Offset = s.userOffset + s.userBytes + ((fields & 0x08) ? edc : 0);
  }
  if (kind == SectorKind::Audio) s.c2Offset = s.userBytes;
  const unsigned errorField = (fields >> 1) & 0x03;
  s.c2 = errorField == 1 || errorField == 2;
  s.bytes = s.c2Offset + (errorField == 1 ? 294 : errorField == 2 ? 296 : 0);
  return s;
}

// READ CD's sectors one after the other into `out` (as far as it holds
// them): each its user data from the image, the rest zeros, and its C2
// pointers with the sector's bits set from the first pointer byte on.
template <class ReadImage>
void FillReadCd(const SimSectors& disc, const SectorRead& r, std::vector<std::uint8_t>& out, ReadImage readImage) {
  std::size_t at = 0;
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < r.n && at < out.size(); ++i) {
    const std::uint32_t lba = r.lba + i;
    const SectorShape shape = ShapeOf(disc.KindOf(lba), r.expected, r.fields);
    if (shape.bytes == 0) break;  // nothing of any sector asked for
    std::vector<std::uint8_t> sector(shape.bytes);
    readImage(lba, sector.data() + shape.userOffset, std::min<std::size_t>(shape.userBytes, kSector));
    if (shape.c2) {
      std::uint32_t bits = disc.C2BitsOf(lba);
      for (std::uint32_t p = shape.c2Offset; bits > 0; ++p, bits -= std::min(bits, 8u))
        sector[p] = static_cast<std::uint8_t>(0xFF << (8 - std::min(bits, 8u)));
    }
    const std::size_t n = std::min(sector.size(), out.size() - at);
    std::copy_n(sector.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(at));
    at += n;
    total += shape.bytes;
  }
  out.resize(std::min<std::uint64_t>(out.size(), total));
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
  // READ CAPACITY from the sectors when the device has no answer of its own.
  if (b.CDBByte[0] == READ_CAPACITY && d.read_capacity.empty()) {
    const std::uint32_t last = disc.count - 1;
    return Reply{Reply::Kind::Data,
                 {static_cast<std::uint8_t>(last >> 24), static_cast<std::uint8_t>(last >> 16),
                  static_cast<std::uint8_t>(last >> 8), static_cast<std::uint8_t>(last), 0x00, 0x00, 0x08, 0x00}};
  }
  const std::optional<SectorRead> read = SectorReadOf(b);
  if (!read) return std::nullopt;
  if (std::optional<Reply> refused = Refusal(disc, *read)) return refused;
  // The bytes asked for, as far as the buffer holds them (READ CD: at most
  // this many; cut to what its sectors return).
  const std::uint64_t perSector = read->readCd ? kLongestCdSector : kSector;
  const std::uint64_t bytes = std::min<std::uint64_t>(std::uint64_t{read->n} * perSector, b.SRB_BufLen);
  Reply reply{Reply::Kind::Data, std::vector<std::uint8_t>(static_cast<std::size_t>(bytes))};
  if (read->readCd) {
    FillReadCd(disc, *read, reply.bytes, [&](std::uint32_t lba, std::uint8_t* out, std::size_t size) {
      ReadImage(d, lba, out, size);
    });
  } else if (bytes > 0) {
    ReadImage(d, read->lba, reply.bytes.data(), reply.bytes.size());
  }
  if (disc.kbps > 0)
    delayUs = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{read->n} * kSector * 1000 / disc.kbps, 60'000'000));
  return reply;
}

void SimulatedManager::ReadImage(const SimDevice& d, std::uint32_t lba, std::uint8_t* out, std::size_t size) {
  if (d.sectors->dataFile.empty() || size == 0) return;
  std::ifstream& image = images_[&d];
  if (!image.is_open()) image.open(d.sectors->dataPath, std::ios::binary);
  image.clear();
  image.seekg(static_cast<std::streamoff>(std::uint64_t{lba} * kSector));
  // Past the image's end the sectors read as zeros.
  if (image) image.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size));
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
