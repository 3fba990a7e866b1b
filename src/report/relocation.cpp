/*
 * Matches the watched drives to the drives of a new scan in three passes, from the surest evidence
 * to the weakest: identity with name, name with place, then name at a place new to that name.
 * `found` and `taken` carry the outcome from pass to pass, so a later one fills only what is still
 * open and leaves claimed drives alone.
 */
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
  // With every identity empty the identity pass matches nothing. The lists still need one element
  // per drive, since they are indexed without a check.
  return FindWatchedDrives(watched, std::vector<std::string>(watched.size()), before, now,
                           std::vector<std::string>(now.size()));
}

std::vector<std::optional<std::size_t>> FindWatchedDrives(const scsi::CdromDrives& watched,
                                                          const std::vector<std::string>& watchedIds,
                                                          const scsi::CdromDrives& before,
                                                          const scsi::CdromDrives& now,
                                                          const std::vector<std::string>& nowIds) {
  std::vector<std::optional<std::size_t>> found(watched.size());
  std::vector<bool> taken(now.size(), false);
  // A drive that carries a watched drive's identity is that drive, and no
  // other watched drive's.
  for (std::size_t n = 0; n < now.size(); ++n)
    if (!nowIds[n].empty() && std::find(watchedIds.begin(), watchedIds.end(), nowIds[n]) != watchedIds.end())
      taken[n] = true;
  // An identity counts only together with the same INQUIRY name.
  for (std::size_t w = 0; w < watched.size(); ++w) {
    if (watchedIds[w].empty()) continue;
    for (std::size_t n = 0; n < now.size(); ++n) {
      if (nowIds[n] == watchedIds[w] && now[n].DeviceName == watched[w].DeviceName) {
        found[w] = n;
        break;
      }
    }
  }
  const auto take = [&](std::size_t w, auto&& fits) {
    for (std::size_t n = 0; n < now.size(); ++n) {
      if (taken[n] || !fits(now[n])) continue;
      taken[n] = true;
      found[w] = n;
      return;
    }
  };
  for (std::size_t w = 0; w < watched.size(); ++w) {
    // A watched drive whose identity is known and not found is not there:
    // an identical drive at its old place is another.
    if (found[w] || !watchedIds[w].empty()) continue;
    take(w, [&](const scsi::DiskDevices& d) { return SameNameAndPlace(d, watched[w]); });
  }
  // A drive whose identity is gone gets its chance here, as plugging it in again may give it a new
  // one. Watched at 2:0, with `before` holding 2:0 and `now` only 3:0, it is found at index 0.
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
