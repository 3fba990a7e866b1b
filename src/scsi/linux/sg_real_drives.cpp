/*
 * Creates the Drives implementation for this machine, with the default system calls and trees.
 */
#include "scsi/linux/sg_real_drives.h"

namespace orvane::scsi {

std::unique_ptr<Drives> MakeRealDrives() { return std::make_unique<SgRealDrives>(); }

}  // namespace orvane::scsi
