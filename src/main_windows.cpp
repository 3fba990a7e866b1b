// orvane.exe: the window over this machine's own drives (the installed ASPI
// library, or the built-in pass-through layer in its place).
#include "scsi/real_drives.h"
#include "window_win32/application.h"

int main() {
  const auto drives = orvane::scsi::MakeRealDriveManager();
  return orvane::window_win32::RunApplication(drives->Manager(), drives->Platform(), [&] {
    // A drive that could not be opened for lack of rights lists as a failed
    // inquiry; say once what to do about it.
    if (const auto hints = drives->PermissionHints(); !hints.empty())
      orvane::window_win32::ShowNoticeBox(hints.front());
  });
}
