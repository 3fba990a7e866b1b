#include "watch/relocation.h"

#include <algorithm>

namespace orvane::watch {

namespace {

bool SameNameAndPlace(const scsi::DiskDevices& a, const scsi::DiskDevices& b) {
  return a.DeviceName == b.DeviceName && a.HostAdapter == b.HostAdapter && a.TargetId == b.TargetId;
}

}  // namespace

std::vector<std::optional<std::size_t>> FindWatchedDrives(const scsi::CdromDrives& watched,
                                                          const scsi::CdromDrives& before,
                                                          const scsi::CdromDrives& now) {
  return FindWatchedDrives(watched, std::vector<DriveMarks>(watched.size()), before,
                           std::vector<DriveMarks>(before.size()), now, std::vector<DriveMarks>(now.size()));
}

std::vector<std::optional<std::size_t>> FindWatchedDrives(const scsi::CdromDrives& watched,
                                                          const std::vector<DriveMarks>& watchedMarks,
                                                          const scsi::CdromDrives& before,
                                                          const std::vector<DriveMarks>& beforeMarks,
                                                          const scsi::CdromDrives& now,
                                                          const std::vector<DriveMarks>& nowMarks) {
  std::vector<std::optional<std::size_t>> found(watched.size());
  std::vector<bool> taken(now.size(), false);
  // Two known serial numbers that differ: two drives, whatever else they share.
  const auto serialsDiffer = [&](std::size_t w, std::size_t n) {
    return !watchedMarks[w].serial.empty() && !nowMarks[n].serial.empty() &&
           watchedMarks[w].serial != nowMarks[n].serial;
  };
  // A drive that carries a watched drive's identity (and no other serial
  // number) is that drive, and no other watched drive's.
  for (std::size_t n = 0; n < now.size(); ++n) {
    if (nowMarks[n].identity.empty()) continue;
    for (std::size_t w = 0; w < watched.size(); ++w)
      if (watchedMarks[w].identity == nowMarks[n].identity && !serialsDiffer(w, n)) taken[n] = true;
  }
  for (std::size_t w = 0; w < watched.size(); ++w) {
    if (watchedMarks[w].identity.empty()) continue;
    for (std::size_t n = 0; n < now.size(); ++n) {
      if (nowMarks[n].identity == watchedMarks[w].identity && now[n].DeviceName == watched[w].DeviceName &&
          !serialsDiffer(w, n)) {
        found[w] = n;
        break;
      }
    }
  }
  const auto take = [&](std::size_t w, auto&& fits) {
    for (std::size_t n = 0; n < now.size(); ++n) {
      if (taken[n] || serialsDiffer(w, n) || !fits(n)) continue;
      taken[n] = true;
      found[w] = n;
      return;
    }
  };
  // Was drive n of `now` there at the last scan? By its identity where it
  // has one, else by its name and place.
  const auto wasThere = [&](std::size_t n) {
    if (!nowMarks[n].identity.empty())
      return std::ranges::any_of(beforeMarks, [&](const DriveMarks& b) { return b.identity == nowMarks[n].identity; });
    return std::ranges::any_of(before, [&](const auto& b) { return SameNameAndPlace(b, now[n]); });
  };
  // A drive come back with its serial number: before any other of its name
  // that came meanwhile. (Not one that was there all along: some bridges
  // give every unit the same serial number.)
  for (std::size_t w = 0; w < watched.size(); ++w) {
    if (found[w] || watchedMarks[w].serial.empty()) continue;
    take(w, [&](std::size_t n) {
      return now[n].DeviceName == watched[w].DeviceName && nowMarks[n].serial == watchedMarks[w].serial &&
             !wasThere(n);
    });
  }
  for (std::size_t w = 0; w < watched.size(); ++w) {
    // A watched drive whose identity is known and not found is not there:
    // an identical drive at its old place is another.
    if (found[w] || !watchedMarks[w].identity.empty()) continue;
    take(w, [&](std::size_t n) { return SameNameAndPlace(now[n], watched[w]); });
  }
  for (std::size_t w = 0; w < watched.size(); ++w) {
    if (found[w]) continue;
    take(w, [&](std::size_t n) { return now[n].DeviceName == watched[w].DeviceName && !wasThere(n); });
  }
  return found;
}

}  // namespace orvane::watch
