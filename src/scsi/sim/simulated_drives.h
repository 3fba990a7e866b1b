// A simulated bus bound as a program binds drives, beside
// MakeRealDrives: the manager answers from the bus description and is
// its own platform; it keeps no copy of the blocks sent, so a long run keeps
// no memory per request. No drive is ever refused for lack of rights.
#pragma once

#include <memory>

#include "scsi/drives.h"
#include "scsi/sim/bus_description.h"

namespace orvane::scsi {

std::unique_ptr<Drives> MakeSimulatedDrives(BusDescription bus);

}  // namespace orvane::scsi
