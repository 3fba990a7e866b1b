/*
 * Turns a finished or stopped ScanResult into text lines for people and JSON for programs, reading
 * the result and changing nothing in it. Both forms branch on oneDataTrack: a plain single-track
 * disc gets the short form, any other also gets its protected count and a row per track. Counts
 * and LBAs go through Grouped in the text but stay plain numbers in the JSON. LayoutAndScanLines
 * puts the layout's lines ahead of the scan's.
 */
#include "scan/scan_output.h"

#include "common/latin1.h"
#include "scan/layout_output.h"

#include <fmt/format.h>

#include <cmath>

namespace orvane::scan {

namespace {

// To `places` decimals, the nearest double of that decimal, so that JSON
// writes it short.
double Rounded(double value, int places) {
  // Scaling, rounding and scaling back: 12.345 to 1 place becomes 123.45, then 123, then 12.3.
  const double scale = std::pow(10.0, places);
  return std::round(value * scale) / scale;
}

const char* ReadWith(const TrackScan& t) { return t.readCd ? "READ CD" : "READ(10)"; }

// Called by ScanJson only for discs that are not oneDataTrack. A null C2 value means no pointers
// were read, which a reader must be able to tell from a count of 0.
void AddTracksJson(nlohmann::ordered_json& j, const ScanResult& r) {
  j["protected"] = r.protectedSectors;
  j["c2"] = r.c2 ? nlohmann::ordered_json{{"sectors", r.c2->sectors}, {"bits", r.c2->bits}}
                 : nlohmann::ordered_json(nullptr);
  auto tracks = nlohmann::ordered_json::array();
  for (const TrackScan& t : r.tracks) {
    tracks.push_back({{"number", t.number},
                      {"first", t.first},
                      {"last", t.last},
                      {"read_with", ReadWith(t)},
                      {"readable", t.readable},
                      {"unreadable", t.unreadable},
                      {"c2_sectors", r.c2 && t.readCd ? nlohmann::ordered_json(t.c2Sectors) : nlohmann::ordered_json(nullptr)}});
  }
  j["tracks"] = std::move(tracks);
}

}  // namespace

std::string Grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets one before the 2
    // and one before the 5. Without i > 0, 123 would start with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string DurationText(double seconds) {
  // Rounded to whole seconds before it is split, so 59.6 gives "1m 00s" and not "60s". Negative
  // times count as 0.
  const auto total = static_cast<std::uint64_t>(std::llround(std::max(seconds, 0.0)));
  const std::uint64_t h = total / 3600, m = total / 60 % 60, s = total % 60;
  if (h > 0) return fmt::format("{}h {:02}m {:02}s", h, m, s);
  if (m > 0) return fmt::format("{}m {:02}s", m, s);
  return fmt::format("{}s", s);
}

std::string RangeText(std::uint64_t first, std::uint64_t last) {
  return first == last ? Grouped(first) : Grouped(first) + "-" + Grouped(last);
}

std::string ScanSummary(const ScanResult& r) {
  // The average is told in the disc's own 1x: 1536 kB/s at 153.6 is 10.0x.
  return fmt::format("{} sectors in {}, average {:.1f}x", Grouped(r.sectors), DurationText(r.Seconds()),
                     r.AverageKbps() / r.oneTimesKbps);
}

std::vector<std::string> ScanLines(const ScanResult& r) {
  std::vector<std::string> lines;
  lines.push_back("Scan - " + ScanSummary(r));
  lines.push_back("Readable - " + Grouped(r.readable));
  lines.push_back("Unreadable - " + Grouped(r.UnreadableCount()));
  for (const auto& u : r.unreadable)
    lines.push_back(fmt::format("  {} ({})", RangeText(u.first, u.last), SenseText(u.sense)));
  lines.push_back("Skipped - " + Grouped(r.SkippedCount()));
  lines.push_back("Run-out - " + Grouped(r.runOut));
  if (r.stoppedAt) {
    lines.push_back("Stopped at - " + Grouped(*r.stoppedAt) +
                    (r.stopReason.empty() ? std::string() : " (" + r.stopReason + ")"));
  }
  // A single data track gets this line only when something was refused.
  if (!r.oneDataTrack || r.protectedSectors > 0) lines.push_back("Protected - " + Grouped(r.protectedSectors));
  if (r.c2) lines.push_back(fmt::format("C2 errors - {} sectors, {} bits", Grouped(r.c2->sectors), Grouped(r.c2->bits)));
  if (!r.oneDataTrack) {
    for (const TrackScan& t : r.tracks) {
      std::string line = fmt::format("Track {} - {}, {}: {} readable, {} unreadable", t.number, ReadWith(t),
                                     RangeText(t.first, t.last), Grouped(t.readable), Grouped(t.unreadable));
      if (r.c2 && t.readCd) line += fmt::format(", {} with C2 errors", Grouped(t.c2Sectors));
      lines.push_back(line);
    }
  }
  for (const std::string& note : r.notes) lines.push_back("Note - " + note);
  return lines;
}

nlohmann::ordered_json ScanJson(const ScanResult& r) {
  nlohmann::ordered_json j;
  j["sectors"] = r.sectors;
  j["readable"] = r.readable;
  auto unreadable = nlohmann::ordered_json::array();
  for (const auto& u : r.unreadable)
    unreadable.push_back({{"first", u.first}, {"last", u.last}, {"sense", SenseText(u.sense)}});
  j["unreadable"] = std::move(unreadable);
  auto skipped = nlohmann::ordered_json::array();
  for (const auto& s : r.skipped) skipped.push_back({{"first", s.first}, {"last", s.last}});
  j["skipped"] = std::move(skipped);
  j["run_out"] = r.runOut;
  auto zones = nlohmann::ordered_json::array();
  for (const auto& z : r.zones) {
    // A zone in a gap between sessions has null for its speed; 0 is left for a recorded zone where
    // nothing was timed.
    zones.push_back({{"first", z.first},
                     {"last", z.last},
                     {"kbps", z.recorded ? nlohmann::ordered_json(Rounded(z.Kbps(), 1)) : nlohmann::ordered_json(nullptr)}});
  }
  j["zones"] = std::move(zones);
  j["seconds"] = Rounded(r.Seconds(), 3);
  j["stopped_at"] = r.stoppedAt ? nlohmann::ordered_json(*r.stoppedAt) : nlohmann::ordered_json(nullptr);
  // Left out after a stop on request, which sets stopped_at but gives no reason.
  if (!r.stopReason.empty()) j["stop_reason"] = r.stopReason;
  if (!r.oneDataTrack) {
    AddTracksJson(j, r);
  } else if (r.protectedSectors > 0) {
    j["protected"] = r.protectedSectors;
  }
  if (!r.notes.empty()) j["notes"] = r.notes;
  return j;
}

std::vector<std::string> LayoutAndScanLines(const std::optional<disc::DiscLayout>& layout,
                                            const std::optional<ScanResult>& scan, std::string_view scanNote) {
  std::vector<std::string> out;
  if (layout)
    for (const auto& line : LayoutLines(*layout)) out.push_back(PrintableText(line));
  if (scan) {
    // The loop keeps the returned vector alive, so its strings can be moved out.
    for (auto& line : ScanLines(*scan)) out.push_back(std::move(line));
  } else if (!scanNote.empty()) {
    // The note appears only in place of a scan; with no layout, scan or note the list is empty.
    out.push_back("Scan - none: " + std::string(scanNote));
  }
  return out;
}

}  // namespace orvane::scan
