/*
 * Filters an edit control's key claims by subclassing it, supplies its colours, and restores focus
 * across two calls: a deactivation stores the handle that the next activation checks.
 */
#include <windows.h>
#include <commctrl.h>

#include "window_win32/window_parts.h"

namespace orvane::window_win32 {
namespace {

LRESULT CALLBACK TextAreaKeys(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
  if (message == WM_GETDLGCODE) {
    // Null when the query is not about one particular message; the control's own answer then
    // stands.
    const auto* key = reinterpret_cast<const MSG*>(lParam);
    const bool tab = key && key->message == WM_KEYDOWN && key->wParam == VK_TAB;
    const bool enter = key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN &&
                       !(GetWindowLongPtrA(hwnd, GWL_STYLE) & ES_WANTRETURN);
    if (tab || enter) result &= ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
  }
  return result;
}

}  // namespace

void LetTabLeave(void* edit) { SetWindowSubclass(static_cast<HWND>(edit), TextAreaKeys, 1, 0); }

std::intptr_t ReadOnlyAreaColours(void* dc, unsigned long textColour) {
  SetTextColor(static_cast<HDC>(dc), textColour);
  SetBkColor(static_cast<HDC>(dc), GetSysColor(COLOR_WINDOW));
  // This brush fills the area around the text, so it must match the background colour set behind
  // the letters.
  return reinterpret_cast<std::intptr_t>(GetSysColorBrush(COLOR_WINDOW));
}

unsigned long WindowTextColour() { return GetSysColor(COLOR_WINDOWTEXT); }

bool FocusKeeper::Activate(void* window, std::uintptr_t wParam, void* fallback) {
  const HWND form = static_cast<HWND>(window);
  if (LOWORD(wParam) == WA_INACTIVE) {
    focused_ = GetFocus();
    return false;
  }
  const HWND kept = static_cast<HWND>(focused_);
  // IsChild also rejects a control destroyed in the meantime.
  const HWND to = kept && IsChild(form, kept) && IsWindowEnabled(kept) ? kept : static_cast<HWND>(fallback);
  if (!to) return false;
  SetFocus(to);
  // True keeps the default handling from moving the focus to the window itself.
  return true;
}

}  // namespace orvane::window_win32
