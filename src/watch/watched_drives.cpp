/*
 * Keeps what is known of each watched drive and finds the drives again after a bus scan. Relocate
 * has RelocateWatched rescan and match the old marks against the new, then stores the outcome
 * under the mutex through which Entry, Text and Record read. The lists run in parallel, one
 * element per watched drive in the same order.
 */
#include "watch/watched_drives.h"

#include <algorithm>

#include "disc/drive_caps.h"

namespace orvane::watch {

// An index past the scan's end gives empty marks, and a drive without a serial number gets an
// empty one.
DriveMarks MarksOf(report::ReportSession& session, std::size_t index) {
  const scsi::CdromDrives& drives = session.BusDrives();
  if (index >= drives.size()) return {};
  const scsi::DiskDevices& d = drives[index];
  return {session.Identity(index), disc::ReadDriveSerial(session.Manager(), d.HostAdapter, d.TargetId).value_or("")};
}

std::optional<std::vector<std::optional<std::size_t>>> RelocateWatched(report::ReportSession& session,
                                                                       const scsi::CdromDrives& watched,
                                                                       const std::vector<DriveMarks>& watchedMarks,
                                                                       const std::vector<bool>& busy) {
  // Copied, and the identities read, before the rescan: both go by index into the session's
  // current scan, which RescanBus replaces.
  const scsi::CdromDrives before = session.BusDrives();
  std::vector<DriveMarks> beforeMarks;
  for (std::size_t i = 0; i < before.size(); ++i) beforeMarks.push_back({session.Identity(i), {}});
  if (!session.RescanBus()) return std::nullopt;
  const scsi::CdromDrives& now = session.BusDrives();
  std::vector<DriveMarks> nowMarks;
  for (std::size_t i = 0; i < now.size(); ++i) {
    // Only a drive that might be a watched one is asked for its serial
    // number, and never one busy with a report.
    const std::string identity = session.Identity(i);
    const bool candidate = std::ranges::any_of(
        watched, [&](const scsi::DiskDevices& w) { return w.DeviceName == now[i].DeviceName; });
    bool making = false;
    // The second bound lets busy be shorter than watched; with the default empty list no drive
    // counts as busy.
    for (std::size_t w = 0; w < watched.size() && w < busy.size(); ++w) {
      if (!busy[w]) continue;
      // Place counts only where the new entry has no identity. If a busy drive was at adapter 1,
      // target 0, a nameless entry there is taken for it and not asked, but an entry with another
      // identity there is not.
      making = making || (identity.empty() ? watched[w].HostAdapter == now[i].HostAdapter &&
                                                 watched[w].TargetId == now[i].TargetId
                                           : identity == watchedMarks[w].identity);
    }
    nowMarks.push_back(candidate && !making ? MarksOf(session, i) : DriveMarks{identity, {}});
  }
  return FindWatchedDrives(watched, watchedMarks, before, beforeMarks, now, nowMarks);
}

// count_ is declared before entries_, so the size is read before the vector is moved from.
WatchedDrives::WatchedDrives(report::ReportSession& session, std::vector<int> entries)
    : session_(session), count_(entries.size()), entries_(std::move(entries)) {
  for (const int entry : entries_) {
    texts_.push_back(session_.Entries()[static_cast<std::size_t>(entry)]);
    records_.push_back(session_.BusDrives()[static_cast<std::size_t>(entry)]);
    marks_.push_back(MarksOf(session_, static_cast<std::size_t>(entry)));
  }
}

int WatchedDrives::Entry(std::size_t i) const {
  std::lock_guard lock(mutex_);
  return entries_[i];
}

std::string WatchedDrives::Text(std::size_t i) const {
  std::lock_guard lock(mutex_);
  return texts_[i];
}

scsi::DiskDevices WatchedDrives::Record(std::size_t i) const {
  std::lock_guard lock(mutex_);
  return records_[i];
}

// An empty result means the scan failed; otherwise there is one element per drive. If the second
// of three drives is missing, the result is place, nullopt, place, and its entry becomes -1.
std::vector<std::optional<std::pair<int, int>>> WatchedDrives::Relocate(const std::vector<bool>& reporting) {
  // Only this thread changes them: they are read here without the lock.
  const auto relocated = RelocateWatched(session_, records_, marks_, reporting);
  // A scan that failed part way: every drive stays where it was.
  if (!relocated) return {};
  const auto& found = *relocated;
  // Taken only after the scan, so threads reading a drive's text or record don't wait for the bus.
  std::lock_guard lock(mutex_);
  std::vector<std::optional<std::pair<int, int>>> places(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!found[i]) {
      // Text, record and marks stay as last found, so a later scan can still match the drive and
      // messages can still name it.
      entries_[i] = -1;
      continue;
    }
    entries_[i] = static_cast<int>(*found[i]);
    records_[i] = session_.BusDrives()[*found[i]];
    // Its serial number, where known, is the one it had: a drive that
    // answered another was not taken for it.
    marks_[i].identity = session_.Identity(*found[i]);
    texts_[i] = session_.Entries()[*found[i]];
    places[i] = std::pair<int, int>{records_[i].HostAdapter, records_[i].TargetId};
  }
  return places;
}

}  // namespace orvane::watch
