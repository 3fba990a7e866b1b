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

namespace orvane::report {

// For each watched drive (its name and place as last found), the index in
// `now` of the same drive: first the same name at the same place; then,
// taken in the watched order, the same name at a place where `before` (the
// previous scan) had no drive of that name, so that a drive that came back
// elsewhere is not confused with an identical one that was there all along.
// nullopt where neither is found; no index is given twice.
std::vector<std::optional<std::size_t>> FindWatchedDrives(const scsi::CdromDrives& watched,
                                                          const scsi::CdromDrives& before,
                                                          const scsi::CdromDrives& now);

// The same, where the system gives its drives an identity that stays while
// a drive stays plugged in (see scsi::Drives::Identity), one per drive of
// `watched` and of `now`, empty where there is none: a drive whose identity
// is found again is there, whatever place a scan gave it now, and a drive
// that carries another watched drive's identity is never taken for it.
std::vector<std::optional<std::size_t>> FindWatchedDrives(const scsi::CdromDrives& watched,
                                                          const std::vector<std::string>& watchedIds,
                                                          const scsi::CdromDrives& before,
                                                          const scsi::CdromDrives& now,
                                                          const std::vector<std::string>& nowIds);

}  // namespace orvane::report
