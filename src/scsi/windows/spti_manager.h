// An ASPI manager over the Windows SCSI pass-through (SPTI), the program's
// own layer for a Windows that has no ASPI library installed.
//
// It offers the two entry points of wnaspi32.dll over what Windows shows of
// the CD-ROM drives, and nothing more: it knows request blocks, SCSI status
// and sense bytes, but no command's meaning. Every request completes before
// SendASPI32Command returns.
//
// Drives: every drive letter that GetLogicalDrives lists and GetDriveTypeA
// calls DRIVE_CDROM, opened as \\.\X:. IOCTL_SCSI_GET_ADDRESS places each on
// its port (the adapter Windows numbers as \\.\ScsiN:), path (the bus of that
// port: an IDE channel, a SCSI bus), target and LUN; IOCTL_SCSI_GET_INQUIRY_DATA
// on the same handle lists every device the port has found on each of its
// paths, with the adapter's own id on that path and each device's INQUIRY
// bytes.
//
// Host adapters: one per (port, path) that the drives' answers name, in
// ascending port and then path: with drives on port 0 path 0, port 1 path 0
// and port 1 path 1, adapters 0, 1 and 2 are those three. A path the port
// reports without any device is an adapter without devices. The table is
// read anew on every GetASPI32SupportInfo, the call with which a bus scan
// begins.
//
// Commands go through IOCTL_SCSI_PASS_THROUGH_DIRECT on the drive letter's
// handle, opened for the command and closed after it, with the sense buffer
// in the same block. A device of the bus that has no drive letter (a disk
// beside the CD drive) is reached by no handle: its type and its INQUIRY
// answer are those the port reported; any other command to it ends in SS_ERR.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "scsi/manager_blocks.h"
#include "scsi/scsi_codes.h"
#include "scsi/srb.h"
#include "scsi/wnaspi32.h"

namespace orvane::scsi {

// The handle CreateFileA gives, as a number.
using SptiHandle = std::uintptr_t;

// Windows error codes (GetLastError) that the manager tells apart.
inline constexpr std::uint32_t kSptiErrorSuccess = 0;
inline constexpr std::uint32_t kSptiErrorFileNotFound = 2;    // ERROR_FILE_NOT_FOUND
inline constexpr std::uint32_t kSptiErrorPathNotFound = 3;    // ERROR_PATH_NOT_FOUND
inline constexpr std::uint32_t kSptiErrorAccessDenied = 5;    // ERROR_ACCESS_DENIED
inline constexpr std::uint32_t kSptiErrorSharingViolation = 32;       // ERROR_SHARING_VIOLATION
inline constexpr std::uint32_t kSptiErrorLockViolation = 33;          // ERROR_LOCK_VIOLATION
inline constexpr std::uint32_t kSptiErrorBusy = 170;                  // ERROR_BUSY
inline constexpr std::uint32_t kSptiErrorNotReady = 21;               // ERROR_NOT_READY
inline constexpr std::uint32_t kSptiErrorDeviceNotConnected = 1167;   // ERROR_DEVICE_NOT_CONNECTED
inline constexpr std::uint32_t kSptiErrorNoSuchDevice = 433;          // ERROR_NO_SUCH_DEVICE
inline constexpr std::uint32_t kSptiErrorSemTimeout = 121;    // ERROR_SEM_TIMEOUT: STATUS_IO_TIMEOUT
inline constexpr std::uint32_t kSptiErrorTimeout = 1460;      // ERROR_TIMEOUT

// IOCTL_SCSI_GET_ADDRESS: where a drive sits.
struct SptiAddress {
  std::uint8_t port = 0;
  std::uint8_t path = 0;
  std::uint8_t target = 0;
  std::uint8_t lun = 0;
};

// One entry of IOCTL_SCSI_GET_INQUIRY_DATA.
struct SptiBusDevice {
  std::uint8_t target = 0;
  std::uint8_t lun = 0;
  bool claimed = false;  // a class driver (disk, cdrom) owns it
  std::vector<std::uint8_t> inquiry;  // the INQUIRY answer the port keeps
};

// One path (bus) of the port, as IOCTL_SCSI_GET_INQUIRY_DATA tells it.
struct SptiBus {
  std::uint8_t path = 0;
  std::uint8_t initiatorId = 7;  // the adapter's own id on this bus
  std::vector<SptiBusDevice> devices;
};

// IOCTL_SCSI_PASS_THROUGH_DIRECT, data-in or no data.
struct SptiPassThrough {
  SptiAddress address;
  std::array<std::uint8_t, 16> cdb{};
  std::uint8_t cdbLength = 0;
  std::uint8_t* data = nullptr;
  std::uint32_t dataLength = 0;  // asked for; on return the bytes moved
  std::uint32_t timeoutSeconds = 0;
  // On return: the target's status byte and the sense bytes it sent.
  std::uint8_t scsiStatus = 0;
  std::array<std::uint8_t, 32> sense{};
  std::uint8_t senseLength = 0;  // room in sense; on return the bytes written
};

// The Windows calls the manager makes; tests replace them. Each call that
// can fail returns 0 or the Windows error code.
class SptiSystem {
 public:
  virtual ~SptiSystem() = default;
  // GetLogicalDrives: bit 0 is A:, bit 25 Z:.
  virtual std::uint32_t LogicalDrives() = 0;
  // GetDriveTypeA("X:\") == DRIVE_CDROM.
  virtual bool IsCdrom(char letter) = 0;
  // CreateFileA(path) for reading and writing, shared both ways.
  virtual std::uint32_t Open(const std::string& path, SptiHandle& handle) = 0;
  virtual std::uint32_t GetAddress(SptiHandle handle, SptiAddress& address) = 0;
  // Every path of the drive's port with the devices found on it.
  virtual std::uint32_t GetInquiryData(SptiHandle handle, std::vector<SptiBus>& buses) = 0;
  virtual std::uint32_t PassThrough(SptiHandle handle, SptiPassThrough& request) = 0;
  // IOCTL_STORAGE_QUERY_PROPERTY, StorageAdapterProperty: the adapter's
  // MaximumTransferLength, the most one command through it may move.
  virtual std::uint32_t MaxTransfer(SptiHandle handle, std::uint32_t& bytes) = 0;
  virtual void Close(SptiHandle handle) = 0;
};

// How long the drive may take over one command before the port aborts it:
// 60 s, as on Linux. A drive given a disc it has trouble with may spin up,
// retry and recalibrate for well over half a minute before it answers.
inline constexpr std::uint32_t kSptiTimeoutSeconds = 60;

class SptiManager final : public Wnaspi32, private BlockHandlers {
 public:
  explicit SptiManager(SptiSystem& system);

