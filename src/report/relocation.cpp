#include "report/relocation.h"

#include <algorithm>

namespace orvane::report {

std::string DriveName(std::string_view entry) {
  const std::size_t open = entry.find('[');
  const std::size_t close = entry.find(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::string(entry);
  return std::string(entry.substr(close + 1));
}

std::vector<std::optional<std::size_t>> FindWatchedDrives(const std::vector<ScannedDrive>& watched,
                                                          const std::vector<ScannedDrive>& before,
                                                          const std::vector<ScannedDrive>& now) {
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
    take(w, [&](const ScannedDrive& d) { return d == watched[w]; });
  for (std::size_t w = 0; w < watched.size(); ++w) {
    if (found[w]) continue;
    take(w, [&](const ScannedDrive& d) {
      return d.name == watched[w].name && std::find(before.begin(), before.end(), d) == before.end();
    });
  }
  return found;
}

}  // namespace orvane::report
