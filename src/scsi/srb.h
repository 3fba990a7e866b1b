// ASPI for Win32 request blocks, status codes and commands.
//
// The three block forms keep the byte layout of the ASPI for Win32 header
// (wnaspi32.h) so that a manager, ours or anyone's, reads the fields where
// it expects them. The header was written for 32-bit Windows, where both
// pointer fields of SRB_ExecSCSICmd are 4 bytes. On a 64-bit target they are
// 8 bytes each; the block stays 80 bytes, and CDBByte and SenseArea stay at
// offsets 48 and 64, because the extra 8 bytes are taken out of the reserved
// SRB_Rsvd2 area (20 bytes on 32-bit, 12 on 64-bit).
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane::scsi {

// Commands (SRB_Cmd).
inline constexpr std::uint8_t SC_HA_INQUIRY = 0x00;
inline constexpr std::uint8_t SC_GET_DEV_TYPE = 0x01;
inline constexpr std::uint8_t SC_EXEC_SCSI_CMD = 0x02;

// Request status (SRB_Status), and the manager status in the support information.
inline constexpr std::uint8_t SS_PENDING = 0x00;
inline constexpr std::uint8_t SS_COMP = 0x01;
inline constexpr std::uint8_t SS_ABORTED = 0x02;
inline constexpr std::uint8_t SS_ABORT_FAIL = 0x03;
inline constexpr std::uint8_t SS_ERR = 0x04;
inline constexpr std::uint8_t SS_INVALID_CMD = 0x80;
inline constexpr std::uint8_t SS_INVALID_HA = 0x81;
inline constexpr std::uint8_t SS_NO_DEVICE = 0x82;
inline constexpr std::uint8_t SS_INVALID_SRB = 0xE0;
inline constexpr std::uint8_t SS_NO_ASPI = 0xE7;

// Request flags (SRB_Flags).
inline constexpr std::uint8_t SRB_DIR_IN = 0x08;
inline constexpr std::uint8_t SRB_DIR_OUT = 0x10;

// Target status of a command that ended in CHECK CONDITION (SRB_TargStat).
inline constexpr std::uint8_t STATUS_CHKCOND = 0x02;

// Host adapter status (SRB_HaStat): the command did not reach the drive,
// or did not come back, for a reason of the host's. The program's managers
// give one of these for a drive that is there but cannot be reached now (held
// by another program, a host reset or error): asked again later, it answers.
inline constexpr std::uint8_t HASTAT_OK = 0x00;
inline constexpr std::uint8_t HASTAT_TIMEOUT = 0x09;          // waited to be processed, and was not
inline constexpr std::uint8_t HASTAT_COMMAND_TIMEOUT = 0x0B;  // the command ran out of time
inline constexpr std::uint8_t HASTAT_BUS_RESET = 0x0E;
inline constexpr std::uint8_t HASTAT_SEL_TO = 0x11;     // selection timed out
inline constexpr std::uint8_t HASTAT_PHASE_ERR = 0x14;  // the host saw the command go wrong

inline constexpr std::size_t SENSE_LEN = 14;

#pragma pack(push, 1)

// SC_HA_INQUIRY: what the manager knows of one host adapter.
struct SRB_HAInquiry {
  std::uint8_t SRB_Cmd;
  std::uint8_t SRB_Status;
  std::uint8_t SRB_HaId;
  std::uint8_t SRB_Flags;
  std::uint32_t SRB_Hdr_Rsvd;
  std::uint8_t HA_Count;
  std::uint8_t HA_SCSI_ID;
  std::uint8_t HA_ManagerId[16];
  std::uint8_t HA_Identifier[16];
  std::uint8_t HA_Unique[16];
  std::uint16_t HA_Rsvd1;
};

// SC_GET_DEV_TYPE: whether a device answers at a target and LUN.
struct SRB_GDEVBlock {
  std::uint8_t SRB_Cmd;
  std::uint8_t SRB_Status;
  std::uint8_t SRB_HaId;
  std::uint8_t SRB_Flags;
  std::uint32_t SRB_Hdr_Rsvd;
  std::uint8_t SRB_Target;
  std::uint8_t SRB_Lun;
  std::uint8_t SRB_DeviceType;
  std::uint8_t SRB_Rsvd1;
};

// SC_EXEC_SCSI_CMD: one SCSI command with its data buffer and sense area.
struct SRB_ExecSCSICmd {
  std::uint8_t SRB_Cmd;
  std::uint8_t SRB_Status;
  std::uint8_t SRB_HaId;
  std::uint8_t SRB_Flags;
  std::uint32_t SRB_Hdr_Rsvd;
  std::uint8_t SRB_Target;
  std::uint8_t SRB_Lun;
  std::uint16_t SRB_Rsvd1;
  std::uint32_t SRB_BufLen;
  std::uint8_t* SRB_BufPointer;
  std::uint8_t SRB_SenseLen;
  std::uint8_t SRB_CDBLen;
  std::uint8_t SRB_HaStat;
  std::uint8_t SRB_TargStat;
  void* SRB_PostProc;
  // 20 bytes on 32-bit targets; the two wider pointers of a 64-bit target
  // take 8 of them.
  std::uint8_t SRB_Rsvd2[28 - 2 * sizeof(void*)];
  std::uint8_t CDBByte[16];
  std::uint8_t SenseArea[SENSE_LEN + 2];
};

#pragma pack(pop)

static_assert(sizeof(SRB_HAInquiry) == 60);
static_assert(sizeof(SRB_GDEVBlock) == 12);
static_assert(sizeof(SRB_ExecSCSICmd) == 80);
static_assert(offsetof(SRB_ExecSCSICmd, CDBByte) == 48);
static_assert(offsetof(SRB_ExecSCSICmd, SenseArea) == 64);
static_assert(offsetof(SRB_HAInquiry, HA_Identifier) == 26);

}  // namespace orvane::scsi
