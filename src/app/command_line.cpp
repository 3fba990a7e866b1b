#include "app/command_line.h"

#include <fmt/format.h>
#include <getopt.h>

#include <cstdio>

namespace orvane::app {

WindowCommandLine ReadWindowCommandLine(int argc, char** argv, bool takesOperand) {
  enum : int { kVersionOption = 256 };
  static const option kLong[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersionOption},
      {nullptr, 0, nullptr, 0},
  };
  WindowCommandLine line;
  // As orvane-report reads its options: "+" stops at the first operand, the
  // messages are ours, optind 0 starts getopt afresh.
  opterr = 0;
  optind = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, "+h", kLong, nullptr);
    if (c == -1) break;
    if (c == 'h' || c == kVersionOption) {
      line.action = c == 'h' ? WindowCommandLine::Action::Help : WindowCommandLine::Action::Version;
      return line;
    }
    // A long option (unknown, or given a value it does not take) is named by
    // the word just read; optopt then holds 0 or the option's own letter. An
    // unknown letter is in optopt.
    const std::string word = argv[optind - 1];
    line.action = WindowCommandLine::Action::Usage;
    line.error = "unknown option '" +
                 (word.starts_with("--") ? word : std::string{'-', static_cast<char>(optopt)}) + "'";
    return line;
  }
  if (takesOperand && optind < argc) line.operand = argv[optind++];
  if (optind < argc) {
    line.action = WindowCommandLine::Action::Usage;
    line.error = "unexpected argument '" + std::string(argv[optind]) + "'";
  }
  return line;
}

std::optional<int> AnswerCommandLine(const WindowCommandLine& line, std::string_view program,
                                     std::string_view usage, std::string_view notes) {
  switch (line.action) {
    case WindowCommandLine::Action::Run:
      return std::nullopt;
    case WindowCommandLine::Action::Usage:
      fmt::print(stderr, "{}: {}\nRun with --help for more information.\n", program, line.error);
      return 2;
    case WindowCommandLine::Action::Help:
      fmt::print(stdout, "{}\n{}\n{}", usage, kWindowOptionsHelp, notes);
      break;
    case WindowCommandLine::Action::Version:
      fmt::print(stdout, "{} {}\n", program, kVersion);
      break;
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace orvane::app
