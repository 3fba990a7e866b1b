#include "app/after_info.h"

#include <exception>

#include "disc/read_layout.h"

namespace orvane::app {

std::optional<disc::DriveCapabilities> DriveAfterError(disc::DiscSession& session, int hostAdapter, int targetId) {
  try {
    return disc::ReadDriveCapabilities(session, hostAdapter, targetId);
  } catch (const std::exception&) {
    return std::nullopt;  // an address the commands cannot carry: nothing more to learn
  }
}

std::optional<disc::DiscLayout> LayoutAfterInfo(Program& program, int hostAdapter, int targetId,
                                                const std::optional<disc::DriveCapabilities>& drive) {
  disc::LayoutInputs inputs;
  inputs.capacity = program.disc.capacityAnswer;
  inputs.discInformation = program.disc.discInformationAnswer;
  if (drive)
    for (const auto& p : drive->profiles)
      if (p.current) {
        inputs.currentProfile = p.profile;
        break;
      }
  try {
    disc::DiscLayout layout = disc::ReadDiscLayout(program.aspi, hostAdapter, targetId, inputs);
    if (layout.sessions.empty()) return std::nullopt;  // not even READ CAPACITY: nothing known of the disc
    return layout;
  } catch (const std::exception&) {
    return std::nullopt;  // an address the commands cannot carry
  }
}

std::optional<std::string> WhyNoScan(bool discWasRead, const scan::ScanOptions& options) {
  if (!discWasRead) return "the disc was not read";
  if (options.stopRequested && options.stopRequested()) return "stopped before it began";
  return std::nullopt;
}

scan::ScanOutcome ScanAfterInfo(scsi::Wnaspi32& reader, int hostAdapter, int targetId,
                                const std::optional<disc::DriveCapabilities>& drive,
                                const std::optional<disc::DiscLayout>& layout, scan::ScanOptions options) {
  options.c2Pointers = drive && disc::ReturnsC2Pointers(*drive);
  try {
    return scan::ScanDisc(reader, hostAdapter, targetId, layout ? &*layout : nullptr, options);
  } catch (const std::exception& e) {
    return {std::nullopt, e.what()};
  }
}

}  // namespace orvane::app
