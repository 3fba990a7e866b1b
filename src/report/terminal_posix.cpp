#include <unistd.h>

#include <cerrno>

#include "report/terminal.h"

namespace orvane::report {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void WriteToStandardError(std::string_view utf8) {
  // Straight to the descriptor: the terminal gets it now, whatever stdio
  // still holds.
  while (!utf8.empty()) {
    const ssize_t n = write(STDERR_FILENO, utf8.data(), utf8.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nothing more can go out; the report goes on
    utf8.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace orvane::report
