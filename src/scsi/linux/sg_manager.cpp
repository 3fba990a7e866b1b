#include "scsi/linux/sg_manager.h"

#include <fmt/format.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <system_error>

#include "scsi/manager_blocks.h"
#include "scsi/opcodes.h"
#include "scsi/scsi_codes.h"

namespace orvane::scsi {

namespace {

// Host status of an SG_IO answer (the kernel's DID_* codes).
constexpr unsigned kDidOk = 0x00;
constexpr unsigned kDidNoConnect = 0x01;
constexpr unsigned kDidBusBusy = 0x02;
constexpr unsigned kDidTimeOut = 0x03;
constexpr unsigned kDidAbort = 0x05;
constexpr unsigned kDidReset = 0x08;
constexpr unsigned kDidSoftError = 0x0B;
// Driver status (low nibble; the kernel's DRIVER_* codes). DRIVER_SENSE only
// says that sense bytes came with the answer, which is no error of its own.
constexpr unsigned kDriverStatusMask = 0x0F;
constexpr unsigned kDriverTimeout = 0x06;
constexpr unsigned kDriverSense = 0x08;

// sysfs is read with the plain system calls: the files are a line each, the
// folders a few names, and the program's start-up stays small.

// A path of parts, made in one place: the manager builds one or two for
// every command, and the parts' concatenations each written out would be
// that much more code run once.
[[gnu::noinline]] std::string Path(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  std::string path;
  path.reserve(size);
  for (const std::string_view part : parts) path.append(part);
  return path;
}

// The first line of a small sysfs file, without its newline. An attribute
// file holds at most a page.
std::optional<std::string> ReadLine(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::array<char, 4096> buffer;
  std::size_t size = 0;
  while (size < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + size, buffer.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
    if (std::memchr(buffer.data() + size - static_cast<std::size_t>(n), '\n', static_cast<std::size_t>(n))) break;
  }
  ::close(fd);
  const std::string_view text(buffer.data(), size);
  return std::string(text.substr(0, text.find('\n')));
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<long> ParseNumber(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.remove_suffix(1);
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The number a small sysfs file holds ("5\n"); nullopt when the file
// cannot be read or holds something else.
std::optional<long> ReadNumber(const std::string& file) {
  const auto line = ReadLine(file);
  return line ? ParseNumber(*line) : std::nullopt;
}

// "host12" -> 12.
std::optional<int> HostNumber(std::string_view name) {
  if (!name.starts_with("host")) return std::nullopt;
  const auto n = ParseNumber(name.substr(4));
  if (!n || *n < 0 || *n > 0xFFFFFF) return std::nullopt;
  return static_cast<int>(*n);
}

// "H:C:T:L" -> its four numbers.
std::optional<std::array<long, 4>> ParseHctl(std::string_view name) {
  std::array<long, 4> parts{};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t colon = i < 3 ? name.find(':') : name.size();
    if (colon == std::string_view::npos) return std::nullopt;
    const auto n = ParseNumber(name.substr(0, colon));
    if (!n || *n < 0) return std::nullopt;
    parts[i] = *n;
    name.remove_prefix(i < 3 ? colon + 1 : colon);
  }
  return parts;
}

// The next name in an open directory that is not "." or "..", in the order
// the kernel lists them; nullopt at the end.
std::optional<std::string_view> NextEntry(DIR* d) {
  while (const dirent* entry = ::readdir(d)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") return name;
  }
  return std::nullopt;
}

// Calls visit with each name in a directory (not "." and ".."); none when
// it cannot be read.
template <typename Visit>
void ForEachEntry(const std::string& dir, Visit visit) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (const auto name = NextEntry(d)) visit(*name);
  ::closedir(d);
}

// The first name in dir, in byte order, that starts with prefix ("sg",
// "sr"): a device has one such node.
std::optional<std::string> NodeName(const std::string& dir, std::string_view prefix) {
  std::optional<std::string> first;
  ForEachEntry(dir, [&](std::string_view name) {
    if (name.starts_with(prefix) && (!first || name < *first)) first = std::string(name);
  });
  return first;
}

// READ(10) and READ(12): the medium's own sectors, whose every byte a GOOD
// answer carries. Only these go on a node held from an earlier command: the
// kernel carries a command's data through the node's reserved buffer and
// copies all of it out, the bytes a short answer did not reach being those
// of the node's last command. A node opened for the command has a reserved
// buffer the kernel cleared, so what a short answer leaves reads as 0 even
// where the HBA miscounts the residue.
bool ReadsTheMedium(const SRB_ExecSCSICmd& b) { return b.CDBByte[0] == READ_10 || b.CDBByte[0] == READ_12; }

bool IsPermissionError(int err) { return err == -EACCES || err == -EPERM; }

// Only a node that no longer exists means that the drive is gone. Anything
// else (EBUSY: another program opened it exclusively, as a burning program
// does; a permission taken away; no memory) is no verdict on the drive.
bool NodeIsGone(int err) { return err == -ENODEV || err == -ENXIO || err == -ENOENT; }

// The host adapter status for a host status of the kernel: the drive is
// there, the command did not get through this time.
std::uint8_t HostAdapterStatus(unsigned didCode) {
  switch (didCode) {
    case kDidNoConnect: return HASTAT_SEL_TO;
    case kDidBusBusy:
    case kDidSoftError: return HASTAT_TIMEOUT;
    case kDidTimeOut: return HASTAT_COMMAND_TIMEOUT;
    case kDidReset: return HASTAT_BUS_RESET;
    default: return HASTAT_PHASE_ERR;  // DID_ERROR, DID_PARITY, DID_BAD_TARGET, ...
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The manager.

SgManager::SgManager(std::unique_ptr<SgSystem> system, std::string sysfsRoot, std::string devRoot,
                     std::chrono::milliseconds holdOpen)
    : system_(std::move(system)), sysfs_(std::move(sysfsRoot)), dev_(std::move(devRoot)), holdOpen_(holdOpen) {
  // The adapter table is read when the manager is first asked for its
  // support information, that is when a scan begins, and not before.
}

void SgManager::ReadAdapters() {
  {
    // A device found by this scan is looked up anew by its next command.
    std::lock_guard known(knownMutex_);
    knownNodes_.clear();
  }
  std::lock_guard lock(table_);
  adaptersRead_ = true;
  adapters_.clear();
  devices_.clear();
  const std::string hostClass = Path({sysfs_, "/class/scsi_host/"});
  // Without the kernel's SCSI layer there is no scsi_host class: no manager to talk to.
  sysfsPresent_ = IsDirectory(hostClass);

  // Every device, in H:C:T:L order.
  ForEachEntry(Path({sysfs_, "/class/scsi_device"}), [this](std::string_view name) {
    const auto hctl = ParseHctl(name);
    if (hctl && (*hctl)[0] <= 0xFFFFFF && (*hctl)[1] <= 0xFFFF) devices_.insert(*hctl);
  });

  std::vector<int> hosts;
  ForEachEntry(hostClass, [&hosts](std::string_view name) {
    if (const auto n = HostNumber(name)) hosts.push_back(*n);
  });
  std::sort(hosts.begin(), hosts.end());  // by number: as names, "host10" would come before "host2"

  for (int host : hosts) {
    const std::string hostName = fmt::format("host{}", host);
    Adapter adapter;
    adapter.host = host;
    adapter.procName = ReadLine(Path({hostClass, hostName, "/proc_name"})).value_or("");
    // Only parallel SCSI hosts tell their own id (the SPI transport's
    // hba_id); ATA hosts have none, and -1 means "not on the bus".
    const auto id = ReadNumber(Path({sysfs_, "/class/spi_host/", hostName, "/hba_id"}));
    if (id && *id >= 0 && *id <= 255) adapter.scsiId = static_cast<std::uint8_t>(*id);
    // One adapter for each channel the host has devices on, in ascending
    // order as the devices come; channel 0 for a host with none.
    const std::size_t first = adapters_.size();
    for (auto it = devices_.lower_bound({host, 0, 0, 0}); it != devices_.end() && (*it)[0] == host; ++it) {
      if (adapters_.size() > first && adapters_.back().channel == (*it)[1]) continue;
      adapter.channel = static_cast<int>((*it)[1]);
      adapters_.push_back(adapter);
    }
    if (adapters_.size() == first) {
      adapter.channel = 0;
      adapters_.push_back(adapter);
    }
  }
}

HeldNodes& SgManager::Held() {
  std::call_once(heldMade_, [this] { held_ = std::make_unique<HeldNodes>(*system_, holdOpen_); });
  return *held_;
}

std::optional<SgManager::Adapter> SgManager::FindAdapter(std::uint8_t haId) {
  {
    std::lock_guard lock(table_);
    if (adaptersRead_) return haId < adapters_.size() ? std::optional(adapters_[haId]) : std::nullopt;
  }
  ReadAdapters();
  std::lock_guard lock(table_);
  return haId < adapters_.size() ? std::optional(adapters_[haId]) : std::nullopt;
}

std::string SgManager::DeviceEntry(const Address& a) const {
  return fmt::format("{}/class/scsi_device/{}:{}:{}:{}", sysfs_, a.host, a.channel, a.target, a.lun);
}

std::uint32_t SgManager::GetASPI32SupportInfo() {
  ReadAdapters();
  std::lock_guard lock(table_);
  if (!sysfsPresent_) return static_cast<std::uint32_t>(SS_NO_ASPI) << 8;
  const std::size_t count = std::min<std::size_t>(adapters_.size(), 255);
  return (static_cast<std::uint32_t>(SS_COMP) << 8) | static_cast<std::uint32_t>(count);
}

std::uint32_t SgManager::SendASPI32Command(void* srb) { return DispatchBlock(srb, *this); }

std::uint32_t SgManager::MaxTransfer(const Adapter& adapter) const {
  std::vector<Address> drives;
  {
    std::lock_guard lock(table_);
    for (const auto& hctl : devices_)
      if (hctl[0] == adapter.host && hctl[1] == adapter.channel)
        drives.push_back({adapter.host, adapter.channel, static_cast<int>(hctl[2]), static_cast<int>(hctl[3])});
  }
  std::uint32_t most = 0;
  for (const Address& a : drives) {
    const auto bytes = DeviceMaxTransfer(a);
    if (bytes) most = most == 0 ? *bytes : std::min(most, *bytes);
  }
  return most;
}

std::optional<std::uint32_t> SgManager::DeviceMaxTransfer(const Address& a) const {
  const std::string deviceDir = Path({DeviceEntry(a), "/device"});
  if (const auto sr = NodeName(Path({deviceDir, "/block"}), "sr")) {
    // The block queue's limit, in KiB: what one SG_IO to the drive may move
    // through its host (a USB bridge may carry 32 KiB, or less).
    const auto kb = ReadNumber(Path({deviceDir, "/block/", *sr, "/queue/max_hw_sectors_kb"}));
    if (!kb || *kb <= 0) return std::nullopt;
    return static_cast<std::uint32_t>(std::min<long>(*kb, kMaxManagerTransfer / 1024) * 1024);
  }
  // A CD drive without a block node (its driver not loaded): the queue's
  // limit as its sg node tells it. A node that does not open tells nothing.
  const auto type = ReadNumber(Path({deviceDir, "/type"}));
  const auto sg = NodeName(Path({deviceDir, "/scsi_generic"}), "sg");
  if (!type || *type != kCdromDeviceType || !sg) return std::nullopt;
  const int fd = system_->Open(Path({dev_, "/", *sg}), O_RDWR | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  int bytes = 0;
  const bool told = system_->MaxTransferBytes(fd, bytes) == 0 && bytes >= 1024;
  system_->Close(fd);
  if (!told) return std::nullopt;
  return std::min(static_cast<std::uint32_t>(bytes) / 1024 * 1024, kMaxManagerTransfer);
}

void SgManager::HaInquiry(SRB_HAInquiry& b) {
  const auto adapter = FindAdapter(b.SRB_HaId);
  std::size_t count = 0;
  {
    std::lock_guard lock(table_);
    count = adapters_.size();
  }
  // The adapter is named by its driver; it carries what the least of its
  // drives' queues takes.
  CompleteHaInquiry(b, count, "ORVANE SG_IO",
                    adapter ? std::optional<AdapterAnswer>({adapter->scsiId, adapter->procName, MaxTransfer(*adapter)})
                            : std::nullopt);
}

void SgManager::GetDevType(SRB_GDEVBlock& b) {
  const auto adapter = FindAdapter(b.SRB_HaId);
  CompleteGetDevType(b, adapter.has_value(), adapter ? DeviceType(*adapter, b.SRB_Target, b.SRB_Lun) : std::nullopt);
}

std::optional<std::uint8_t> SgManager::DeviceType(const Adapter& adapter, std::uint8_t target, std::uint8_t lun) {
  const Address address{adapter.host, adapter.channel, target, lun};
  {
    std::lock_guard lock(table_);
    if (!devices_.contains({address.host, address.channel, address.target, address.lun})) return std::nullopt;
  }
  const std::string entry = DeviceEntry(address);
  const auto type = ReadNumber(Path({entry, "/device/type"}));
  if (!type && !Exists(entry)) return std::nullopt;  // gone since the table was read
  return type && *type >= 0 && *type <= 0x1F ? static_cast<std::uint8_t>(*type) : kNoDeviceType;
}

void SgManager::ExecScsiCmd(SRB_ExecSCSICmd& b) {
  const auto adapter = FindAdapter(b.SRB_HaId);
  CompleteExecScsiCmd(b, adapter.has_value(),
                      [&] { return Execute(b, {adapter->host, adapter->channel, b.SRB_Target, b.SRB_Lun}); });
}

std::uint8_t SgManager::Execute(SRB_ExecSCSICmd& b, const Address& a) {
  const HeldNodes::Key device{a.host, a.channel, a.target, a.lun};
  // The drive's data goes straight into the caller's buffer. For any
  // command but a read of the medium it is cleared first: whatever the
  // drive leaves unsent reads as 0, however the HBA counts its residue
  // (through a block node the kernel writes only what came).
  const std::span<std::uint8_t> data(b.SRB_BufPointer, b.SRB_BufLen);
  const bool holdNode = ReadsTheMedium(b);
  if (!holdNode) std::fill(data.begin(), data.end(), 0);
  SgAnswer answer;
  std::optional<HeldNodes::Node> node = holdNode ? SendOnHeldNode(device, b, data, answer) : std::nullopt;
  if (!node) {
    HeldNodes::Node opened;
    if (const std::uint8_t status = OpenNode(device, a, b, opened); status != SS_COMP) return status;
    node = opened;
    answer.result = SendSgIo(*node, b, data, answer.sense, answer.hdr);
  }
  // A node that answered a read is kept for the next read; any other is
  // closed.
  if (answer.result == 0 && holdNode) {
    Held().GiveBack(device, *node);
  } else {
    system_->Close(node->fd);
  }
  return Outcome(b, answer, data);
}

std::optional<HeldNodes::Node> SgManager::SendOnHeldNode(const HeldNodes::Key& device, const SRB_ExecSCSICmd& b,
                                                         std::span<std::uint8_t> data, SgAnswer& answer) {
  std::optional<HeldNodes::Node> node = Held().Take(device);
  if (!node) return std::nullopt;
  answer.result = SendSgIo(*node, b, data, answer.sense, answer.hdr);
  // The node was held open for a device that has gone since; another may
  // stand at its address now: asked as a node not held.
  if (answer.result == -ENODEV || answer.result == -ENXIO) {
    system_->Close(node->fd);
    return std::nullopt;
  }
  return node;
}

int SgManager::OpenKnownNode(const HeldNodes::Key& device) {
  std::string path;
  {
    std::lock_guard lock(knownMutex_);
    const auto it = std::find_if(knownNodes_.begin(), knownNodes_.end(),
                                 [&](const auto& known) { return known.first == device; });
    if (it == knownNodes_.end()) return -1;
    path = it->second;
  }
  // The node's number passes to the next device the kernel finds once its
  // own has gone: the node says whose it is.
  const int fd = system_->Open(path, O_RDWR | O_NONBLOCK);
  std::array<long, 4> owner{};
  if (fd >= 0 && system_->DeviceOf(fd, owner) == 0 && owner == device) return fd;
  if (fd >= 0) system_->Close(fd);
  std::lock_guard lock(knownMutex_);
  std::erase_if(knownNodes_, [&](const auto& known) { return known.first == device; });
  return -1;
}

std::uint8_t SgManager::OpenNode(const HeldNodes::Key& device, const Address& a, SRB_ExecSCSICmd& b,
                                 HeldNodes::Node& node) {
  if (const int fd = OpenKnownNode(device); fd >= 0) {
    node = HeldNodes::Node{fd, kSgDefaultReserve};
    return SS_COMP;
  }
  const std::string entry = DeviceEntry(a);
  // Gone since the scan (unplugged, or its driver unbound).
  if (!Exists(entry)) return SS_NO_DEVICE;
  const std::string deviceDir = Path({entry, "/device"});
  const auto type = ReadNumber(Path({deviceDir, "/type"}));
  bool generic = false;
  std::string path;
  const int fd = OpenDevice(deviceDir, type && *type == kCdromDeviceType, generic, path);
  if (fd < 0 && NodeIsGone(fd)) return SS_NO_DEVICE;
  if (fd < 0) {
    // Held by another program, or refused for now: asked again, it may open.
    b.SRB_HaStat = HASTAT_TIMEOUT;
    return SS_ERR;
  }
  if (generic) {
    std::lock_guard lock(knownMutex_);
    knownNodes_.emplace_back(device, std::move(path));
  }
  // A block node carries any length the queue takes; it has no reserve.
  node = HeldNodes::Node{fd, generic ? kSgDefaultReserve : UINT32_MAX};
  return SS_COMP;
}

std::uint8_t SgManager::Outcome(SRB_ExecSCSICmd& b, const SgAnswer& answer, std::span<std::uint8_t> data) {
  // 1. The call itself failed: no answer at all. The drive is gone only when
  // its node is.
  const int result = answer.result;
  if (result == -ENODEV || result == -ENXIO) return SS_NO_DEVICE;
  if (result == -ETIMEDOUT) {
    b.SRB_HaStat = HASTAT_COMMAND_TIMEOUT;
    return SS_ABORTED;
  }
  if (result != 0) {
    b.SRB_HaStat = result == -EINTR || result == -EBUSY ? HASTAT_TIMEOUT : HASTAT_PHASE_ERR;
    return SS_ERR;
  }
  // 2. The host adapter or the driver could not carry the command through.
  const sg_io_hdr_t& hdr = answer.hdr;
  if (const auto failed = HostFailure(b, hdr)) return *failed;

  // What the drive says it did not send reads as 0.
  if (hdr.resid > 0 && static_cast<std::size_t>(hdr.resid) <= data.size())
    std::fill(data.end() - hdr.resid, data.end(), 0);

  // 3. The drive's answer: sense bytes for CHECK CONDITION, the data for GOOD.
  return CompleteFromTarget(
      b, hdr.status, std::span(answer.sense).first(std::min<std::size_t>(hdr.sb_len_wr, answer.sense.size())), {});
}

std::optional<std::uint8_t> SgManager::HostFailure(SRB_ExecSCSICmd& b, const sg_io_hdr_t& hdr) {
  // A host error (a reset, the bus busy, a timeout) is no verdict on the
  // drive, which the host adapter status says.
  const unsigned driverStatus = hdr.driver_status & kDriverStatusMask;
  if (hdr.host_status != kDidOk) b.SRB_HaStat = HostAdapterStatus(hdr.host_status);
  if (hdr.host_status == kDidTimeOut || hdr.host_status == kDidAbort || driverStatus == kDriverTimeout) {
    if (b.SRB_HaStat == HASTAT_OK) b.SRB_HaStat = HASTAT_COMMAND_TIMEOUT;
    return SS_ABORTED;
  }
  if (driverStatus != 0 && driverStatus != kDriverSense && b.SRB_HaStat == HASTAT_OK) b.SRB_HaStat = HASTAT_PHASE_ERR;
  if (hdr.host_status != kDidOk || (driverStatus != 0 && driverStatus != kDriverSense)) return SS_ERR;
  return std::nullopt;
}

int SgManager::SendSgIo(HeldNodes::Node& node, const SRB_ExecSCSICmd& b, std::span<std::uint8_t> data,
                        SenseBuffer& sense, sg_io_hdr_t& hdr) {
  // A read larger than the node's reserved buffer (a scan's 64 KiB) would
  // have the kernel build and free a buffer for every command: the reserve
  // grows to it once. Where it cannot, the command goes as it is.
  if (data.size() > node.reserved) {
    const bool grown = system_->ReserveBuffer(node.fd, static_cast<int>(data.size())) == 0;
    node.reserved = grown ? static_cast<std::uint32_t>(data.size()) : UINT32_MAX;
  }
  std::array<std::uint8_t, sizeof b.CDBByte> cdb{};
  std::copy_n(b.CDBByte, b.SRB_CDBLen, cdb.begin());
  int result = 0;
  for (int attempt = 0;; ++attempt) {
    hdr = sg_io_hdr_t{};
    std::fill(sense.begin(), sense.end(), 0);
    hdr.interface_id = 'S';
    hdr.dxfer_direction = data.empty() ? SG_DXFER_NONE : SG_DXFER_FROM_DEV;
    hdr.cmd_len = b.SRB_CDBLen;
    hdr.mx_sb_len = static_cast<unsigned char>(sense.size());
    hdr.dxfer_len = static_cast<unsigned>(data.size());
    hdr.dxferp = data.empty() ? nullptr : data.data();
    hdr.cmdp = cdb.data();
    hdr.sbp = sense.data();
    hdr.timeout = kSgIoTimeoutMs;
    result = system_->SgIo(node.fd, hdr);
    if (result != -EINTR || attempt >= kSgIoInterruptRetries) return result;
  }
}

int SgManager::OpenDevice(const std::string& deviceDir, bool cdrom, bool& generic, std::string& opened) {
  constexpr int kFlags = O_RDWR | O_NONBLOCK;
  std::string deniedNode;
  int err = -ENODEV;
  if (const auto sg = NodeName(Path({deviceDir, "/scsi_generic"}), "sg")) {
    const std::string node = Path({dev_, "/", *sg});
    const int fd = system_->Open(node, kFlags);
    generic = fd >= 0;
    if (fd >= 0) {
      opened = node;
      return fd;
    }
    // Another program holds the node for itself (O_EXCL, as a burning
    // program opens it): the drive is busy. Its block node is not a way
    // round that: opening it makes the kernel test the medium under that
    // program's feet.
    if (fd == -EBUSY) return fd;
    err = fd;
    if (IsPermissionError(fd)) deniedNode = node;
  }
  // Only a CD drive's block node: a CD tool has no business opening a
  // disk's block device for writing.
  if (const auto sr = NodeName(Path({deviceDir, "/block"}), "sr")) {
    const std::string node = Path({dev_, "/", *sr});
    const int fd = system_->Open(node, kFlags);
    if (fd >= 0) return fd;
    err = fd;
    if (IsPermissionError(fd) && deniedNode.empty()) deniedNode = node;
  }
  if (!deniedNode.empty() && cdrom) NotePermissionProblem(deniedNode);
  return err;
}

void SgManager::NotePermissionProblem(const std::string& node) {
  std::lock_guard lock(hintsMutex_);
  if (std::find(hintNodes_.begin(), hintNodes_.end(), node) != hintNodes_.end()) return;
  hintNodes_.push_back(node);
  const std::string group = system_->GroupOf(node);
  std::string hint = "orvane: cannot open " + node + " (permission denied): ";
  if (!group.empty() && group != "root") {
    hint += "add yourself to the group '" + group + "' (sudo adduser $USER " + group + ") and log in again";
  } else {
    hint += "only root may open it; have the administrator give the drive to the group 'cdrom'";
  }
  hints_.push_back(std::move(hint));
}

std::vector<std::string> SgManager::PermissionHints() const {
  std::lock_guard lock(hintsMutex_);
  return hints_;
}

std::vector<std::string> SgManager::DeviceNodes(int haId, int target) const {
  std::lock_guard lock(table_);
  std::vector<std::string> nodes;
  if (haId < 0 || static_cast<std::size_t>(haId) >= adapters_.size()) return nodes;
  const Adapter& a = adapters_[static_cast<std::size_t>(haId)];
  const std::string deviceDir = DeviceEntry({a.host, a.channel, target, 0}) + "/device";
  if (const auto sr = NodeName(deviceDir + "/block", "sr")) nodes.push_back(dev_ + '/' + *sr);
  if (const auto sg = NodeName(deviceDir + "/scsi_generic", "sg")) nodes.push_back(dev_ + '/' + *sg);
  return nodes;
}

std::string SgManager::DeviceIdentity(int haId, int target) const {
  std::lock_guard lock(table_);
  if (haId < 0 || static_cast<std::size_t>(haId) >= adapters_.size() || target < 0) return {};
  const Adapter& a = adapters_[static_cast<std::size_t>(haId)];
  return fmt::format("{}:{}:{}:0", a.host, a.channel, target);
}

std::optional<std::pair<int, int>> SgManager::FindNode(std::string_view node) const {
  // Links resolved on both sides, so /dev/cdrom names the drive /dev/sr0 is.
  const auto resolved = [](const std::string& path) {
    std::error_code ec;
    const auto canonical = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : canonical.string();
  };
  const std::string wanted =
      resolved(node.find('/') == std::string_view::npos ? dev_ + '/' + std::string(node) : std::string(node));
  for (std::size_t ha = 0; ha < adapters_.size(); ++ha) {
    for (const auto& hctl : devices_) {
      if (hctl[0] != adapters_[ha].host || hctl[1] != adapters_[ha].channel || hctl[3] != 0 || hctl[2] > 255) continue;
      const int target = static_cast<int>(hctl[2]);
      for (const std::string& candidate : DeviceNodes(static_cast<int>(ha), target))
        if (resolved(candidate) == wanted) return std::pair{static_cast<int>(ha), target};
    }
  }
  return std::nullopt;
}

}  // namespace orvane::scsi
