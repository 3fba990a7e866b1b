// The machine's own drives: the manager and platform calls the programs bind
// when they run on real hardware. Each platform's build links its own
// MakeRealDriveManager (the kernel's SCSI pass-through on Linux; on Windows
// the installed ASPI library or the built-in pass-through layer).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "scsi/win32.h"
#include "scsi/wnaspi32.h"

namespace orvane::scsi {

class RealDrives {
 public:
  virtual ~RealDrives() = default;
  virtual Wnaspi32& Manager() = 0;
  virtual Win32& Platform() = 0;
  // One line per drive that could not be opened for lack of rights, saying
  // which rights are needed; empty when every drive opened.
  virtual std::vector<std::string> PermissionHints() const = 0;
};

std::unique_ptr<RealDrives> MakeRealDriveManager();

}  // namespace orvane::scsi
