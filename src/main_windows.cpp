// orvane.exe: the window over this machine's own drives (the installed ASPI
// library, or the built-in pass-through layer in its place).
#include "app/handlers.h"
#include "scsi/drives.h"
#include "window_win32/application.h"

int main() {
  const auto drives = orvane::scsi::MakeRealDrives();
  orvane::app::Program program(*drives);
  return orvane::window_win32::RunApplication(program, [&] {
    // A drive that could not be opened for lack of rights lists as a failed
    // inquiry; say once what to do about it.
    if (const auto notice = orvane::app::PermissionNotice(program)) orvane::window_win32::ShowNoticeBox(*notice);
  });
}
