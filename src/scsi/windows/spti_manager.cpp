#include "scsi/windows/spti_manager.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "scsi/manager_blocks.h"
#include "scsi/opcodes.h"
#include "scsi/scsi_codes.h"

namespace orvane::scsi {

namespace {

// The drive letter or the device behind it no longer exists.
bool DriveIsGone(std::uint32_t error) {
  return error == kSptiErrorFileNotFound || error == kSptiErrorPathNotFound ||
         error == kSptiErrorDeviceNotConnected || error == kSptiErrorNoSuchDevice;
}

// The drive is there and another program holds it (a burning program opens
// it for itself): worth asking again. Any other failure is no verdict on
// the drive either way and ends the command as it always did; Wine answers
// for a drive that has left with errors outside the list above.
bool DriveIsHeld(std::uint32_t error) {
  return error == kSptiErrorSharingViolation || error == kSptiErrorLockViolation || error == kSptiErrorBusy;
}

}  // namespace

namespace {

constexpr int kDriveLetters = 26;


// Byte 0 of an INQUIRY answer: peripheral qualifier in bits 7-5, device type
// in bits 4-0. Qualifier 3 says that no device can be there at all.
std::uint8_t DeviceType(const std::vector<std::uint8_t>& inquiry) {
  if (inquiry.empty() || (inquiry[0] >> 5) == 3) return kNoDeviceType;
  return inquiry[0] & 0x1F;
}

std::string DevicePath(char letter) { return std::string("\\\\.\\") + letter + ':'; }

// A little-endian 32-bit field.
std::uint32_t Read32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

SptiManager::SptiManager(SptiSystem& system) : system_(system) {
  // The drives are looked at when the manager is first asked for its
  // support information, that is when a scan begins, and not before.
}

void SptiManager::ReadAdapters() {
  adaptersRead_ = true;
  adapters_.clear();
  devices_.clear();
  const std::uint32_t letters = system_.LogicalDrives();
  for (int i = 0; i < kDriveLetters; ++i) {
    const char letter = static_cast<char>('A' + i);
    if ((letters >> i & 1) != 0 && system_.IsCdrom(letter)) AddDrive(letter);
  }
}

void SptiManager::AddDrive(char letter) {
  SptiHandle handle = 0;
  if (OpenDrive(letter, handle) != kSptiErrorSuccess) return;
  SptiAddress address;
  std::vector<SptiBus> buses;
  const bool placed = system_.GetAddress(handle, address) == kSptiErrorSuccess;
  // Without the port's list the drive is the only device known of its bus.
  if (placed && system_.GetInquiryData(handle, buses) != kSptiErrorSuccess) buses.clear();
  std::uint32_t maxTransfer = 0;
  if (placed && system_.MaxTransfer(handle, maxTransfer) != kSptiErrorSuccess) maxTransfer = 0;
  system_.Close(handle);
  // A drive that does not tell where it sits has no adapter to be listed on.
  if (!placed) return;

  // The adapter table stays sorted by port and then path.
  const auto addAdapter = [this](std::uint8_t port, std::uint8_t path) -> Adapter& {
    const auto at = std::lower_bound(adapters_.begin(), adapters_.end(), std::pair(port, path),
                                     [](const Adapter& a, const std::pair<std::uint8_t, std::uint8_t>& p) {
                                       return std::pair(a.port, a.path) < p;
                                     });
    if (at != adapters_.end() && at->port == port && at->path == path) return *at;
    return *adapters_.insert(at, Adapter{port, path, kDefaultScsiId});
  };

  // The adapter inquiry is per adapter, the limit per drive: the adapter
  // carries what the least of its drives takes.
  Adapter& adapter = addAdapter(address.port, address.path);
  if (maxTransfer != 0)
    adapter.maxTransfer = adapter.maxTransfer == 0 ? maxTransfer : std::min(adapter.maxTransfer, maxTransfer);
  for (const SptiBus& bus : buses) {
    addAdapter(address.port, bus.path).scsiId = bus.initiatorId;
    for (const SptiBusDevice& found : bus.devices) {
      Device& device = devices_[Key{address.port, bus.path, found.target, found.lun}];
      if (device.inquiry.empty()) {
        device.inquiry = found.inquiry;
        device.type = DeviceType(found.inquiry);
      }
    }
  }
  Device& own = devices_[Key{address.port, address.path, address.target, address.lun}];
  if (own.letter == 0) own.letter = letter;
  // Windows calls it a CD-ROM drive even where the port kept no INQUIRY
  // for it, or one that says nothing is there.
  if (own.type == kNoDeviceType) own.type = kCdromDeviceType;
}

std::uint32_t SptiManager::OpenDrive(char letter, SptiHandle& handle) {
  const std::string path = DevicePath(letter);
  const std::uint32_t error = system_.Open(path, handle);
  if (error == kSptiErrorSuccess) return error;
  std::lock_guard lock(hintsMutex_);
  if (error == kSptiErrorAccessDenied &&
      std::find(hintLetters_.begin(), hintLetters_.end(), letter) == hintLetters_.end()) {
    hintLetters_.push_back(letter);
    hints_.push_back("orvane: cannot open drive " + std::string(1, letter) + ": (" + path +
                     ", access denied): commands to a drive need administrator rights; "
                     "start Orvane with \"Run as administrator\"");
  }
  return error;
}

std::string SptiManager::DeviceIdentity(int haId, int target) const {
  if (haId < 0 || static_cast<std::size_t>(haId) >= adapters_.size() || target < 0) return {};
  const Adapter& a = adapters_[static_cast<std::size_t>(haId)];
  return "port " + std::to_string(a.port) + " path " + std::to_string(a.path) + " target " + std::to_string(target) +
         " lun 0";
}

std::optional<std::string> SptiManager::DriveLetter(int haId, int target) const {
  if (haId < 0 || static_cast<std::size_t>(haId) >= adapters_.size() || target < 0 || target > 255)
    return std::nullopt;
  const Adapter& a = adapters_[static_cast<std::size_t>(haId)];
  const auto it = devices_.find(Key{a.port, a.path, static_cast<std::uint8_t>(target), 0});
  if (it == devices_.end() || it->second.letter == 0) return std::nullopt;
  return std::string{it->second.letter, ':'};
}

std::optional<std::pair<int, int>> SptiManager::FindLetter(std::string_view name) const {
  if (name.starts_with("\\\\.\\")) name.remove_prefix(4);
  if (name.ends_with('\\')) name.remove_suffix(1);
  if (name.size() != 2 || name[1] != ':') return std::nullopt;
  char letter = name[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  for (const auto& [key, device] : devices_) {
    if (device.letter != letter || std::get<3>(key) != 0) continue;
    for (std::size_t ha = 0; ha < adapters_.size(); ++ha)
      if (adapters_[ha].port == std::get<0>(key) && adapters_[ha].path == std::get<1>(key))
        return std::pair{static_cast<int>(ha), static_cast<int>(std::get<2>(key))};
  }
  return std::nullopt;
}

const SptiManager::Adapter* SptiManager::FindAdapter(std::uint8_t haId) {
  if (!adaptersRead_) ReadAdapters();
  return haId < adapters_.size() ? &adapters_[haId] : nullptr;
}

std::uint32_t SptiManager::GetASPI32SupportInfo() {
  ReadAdapters();
  const std::size_t count = std::min<std::size_t>(adapters_.size(), 255);
  return (static_cast<std::uint32_t>(SS_COMP) << 8) | static_cast<std::uint32_t>(count);
}

std::uint32_t SptiManager::SendASPI32Command(void* srb) { return DispatchBlock(srb, *this); }

void SptiManager::HaInquiry(SRB_HAInquiry& b) {
  const Adapter* adapter = FindAdapter(b.SRB_HaId);
  if (!adapter) {
    CompleteHaInquiry(b, adapters_.size(), "ORVANE SPTI", std::nullopt);
    return;
  }
  // "Port 1 Path 0": where Windows places the bus.
  const std::string identifier = "Port " + std::to_string(adapter->port) + " Path " + std::to_string(adapter->path);
  CompleteHaInquiry(b, adapters_.size(), "ORVANE SPTI", AdapterAnswer{adapter->scsiId, identifier, adapter->maxTransfer});
}

void SptiManager::GetDevType(SRB_GDEVBlock& b) {
  const Adapter* adapter = FindAdapter(b.SRB_HaId);
  std::optional<std::uint8_t> type;
  if (adapter) {
    const auto it = devices_.find(Key{adapter->port, adapter->path, b.SRB_Target, b.SRB_Lun});
    if (it != devices_.end() && it->second.type != kNoDeviceType) type = it->second.type;
  }
  CompleteGetDevType(b, adapter != nullptr, type);
}

void SptiManager::ExecScsiCmd(SRB_ExecSCSICmd& b) {
  const Adapter* adapter = FindAdapter(b.SRB_HaId);
  CompleteExecScsiCmd(b, adapter != nullptr, [&]() -> std::uint8_t {
    const Key key{adapter->port, adapter->path, b.SRB_Target, b.SRB_Lun};
    const auto it = devices_.find(key);
    if (it == devices_.end() || it->second.type == kNoDeviceType) return SS_NO_DEVICE;
    if (it->second.letter == 0) return AnswerFromPort(b, it->second);
    return Execute(b, key, it->second);
  });
}

std::uint8_t SptiManager::Execute(SRB_ExecSCSICmd& b, const Key& key, const Device& device) {
  SptiHandle handle = 0;
  if (const std::uint32_t error = OpenDrive(device.letter, handle); error != kSptiErrorSuccess) {
    // Only a drive letter that no longer leads to a device is gone; a drive
    // another program holds (a sharing violation) or one refused for now is
    // there all the same.
    if (DriveIsGone(error)) return SS_NO_DEVICE;
    if (DriveIsHeld(error)) b.SRB_HaStat = HASTAT_TIMEOUT;
    return SS_ERR;
  }

  // Our own buffer, zero-filled: whatever the drive leaves unsent reads as 0
  // in the caller's buffer.
  std::vector<std::uint8_t> data(b.SRB_BufLen);
  SptiPassThrough request;
  request.address = {std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key)};
  std::copy_n(b.CDBByte, b.SRB_CDBLen, request.cdb.begin());
  request.cdbLength = b.SRB_CDBLen;
  request.data = data.empty() ? nullptr : data.data();
  request.dataLength = static_cast<std::uint32_t>(data.size());
  request.timeoutSeconds = kSptiTimeoutSeconds;
  request.senseLength = static_cast<std::uint8_t>(request.sense.size());
  const std::uint32_t error = system_.PassThrough(handle, request);
  system_.Close(handle);

  // 1. The call failed: the port aborted the command, or there is no answer.
  if (DriveIsGone(error)) return SS_NO_DEVICE;
  if (error == kSptiErrorSemTimeout || error == kSptiErrorTimeout) {
    b.SRB_HaStat = HASTAT_COMMAND_TIMEOUT;
    return SS_ABORTED;
  }
  if (error != kSptiErrorSuccess) {
    if (DriveIsHeld(error)) b.SRB_HaStat = HASTAT_TIMEOUT;
    return SS_ERR;
  }

  // 2. The drive's answer: sense bytes for CHECK CONDITION, the data for GOOD.
  return CompleteFromTarget(
      b, request.scsiStatus,
      std::span(request.sense).first(std::min<std::size_t>(request.senseLength, request.sense.size())), data);
}

std::uint8_t SptiManager::AnswerFromPort(SRB_ExecSCSICmd& b, const Device& device) {
  // Only the standard INQUIRY page is known; EVPD (byte 1 bit 0) asks for
  // another page.
  if (b.CDBByte[0] != INQUIRY || (b.CDBByte[1] & 0x01) != 0 || b.SRB_CDBLen < 6) return SS_ERR;
  const std::size_t allocation = static_cast<std::size_t>(b.CDBByte[3]) << 8 | b.CDBByte[4];
  const std::size_t n = std::min({allocation, static_cast<std::size_t>(b.SRB_BufLen), device.inquiry.size()});
  std::fill_n(b.SRB_BufPointer, b.SRB_BufLen, std::uint8_t{0});
  std::copy_n(device.inquiry.begin(), n, b.SRB_BufPointer);
  return SS_COMP;
}

std::vector<SptiBus> ParseAdapterBusInfo(const std::uint8_t* answer, std::size_t size) {
  std::vector<SptiBus> buses;
  if (answer == nullptr || size < 1) return buses;
  for (std::size_t i = 0; i < answer[0]; ++i) {
    const std::size_t at = kBusInfoBusDataOffset + i * kBusDataSize;
    if (at + kBusDataSize > size) break;
    SptiBus bus;
    bus.path = static_cast<std::uint8_t>(i);
    bus.initiatorId = answer[at + 1];
    const std::size_t units = answer[at];
    std::size_t offset = Read32(answer + at + kBusDataInquiryOffset);
    for (std::size_t n = 0; n < units && offset != 0; ++n) {
      if (offset > size || size - offset < kInquiryDataBytesOffset) break;
      const std::uint8_t* entry = answer + offset;
      const std::size_t room = size - offset - kInquiryDataBytesOffset;
      const std::size_t length = std::min<std::size_t>(Read32(entry + kInquiryDataLengthOffset), room);
      SptiBusDevice device;
      device.target = entry[1];
      device.lun = entry[2];
      device.claimed = entry[3] != 0;
      device.inquiry.assign(entry + kInquiryDataBytesOffset, entry + kInquiryDataBytesOffset + length);
      // Windows lists path N as bus N; Wine lists each drive's own path as
      // bus 0, and only the entries name the path.
      bus.path = entry[0];
      bus.devices.push_back(std::move(device));
      offset = Read32(entry + kInquiryDataNextOffset);
    }
    buses.push_back(std::move(bus));
  }
  return buses;
}

}  // namespace orvane::scsi
