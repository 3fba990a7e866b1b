// The terminal's one status line, which the scan's progress and the waiting
// line share and around which every report is written: what a terminal
// shows after each piece, read off a small terminal of the test's own
// (carriage return to the left edge, line feed to a new line, every other
// character over what stood there).
#include "report/status_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/scan_progress.h"

namespace orvane::report {
namespace {

using ::testing::ElementsAre;

class Screen {
 public:
  StatusLine::Write Writer() {
    return [this](std::string_view text) {
      for (const char c : text) Put(c);
    };
  }
  // The lines as they stand, blanks at their ends cut.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (std::string line : lines_) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out.push_back(line);
    }
    return out;
  }

 private:
  void Put(char c) {
    if (c == '\r') {
      column_ = 0;
    } else if (c == '\n') {
      lines_.emplace_back();
      column_ = 0;
    } else {
      std::string& line = lines_.back();
      if (line.size() <= column_) line.resize(column_ + 1, ' ');
      line[column_++] = c;
    }
  }
  std::vector<std::string> lines_{""};
  std::size_t column_ = 0;
};

constexpr std::string_view kWaiting = "Waiting for [0:2] (READ CAPACITY)...";

TEST(StatusLine, ProgressAndWaitingShareTheLineAndReportsGoAroundIt) {
  Screen screen;
  {
    StatusLine line(screen.Writer());
    std::chrono::nanoseconds now{0};
    scan::ScanProgressLine progress(
        [&](std::string_view text) { line.Set(StatusLine::Source::Progress, std::string(text)); }, [&] { return now; });
    const scan::Progress halfway{500, 1000, 3, 307.2, std::chrono::seconds(60), 153.6, {}, 0};
    const std::string scanning = scan::ScanProgressText(0, 1, halfway);
    progress.Update(0, 1, halfway);
    EXPECT_THAT(screen.Lines(), ElementsAre(scanning));

    // Another drive is slow to answer: both on the one line.
    line.Set(StatusLine::Source::Waiting, std::string(kWaiting));
    EXPECT_THAT(screen.Lines(), ElementsAre(scanning + "  " + std::string(kWaiting)));

    // A report goes out whole, from the left edge of an empty line; the
    // status line comes back under it.
    line.Around([&] { screen.Writer()("\n[0:2]  ORVSIM   CD-R\n  Disk Status - Complete\n"); });
    EXPECT_THAT(screen.Lines(), ElementsAre("", "[0:2]  ORVSIM   CD-R", "  Disk Status - Complete",
                                            scanning + "  " + std::string(kWaiting)));

    // The drive answers: no trace of the waiting text is left.
    line.Set(StatusLine::Source::Waiting, "");
    EXPECT_EQ(screen.Lines().back(), scanning);
    progress.Clear();
    EXPECT_EQ(screen.Lines().back(), "");

    // Nothing to say: a report is written as it is, and no line follows it.
    line.Around([&] { screen.Writer()("done\n"); });
    EXPECT_THAT(screen.Lines(), ElementsAre("", "[0:2]  ORVSIM   CD-R", "  Disk Status - Complete", "done", ""));
    line.Set(StatusLine::Source::Waiting, std::string(kWaiting));
  }
  // Gone with its owner.
  EXPECT_EQ(screen.Lines().back(), "");
}

TEST(StatusLine, ColumnsCountCharactersNotBytes) {
  EXPECT_EQ(StatusLine::Columns("Waiting\u2026"), 8u);
  EXPECT_EQ(StatusLine::Columns(""), 0u);
}

}  // namespace
}  // namespace orvane::report
