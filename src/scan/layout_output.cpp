/*
 * Turns a disc layout into the report's text lines and into JSON. Both forms walk the sessions in
 * order and the tracks within each, and keep no state between calls. They differ in device text:
 * the lines carry its bytes unchanged, while the JSON side passes it through Text, because the
 * JSON library expects UTF-8 strings.
 */
#include "scan/layout_output.h"

#include <fmt/format.h>

#include "common/latin1.h"
#include "scan/scan_output.h"

namespace orvane::scan {

namespace {

// CD sectors per second of audio.
constexpr double kCdSectorsPerSecond = 75.0;

const char* SourceText(disc::LayoutSource source) {
  switch (source) {
    case disc::LayoutSource::TrackInformation: return "READ TRACK INFORMATION";
    case disc::LayoutSource::FullToc: return "the full TOC";
    case disc::LayoutSource::Toc: return "the TOC";
    // Leaves the switch for the return below, which also answers for a value outside the
    // enumerators.
    case disc::LayoutSource::Capacity: break;
  }
  return "READ CAPACITY";
}

std::string Counted(std::size_t n, const char* one, const char* many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

// "\"Title\" / Performer", or either alone; empty without both.
std::string TextOf(const std::optional<std::string>& title, const std::optional<std::string>& performer) {
  std::string out;
  if (title) out = "\"" + *title + "\"";
  // The separator depends on a title having been written, so a performer alone comes out bare,
  // without quotes or slash.
  if (performer) out += (out.empty() ? "" : " / ") + *performer;
  return out;
}

// An absent text becomes null instead of dropping the member, so the set of keys stays the same
// for every disc.
nlohmann::ordered_json Text(const std::optional<std::string>& latin1) {
  return latin1 ? nlohmann::ordered_json(Latin1ToUtf8(*latin1)) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::vector<std::string> LayoutLines(const disc::DiscLayout& layout) {
  std::vector<std::string> lines;
  const auto tracks = layout.Tracks();
  lines.push_back(fmt::format("Layout - from {}, {}, {}", SourceText(layout.source),
                              Counted(layout.sessions.size(), "session", "sessions"),
                              Counted(tracks.size(), "track", "tracks")));
  if (layout.mcn) lines.push_back("Catalogue Number - " + *layout.mcn);
  if (const auto album = TextOf(layout.title, layout.performer); !album.empty()) lines.push_back("Album - " + album);
  for (const auto& session : layout.sessions) {
    // Needs at least one track in the session: front() and back() of an empty vector are
    // undefined.
    const unsigned first = session.tracks.front().number, last = session.tracks.back().number;
    lines.push_back(first == last ? fmt::format("Session {} - track {}", session.number, first)
                                  : fmt::format("Session {} - tracks {}-{}", session.number, first, last));
    for (const auto& t : session.tracks) {
      // Both ends are inclusive, hence the + 1: 0 to 18,774 is 18,775 sectors, which at 75 a
      // second is about 250 s, or 4m 10s.
      const std::uint64_t sectors = t.last - t.first + 1;
      std::string line = fmt::format("Track {} - ", t.number);
      if (t.audio) {
        line += fmt::format("Audio, {}-{}, {}", scan::Grouped(t.first), scan::Grouped(t.last),
                            scan::DurationText(static_cast<double>(sectors) / kCdSectorsPerSecond));
      } else {
        line += fmt::format("Data{}, {}-{}, {} sectors", t.mode ? fmt::format(" Mode {}", *t.mode) : "",
                            scan::Grouped(t.first), scan::Grouped(t.last), scan::Grouped(sectors));
      }
      if (const auto text = TextOf(t.title, t.performer); !text.empty()) line += ", " + text;
      if (t.isrc) line += ", ISRC " + *t.isrc;
      lines.push_back(std::move(line));
    }
  }
  for (const auto& note : layout.notes) lines.push_back("Layout Note - " + note);
  return lines;
}

nlohmann::ordered_json LayoutJson(const std::optional<disc::DiscLayout>& layout) {
  if (!layout) return nullptr;
  // The ordered type keeps insertion order, so the order of these assignments is the order of the
  // output.
  nlohmann::ordered_json out;
  out["source"] = disc::LayoutSourceName(layout->source);
  out["mcn"] = Text(layout->mcn);
  out["title"] = Text(layout->title);
  out["performer"] = Text(layout->performer);
  // Made an array explicitly, so that a layout without sessions gives [] and not null.
  auto sessions = nlohmann::ordered_json::array();
  for (const auto& s : layout->sessions) {
    auto tracks = nlohmann::ordered_json::array();
    for (const auto& t : s.tracks) {
      nlohmann::ordered_json track;
      track["number"] = t.number;
      track["kind"] = t.audio ? "audio" : "data";
      track["mode"] = t.mode ? nlohmann::ordered_json(*t.mode) : nullptr;
      track["first"] = t.first;
      track["last"] = t.last;
      track["isrc"] = Text(t.isrc);
      track["title"] = Text(t.title);
      track["performer"] = Text(t.performer);
      tracks.push_back(std::move(track));
    }
    // A braced list whose elements are all pairs starting with a string becomes an object, not a
    // nested array.
    sessions.push_back({{"number", s.number}, {"tracks", std::move(tracks)}});
  }
  out["sessions"] = std::move(sessions);
  // Copied without the Latin-1 conversion, so notes must already be valid UTF-8.
  out["notes"] = layout->notes;
  return out;
}

}  // namespace orvane::scan
