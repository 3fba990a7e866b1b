// An installed ASPI manager library (wnaspi32.dll), bound when the program
// loads: the two entry points are looked up once and every call goes
// straight to them.
//
// A 64-bit program can only load a 64-bit library, which must share the
// 64-bit request block layout of scsi/srb.h: SRB_ExecSCSICmd is 80 bytes,
// its two pointers (SRB_BufPointer, SRB_PostProc) 8 bytes each, taken out of
// SRB_Rsvd2, so that CDBByte stays at offset 48 and SenseArea at 64.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "scsi/windows/windows_calls.h"
#include "scsi/wnaspi32.h"

namespace orvane::scsi {

class AspiLibrary final : public Wnaspi32 {
 public:
  // nullptr when the library cannot be loaded or lacks either entry point.
  static std::unique_ptr<AspiLibrary> Load(const std::string& path);

  explicit AspiLibrary(windows::AspiEntryPoints entry) : entry_(entry) {}

  std::uint32_t GetASPI32SupportInfo() override { return entry_.supportInfo(); }
  std::uint32_t SendASPI32Command(void* srb) override { return entry_.sendCommand(srb); }

 private:
  windows::AspiEntryPoints entry_;
};

}  // namespace orvane::scsi
