// Finding watched drives again after the bus was scanned anew. A drive that
// is unplugged and plugged in again may come back at another place (a USB
// drive gets a new SCSI host), and a scan may renumber the adapters of the
// drives that stayed: each watched drive is looked for by its name (the
// entry's text after "[HA:TARGET]": vendor, product and revision).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::report {

struct ScannedDrive {
  std::string name;
  int hostAdapter = 0;
  int targetId = 0;
  bool operator==(const ScannedDrive&) const = default;
};

// The entry's text after its "[HA:TARGET]" (all of it when there is none).
std::string DriveName(std::string_view entry);

// For each watched drive (its name and last place), the index in `now` of
// the same drive: first the same name at the same place; then, taken in the
// watched order, the same name at a place where `before` (the previous
// scan) had no drive of that name, so that a drive that came back elsewhere
// is not confused with an identical one that was there all along. nullopt
// where neither is found; no index is given twice.
std::vector<std::optional<std::size_t>> FindWatchedDrives(const std::vector<ScannedDrive>& watched,
                                                          const std::vector<ScannedDrive>& before,
                                                          const std::vector<ScannedDrive>& now);

}  // namespace orvane::report
