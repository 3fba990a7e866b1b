// A child window of a window class of the program's own, painted by the
// program, whose messages go to the object made for it: the gauge, the
// scan's map. Handles are HWND and HDC.
//
// Every pixel is drawn by Draw: the picture is made off the screen and
// copied in one go (no flicker, no background erased first), and a DC
// given with WM_PRINTCLIENT gets the same picture.
#pragma once

#include <cstdint>

namespace orvane::window_win32 {

class ChildWindow {
 public:
  ChildWindow(const ChildWindow&) = delete;
  ChildWindow& operator=(const ChildWindow&) = delete;

  void* Handle() const { return hwnd_; }

  // The window procedure's work for the messages besides the painting
  // ones: the answer, or -1 for a message left to the default procedure.
  // Messages come from the moment the window has been created, none of its
  // creation's own.
  virtual std::intptr_t HandleMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
  // Draws the whole picture into dc, width x height pixels.
  virtual void Draw(void* dc, int width, int height) const = 0;

  // The window procedure's painting: WM_ERASEBKGND, WM_PAINT and
  // WM_PRINTCLIENT. True when message was one of them.
  bool Paints(unsigned message, std::uintptr_t wParam) const;

 protected:
  ChildWindow() = default;
  // Destroys the window; no message reaches the object while it is
  // destroyed.
  virtual ~ChildWindow();
  // Registers the class the first time (the arrow cursor, no background of
  // its own), then creates the window as a child of parent.
  void Create(const char* className, const char* text, void* parent, int id, int left, int top, int width,
              int height);
  // Asks for the whole window to be painted again.
  void Repaint() const;

 private:
  void* hwnd_ = nullptr;
};

}  // namespace orvane::window_win32
