// Standard error as a terminal (on Windows, a console), for the line that
// says what the report is waiting for. Scripts and logs that take standard
// error as a file or a pipe never get that line.
#pragma once

#include <string_view>

namespace orvane::report {

// True when standard error is a terminal a person reads.
bool StandardErrorIsTerminal();

// Writes UTF-8 text to standard error as it stands, at once, with no line
// break of its own.
void WriteToStandardError(std::string_view utf8);

}  // namespace orvane::report
