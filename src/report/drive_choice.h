// Which drives the reports cover: every CD-ROM drive in the drop-down order,
// or those named with --drive, in the order named.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "scsi/drives.h"

namespace orvane::report {

// "1:0" or "[1:0]": a host adapter and a target id, as an entry shows them.
std::optional<std::pair<int, int>> ParseDriveAddress(std::string_view text);

struct DriveChoiceError {
  std::string message;  // names the drive and lists the ones offered
};

// The indexes into entries of the drives named, in the order named, each
// drive once; every entry when none is named. A name is an entry's
// HA:TARGET or, when drives is given, a name the platform knows the drive by
// (Drives::FindDevice). A name that matches no entry is refused.
std::variant<std::vector<int>, DriveChoiceError> ChooseDrives(const std::vector<std::string>& entries,
                                                               const std::vector<std::string>& named,
                                                               const scsi::Drives* drives);

}  // namespace orvane::report
