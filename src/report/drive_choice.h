// Which drives the reports cover: every CD-ROM drive in the drop-down order,
// or those named with --drive, in the order named.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "scsi/discovery.h"
#include "scsi/drives.h"

namespace orvane::report {

// "1:0" or "[1:0]": a host adapter and a target id, as an entry shows them,
// each a number from 0 to 255; nullopt for anything else.
std::optional<std::pair<int, int>> ParseDriveAddress(std::string_view text);

struct DriveChoiceError {
  std::string message;  // names the drive and lists the ones offered
};

// The indexes into offered (the scan's records, in the drop-down order) of
// the drives named, in the order named, each drive once; every drive when
// none is named. A name is a drive's HA:TARGET or, when drives is given, a
// name the platform knows the drive by (Drives::FindDevice). A name that
// matches no drive offered is refused.
std::variant<std::vector<int>, DriveChoiceError> ChooseDrives(const scsi::CdromDrives& offered,
                                                               const std::vector<std::string>& named,
                                                               const scsi::Drives* drives);

}  // namespace orvane::report
