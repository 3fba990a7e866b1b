/*
 * Takes a request block from its command byte to its final status. DispatchBlock hands the block
 * to a manager's handler, and the Complete functions fill in the answer before they store the
 * status. CompleteFromTarget only returns its status, leaving the store to its caller, so that
 * data and sense are in place first.
 */
#include "scsi/manager_blocks.h"

#include <algorithm>
#include <cstring>

#include "scsi/scsi_codes.h"

namespace orvane::scsi {

bool IsDataInRequest(const SRB_ExecSCSICmd& b) {
  // The limit is inclusive: 65536 bytes pass, 65537 do not. A null buffer is accepted only with
  // length 0.
  return (b.SRB_Flags & SRB_DIR_OUT) == 0 && b.SRB_CDBLen != 0 && b.SRB_CDBLen <= sizeof b.CDBByte &&
         b.SRB_BufLen <= kMaxManagerTransfer && (b.SRB_BufLen == 0 || b.SRB_BufPointer != nullptr);
}

void SetAdapterNames(SRB_HAInquiry& b, std::string_view managerId, std::string_view identifier) {
  std::memset(b.HA_ManagerId, 0, sizeof b.HA_ManagerId);
  // A text of 16 bytes or more fills the field and leaves no terminating NUL, so readers must go
  // by the field's size.
  std::memcpy(b.HA_ManagerId, managerId.data(), std::min(managerId.size(), sizeof b.HA_ManagerId));
  std::memset(b.HA_Identifier, 0, sizeof b.HA_Identifier);
  std::memcpy(b.HA_Identifier, identifier.data(), std::min(identifier.size(), sizeof b.HA_Identifier));
}

std::uint32_t DispatchBlock(void* srb, BlockHandlers& handlers) {
  if (srb == nullptr) return SS_INVALID_SRB;
  auto* bytes = static_cast<std::uint8_t*>(srb);
  // The command is read as a raw byte because the block's type is not known until then; byte 1 is
  // the status.
  switch (bytes[0]) {
    case SC_HA_INQUIRY: handlers.HaInquiry(*static_cast<SRB_HAInquiry*>(srb)); break;
    case SC_GET_DEV_TYPE: handlers.GetDevType(*static_cast<SRB_GDEVBlock*>(srb)); break;
    case SC_EXEC_SCSI_CMD: handlers.ExecScsiCmd(*static_cast<SRB_ExecSCSICmd*>(srb)); break;
    default: StoreStatus(bytes[1], SS_INVALID_CMD); break;
  }
  return std::atomic_ref<std::uint8_t>(bytes[1]).load(std::memory_order_acquire);
}

void CompleteHaInquiry(SRB_HAInquiry& b, std::size_t adapterCount, std::string_view managerId,
                       const std::optional<AdapterAnswer>& adapter) {
  if (!adapter) {
    StoreStatus(b.SRB_Status, SS_INVALID_HA);
    return;
  }
  // Without the cap the cast would wrap, and 256 adapters would be told as 0.
  b.HA_Count = static_cast<std::uint8_t>(std::min<std::size_t>(adapterCount, 255));
  b.HA_SCSI_ID = adapter->scsiId;
  SetAdapterNames(b, managerId, adapter->identifier);
  // HA_Unique bytes 4-7: the largest transfer one command may ask for,
  // little-endian, where ASPI managers tell it.
  const std::uint32_t most =
      adapter->maxTransfer == 0 ? kMaxManagerTransfer : std::min(adapter->maxTransfer, kMaxManagerTransfer);
  // The lowest byte goes first: 65536 (0x00010000) is stored as 0, 0, 1, 0.
  for (int i = 0; i < 4; ++i) b.HA_Unique[4 + i] = static_cast<std::uint8_t>(most >> (8 * i));
  StoreStatus(b.SRB_Status, SS_COMP);
}

void CompleteGetDevType(SRB_GDEVBlock& b, bool adapterKnown, std::optional<std::uint8_t> deviceType) {
  if (!adapterKnown) {
    StoreStatus(b.SRB_Status, SS_INVALID_HA);
    return;
  }
  if (!deviceType) {
    StoreStatus(b.SRB_Status, SS_NO_DEVICE);
    return;
  }
  b.SRB_DeviceType = *deviceType;
  StoreStatus(b.SRB_Status, SS_COMP);
}

void CopySense(SRB_ExecSCSICmd& b, std::span<const std::uint8_t> sense) {
  const std::size_t n = std::min({sense.size(), static_cast<std::size_t>(b.SRB_SenseLen), sizeof b.SenseArea});
  if (n > 0) std::memcpy(b.SenseArea, sense.data(), n);
}

std::uint8_t CompleteFromTarget(SRB_ExecSCSICmd& b, std::uint8_t targetStatus, std::span<const std::uint8_t> sense,
                                std::span<const std::uint8_t> data) {
  b.SRB_TargStat = targetStatus;
  // Only the decision uses the masked value: 0xC2 gives 0x02, CHECK CONDITION, while SRB_TargStat
  // keeps 0xC2.
  const std::uint8_t scsiStatus = targetStatus & kStatusMask;
  // The drive refused: its sense bytes, as many as the block has room for.
  if (scsiStatus == STATUS_CHKCOND) {
    CopySense(b, sense);
    return SS_ERR;
  }
  if (scsiStatus != kStatusGood) return SS_ERR;  // BUSY, RESERVATION CONFLICT, ...
  // Never more than the buffer the program gave, whatever the caller read.
  const std::size_t n = std::min(data.size(), static_cast<std::size_t>(b.SRB_BufLen));
  // With SRB_BufLen 0 the pointer may be null; n is then 0 and nothing is written.
  std::copy_n(data.begin(), n, b.SRB_BufPointer);
  return SS_COMP;
}

}  // namespace orvane::scsi
