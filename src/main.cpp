// orvane: the window over this machine's own drives (Linux SG_IO).
#include <cstdio>

#include "scsi/sg_manager.h"
#include "window/application.h"

int main(int argc, char** argv) {
  const auto drives = orvane::scsi::MakeRealDriveManager();
  return orvane::window::RunApplication(argc, argv, drives->manager, drives->platform, [&] {
    // A drive that could not be opened for lack of rights lists as a failed
    // inquiry; say once what to do about it.
    if (const auto hints = drives->manager.PermissionHints(); !hints.empty())
      std::fprintf(stderr, "%s\n", hints.front().c_str());
  });
}
