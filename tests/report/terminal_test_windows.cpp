// Standard error as a console: a pipe is none; a console is one, and the text
// shows on its screen as it was given, ellipsis included.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "report/terminal.h"

namespace orvane::report {
namespace {

// Puts a handle in standard error's place for the test's scope.
class StandardErrorAs {
 public:
  explicit StandardErrorAs(HANDLE handle) : saved_(GetStdHandle(STD_ERROR_HANDLE)) {
    SetStdHandle(STD_ERROR_HANDLE, handle);
  }
  ~StandardErrorAs() { SetStdHandle(STD_ERROR_HANDLE, saved_); }
  StandardErrorAs(const StandardErrorAs&) = delete;
  StandardErrorAs& operator=(const StandardErrorAs&) = delete;

 private:
  HANDLE saved_;
};

TEST(Terminal, PipeIsNoConsole) {
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
  {
    const StandardErrorAs piped(write);
    EXPECT_FALSE(StandardErrorIsTerminal());
  }
  CloseHandle(read);
  CloseHandle(write);
}

TEST(Terminal, ConsoleIsOneAndShowsTheText) {
  AllocConsole();  // fails harmlessly where the test already has one
  const HANDLE console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
  // Wine without a console of its own (run from a pipe, no terminal) has
  // none to give.
  if (console == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console to be had here";
  CONSOLE_SCREEN_BUFFER_INFO before{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &before));
  {
    const StandardErrorAs terminal(console);
    EXPECT_TRUE(StandardErrorIsTerminal());
    WriteToStandardError("Waiting for [1:0] (READ CAPACITY)\u2026");
  }
  const std::wstring want = L"Waiting for [1:0] (READ CAPACITY)\u2026";
  std::wstring seen(want.size(), L'\0');
  DWORD read = 0;
  ASSERT_TRUE(ReadConsoleOutputCharacterW(console, seen.data(), static_cast<DWORD>(seen.size()),
                                          before.dwCursorPosition, &read));
  seen.resize(read);
  EXPECT_TRUE(seen == want);
  CloseHandle(console);
}

}  // namespace
}  // namespace orvane::report
