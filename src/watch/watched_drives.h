// The drives the watch watches, as the drop-down list shows them: for each,
// its entry, the entry's text as last found (what the watch prints beside
// "drive gone"), and the scan's record of it (its name and place), by which
// a new scan finds it again. Relocate runs while no drive is polled (see
// Watch), but may run while a drive makes a report: what it changes is read
// under a lock, as copies.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "watch/relocation.h"
#include "report/report.h"
#include "watch/watch.h"
#include "scsi/discovery.h"

namespace orvane::watch {

// The drive of entry `index`'s identity, and its serial number as it
// answers now (GET CONFIGURATION; empty where it lists none).
DriveMarks MarksOf(report::ReportSession& session, std::size_t index);

// Scans the bus again and finds in it each drive of `watched` (records of
// an earlier scan): the index of its entry now, nullopt where it is not
// found (see FindWatchedDrives). nullopt when the bus scan failed part way.
// busy: by the watched drive's index, those not to be asked for their
// serial number (they are making a report); each is known in the new scan
// by its identity, or where it has none by its place.
std::optional<std::vector<std::optional<std::size_t>>> RelocateWatched(report::ReportSession& session,
                                                                       const scsi::CdromDrives& watched,
                                                                       const std::vector<DriveMarks>& watchedMarks,
                                                                       const std::vector<bool>& busy = {});

class WatchedDrives final : public DriveLocator {
 public:
  // entries: the drop-down entry of each watched drive, by the watch's index.
  WatchedDrives(report::ReportSession& session, std::vector<int> entries);

  std::size_t Count() const { return count_; }
  // Drive i's entry in the drop-down list; -1 when the last scan did not
  // find it.
  int Entry(std::size_t i) const;
  // Drive i's entry text as last found.
  std::string Text(std::size_t i) const;
  // Drive i's record (its name and place) as last found.
  scsi::DiskDevices Record(std::size_t i) const;

  std::vector<std::optional<std::pair<int, int>>> Relocate(const std::vector<bool>& reporting) override;
  std::vector<std::optional<std::pair<int, int>>> Relocate() { return Relocate(std::vector<bool>(count_)); }

 private:
  report::ReportSession& session_;
  std::size_t count_;
  mutable std::mutex mutex_;  // guards what follows, which Relocate changes
  std::vector<int> entries_;
  std::vector<std::string> texts_;
  scsi::CdromDrives records_;
  std::vector<DriveMarks> marks_;  // what the system calls each, and its serial number, as last found
};

}  // namespace orvane::watch
