// Finding watched drives again after the bus was scanned anew. A drive that
// is unplugged and plugged in again may come back at another place (a USB
// drive gets a new SCSI host), and a scan may renumber the adapters of the
// drives that stayed: each watched drive is looked for by the name its
// INQUIRY gave (vendor, product and revision).
#pragma once

#include <cstddef>
#include <optional>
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

}  // namespace orvane::report
