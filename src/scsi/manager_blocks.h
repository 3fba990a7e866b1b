// What every manager of ours does with the blocks it is handed: completes
// them with a release store of the status (data and sense already in place),
// tells whether an SC_EXEC_SCSI_CMD block is a data-in command it can carry,
// and names itself and an adapter in an SC_HA_INQUIRY answer.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "scsi/srb.h"

namespace orvane::scsi {

// More than any command of ours asks for; a bigger SRB_BufLen is refused
// rather than allocated.
inline constexpr std::uint32_t kMaxManagerTransfer = 64 * 1024;

// The final status goes last, so a waiting program that reads it (acquire)
// finds the data and sense bytes written before it.
inline void StoreStatus(std::uint8_t& status, std::uint8_t value) {
  std::atomic_ref<std::uint8_t>(status).store(value, std::memory_order_release);
}

// Data-in only, a CDB of 1 to 16 bytes, a transfer within the limit and a
// buffer whenever bytes are to be moved.
inline bool IsDataInRequest(const SRB_ExecSCSICmd& b) {
  return (b.SRB_Flags & SRB_DIR_OUT) == 0 && b.SRB_CDBLen != 0 && b.SRB_CDBLen <= sizeof b.CDBByte &&
         b.SRB_BufLen <= kMaxManagerTransfer && (b.SRB_BufLen == 0 || b.SRB_BufPointer != nullptr);
}

// HA_ManagerId and HA_Identifier: each text cut at 16 bytes, NUL-padded when
// shorter.
inline void SetAdapterNames(SRB_HAInquiry& b, std::string_view managerId, std::string_view identifier) {
  std::memset(b.HA_ManagerId, 0, sizeof b.HA_ManagerId);
  std::memcpy(b.HA_ManagerId, managerId.data(), std::min(managerId.size(), sizeof b.HA_ManagerId));
  std::memset(b.HA_Identifier, 0, sizeof b.HA_Identifier);
  std::memcpy(b.HA_Identifier, identifier.data(), std::min(identifier.size(), sizeof b.HA_Identifier));
}

}  // namespace orvane::scsi
