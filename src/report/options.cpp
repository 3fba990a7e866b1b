#include "report/options.h"

#include <getopt.h>

#include <string_view>

namespace orvane::report {

std::variant<Options, UsageError> ParseOptions(int argc, char** argv) {
  enum : int { kBus = 256, kSample, kJson, kVersion, kRecord, kForce, kDrive, kWatch, kScan, kPlot };
  static const option kLong[] = {
      {"help", no_argument, nullptr, 'h'},     {"version", no_argument, nullptr, kVersion},
      {"bus", required_argument, nullptr, kBus}, {"sample", no_argument, nullptr, kSample},
      {"json", no_argument, nullptr, kJson},   {"record", required_argument, nullptr, kRecord},
      {"force", no_argument, nullptr, kForce}, {"drive", required_argument, nullptr, kDrive},
      {"watch", no_argument, nullptr, kWatch}, {"scan", optional_argument, nullptr, kScan},
      {"plot", required_argument, nullptr, kPlot}, {nullptr, 0, nullptr, 0},
  };
  const UsageError noBusFile{"--bus needs a file"};
  const UsageError noRecordFile{"--record needs a file"};
  const UsageError noDrive{"--drive needs a drive (HA:TARGET, or the drive's device)"};
  const UsageError noPlotFile{"--plot needs a file"};
  Options options;
  bool busGiven = false;
  // "+": stop at the first word that is not an option instead of reordering
  // argv; ":": a missing argument is reported as ':' rather than '?'. The
  // messages are ours (opterr 0). optind 0 starts getopt afresh.
  opterr = 0;
  optind = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, "+:h", kLong, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'h': options.action = Options::Action::Help; return options;
      case kVersion: options.action = Options::Action::Version; return options;
      case kBus:
        busGiven = true;
        options.busFile = optarg;
        if (options.busFile.empty()) return noBusFile;
        break;
      case kSample: options.sample = true; break;
      case kJson: options.json = true; break;
      case kRecord:
        options.recordFile = optarg;
        if (options.recordFile.empty()) return noRecordFile;
        break;
      case kForce: options.force = true; break;
      case kDrive:
        if (*optarg == '\0') return noDrive;
        options.drives.emplace_back(optarg);
        break;
      case kWatch: options.watch = true; break;
      case kScan:
        if (optarg != nullptr && std::string_view(optarg) != "all")
          return UsageError{"--scan takes no value but \"all\" (--scan=all)"};
        options.scan = true;
        options.scanAll = options.scanAll || optarg != nullptr;
        break;
      case kPlot:
        options.plotFile = optarg;
        if (options.plotFile.empty()) return noPlotFile;
        break;
      case ':': {
        // A value is missing: told apart by the word just read, since
        // glibc reports a value given to a flag ("--json=yes") as '?' and
        // mingw-w64's getopt as ':', and only glibc sets optopt for a long option.
        const std::string_view word = argv[optind - 1];
        const std::string_view name = word.substr(0, word.find('='));
        const auto abbreviates = [&](std::string_view option) { return name.size() > 2 && option.starts_with(name); };
        if (abbreviates("--bus")) return noBusFile;
        if (abbreviates("--record")) return noRecordFile;
        if (abbreviates("--drive")) return noDrive;
        if (abbreviates("--plot")) return noPlotFile;
        return UsageError{"unknown option '" + std::string(word) + "'"};
      }
      default: {
        // An unknown letter is in optopt; for a long option (unknown, or
        // given a value it does not take) the word is the one just read.
        const std::string word =
            optopt > 0 && optopt < 256 ? std::string{'-', static_cast<char>(optopt)} : argv[optind - 1];
        return UsageError{"unknown option '" + word + "'"};
      }
    }
  }
  if (optind < argc) return UsageError{"unexpected argument '" + std::string(argv[optind]) + "'"};
  if (busGiven && options.sample) return UsageError{"--bus and --sample cannot be used together"};
  if (options.force && options.recordFile.empty() && options.plotFile.empty())
    return UsageError{"--force is for --record and --plot"};
  if (!options.plotFile.empty() && !options.scan) return UsageError{"--plot needs --scan"};
  // A recording keeps one answer per command kind and device in order; a
  // watch's thousands of polls have no place in it.
  if (options.watch && !options.recordFile.empty())
    return UsageError{"--watch and --record cannot be used together"};
  return options;
}

}  // namespace orvane::report
