// The two handlers' work, apart from the window toolkit: start-up (the
// window's creation handler) and the INFO command. Both act on a Form, so
// the two windows and the headless report run the same code.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "disc/drive_caps.h"
#include "disc/media_id.h"
#include "disc/steps.h"
#include "scsi/discovery.h"
#include "scsi/drives.h"
#include "scsi/win32.h"
#include "scsi/wnaspi32.h"
#include "app/form.h"
#include "app/titles.h"

namespace orvane::app {

inline constexpr std::string_view kAspiMissingLine =
    "ASPI Manager no complete instaled. Please get an upgrade from: http://www.adaptec.com/";

// What the program holds from start to end besides the window.
struct Program {
  Program(scsi::Wnaspi32& manager, scsi::Win32& platform) : aspi(manager), win(platform), disc{manager} {}
  // On the drives a main bound (this machine's own, or a simulated bus).
  explicit Program(scsi::Drives& bound) : Program(bound.Manager(), bound.Platform()) { drives = &bound; }
  scsi::Wnaspi32& aspi;
  scsi::Win32& win;
  const scsi::Drives* drives = nullptr;  // none where a manager was given alone
  scsi::CdromDrives cdromDrives;
  disc::DiscSession disc;
  // What the last INFO command read about a DVD or BD; nullopt when the
  // media ID step did not run or wrote nothing.
  std::optional<disc::Medium> medium;
  // What the last INFO command read about the drive itself; nullopt when it
  // ended in an error or the drive answered neither command.
  std::optional<disc::DriveCapabilities> drive;
};

// " [ha:target]  name"
std::string DriveEntry(const scsi::DiskDevices& drive);

// The host adapter number (digits between "[" and ":") and the target id
// (digits between ":" and "]") of a drop-down entry; nullopt for an empty
// text or one not of that form. A number too large for an int raises RangeError.
std::optional<std::pair<int, int>> ParseDriveEntry(std::string_view entry);

// What start-up found of the SCSI manager.
enum class ManagerState {
  Incomplete,    // the installation check failed: no scan, INFO disabled
  NotAvailable,  // its support information did not report SS_COMP
  Ready,         // it answered, and the bus was scanned
};

// Start-up from emptying the drive list on: gauge colours and progress, the
// installation check, the bus scan, the drive entries, the first selected.
// (Caption and title-bar buttons belong to the window itself.) Returns what
// it found of the manager; the windows show it through the status log only.
ManagerState StartUp(Form& form, Program& program);

// What to tell the user once start-up has filled the window, beyond the
// status log: when a drive could not be opened for lack of rights, the
// manager's first hint, which names the node and what to do. The window
// shows it in one box, the terminal gets it on stderr. nullopt when every
// drive opened, and on a simulated bus.
std::optional<std::string> PermissionNotice(const Program& program);

// The INFO command: clears the report, sets the progress to 0, reads the
// selected entry and runs the three disc steps, stopping at the first that
// fails. When the drive refused a CD command as not applicable to the disc
// (the last line is "Request can't perform" or "ATIP request can't
// perform"), the media ID step follows and its result is kept in
// program.medium. Then, whatever the disc steps found, the drive is asked
// what it can do: its lines follow everything else, and what it answered is
// kept in program.drive. Errors raised inside (the gauge's refusal, a range error)
// propagate to the caller, which shows them in the error box.
void InfoCommand(Form& form, Program& program);

}  // namespace orvane::app
