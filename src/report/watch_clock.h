// The machine's own clock for the watch, and the requests to stop it: on
// Linux SIGINT (Ctrl+C) and SIGTERM, on Windows the console's control
// events (Ctrl+C, Ctrl+Break, the console closed, the user logging off, the
// system shutting down). Each platform's build links its own.
#pragma once

#include <memory>

#include "report/watch.h"

namespace orvane::report {

// Made once, before start-up and before any thread starts: from then on the
// stop requests no longer end the program at once but end the watch after
// the report it is making.
std::unique_ptr<WatchClock> MakeSystemWatchClock();

}  // namespace orvane::report
