// orvane-report's command line.
#include "report/options.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace orvane::report {
namespace {

std::variant<Options, UsageError> Parse(const std::vector<const char*>& words) {
  std::vector<std::string> storage{"orvane-report"};
  storage.insert(storage.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : storage) argv.push_back(word.data());
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(storage.size()), argv.data());
}

struct Accepted {
  std::vector<const char*> words;
  Options::Action action;
  std::string busFile;
  bool sample;
  bool json;
};

TEST(Options, Accepted) {
  const std::vector<Accepted> cases = {
      {{}, Options::Action::Report, "", false, false},
      {{"--json"}, Options::Action::Report, "", false, true},
      {{"--sample", "--json"}, Options::Action::Report, "", true, true},
      {{"--json", "--bus", "a b.json"}, Options::Action::Report, "a b.json", false, true},
      {{"--bus=x.json"}, Options::Action::Report, "x.json", false, false},
      {{"--bus", "--json"}, Options::Action::Report, "--json", false, false},  // the word after --bus is its file
      {{"--bus", "a", "--bus", "b"}, Options::Action::Report, "b", false, false},
      {{"-h"}, Options::Action::Help, "", false, false},
      {{"--json", "--help", "--frobnicate"}, Options::Action::Help, "", false, true},
      {{"--version"}, Options::Action::Version, "", false, false},
  };
  for (const Accepted& c : cases) {
    const auto parsed = Parse(c.words);
    const Options* o = std::get_if<Options>(&parsed);
    std::string line;
    for (const char* w : c.words) line += std::string(w) + ' ';
    ASSERT_NE(o, nullptr) << line << std::get<UsageError>(parsed).message;
    EXPECT_EQ(o->action, c.action) << line;
    EXPECT_EQ(o->busFile, c.busFile) << line;
    EXPECT_EQ(o->sample, c.sample) << line;
    EXPECT_EQ(o->json, c.json) << line;
  }
}

TEST(Options, RecordTakesAFileAndForce) {
  const std::vector<std::tuple<std::vector<const char*>, std::string, bool>> cases = {
      {{"--record", "r.json"}, "r.json", false},
      {{"--force", "--sample", "--record=r.json"}, "r.json", true},
      {{"--record", "--force"}, "--force", false},  // the word after --record is its file
  };
  for (const auto& [words, file, force] : cases) {
    const auto parsed = Parse(words);
    const Options* o = std::get_if<Options>(&parsed);
    ASSERT_NE(o, nullptr) << words.front() << std::get<UsageError>(parsed).message;
    EXPECT_EQ(o->recordFile, file);
    EXPECT_EQ(o->force, force);
  }
}

TEST(Options, DrivesInOrderAndWatch) {
  const auto parsed = Parse({"--drive", "1:0", "--watch", "--drive=/dev/sr0", "--drive", "--json"});
  const Options* o = std::get_if<Options>(&parsed);
  ASSERT_NE(o, nullptr) << std::get<UsageError>(parsed).message;
  EXPECT_EQ(o->drives, (std::vector<std::string>{"1:0", "/dev/sr0", "--json"}));
  EXPECT_TRUE(o->watch);
  EXPECT_FALSE(o->json);
}

TEST(Options, ScanAndPlot) {
  struct Case {
    std::vector<const char*> words;
    bool scan, all;
    std::string plot;
    bool force;
  };
  const Case cases[] = {
      {{}, false, false, "", false},
      {{"--scan"}, true, false, "", false},
      {{"--scan=all"}, true, true, "", false},
      {{"--scan=all", "--scan"}, true, true, "", false},
      {{"--plot", "p.svg", "--scan"}, true, false, "p.svg", false},
      {{"--scan", "--plot=p.svg", "--force"}, true, false, "p.svg", true},
      {{"--watch", "--scan", "--json"}, true, false, "", false},
  };
  for (const Case& c : cases) {
    const auto parsed = Parse(c.words);
    const Options* o = std::get_if<Options>(&parsed);
    ASSERT_NE(o, nullptr) << std::get<UsageError>(parsed).message;
    EXPECT_EQ(o->scan, c.scan);
    EXPECT_EQ(o->scanAll, c.all);
    EXPECT_EQ(o->plotFile, c.plot);
    EXPECT_EQ(o->force, c.force);
  }
}

TEST(Options, Refused) {
  const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--json=yes"}, "unknown option '--json=yes'"},
      {{"--bus"}, "--bus needs a file"},
      {{"--bus="}, "--bus needs a file"},
      {{"drive.json"}, "unexpected argument 'drive.json'"},
      {{"--json", "extra", "--sample"}, "unexpected argument 'extra'"},
      {{"--bus", "a.json", "--sample"}, "--bus and --sample cannot be used together"},
      {{"--frobnicate", "--help"}, "unknown option '--frobnicate'"},
      {{"--record"}, "--record needs a file"},
      {{"--json", "--record="}, "--record needs a file"},
      {{"--force", "--json"}, "--force is for --record and --plot"},
      {{"--drive"}, "--drive needs a drive (HA:TARGET, or the drive's device)"},
      {{"--drive="}, "--drive needs a drive (HA:TARGET, or the drive's device)"},
      {{"--watch", "--record", "r.json"}, "--watch and --record cannot be used together"},
      {{"--scan=some"}, "--scan takes no value but \"all\" (--scan=all)"},
      {{"--scan", "all"}, "unexpected argument 'all'"},
      {{"--plot", "p.svg"}, "--plot needs --scan"},
      {{"--scan", "--plot"}, "--plot needs a file"},
      {{"--scan", "--plot="}, "--plot needs a file"},
  };
  for (const auto& [words, message] : cases) {
    const auto parsed = Parse(words);
    const UsageError* e = std::get_if<UsageError>(&parsed);
    ASSERT_NE(e, nullptr) << words.front();
    EXPECT_EQ(e->message, message);
  }
}

}  // namespace
}  // namespace orvane::report
