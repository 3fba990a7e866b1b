#include "report/drive_choice.h"

#include <algorithm>
#include <charconv>

#include "common/latin1.h"
#include "app/handlers.h"
#include "report/report.h"

namespace orvane::report {

namespace {

// A host adapter number or a target id: decimal digits, and a byte's value,
// as the request block's field holds it.
std::optional<int> AddressByte(std::string_view digits) {
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || value > 255) return std::nullopt;
  return value;
}

std::string Offered(const scsi::CdromDrives& offered, const scsi::Drives* drives) {
  if (offered.empty()) return "No CD-ROM drive is offered.";
  std::string out = "The drives offered:";
  for (const scsi::DiskDevices& drive : offered) {
    out += "\n  " + PrintableText(app::DriveEntry(drive));
    if (!drives) continue;
    const auto names = drives->DeviceNames(drive.HostAdapter, drive.TargetId);
    for (std::size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "  (" : ", ") + PrintableText(names[i]);
    if (!names.empty()) out += ")";
  }
  return out;
}

}  // namespace

std::optional<std::pair<int, int>> ParseDriveAddress(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto ha = AddressByte(text.substr(0, colon));
  const auto target = AddressByte(text.substr(colon + 1));
  if (!ha || !target) return std::nullopt;
  return std::pair{*ha, *target};
}

std::variant<std::vector<int>, DriveChoiceError> ChooseDrives(const scsi::CdromDrives& offered,
                                                               const std::vector<std::string>& named,
                                                               const scsi::Drives* drives) {
  std::vector<int> chosen;
  if (named.empty()) {
    for (int i = 0; i < static_cast<int>(offered.size()); ++i) chosen.push_back(i);
    return chosen;
  }
  for (const std::string& name : named) {
    auto address = ParseDriveAddress(name);
    if (!address && drives) address = drives->FindDevice(name);
    int found = -1;
    for (int i = 0; address && i < static_cast<int>(offered.size()); ++i) {
      const scsi::DiskDevices& drive = offered[static_cast<std::size_t>(i)];
      if (std::pair<int, int>(drive.HostAdapter, drive.TargetId) == *address) {
        found = i;
        break;
      }
    }
    if (found < 0)
      return DriveChoiceError{"--drive " + PrintableText(name) + ": no such CD-ROM drive. " + Offered(offered, drives)};
    if (std::ranges::find(chosen, found) == chosen.end()) chosen.push_back(found);
  }
  return chosen;
}

}  // namespace orvane::report
