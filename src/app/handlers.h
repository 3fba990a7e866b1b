// The two handlers' work, apart from the window toolkit: start-up (the
// window's creation handler) and the INFO command. Both act on a Form, so
// the two windows and the headless report run the same code.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// How an INFO command ended: the last disc step that ran and what it
// found. The media step's trigger and everything that reads a report
// afterwards decide from this.
struct InfoOutcome {
  enum class Step { None, Capacity, DiscInfo, Atip };
  Step last = Step::None;  // None: no drive selected, nothing was sent
  disc::StepResult result;

  // The drive refused a CD command with ILLEGAL REQUEST, as it does when the
  // disc is no CD (or no recordable one): then, and only then, the profile
  // and the media ID are worth asking for.
  bool RefusedAsNotApplicable() const;
  // False when INFO met no disc it could read: READ CAPACITY or READ DISC
  // INFORMATION was answered NOT READY or UNIT ATTENTION, which is all the
  // disc steps then wrote.
  bool DiscWasRead() const;
  bool operator==(const InfoOutcome&) const = default;
};

// The INFO command: clears the report, sets the progress to 0, takes the
// selected drive's address from the scan's record of it and runs the three
// disc steps, stopping at the first that fails. When the drive refused a CD
// command as not applicable to the disc, the media ID step follows and its
// result is kept in program.medium. Then, whatever the disc steps found, the
// drive is asked what it can do: its lines follow everything else, and what
// it answered is kept in program.drive. Errors raised inside (the gauge's
// refusal, a range error) propagate to the caller, which shows them in the
// error box.
InfoOutcome InfoCommand(Form& form, Program& program);

}  // namespace orvane::app
