// Finding watched drives again after the bus was scanned anew. A drive that
// is unplugged and plugged in again may come back at another place (a USB
// drive gets a new SCSI host), and a scan may renumber the adapters of the
// drives that stayed: each watched drive is looked for by the name its
// INQUIRY gave (vendor, product and revision).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "scsi/discovery.h"

namespace orvane::watch {

// For each watched drive (its name and place as last found), the index in
// `now` of the same drive: first the same name at the same place; then,
// taken in the watched order, the same name at a place where `before` (the
// previous scan) had no drive of that name, so that a drive that came back
// elsewhere is not confused with an identical one that was there all along.
// nullopt where neither is found; no index is given twice.
std::vector<std::optional<std::size_t>> FindWatchedDrives(const scsi::CdromDrives& watched,
                                                          const scsi::CdromDrives& before,
                                                          const scsi::CdromDrives& now);

// What marks a drive beyond its name and place, each empty where it is not
// known: the identity the system gives it while it stays plugged in (see
// scsi::Drives::Identity), and the serial number the drive itself answers
// (GET CONFIGURATION, feature 0108h), which stays when it is plugged in
// elsewhere.
struct DriveMarks {
  std::string identity;
  std::string serial;
  bool operator==(const DriveMarks&) const = default;
};

// The same, with the marks of each drive of `watched` and of `now`:
//  - a drive whose identity is found again is there, whatever place a scan
//    gave it now, and a drive that carries another watched drive's identity
//    is never taken for it;
//  - two serial numbers that are both known and differ are two drives, even
//    at the same identity (the system gives a freed host number to the next
//    host), and a drive that came back with the watched drive's serial
//    number is taken before any other of its name that came meanwhile;
//  - a drive of the watched drive's name that comes back elsewhere is told
//    from an identical one that was there all along by the identities of
//    `before` (beforeMarks, one per drive of `before`): one whose identity
//    `before` had was there; only where identities are not known, by the
//    places of `before`.
std::vector<std::optional<std::size_t>> FindWatchedDrives(const scsi::CdromDrives& watched,
                                                          const std::vector<DriveMarks>& watchedMarks,
                                                          const scsi::CdromDrives& before,
                                                          const std::vector<DriveMarks>& beforeMarks,
                                                          const scsi::CdromDrives& now,
                                                          const std::vector<DriveMarks>& nowMarks);

}  // namespace orvane::watch
