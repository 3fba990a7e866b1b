#include "report/relocation.h"

#include <algorithm>

namespace orvane::report {

namespace {

bool SameNameAndPlace(const scsi::DiskDevices& a, const scsi::DiskDevices& b) {
  return a.DeviceName == b.DeviceName && a.HostAdapter == b.HostAdapter && a.TargetId == b.TargetId;
}

}  // namespace

std::vector<std::optional<std::size_t>> FindWatchedDrives(const scsi::CdromDrives& watched,
                                                          const scsi::CdromDrives& before,
                                                          const scsi::CdromDrives& now) {
  std::vector<std::optional<std::size_t>> found(watched.size());
  std::vector<bool> taken(now.size(), false);
  const auto take = [&](std::size_t w, auto&& fits) {
    for (std::size_t n = 0; n < now.size(); ++n) {
      if (taken[n] || !fits(now[n])) continue;
      taken[n] = true;
      found[w] = n;
      return;
    }
  };
  for (std::size_t w = 0; w < watched.size(); ++w)
    take(w, [&](const scsi::DiskDevices& d) { return SameNameAndPlace(d, watched[w]); });
  for (std::size_t w = 0; w < watched.size(); ++w) {
    if (found[w]) continue;
    take(w, [&](const scsi::DiskDevices& d) {
      return d.DeviceName == watched[w].DeviceName &&
             std::none_of(before.begin(), before.end(), [&](const auto& b) { return SameNameAndPlace(b, d); });
    });
  }
  return found;
}

}  // namespace orvane::report
