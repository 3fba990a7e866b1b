// The program's start as the Windows executables have it: the window Form1
// over the given program (start-up runs while it is created), then the event
// loop until the window is closed. A main only chooses the manager.
#pragma once

#include <functional>

#include "app/handlers.h"
#include "window_win32/tform1.h"

namespace orvane::window_win32 {

// Returns the event loop's exit code. afterStartUp, when given, runs once the
// window has been created (start-up done), before it is shown.
int RunApplication(app::Program& program, const std::function<void()>& afterStartUp = {});

}  // namespace orvane::window_win32
