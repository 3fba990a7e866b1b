// The way a watched drive's reports reach it while the bus may be scanned
// again. A report (INFO and the read scan after it, which may take twenty
// minutes) is no poll: a bus scan does not wait for it, and the other
// drives keep their polls. Such a scan may give the drive's adapter another
// number (a USB drive unplugged beside it takes its host away), so every
// command of a report goes through the drive's route, which sends it to
// where the drive is now. The bus scan waits only for the routed commands in
// flight, one per drive at most, and none starts while it runs.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <mutex>
#include <utility>
#include <vector>

#include "scsi/wnaspi32.h"

namespace orvane::watch {

class DriveRoutes {
 public:
  using Place = std::pair<int, int>;  // adapter, target
  // The watched drives' places, by the watch's index.
  explicit DriveRoutes(std::vector<Place> places);

  // Runs change (the bus scanned again) with no routed command in flight;
  // a command asked meanwhile waits until change is done. The drives'
  // commands follow each other closely: the bus scan is let in ahead of
  // the next ones, not after every drive has paused at once.
  template <typename Change>
  void WithoutCommands(Change&& change) {
    std::unique_lock lock(mutex_);
    rescanning_ = true;
    changed_.wait(lock, [this] { return inFlight_ == 0; });
    change();
    rescanning_ = false;
    lock.unlock();
    changed_.notify_all();
  }
  // Inside WithoutCommands: where drive i is now; nullopt where the bus scan
  // did not find it, and its commands end as for a drive that has gone.
  void Move(std::size_t i, std::optional<Place> place) { places_[i] = place; }

  // A manager that sends drive i's commands (and its adapter's inquiry)
  // through `manager` to where the drive is now.
  std::unique_ptr<scsi::Wnaspi32> Route(std::size_t i, scsi::Wnaspi32& manager);

 private:
  class DriveRoute;
  // Drive i's place for a command that is to be sent, counted in flight;
  // nullopt where it has gone.
  std::optional<Place> Begin(std::size_t i);
  void End();

  std::mutex mutex_;
  std::condition_variable changed_;
  bool rescanning_ = false;
  int inFlight_ = 0;  // routed commands sent and not answered yet
  std::vector<std::optional<Place>> places_;
};

}  // namespace orvane::watch
