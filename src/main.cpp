// orvane: the window over this machine's own drives (Linux SG_IO).
#include <cstdio>

#include "app/command_line.h"
#include "app/handlers.h"
#include "scsi/drives.h"
#include "window_qt/application.h"

namespace {

constexpr const char* kUsage =
    "Opens a window that tells what kind of recordable CD is in a drive and who\n"
    "made it.\n"
    "Usage: orvane [--help | --version]\n";
constexpr const char* kNotes =
    "Exit status: 0 when the window was closed, 1 without a display, 2 for a bad\n"
    "option. Without a display, orvane-report prints the same in a terminal.\n";

}  // namespace

int main(int argc, char** argv) {
  const auto line = orvane::app::ReadWindowCommandLine(argc, argv, false);
  if (const auto status = orvane::app::AnswerCommandLine(line, "orvane", kUsage, kNotes)) return *status;

  const auto drives = orvane::scsi::MakeRealDrives();
  orvane::app::Program program(*drives);
  return orvane::window_qt::RunApplication("orvane", argc, argv, program, [&] {
    // A drive that could not be opened for lack of rights lists as a failed
    // inquiry; say once what to do about it. The window says it in a box.
    if (const auto notice = orvane::app::PermissionNotice(program)) std::fprintf(stderr, "%s\n", notice->c_str());
  });
}
