// The program's start as the Windows executables have it: the window Form1
// over the given manager (start-up runs while it is created), then the event
// loop until the window is closed. A main only chooses the manager.
#pragma once

#include <functional>

#include "app/handlers.h"
#include "window_win32/tform1.h"

namespace orvane::window_win32 {

// The window's handlers: start-up and the INFO command over the program.
Handlers ProgramHandlers(app::Program& program);

// Returns the event loop's exit code. afterStartUp, when given, runs once the
// window has been created (start-up done), before it is shown.
int RunApplication(scsi::Wnaspi32& aspi, scsi::Win32& win, const std::function<void()>& afterStartUp = {});

}  // namespace orvane::window_win32
