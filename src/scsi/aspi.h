// Everything the program does with the ASPI manager: the installation check,
// sending and awaiting request blocks, and running one SCSI command.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "scsi/sense.h"
#include "scsi/srb.h"
#include "scsi/win32.h"
#include "scsi/wnaspi32.h"

namespace orvane::scsi {

// The data buffer of every SC_EXEC_SCSI_CMD request: indices 0 to 1000.
inline constexpr std::size_t kDataBufferSize = 1001;

// True when all four files of the manager for the running platform are found
// under the Windows directory, or when none of them is (the manager is bound
// at load, from wherever the loader found it); false when only some are.
bool CheckAspiInstalled(Win32& win);

// Sets bytes 0 to length-1 of buffer to zero. The index is bounded at 1000:
// a length above 1001 raises RangeError once bytes 0 to 1000 are zeroed.
void ClearBuffer(void* buffer, std::uint16_t length);

// Hands a block to the manager and spins on its SRB_Status, read afresh
// (acquire) on every pass, until it leaves SS_PENDING. No time limit: every
// manager completes what it accepts.
void SendAndWait(Wnaspi32& aspi, SRB_HAInquiry& block);
void SendAndWait(Wnaspi32& aspi, SRB_GDEVBlock& block);
void SendAndWait(Wnaspi32& aspi, SRB_ExecSCSICmd& block);

// Makes `block` a data-in command at LUN 0 to adapter and target: the block
// cleared, then `length` bytes of `buffer`, the sense length and the CDB
// (cdbLength bytes sent, at most 16; CDBByte past cdb stays 0). Every
// request block of the program's own is filled here.
void PrepareDataIn(SRB_ExecSCSICmd& block, std::uint8_t hostAdapter, std::uint8_t targetId,
                   std::span<const std::uint8_t> cdb, std::uint8_t cdbLength, std::uint8_t* buffer,
                   std::uint32_t length);

// What the drive said in the block's sense area, in either format.
Sense SenseOf(const SRB_ExecSCSICmd& block);
// Its sense key: for fixed-format sense the low 4 bits of byte 2.
std::uint8_t SenseKey(const SRB_ExecSCSICmd& block);

// One finished SC_EXEC_SCSI_CMD request. Owns its request block and data
// buffer; both are released with it, on every way out of the step that made it.
class ScsiRequest {
 public:
  ScsiRequest(ScsiRequest&&) noexcept = default;
  ScsiRequest& operator=(ScsiRequest&&) noexcept = default;
  ~ScsiRequest() = default;

  // True exactly when the request ended in SS_COMP.
  bool Succeeded() const { return block_->SRB_Status == SS_COMP; }
  // The whole data buffer. Bytes the device did not send read as 0: the
  // buffer is zero-filled when it is allocated.
  std::span<const std::uint8_t> DataBuffer() const { return {buffer_.get(), kDataBufferSize}; }
  // Meaningful after a failure; 0 when the manager wrote no sense data.
  std::uint8_t SenseKey() const { return scsi::SenseKey(*block_); }
  scsi::Sense Sense() const { return SenseOf(*block_); }
  const SRB_ExecSCSICmd& RequestBlock() const { return *block_; }

 private:
  friend ScsiRequest ExecScsiRequest(Wnaspi32&, int, int, std::span<const std::uint8_t>, int, int);
  ScsiRequest();
  std::unique_ptr<SRB_ExecSCSICmd> block_;
  std::unique_ptr<std::uint8_t[]> buffer_;
};

// Runs one data-in SCSI command at LUN 0. hostAdapter and targetId go into
// byte fields (0 to 255), the CDB holds at most 16 bytes and transferLength
// is at most the buffer's 1001 bytes: anything outside raises RangeError
// before the request is sent. Bytes of CDBByte past the given cdb stay 0.
ScsiRequest ExecScsiRequest(Wnaspi32& aspi, int hostAdapter, int targetId,
                            std::span<const std::uint8_t> cdb, int cdbLength, int transferLength);

}  // namespace orvane::scsi
