#include "report/watched_drives.h"

namespace orvane::report {

WatchedDrives::WatchedDrives(ReportSession& session, std::vector<int> entries)
    : session_(session), entries_(std::move(entries)) {
  for (const int entry : entries_) {
    texts_.push_back(session_.Entries()[static_cast<std::size_t>(entry)]);
    records_.push_back(session_.Scanned()[static_cast<std::size_t>(entry)]);
    marks_.push_back(session_.Marks(static_cast<std::size_t>(entry)));
  }
}

std::vector<std::optional<std::pair<int, int>>> WatchedDrives::Relocate() {
  const auto relocated = session_.Relocate(records_, marks_);
  // A scan that failed part way: every drive stays where it was.
  if (!relocated) return {};
  const auto& found = *relocated;
  std::vector<std::optional<std::pair<int, int>>> places(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!found[i]) {
      entries_[i] = -1;
      continue;
    }
    entries_[i] = static_cast<int>(*found[i]);
    records_[i] = session_.Scanned()[*found[i]];
    // Its serial number, where known, is the one it had: a drive that
    // answered another was not taken for it.
    marks_[i].identity = session_.Identity(*found[i]);
    texts_[i] = session_.Entries()[*found[i]];
    places[i] = std::pair<int, int>{records_[i].HostAdapter, records_[i].TargetId};
  }
  return places;
}

}  // namespace orvane::report
