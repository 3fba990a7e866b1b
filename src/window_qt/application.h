// The program's start as every Orvane executable has it: the application
// title, the fonts, the window Form1 over the given program (start-up runs
// while it is created), and the event loop until the window is closed. A
// main only reads its command line and chooses the manager.
#pragma once

#include <functional>
#include <string_view>

#include "app/handlers.h"

namespace orvane::window_qt {

// Returns the event loop's exit code. Without a display to open the window
// on it says so in one line on stderr, under programName, and returns 1.
// afterStartUp, when given, runs once the window has been created (start-up
// done), before it is shown.
int RunApplication(std::string_view programName, int& argc, char** argv, app::Program& program,
                   const std::function<void()>& afterStartUp = {});

}  // namespace orvane::window_qt
