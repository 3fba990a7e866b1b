// The machine's own drives on Windows: the installed ASPI manager when there
// is a complete one whose library loads, the built-in layer over the SCSI
// pass-through otherwise. The platform is always the real one, so the
// installation check at start-up sees the same files as the choice made here.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scsi/drives.h"
#include "scsi/windows/aspi_library.h"
#include "scsi/windows/manager_choice.h"
#include "scsi/windows/spti_manager.h"
#include "scsi/windows/windows_calls.h"
#include "scsi/windows/windows_platform.h"

namespace orvane::scsi {

namespace {

class WindowsRealDrives final : public Drives {
 public:
  WindowsRealDrives() {
    library_ = BindInstalledAspi(platform_, windows::SystemDirectory(),
                                 [](const std::string& path) -> std::unique_ptr<Wnaspi32> {
                                   return AspiLibrary::Load(path);
                                 });
    if (!library_) builtIn_ = std::make_unique<SptiManager>(RealSptiSystem());
  }

  Wnaspi32& Manager() override { return library_ ? *library_ : static_cast<Wnaspi32&>(*builtIn_); }
  Win32& Platform() override { return platform_; }
  std::vector<std::string> PermissionHints() const override {
    return builtIn_ ? builtIn_->PermissionHints() : std::vector<std::string>{};
  }
  // An installed ASPI manager knows nothing of drive letters; the built-in
  // layer reaches each drive by its letter.
  std::vector<std::string> DeviceNames(int hostAdapter, int targetId) const override {
    if (!builtIn_) return {};
    const auto letter = builtIn_->DriveLetter(hostAdapter, targetId);
    return letter ? std::vector<std::string>{*letter} : std::vector<std::string>{};
  }
  std::optional<std::pair<int, int>> FindDevice(std::string_view name) const override {
    return builtIn_ ? builtIn_->FindLetter(name) : std::nullopt;
  }
  std::string Identity(int hostAdapter, int targetId) const override {
    return builtIn_ ? builtIn_->DeviceIdentity(hostAdapter, targetId) : std::string();
  }

 private:
  WindowsWin32 platform_;
  std::unique_ptr<Wnaspi32> library_;
  std::unique_ptr<SptiManager> builtIn_;
};

}  // namespace

std::unique_ptr<Drives> MakeRealDrives() { return std::make_unique<WindowsRealDrives>(); }

}  // namespace orvane::scsi
