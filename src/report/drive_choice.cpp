#include "report/drive_choice.h"

#include <algorithm>
#include <charconv>

#include "app/handlers.h"
#include "report/report.h"

namespace orvane::report {

namespace {

std::optional<int> Number(std::string_view digits) {
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::string Offered(const std::vector<std::string>& entries, const scsi::Drives* drives) {
  if (entries.empty()) return "No CD-ROM drive is offered.";
  std::string out = "The drives offered:";
  for (const std::string& entry : entries) {
    out += "\n  " + ForTerminal(entry);
    const auto address = app::ParseDriveEntry(entry);
    if (!drives || !address) continue;
    const auto names = drives->DeviceNames(address->first, address->second);
    for (std::size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "  (" : ", ") + ForTerminal(names[i]);
    if (!names.empty()) out += ")";
  }
  return out;
}

}  // namespace

std::optional<std::pair<int, int>> ParseDriveAddress(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto ha = Number(text.substr(0, colon));
  const auto target = Number(text.substr(colon + 1));
  if (!ha || !target) return std::nullopt;
  return std::pair{*ha, *target};
}

std::variant<std::vector<int>, DriveChoiceError> ChooseDrives(const std::vector<std::string>& entries,
                                                               const std::vector<std::string>& named,
                                                               const scsi::Drives* drives) {
  std::vector<int> chosen;
  if (named.empty()) {
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) chosen.push_back(i);
    return chosen;
  }
  for (const std::string& name : named) {
    auto address = ParseDriveAddress(name);
    if (!address && drives) address = drives->FindDevice(name);
    int found = -1;
    for (int i = 0; address && i < static_cast<int>(entries.size()); ++i) {
      if (app::ParseDriveEntry(entries[static_cast<std::size_t>(i)]) == address) {
        found = i;
        break;
      }
    }
    if (found < 0)
      return DriveChoiceError{"--drive " + ForTerminal(name) + ": no such CD-ROM drive. " + Offered(entries, drives)};
    if (std::ranges::find(chosen, found) == chosen.end()) chosen.push_back(found);
  }
  return chosen;
}

}  // namespace orvane::report