  std::uint32_t GetASPI32SupportInfo() override;
  std::uint32_t SendASPI32Command(void* srb) override;

  // One line for each drive that could not be opened for lack of rights,
  // saying which rights are needed, in the order met; each drive once.
  std::vector<std::string> PermissionHints() const {
    std::lock_guard lock(hintsMutex_);
    return hints_;
  }

  // The drive letter of the device at an adapter and target (LUN 0), as
  // the last scan found it ("D:"); nullopt for a device without one.
  std::optional<std::string> DriveLetter(int haId, int target) const;
  // The adapter and target of the drive with this letter, written "D:",
  // "d:", "D:\" or "\\.\D:"; nullopt when no drive of the last scan has it.
  std::optional<std::pair<int, int>> FindLetter(std::string_view name) const;

  struct Adapter {
    std::uint8_t port = 0;
    std::uint8_t path = 0;
    std::uint8_t scsiId = 7;
    // The smallest MaximumTransferLength its drives' handles gave; 0: none.
    std::uint32_t maxTransfer = 0;
  };
  // "port P path B target T lun 0" of the drive at an adapter and target,
  // by the last scan's adapter table; empty where the table has no adapter.
  std::string DeviceIdentity(int haId, int target) const;
  // The adapter table as last read, adapter number = index.
  const std::vector<Adapter>& Adapters() const { return adapters_; }

 private:
  // (port, path, target, lun)
  using Key = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t>;
  struct Device {
    std::uint8_t type = kNoDeviceType;
    char letter = 0;  // the drive letter that reaches it, or 0
    std::vector<std::uint8_t> inquiry;
  };

  void ReadAdapters();
  void AddDrive(char letter);
  const Adapter* FindAdapter(std::uint8_t haId);
  void HaInquiry(SRB_HAInquiry& b) override;
  void GetDevType(SRB_GDEVBlock& b) override;
  void ExecScsiCmd(SRB_ExecSCSICmd& b) override;
  std::uint8_t Execute(SRB_ExecSCSICmd& b, const Key& key, const Device& device);
  std::uint8_t AnswerFromPort(SRB_ExecSCSICmd& b, const Device& device);
  // The Windows error of the open; kSptiErrorSuccess when it opened.
  std::uint32_t OpenDrive(char letter, SptiHandle& handle);

  SptiSystem& system_;
  bool adaptersRead_ = false;
  std::vector<Adapter> adapters_;
  std::map<Key, Device> devices_;
  mutable std::mutex hintsMutex_;  // commands to different drives come from several threads
  std::vector<std::string> hints_;
  std::vector<char> hintLetters_;
};

// The answer of IOCTL_SCSI_GET_INQUIRY_DATA, read from its bytes: a
// SCSI_ADAPTER_BUS_INFO (the number of buses, then one SCSI_BUS_DATA per
// bus) whose buses point at chains of SCSI_INQUIRY_DATA entries, by offsets
// from the answer's start. Offsets and lengths that lead outside the answer
// end the chain or cut the entry; a chain is followed no further than the
// bus's count of logical units.
std::vector<SptiBus> ParseAdapterBusInfo(const std::uint8_t* answer, std::size_t size);

// Their layout, the same on 32- and 64-bit Windows.
inline constexpr std::size_t kBusInfoBusDataOffset = 4;       // SCSI_ADAPTER_BUS_INFO.BusData
inline constexpr std::size_t kBusDataSize = 8;                // SCSI_BUS_DATA
inline constexpr std::size_t kBusDataInquiryOffset = 4;       // SCSI_BUS_DATA.InquiryDataOffset
inline constexpr std::size_t kInquiryDataLengthOffset = 4;    // SCSI_INQUIRY_DATA.InquiryDataLength
inline constexpr std::size_t kInquiryDataNextOffset = 8;      // SCSI_INQUIRY_DATA.NextInquiryDataOffset
inline constexpr std::size_t kInquiryDataBytesOffset = 12;    // SCSI_INQUIRY_DATA.InquiryData

// The real calls (spti_system_windows.cpp, built on Windows only).
SptiSystem& RealSptiSystem();

}  // namespace orvane::scsi
