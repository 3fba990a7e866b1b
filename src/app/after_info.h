// What follows an INFO command on a drive, for every face that goes on
// past the report: the drive's capabilities asked on their own when an error
// ended INFO, the disc's layout, and the read scan. The report tool, its
// watch and the windows' SCAN all make them here, the same way.
#pragma once

#include <optional>
#include <string>

#include "app/handlers.h"
#include "disc/drive_caps.h"
#include "disc/layout.h"
#include "scan/scan.h"
#include "scsi/wnaspi32.h"

namespace orvane::app {

// What the drive can do, asked on its own after an INFO that ended in an
// error (INFO asks it last, so it never got that far); nullopt also when
// the commands cannot be sent.
std::optional<disc::DriveCapabilities> DriveAfterError(disc::DiscSession& session, int hostAdapter, int targetId);

// The disc's layout after an INFO on `program` that read the disc (see
// disc::ReadDiscLayout), from the answers INFO read and the drive's current
// profile; nullopt when not even READ CAPACITY gave its size, or the
// commands cannot be sent.
std::optional<disc::DiscLayout> LayoutAfterInfo(Program& program, int hostAdapter, int targetId,
                                                const std::optional<disc::DriveCapabilities>& drive);

// Why there is no read scan after an INFO: it did not read the disc (one
// that has just come in or is still spinning up is scanned at a later
// INFO), or a stop was asked before the scan began (then there is no scan,
// not one stopped at its first sector). nullopt: scan.
std::optional<std::string> WhyNoScan(bool discWasRead, const scan::ScanOptions& options);

// The read scan after an INFO that read the disc: through `reader`, over
// the layout found (the capacity READ CAPACITY gives without one), with
// the C2 pointers where the drive returns them (options.c2Pointers is set
// here). An error raised inside gives no scan, with its text as why.
scan::ScanOutcome ScanAfterInfo(scsi::Wnaspi32& reader, int hostAdapter, int targetId,
                                const std::optional<disc::DriveCapabilities>& drive,
                                const std::optional<disc::DiscLayout>& layout, scan::ScanOptions options);

}  // namespace orvane::app
