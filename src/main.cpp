// orvane: the window over this machine's own drives (Linux SG_IO).
#include <cstdio>

#include "scsi/real_drives.h"
#include "window_qt/application.h"

int main(int argc, char** argv) {
  const auto drives = orvane::scsi::MakeRealDriveManager();
  return orvane::window::RunApplication(argc, argv, drives->Manager(), drives->Platform(), [&] {
    // A drive that could not be opened for lack of rights lists as a failed
    // inquiry; say once what to do about it.
    if (const auto hints = drives->PermissionHints(); !hints.empty())
      std::fprintf(stderr, "%s\n", hints.front().c_str());
  });
}
