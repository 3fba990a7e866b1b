// The Windows calls behind SptiSystem: drive letters, CreateFileA,
// DeviceIoControl with the port driver's SCSI requests, CloseHandle.
#include <windows.h>
#include <ntddscsi.h>
#include <winioctl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "scsi/windows/spti_manager.h"

namespace orvane::scsi {

namespace {

HANDLE AsHandle(SptiHandle handle) { return reinterpret_cast<HANDLE>(handle); }

// IOCTL_SCSI_PASS_THROUGH_DIRECT takes the sense buffer in the same block,
// found by its offset from the block's start.
struct PassThroughBlock {
  // The request must stay the first member: DeviceIoControl is given the block's address, so the
  // sense offset counts from the start of this structure too.
  SCSI_PASS_THROUGH_DIRECT sptd;
  ULONG align;
  UCHAR sense[32];
};
static_assert(sizeof(PassThroughBlock::sense) == sizeof(SptiPassThrough::sense));

// Ports want the data buffer aligned as their DMA engine needs (the
// AlignmentMask of IOCTL_SCSI_GET_CAPABILITIES); a page covers every mask.
constexpr std::align_val_t kDataAlignment{4096};

// Owns one aligned allocation for the length of a command. Size 0 allocates nothing and leaves
// bytes null, which PassThrough tests before it clears or copies.
struct AlignedBuffer {
  explicit AlignedBuffer(std::size_t size)
      : bytes(size ? static_cast<std::uint8_t*>(::operator new(size, kDataAlignment)) : nullptr) {}
  ~AlignedBuffer() {
    // Memory from the aligned operator new must go back through the delete that takes the same
    // alignment.
    if (bytes) ::operator delete(bytes, kDataAlignment);
  }
  // A copy would free the same block twice.
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  std::uint8_t* bytes;
};

// ParseAdapterBusInfo reads these structures by their offsets.
static_assert(offsetof(SCSI_ADAPTER_BUS_INFO, BusData) == kBusInfoBusDataOffset);
// The size is also the stride from one bus to the next: bus 2 starts at 4 + 2 * 8 = byte 20 of the
// answer.
static_assert(sizeof(SCSI_BUS_DATA) == kBusDataSize);
static_assert(offsetof(SCSI_BUS_DATA, NumberOfLogicalUnits) == 0);
static_assert(offsetof(SCSI_BUS_DATA, InitiatorBusId) == 1);
static_assert(offsetof(SCSI_BUS_DATA, InquiryDataOffset) == kBusDataInquiryOffset);
static_assert(offsetof(SCSI_INQUIRY_DATA, PathId) == 0);
static_assert(offsetof(SCSI_INQUIRY_DATA, TargetId) == 1);
static_assert(offsetof(SCSI_INQUIRY_DATA, Lun) == 2);
static_assert(offsetof(SCSI_INQUIRY_DATA, DeviceClaimed) == 3);
static_assert(offsetof(SCSI_INQUIRY_DATA, InquiryDataLength) == kInquiryDataLengthOffset);
static_assert(offsetof(SCSI_INQUIRY_DATA, NextInquiryDataOffset) == kInquiryDataNextOffset);
static_assert(offsetof(SCSI_INQUIRY_DATA, InquiryData) == kInquiryDataBytesOffset);

// Holds no state of its own. Whoever calls Open owns the handle and must pass it to Close; a
// failing call returns GetLastError at once, before another Windows call can replace it.
class WindowsSptiSystem final : public SptiSystem {
 public:
  std::uint32_t LogicalDrives() override { return GetLogicalDrives(); }

  bool IsCdrom(char letter) override {
    const char root[] = {letter, ':', '\\', '\0'};
    return GetDriveTypeA(root) == DRIVE_CDROM;
  }

  // Write access is asked for because Windows refuses pass-through requests on a handle opened
  // only for reading. On failure handle is left as it was, so there is nothing to close.
  std::uint32_t Open(const std::string& path, SptiHandle& handle) override {
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    handle = reinterpret_cast<SptiHandle>(h);
    return ERROR_SUCCESS;
  }

  std::uint32_t GetAddress(SptiHandle handle, SptiAddress& address) override {
    SCSI_ADDRESS a{};
    a.Length = sizeof a;
    DWORD returned = 0;
    if (!DeviceIoControl(AsHandle(handle), IOCTL_SCSI_GET_ADDRESS, nullptr, 0, &a, sizeof a, &returned, nullptr))
      return GetLastError();
    address = {a.PortNumber, a.PathId, a.TargetId, a.Lun};
    return ERROR_SUCCESS;
  }

