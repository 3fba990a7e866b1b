// orvane-report's command line.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "common/version.h"

namespace orvane::report {

struct Options {
  enum class Action { Report, Help, Version };
  Action action = Action::Report;
  std::string busFile;  // --bus FILE; empty: not given
  bool sample = false;  // --sample
  bool json = false;    // --json
  std::string recordFile;  // --record FILE; empty: not given
  bool force = false;      // --force: --record may replace an existing file
  std::vector<std::string> drives;  // --drive DRIVE, each as given, in order
  bool watch = false;               // --watch
  bool scan = false;                // --scan or --scan=all
  bool scanAll = false;             // --scan=all: no sector skipped
  std::string plotFile;             // --plot FILE.svg; empty: not given
};

// What is wrong with a command line, for a message on stderr.
struct UsageError {
  std::string message;
};

// Reads argv (argv[0] is the program). Options may come in any order and
// --bus and --record take their file as the next word or after "=". The first of --help
// and --version wins over everything after it, as long as what comes before
// it is valid.
std::variant<Options, UsageError> ParseOptions(int argc, char** argv);

inline constexpr const char* kVersionText = "orvane-report " ORVANE_VERSION "\n";
inline constexpr const char* kHelpText =
    "Prints the SCSI bus listing and a report of the disc in every CD-ROM drive.\n"
    "Usage: orvane-report [--bus FILE | --sample] [--json] [--drive DRIVE]...\n"
    "                     [--record FILE [--force] | --watch]\n"
    "                     [--scan[=all] [--plot FILE.svg [--force]]]\n"
    "\n"
    "Options:\n"
    "  -h, --help    Print this help message and exit\n"
    "  --version     Print the version and exit\n"
    "  --bus FILE    Use a simulated bus described by this JSON file\n"
    "  --sample      Use the built-in sample bus instead of this machine's drives\n"
    "  --json        Print JSON instead of text\n"
    "  --record FILE Also write what the drives answered as a bus file, which\n"
    "                --bus FILE and orvane-demo FILE replay\n"
    "  --force       Let --record and --plot replace an existing file\n"
    "  --drive DRIVE Report only this drive (may be repeated; in the order given):\n"
    "                HA:TARGET as its entry shows it (0:1), or its device\n"
    "                (/dev/sr0, /dev/sg1 on Linux; D: on Windows)\n"
    "  --watch       After the reports, keep watching the drives and report each\n"
    "                disc that becomes ready, until Ctrl+C or SIGTERM; with --json,\n"
    "                one JSON object per line (JSON Lines), each with its \"time\"\n"
    "  --scan        After each report, read the whole disc (READ(10), 32 sectors\n"
    "                at a time) and tell which sectors cannot be read and how fast\n"
    "                the rest reads; after an unreadable sector the next 15 are\n"
    "                skipped. Ctrl+C ends the scan and prints what it found; a\n"
    "                second Ctrl+C ends at once. A full CD takes minutes\n"
    "  --scan=all    The same, reading every sector\n"
    "  --plot FILE.svg  Draw the scan as a picture of the read speed with the\n"
    "                unreadable and skipped ranges marked; with several drives or\n"
    "                --watch, one file per disc, named after the drive and the time\n"
    "\n"
    "A stack of discs, one report per disc, kept in a file:\n"
    "  orvane-report --watch --json --drive /dev/sr0 >> discs.jsonl\n"
    "Read back, one line per report with the time, the drive and the manufacturer:\n"
    "  jq -r 'select(.report) | [.time, .entry, (.report[] | select(startswith(\"Media Manufacturer\")))]\n"
    "         | @tsv' discs.jsonl\n"
    "\n"
    "Exit status:\n"
    "  0  the listing and the reports were printed\n"
    "  1  the SCSI manager is not available or not completely installed (the\n"
    "     listing, printed all the same, says so), or the output could not be\n"
    "     written\n"
    "  2  a bad option, a bus file that cannot be used, a --record file that\n"
    "     exists (without --force) or cannot be written, or a --drive that is not\n"
    "     offered (the drives that are, are listed); a --plot file likewise,\n"
    "     before any drive is asked\n"
    "  A watch stopped by Ctrl+C or SIGTERM ends with 0.\n";

}  // namespace orvane::report
