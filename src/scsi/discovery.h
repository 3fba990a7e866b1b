// Device discovery: every host adapter, targets 0 to 7 at LUN 0, INQUIRY on
// each device that answers, a listing in the status log, and the CD-ROM
// drives kept for the drop-down list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/lines.h"
#include "scsi/scsi_codes.h"
#include "scsi/wnaspi32.h"

namespace orvane::scsi {

struct DiskDevices {
  std::uint16_t HostAdapter = 0;
  std::uint16_t TargetId = 0;
  std::uint16_t Lun = 0;
  std::uint16_t DeviceType = 0;  // INQUIRY byte 0 bits 4-0
  // Vendor, product and revision joined by single blanks, each byte as it
  // came (one Latin-1 character per byte), up to its field's first NUL.
  std::string DeviceName;
};

// The CD-ROM drives (peripheral device type 5) in adapter, then target order.
using CdromDrives = std::vector<DiskDevices>;

inline constexpr std::array<std::string_view, 10> DeviceTypeNames = {
    "Disk Device",    "Tape Device",           "Printer",        "Processor",
    "WriteOnce Device", "CD-ROM Device",       "Scanner",        "Optical Memory Device",
    "Medium Changer", "Comunication Device",
};

// The listing's one line when the manager's support information does not
// report SS_COMP.
inline constexpr std::string_view kManagerNotAvailableLine = "SCSI-Manager not available (perhaps not installed?)";

// The name of a peripheral device type; empty for types without an entry.
std::string_view DeviceTypeName(std::uint16_t type);

// Runs INQUIRY at the device's address; on success fills DeviceType and
// DeviceName and returns true, else returns false and changes nothing.
bool InquireDevice(Wnaspi32& aspi, DiskDevices& device);

// Builds cdromDrives anew and appends the bus listing to lines. Returns
// false when the manager's support information does not report SS_COMP (the
// listing is then kManagerNotAvailableLine alone), true once the bus was
// scanned.
bool ScanScsiBus(Wnaspi32& aspi, LineList& lines, CdromDrives& cdromDrives);

}  // namespace orvane::scsi
