/*
 * Runs ReadWindowCommandLine over a table of argument lists and compares the action, operand and
 * error text it returns with the expected ones. One test body serves all rows: it puts "orvane" in
 * front of the row's words and builds a C-style argv from them. Rows share no state, so another
 * case needs only another row.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvane::app {
namespace {

using Action = WindowCommandLine::Action;

struct CommandLineCase {
  const char* name;
  bool takesOperand;
  std::vector<std::string> words;  // after the program's name
  Action action;
  // No value means no operand was read; an empty string counts as one. It can be set beside Usage:
  // for "a" "b" the first word is kept and the second reported.
  std::optional<std::string> operand;
  std::string error;
  friend void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }
};

class ReadWindowCommandLineTable : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(ReadWindowCommandLineTable, Reads) {
  const CommandLineCase& c = GetParam();
  std::vector<std::string> words{"orvane"};
  words.insert(words.end(), c.words.begin(), c.words.end());
  // These pointers lead into the strings of words, so words must not change once they are taken.
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  // Ends argv as main's ends; the count passed below leaves it out, so one argument gives a count
  // of 2 and 3 pointers.
  argv.push_back(nullptr);
  const WindowCommandLine line = ReadWindowCommandLine(static_cast<int>(words.size()), argv.data(), c.takesOperand);
  EXPECT_EQ(line.action, c.action);
  EXPECT_EQ(line.operand, c.operand);
  EXPECT_EQ(line.error, c.error);
}

// Row names become test names, so each must be unique and fit an identifier. A bad long option is
// reported whole, a bad short one by its first letter: "-platform" gives '-p'.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadWindowCommandLineTable,
    ::testing::Values(
        CommandLineCase{"Nothing", false, {}, Action::Run, std::nullopt, ""},
        CommandLineCase{"Help", false, {"--help"}, Action::Help, std::nullopt, ""},
        CommandLineCase{"ShortHelp", false, {"-h"}, Action::Help, std::nullopt, ""},
        CommandLineCase{"Version", false, {"--version"}, Action::Version, std::nullopt, ""},
        CommandLineCase{"FirstOfHelpAndVersionWins", false, {"--version", "--help"}, Action::Version, std::nullopt, ""},
        CommandLineCase{"HelpWinsOverWhatFollows", true, {"--help", "--bogus"}, Action::Help, std::nullopt, ""},
        CommandLineCase{"UnknownLongOption", false, {"--bogus"}, Action::Usage, std::nullopt, "unknown option '--bogus'"},
        CommandLineCase{"UnknownLetter", false, {"-x"}, Action::Usage, std::nullopt, "unknown option '-x'"},
        CommandLineCase{"ValueToAnOptionWithout", false, {"--help=yes"}, Action::Usage, std::nullopt,
                        "unknown option '--help=yes'"},
        CommandLineCase{"QtOptionsAreNotOurs", false, {"-platform", "xcb"}, Action::Usage, std::nullopt,
                        "unknown option '-p'"},
        CommandLineCase{"NoOperandTaken", false, {"bus.json"}, Action::Usage, std::nullopt,
                        "unexpected argument 'bus.json'"},
        CommandLineCase{"Operand", true, {"bus.json"}, Action::Run, "bus.json", ""},
        CommandLineCase{"EmptyOperandIsOne", true, {""}, Action::Run, "", ""},
        CommandLineCase{"OperandAfterDoubleDash", true, {"--", "--help"}, Action::Run, "--help", ""},
        CommandLineCase{"OptionsEndAtTheOperand", true, {"bus.json", "--help"}, Action::Usage, "bus.json",
                        "unexpected argument '--help'"},
        CommandLineCase{"SecondOperand", true, {"a", "b"}, Action::Usage, "a", "unexpected argument 'b'"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane::app
