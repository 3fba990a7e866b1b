// Drives the Win32 window from outside, through the messages its controls
// answer, as a user or an assistive tool reaches it: without the Windows
// headers, so that the tests can use the program's own Windows declarations.
#pragma once

#include <cstddef>
#include <functional>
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

  // INFO and SCAN: clicked with BM_CLICK; enabled or not.
  void ClickInfo() const;
  bool InfoEnabled() const;
  void ClickScan() const;
  bool ScanEnabled() const;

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
  // Closes the window as its title bar's close button does (WM_CLOSE).
  void Close() const;
  void Resize(int width, int height) const;
  // Handles the messages waiting, painting included.
  void Pump() const;
  // The colour (0x00bbggrr) of a pixel of a control as it is on the screen.
  unsigned Pixel(int id, int x, int y) const;

 private:
  void* form_;
};

// A picture of a window's client area, each pixel a COLORREF (0x00bbggrr).
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned> pixels;
  unsigned At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x]; }
};

// A scan window, through its controls' messages; texts in UTF-8, read
// through the W functions.
class ScanWindowDriver {
 public:
  explicit ScanWindowDriver(void* window) : window_(window) {}

  void* Handle() const { return window_; }
  bool Exists() const;
  void* Control(int id) const;
  std::string Caption() const;
  std::string Text(int id) const;
  // The control's own WS_VISIBLE, whether the window is shown or not.
  bool Visible(int id) const;
  bool Enabled(int id) const;
  void Click(int id) const;
  // The id of the control after it in the z-order; 0 for none.
  int NextId(int id) const;
  int ProgressPosition() const;
  int ProgressMaximum() const;
  // The map's picture, as it draws it into a DC given (WM_PRINTCLIENT).
  Picture MapPicture() const;
  void Minimize() const;
  bool IsMinimized() const;
  bool IsForeground() const;
  // As the title bar's close button does: returns once it was handled.
  void Close() const;

 private:
  void* window_;
};

// The scan windows that owner (an HWND) owns, in the z-order.
std::vector<void*> ScanWindowsOf(void* owner);

// Handles this thread's messages until done() or, at most, about a minute
// has gone; returns done().
bool PumpUntil(const std::function<bool()>& done);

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
