#include "scsi/sim/simulated_drives.h"

#include <string>
#include <utility>
#include <vector>

#include "scsi/sim/simulated_manager.h"

namespace orvane::scsi {

namespace {

class SimulatedDrives final : public Drives {
 public:
  explicit SimulatedDrives(BusDescription bus) : manager_(std::move(bus)) { manager_.RecordSent(false); }
  Wnaspi32& Manager() override { return manager_; }
  Win32& Platform() override { return manager_; }
  std::vector<std::string> PermissionHints() const override { return {}; }

 private:
  SimulatedManager manager_;
};

}  // namespace

std::unique_ptr<Drives> MakeSimulatedDrives(BusDescription bus) {
  return std::make_unique<SimulatedDrives>(std::move(bus));
}

}  // namespace orvane::scsi
