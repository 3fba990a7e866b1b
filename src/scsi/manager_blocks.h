// What every manager of ours does with the blocks it is handed, written
// once: the dispatch on SRB_Cmd, the frames of the three commands (an
// unknown adapter, a request that is no data-in command, the status stored
// last), and what a target's answer makes of an SC_EXEC_SCSI_CMD block. A
// manager adds only what is its own: where its adapters and devices are and
// how a command reaches a drive.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "scsi/srb.h"

namespace orvane::scsi {

// The most one command moves: a read scan's block of 32 sectors of 2048
// bytes. A bigger SRB_BufLen is refused rather than allocated.
inline constexpr std::uint32_t kMaxManagerTransfer = 64 * 1024;

// The final status goes last, so a waiting program that reads it (acquire)
// finds the data and sense bytes written before it.
inline void StoreStatus(std::uint8_t& status, std::uint8_t value) {
  std::atomic_ref<std::uint8_t>(status).store(value, std::memory_order_release);
}

// Data-in only, a CDB of 1 to 16 bytes, a transfer within the limit and a
// buffer whenever bytes are to be moved.
bool IsDataInRequest(const SRB_ExecSCSICmd& b);

// HA_ManagerId and HA_Identifier: each text cut at 16 bytes, NUL-padded when
// shorter.
void SetAdapterNames(SRB_HAInquiry& b, std::string_view managerId, std::string_view identifier);

// The three commands a manager carries out.
class BlockHandlers {
 public:
  virtual void HaInquiry(SRB_HAInquiry& b) = 0;
  virtual void GetDevType(SRB_GDEVBlock& b) = 0;
  virtual void ExecScsiCmd(SRB_ExecSCSICmd& b) = 0;

 protected:
  ~BlockHandlers() = default;
};

// SendASPI32Command for a manager that completes every block before it
// returns: SS_INVALID_SRB for no block, the handler SRB_Cmd names,
// SS_INVALID_CMD for any other command; returns the status as stored.
std::uint32_t DispatchBlock(void* srb, BlockHandlers& handlers);

// One host adapter as an SC_HA_INQUIRY answer shows it.
struct AdapterAnswer {
  std::uint8_t scsiId = 0;
  std::string_view identifier;
  // The most one command through it may move, in bytes, as the system
  // tells it (the smallest of its drives'); 0 where it tells none. Told as
  // at most kMaxManagerTransfer.
  std::uint32_t maxTransfer = 0;
};

// Completes an SC_HA_INQUIRY block: SS_INVALID_HA without an adapter, else
// the adapter count (at most 255), its id and names, the maximum transfer
// (the adapter's, else kMaxManagerTransfer, in HA_Unique bytes 4-7) and
// SS_COMP.
void CompleteHaInquiry(SRB_HAInquiry& b, std::size_t adapterCount, std::string_view managerId,
                       const std::optional<AdapterAnswer>& adapter);

// Completes an SC_GET_DEV_TYPE block: SS_INVALID_HA for an unknown adapter,
// SS_NO_DEVICE where no device answers, else its type and SS_COMP.
void CompleteGetDevType(SRB_GDEVBlock& b, bool adapterKnown, std::optional<std::uint8_t> deviceType);

// Completes an SC_EXEC_SCSI_CMD block: SS_INVALID_HA for an unknown
// adapter, SS_INVALID_SRB for what is no data-in request (the managers carry
// nothing else), else the status execute() returns. The status goes last,
// after the data and sense that execute() put in place.
template <typename Execute>
void CompleteExecScsiCmd(SRB_ExecSCSICmd& b, bool adapterKnown, Execute&& execute) {
  std::uint8_t status = SS_ERR;
  if (!adapterKnown) {
    status = SS_INVALID_HA;
  } else if (!IsDataInRequest(b)) {
    status = SS_INVALID_SRB;
  } else {
    status = execute();
  }
  StoreStatus(b.SRB_Status, status);
}

// The drive's sense bytes into SenseArea, as many as the block has room for
// (SRB_SenseLen, and the area's own size).
void CopySense(SRB_ExecSCSICmd& b, std::span<const std::uint8_t> sense);

// What the target's answer to a carried command makes of the block; returns
// the SRB status. SRB_TargStat takes the status byte as it came. CHECK
// CONDITION: its sense bytes (sense holds those written), SS_ERR. GOOD: the
// data the drive sent, where the manager read it into a buffer of its own,
// into the caller's buffer, at most SRB_BufLen bytes of it (a manager that
// read straight into the caller's buffer gives no data), SS_COMP. Any other
// status (BUSY, RESERVATION CONFLICT, ...): SS_ERR.
std::uint8_t CompleteFromTarget(SRB_ExecSCSICmd& b, std::uint8_t targetStatus, std::span<const std::uint8_t> sense,
                                std::span<const std::uint8_t> data);

}  // namespace orvane::scsi
