// The two entry points of an ASPI manager.
//
// The program talks to drives only through these. Which manager answers (the
// Linux pass-through one, an installed ASPI library or the built-in
// pass-through layer on Windows, or the simulated bus) is decided by whoever
// constructs the program's objects, the way a Windows program gets whatever
// wnaspi32.dll the loader finds: the program's own code never asks.
#pragma once

#include <cstdint>

namespace orvane::scsi {

class Wnaspi32 {
 public:
  virtual ~Wnaspi32() = default;

  // Bits 8-15: the manager's status (SS_COMP when usable);
  // bits 0-7: the number of host adapters.
  virtual std::uint32_t GetASPI32SupportInfo() = 0;

  // Takes an SRB_HAInquiry, SRB_GDEVBlock or SRB_ExecSCSICmd (told apart by
  // SRB_Cmd, the first byte) and reports completion in its SRB_Status.
  // SC_HA_INQUIRY and SC_GET_DEV_TYPE complete before the call returns.
  // SC_EXEC_SCSI_CMD may complete later, from another thread: the manager
  // then writes the data buffer and the sense area first and stores the final
  // status last, with release ordering. Every accepted request completes.
  virtual std::uint32_t SendASPI32Command(void* srb) = 0;
};

}  // namespace orvane::scsi
