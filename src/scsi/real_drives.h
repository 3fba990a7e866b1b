// The machine's own drives: the manager and platform calls the programs bind
// when they run on real hardware. Each platform's build links its own
// MakeRealDriveManager (the kernel's SCSI pass-through on Linux; on Windows
// the installed ASPI library or the built-in pass-through layer).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

  // The names this platform gives the drive at a host adapter and target
  // id, as the last bus scan left them: its nodes on Linux (/dev/sr0,
  // /dev/sg1), its drive letter on Windows (D:). Empty where it has none.
  virtual std::vector<std::string> DeviceNames(int hostAdapter, int targetId) const {
    (void)hostAdapter;
    (void)targetId;
    return {};
  }
  // The host adapter and target id of the drive the platform knows by this
  // name (one of DeviceNames, or on Linux a link to one such as
  // /dev/cdrom); nullopt when none.
  virtual std::optional<std::pair<int, int>> FindDevice(std::string_view name) const {
    (void)name;
    return std::nullopt;
  }
};

std::unique_ptr<RealDrives> MakeRealDriveManager();

}  // namespace orvane::scsi
