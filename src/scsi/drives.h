// The drives a program binds: a manager and the platform calls its
// installation check makes, from one place. Each platform's build links its
// own MakeRealDrives for this machine's own drives (the kernel's SCSI
// pass-through on Linux; on Windows the installed ASPI library or the
// built-in pass-through layer); MakeSimulatedDrives (sim/) binds a simulated
// bus the same way.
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

class Drives {
 public:
  virtual ~Drives() = default;
  virtual Wnaspi32& Manager() = 0;
  virtual Win32& Platform() = 0;
  // One line per drive that could not be opened for lack of rights, saying
  // which rights are needed; empty when every drive opened, and on a
  // simulated bus.
  virtual std::vector<std::string> PermissionHints() const = 0;

  // The names this platform gives the drive at a host adapter and target
  // id, as the last bus scan left them: its nodes on Linux (/dev/sr0,
  // /dev/sg1), its drive letter on Windows (D:). Empty where it has none,
  // and on a simulated bus.
  virtual std::vector<std::string> DeviceNames(int hostAdapter, int targetId) const {
    (void)hostAdapter;
    (void)targetId;
    return {};
  }
  // What the system calls the drive at a host adapter and target id as the
  // last scan placed it, which stays while the drive stays plugged in even
  // when a scan renumbers the adapters: "H:C:T:L" of its SCSI host as sysfs
  // names it on Linux, its port, path, target and LUN on Windows. Empty
  // where the platform gives none (an installed ASPI library, a simulated
  // bus).
  virtual std::string Identity(int hostAdapter, int targetId) const {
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

// This machine's own drives.
std::unique_ptr<Drives> MakeRealDrives();

}  // namespace orvane::scsi