  std::uint32_t GetInquiryData(SptiHandle handle, std::vector<SptiBus>& buses) override {
    // The buffer grows fourfold while Windows calls it too small: 16 KB, 64 KB, 256 KB, 1 MB.
    // After a failure at 1 MB, or with any other error, the loop ends and buses stays unchanged.
    for (DWORD size = 16 * 1024;; size *= 4) {
      std::vector<std::uint8_t> answer(size);
      DWORD returned = 0;
      if (DeviceIoControl(AsHandle(handle), IOCTL_SCSI_GET_INQUIRY_DATA, nullptr, 0, answer.data(), size, &returned,
                          nullptr)) {
        buses = ParseAdapterBusInfo(answer.data(), std::min<std::size_t>(returned, size));
        return ERROR_SUCCESS;
      }
      const DWORD error = GetLastError();
      if ((error != ERROR_INSUFFICIENT_BUFFER && error != ERROR_MORE_DATA) || size >= 1024 * 1024) return error;
    }
  }

  std::uint32_t MaxTransfer(SptiHandle handle, std::uint32_t& bytes) override {
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageAdapterProperty;
    query.QueryType = PropertyStandardQuery;
    STORAGE_ADAPTER_DESCRIPTOR descriptor{};
    DWORD returned = 0;
    if (!DeviceIoControl(AsHandle(handle), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &descriptor,
                         sizeof descriptor, &returned, nullptr))
      return GetLastError();
    // A descriptor too short to hold the field tells nothing.
    const DWORD end = offsetof(STORAGE_ADAPTER_DESCRIPTOR, MaximumTransferLength) + sizeof(DWORD);
    // Both the bytes returned and the descriptor's own Size must reach the field's end. Otherwise
    // the call still succeeds, with bytes at 0 for "no limit known".
    bytes = returned >= end && descriptor.Size >= end ? descriptor.MaximumTransferLength : 0;
    return ERROR_SUCCESS;
  }

  // The result says only whether Windows carried the request out: a command the drive refused also
  // returns ERROR_SUCCESS, with the refusal in scsiStatus and sense. On a Windows error the
  // request keeps its old contents, lengths included.
  std::uint32_t PassThrough(SptiHandle handle, SptiPassThrough& request) override {
    // The command moves its data through this buffer, so the caller's own needs no alignment, only
    // room for dataLength bytes.
    AlignedBuffer data(request.dataLength);
    PassThroughBlock block{};
    SCSI_PASS_THROUGH_DIRECT& sptd = block.sptd;
    sptd.Length = sizeof sptd;
    sptd.PathId = request.address.path;
    sptd.TargetId = request.address.target;
    sptd.Lun = request.address.lun;
    sptd.CdbLength = request.cdbLength;
    sptd.SenseInfoLength = std::min<UCHAR>(request.senseLength, sizeof block.sense);
    // Without data the direction is "unspecified", and the buffer pointer is null with length 0.
    sptd.DataIn = request.dataLength ? SCSI_IOCTL_DATA_IN : SCSI_IOCTL_DATA_UNSPECIFIED;
    sptd.DataTransferLength = request.dataLength;
    sptd.TimeOutValue = request.timeoutSeconds;
    sptd.DataBuffer = data.bytes;
    sptd.SenseInfoOffset = offsetof(PassThroughBlock, sense);
    // All 16 bytes are copied; CdbLength tells how many of them count.
    std::copy(request.cdb.begin(), request.cdb.end(), sptd.Cdb);
    if (data.bytes) std::memset(data.bytes, 0, request.dataLength);

    DWORD returned = 0;
    // One block serves as input and output, since status, moved length and sense bytes come back
    // in it.
    if (!DeviceIoControl(AsHandle(handle), IOCTL_SCSI_PASS_THROUGH_DIRECT, &block, sizeof block, &block, sizeof block,
                         &returned, nullptr))
      return GetLastError();
    // The whole buffer: it was zero-filled, so what the drive left unsent
    // stays 0 however the port counts its residue.
    if (data.bytes) std::memcpy(request.data, data.bytes, request.dataLength);
    // Must follow the copy, which needs the length asked for. With 2048 asked and 36 moved, 2048
    // bytes are copied and dataLength becomes 36.
    request.dataLength = std::min<std::uint32_t>(sptd.DataTransferLength, request.dataLength);
    request.scsiStatus = sptd.ScsiStatus;
    // The cap keeps the copy below inside both 32-byte sense arrays.
    request.senseLength = std::min<UCHAR>(sptd.SenseInfoLength, sizeof block.sense);
    std::copy_n(block.sense, request.senseLength, request.sense.begin());
    return ERROR_SUCCESS;
  }

  void Close(SptiHandle handle) override { CloseHandle(AsHandle(handle)); }
};

}  // namespace

SptiSystem& RealSptiSystem() {
  // Built on the first call and shared by every caller until the program ends.
  static WindowsSptiSystem system;
  return system;
}

}  // namespace orvane::scsi
