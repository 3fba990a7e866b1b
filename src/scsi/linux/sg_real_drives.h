/*
 * Joins one SG_IO manager and one Linux platform object behind the Drives interface, and passes
 * the questions about drives on to that manager. The names, identities and lookups follow the
 * adapter table of the manager's last scan, so a scan through Manager() comes first, and a later
 * scan may give the same adapter number to another device.
 */
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "scsi/linux/linux_platform.h"
#include "scsi/linux/sg_manager.h"
#include "scsi/drives.h"

namespace orvane::scsi {

// What the programs bind when they run on this machine's own drives.
class SgRealDrives final : public Drives {
 public:
  // As SgManager's; tests give their own system calls and trees.
  explicit SgRealDrives(std::unique_ptr<SgSystem> system = std::make_unique<LinuxSgSystem>(),
                        std::string sysfsRoot = "/sys", std::string devRoot = "/dev")
      : manager_(std::move(system), std::move(sysfsRoot), std::move(devRoot)) {}
  // Refers to the member itself, so the reference must not outlive this object.
  Wnaspi32& Manager() override { return manager_; }
  Win32& Platform() override { return platform_; }
  std::vector<std::string> PermissionHints() const override { return manager_.PermissionHints(); }
  std::vector<std::string> DeviceNames(int hostAdapter, int targetId) const override {
    return manager_.DeviceNodes(hostAdapter, targetId);
  }
  std::optional<std::pair<int, int>> FindDevice(std::string_view name) const override {
    return manager_.FindNode(name);
  }
  std::string Identity(int hostAdapter, int targetId) const override {
    return manager_.DeviceIdentity(hostAdapter, targetId);
  }

 private:
  SgManager manager_;
  LinuxWin32 platform_;
};

}  // namespace orvane::scsi
