// Standard error as a terminal: a pseudo-terminal is one and gets the text
// as it stands; a pipe and a file are not.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "report/terminal.h"

namespace orvane::report {
namespace {

// Puts a descriptor in standard error's place for the test's scope.
class StandardErrorAs {
 public:
  explicit StandardErrorAs(int fd) : saved_(dup(STDERR_FILENO)) { dup2(fd, STDERR_FILENO); }
  ~StandardErrorAs() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  StandardErrorAs(const StandardErrorAs&) = delete;
  StandardErrorAs& operator=(const StandardErrorAs&) = delete;

 private:
  int saved_;
};

TEST(Terminal, PseudoTerminalIsOneAndGetsTheText) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  const std::string text = "Waiting for [1:0] (READ CAPACITY)\u2026\r   \r";
  {
    const StandardErrorAs terminal(slave);
    EXPECT_TRUE(StandardErrorIsTerminal());
    WriteToStandardError(text);
  }
  std::string seen;
  char buffer[256];
  while (seen.size() < text.size()) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(seen, text);
  close(slave);
  close(master);
}

TEST(Terminal, PipeAndFileAreNot) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  {
    const StandardErrorAs piped(pipe_fds[1]);
    EXPECT_FALSE(StandardErrorIsTerminal());
  }
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  const int null = open("/dev/null", O_WRONLY);
  ASSERT_GE(null, 0);
  {
    const StandardErrorAs file(null);
    EXPECT_FALSE(StandardErrorIsTerminal());
  }
  close(null);
}

}  // namespace
}  // namespace orvane::report
