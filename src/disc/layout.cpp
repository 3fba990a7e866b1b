#include "disc/layout.h"

namespace orvane::disc {

const char* LayoutSourceName(LayoutSource source) {
  switch (source) {
    case LayoutSource::TrackInformation: return "track_information";
    case LayoutSource::FullToc: return "full_toc";
    case LayoutSource::Toc: return "toc";
    case LayoutSource::Capacity: break;
  }
  return "capacity";
}

std::vector<LayoutTrack> DiscLayout::Tracks() const {
  std::vector<LayoutTrack> out;
  for (const LayoutSession& s : sessions) out.insert(out.end(), s.tracks.begin(), s.tracks.end());
  return out;
}

std::uint64_t DiscLayout::LastSector() const {
  for (auto s = sessions.rbegin(); s != sessions.rend(); ++s)
    if (!s->tracks.empty()) return s->tracks.back().last;
  return 0;
}

DiscLayout CapacityLayout(std::uint64_t lastLba) {
  DiscLayout layout;
  layout.source = LayoutSource::Capacity;
  LayoutTrack track;
  track.number = 1;
  track.audio = false;
  track.first = 0;
  track.last = lastLba;
  layout.sessions.push_back({1, {track}});
  return layout;
}

}  // namespace orvane::disc
