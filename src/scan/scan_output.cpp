#include "scan/scan_output.h"

#include <fmt/format.h>

#include <cmath>

namespace orvane::scan {

namespace {

// To `places` decimals, the nearest double of that decimal, so that JSON
// writes it short.
double Rounded(double value, int places) {
  const double scale = std::pow(10.0, places);
  return std::round(value * scale) / scale;
}

}  // namespace

std::string Grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string DurationText(double seconds) {
  const auto total = static_cast<std::uint64_t>(std::llround(std::max(seconds, 0.0)));
  const std::uint64_t h = total / 3600, m = total / 60 % 60, s = total % 60;
  if (h > 0) return fmt::format("{}h {:02}m {:02}s", h, m, s);
  if (m > 0) return fmt::format("{}m {:02}s", m, s);
  return fmt::format("{}s", s);
}

std::string RangeText(std::uint32_t first, std::uint32_t last) {
  return first == last ? Grouped(first) : Grouped(first) + "-" + Grouped(last);
}

std::string ScanSummary(const ScanResult& r) {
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
  for (const auto& z : r.zones) zones.push_back({{"first", z.first}, {"last", z.last}, {"kbps", Rounded(z.Kbps(), 1)}});
  j["zones"] = std::move(zones);
  j["seconds"] = Rounded(r.Seconds(), 3);
  j["stopped_at"] = r.stoppedAt ? nlohmann::ordered_json(*r.stoppedAt) : nlohmann::ordered_json(nullptr);
  if (!r.stopReason.empty()) j["stop_reason"] = r.stopReason;
  return j;
}

}  // namespace orvane::scan
