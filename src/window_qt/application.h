// The program's start as every Orvane executable has it: the application
// title, the fonts, the window Form1 over the given manager (start-up runs
// while it is created), and the event loop until the window is closed. A
// main only chooses the manager.
#pragma once

#include <functional>

#include "scsi/win32.h"
#include "scsi/wnaspi32.h"

namespace orvane::window {

// Returns the event loop's exit code. afterStartUp, when given, runs once the
// window has been created (start-up done), before it is shown.
int RunApplication(int& argc, char** argv, scsi::Wnaspi32& aspi, scsi::Win32& win,
                   const std::function<void()>& afterStartUp = {});

}  // namespace orvane::window
