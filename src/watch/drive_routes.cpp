/*
 * Rewrites the address in each routed request block just before it is sent, so a caller may go on
 * using the adapter and target it started with. A command is bracketed by Begin, which blocks
 * during a bus scan and then counts it, and End, which uncounts it. Both share one mutex and
 * condition variable with WithoutCommands, which waits for the count to reach zero.
 */
#include "watch/drive_routes.h"

#include "scsi/manager_blocks.h"
#include "scsi/pending.h"
#include "scsi/srb.h"

namespace orvane::watch {

class DriveRoutes::DriveRoute final : public scsi::Wnaspi32 {
 public:
  DriveRoute(DriveRoutes& routes, std::size_t drive, scsi::Wnaspi32& manager)
      : routes_(routes), drive_(drive), manager_(manager) {}

  std::uint32_t GetASPI32SupportInfo() override { return manager_.GetASPI32SupportInfo(); }

  std::uint32_t SendASPI32Command(void* srb) override {
    // A null block has no command byte to read, so it goes to the manager uncounted.
    if (srb == nullptr) return manager_.SendASPI32Command(srb);
    const std::optional<Place> place = routes_.Begin(drive_);
    // The destructor runs after the return value is computed, so a command stays counted through
    // the wait in Send, and a Fail is uncounted too.
    struct Ending {
      DriveRoutes& routes;
      ~Ending() { routes.End(); }
    } ending{routes_};
    switch (static_cast<std::uint8_t*>(srb)[0]) {
      case scsi::SC_HA_INQUIRY: {
        auto& b = *static_cast<scsi::SRB_HAInquiry*>(srb);
        if (!place) return Fail(b.SRB_Status, scsi::SS_INVALID_HA);
        b.SRB_HaId = static_cast<std::uint8_t>(place->first);
        return Send(srb, b.SRB_Status);
      }
      case scsi::SC_GET_DEV_TYPE: {
        auto& b = *static_cast<scsi::SRB_GDEVBlock*>(srb);
        if (!place) return Fail(b.SRB_Status, scsi::SS_NO_DEVICE);
        b.SRB_HaId = static_cast<std::uint8_t>(place->first);
        b.SRB_Target = static_cast<std::uint8_t>(place->second);
        return Send(srb, b.SRB_Status);
      }
      case scsi::SC_EXEC_SCSI_CMD: {
        auto& b = *static_cast<scsi::SRB_ExecSCSICmd*>(srb);
        if (!place) return Fail(b.SRB_Status, scsi::SS_NO_DEVICE);
        b.SRB_HaId = static_cast<std::uint8_t>(place->first);
        b.SRB_Target = static_cast<std::uint8_t>(place->second);
        return Send(srb, b.SRB_Status);
      }
      default: return manager_.SendASPI32Command(srb);
    }
  }

 private:
  static std::uint32_t Fail(std::uint8_t& status, std::uint8_t value) {
    scsi::StoreStatus(status, value);
    return value;
  }
  // The command is in flight until its status is final: the bus scan waits
  // for that, not only for the manager to accept it.
  std::uint32_t Send(void* srb, std::uint8_t& status) {
    // The return value is dropped because the outcome is read from the block's status byte.
    manager_.SendASPI32Command(srb);
    return scsi::WaitWhilePending(status);
  }

  DriveRoutes& routes_;
  std::size_t drive_;
  scsi::Wnaspi32& manager_;
};

DriveRoutes::DriveRoutes(std::vector<Place> places) : places_(places.begin(), places.end()) {}

std::optional<DriveRoutes::Place> DriveRoutes::Begin(std::size_t i) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !rescanning_; });
  ++inFlight_;
  // Copied under the lock; the count just raised keeps a scan from moving the drive until End.
  return places_[i];
}

void DriveRoutes::End() {
  {
    std::lock_guard lock(mutex_);
    --inFlight_;
  }
  // Wakes all, since a scan and held commands wait on the same condition variable.
  changed_.notify_all();
}

std::unique_ptr<scsi::Wnaspi32> DriveRoutes::Route(std::size_t i, scsi::Wnaspi32& manager) {
  // The route keeps references to this object and to the manager, so both must outlive it.
  return std::make_unique<DriveRoute>(*this, i, manager);
}

}  // namespace orvane::watch
