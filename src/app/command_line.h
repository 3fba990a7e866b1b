// The window programs' command line: --help and --version, which print and
// end before any window or display is needed, and the one operand a program
// may take (orvane-demo's bus file). Every face reads it before its toolkit
// starts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/version.h"

namespace orvane::app {

inline constexpr std::string_view kVersion = ORVANE_VERSION;

struct WindowCommandLine {
  enum class Action { Run, Help, Version, Usage };
  Action action = Action::Run;
  std::optional<std::string> operand;  // Run: the operand, where one was given
  std::string error;    // Usage: what is wrong, for a message on stderr
};

// Reads argv (argv[0] is the program). takesOperand: the program takes one
// operand. The first of --help (-h) and --version wins over everything after
// it; "--" ends the options.
WindowCommandLine ReadWindowCommandLine(int argc, char** argv, bool takesOperand);

// The help text's middle part, the same for every window program.
inline constexpr std::string_view kWindowOptionsHelp =
    "Options:\n"
    "  -h, --help    Print this help message and exit\n"
    "  --version     Print the version and exit\n";

// Does what the command line asks short of running: prints the help (usage,
// a blank line, kWindowOptionsHelp, a blank line, notes) or the version on
// stdout, or a usage error on stderr under the program's name. Returns the
// exit status to end with (0, or 1 when stdout could not be written; 2 for a
// usage error), nullopt when the program is to run.
std::optional<int> AnswerCommandLine(const WindowCommandLine& line, std::string_view program,
                                     std::string_view usage, std::string_view notes);

}  // namespace orvane::app
