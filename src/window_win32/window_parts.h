// What the main window and the scan windows do alike with their controls:
// the keys of their text areas, the colours of a read-only one, and the
// focus that comes back with the window. Handles are HWND and HDC.
#pragma once

#include <cstdint>

namespace orvane::window_win32 {

// A multi-line edit control asks for every key, Tab included, so the focus
// would never leave it. After this, Tab and Shift+Tab move on to the next
// control, and Enter starts a new line only where the control wants
// returns (ES_WANTRETURN).
void LetTabLeave(void* edit);

// The answer to WM_CTLCOLORSTATIC for a read-only edit control, which asks
// there: white like any text area, its text in textColour (a COLORREF).
std::intptr_t ReadOnlyAreaColours(void* dc, unsigned long textColour);
// The window text colour (COLOR_WINDOWTEXT), as a COLORREF.
unsigned long WindowTextColour();

// The control that had the focus when the window went inactive, given back
// when it is active again (WM_ACTIVATE): to the fallback when that control
// is gone or disabled, or none is known.
class FocusKeeper {
 public:
  // True when the message was handled (it then answers 0).
  bool Activate(void* window, std::uintptr_t wParam, void* fallback = nullptr);

 private:
  void* focused_ = nullptr;
};

}  // namespace orvane::window_win32
