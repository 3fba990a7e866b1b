// Drives the Win32 window from outside, through the messages its controls
// answer, as a user or an assistive tool reaches it: without the Windows
// headers, so that the tests can use the program's own Windows declarations.
#pragma once

#include <string>
#include <vector>

namespace orvane::testing {

struct Box {
  int left, top, width, height;
  friend bool operator==(const Box&, const Box&) = default;
};

struct FontSeen {
  std::string face;
  int height;  // LOGFONT lfHeight: negative, the character height in pixels
  bool bold;
};

struct GaugeSeen {
  int maxValue;
  int progress;
  int percent;
  unsigned backColor;  // COLORREF 0x00bbggrr
  unsigned foreColor;
  std::string text;    // the window text
};

class WindowDriver {
 public:
  explicit WindowDriver(void* form) : form_(form) {}

  // A control by its id; the gauge is found in its group box.
  void* Control(int id) const;

  // The drop-down list: its entries, the selected one (-1: none), and
  // choosing one as the user does (the list tells the window it changed).
  std::vector<std::string> Entries() const;
  int Selected() const;
  std::string ComboText() const;
  void Select(int index) const;

  // INFO: clicked with BM_CLICK; enabled or not.
  void ClickInfo() const;
  bool InfoEnabled() const;

  // The text of a control (WM_GETTEXT), and of an edit control as lines,
  // each of which must end in a line break.
  std::string Text(int id) const;
  std::vector<std::string> Lines(int id) const;

  GaugeSeen Gauge() const;

  // The window itself.
  std::string Caption() const;
  unsigned long Style(int id = 0) const;  // 0: the window
  unsigned long ExStyle(int id = 0) const;
  // Maximize as the system menu asks for it, and whether the window is.
  void Maximize() const;
  bool IsMaximized() const;
  Box Outer() const;                      // screen coordinates, frame included
  Box Place(int id) const;                // in the client area of the control's parent
  FontSeen Font(int id) const;
  int ScreenWidth() const;
  int ScreenHeight() const;
  // The controls the Tab key visits from the first in the tab order, by id.
  std::vector<int> TabOrder() const;

  void Show() const;
  void Resize(int width, int height) const;
  // Handles the messages waiting, painting included.
  void Pump() const;
  // The colour (0x00bbggrr) of a pixel of a control as it is on the screen.
  unsigned Pixel(int id, int x, int y) const;

 private:
  void* form_;
};

// The cursor this thread has set (GetCursor), and whether it is the system's
// wait cursor.
void* CurrentCursor();
bool IsWaitCursor(void* cursor);

// Waits on a thread of its own for one message box titled "Orvane" and
// closes it with OK, keeping its text; gives up after some seconds.
class ErrorBoxWatcher {
 public:
  ErrorBoxWatcher();
  ~ErrorBoxWatcher();
  ErrorBoxWatcher(const ErrorBoxWatcher&) = delete;
  ErrorBoxWatcher& operator=(const ErrorBoxWatcher&) = delete;
  // The text of the box that was closed; empty when none came. Waits for
  // the watching thread to end.
  std::string Text();

 private:
  struct State;
  State* state_;
};

}  // namespace orvane::testing
