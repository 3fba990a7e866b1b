/*
 * Ties a native window to the C++ object that paints it. Create passes the object's pointer
 * through CreateWindowExA, ChildProc stores it with the window at WM_NCCREATE, and later messages
 * go first to Paints, then to HandleMessage, and what neither takes to DefWindowProcA. The
 * destructor cuts this link before it destroys the window.
 */
#include <windows.h>

#include "window_win32/child_window.h"

namespace orvane::window_win32 {
namespace {

LRESULT CALLBACK ChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* child = reinterpret_cast<ChildWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // Handle() is null until CreateWindowExA returns, so messages sent during creation, WM_NCCREATE
  // included, go to the default procedure.
  if (child && child->Handle() == hwnd) {
    if (child->Paints(message, wParam)) return message == WM_ERASEBKGND ? 1 : 0;
    const LRESULT result = child->HandleMessage(message, wParam, lParam);
    if (result != -1) return result;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

ChildWindow::~ChildWindow() {
  const HWND hwnd = static_cast<HWND>(hwnd_);
  if (hwnd && IsWindow(hwnd)) {
    // The derived part is already gone here and HandleMessage and Draw are pure virtual, so the
    // messages DestroyWindow sends must find a null pointer.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
  }
}

void ChildWindow::Create(const char* className, const char* text, void* parent, int id, int left, int top,
                         int width, int height) {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  if (!GetClassInfoA(instance, className, &wc)) {
    wc.lpfnWndProc = ChildProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    wc.lpszClassName = className;
    RegisterClassA(&wc);
  }
  // The handle is known before the first message that needs the object.
  hwnd_ = CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE, left, top, width, height,
                          static_cast<HWND>(parent), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
}

bool ChildWindow::Paints(unsigned message, std::uintptr_t wParam) const {
  const HWND hwnd = static_cast<HWND>(hwnd_);
  RECT client{};
  GetClientRect(hwnd, &client);
  switch (message) {
    case WM_ERASEBKGND:
      return true;  // every pixel is drawn in WM_PAINT
    case WM_PRINTCLIENT:
      Draw(reinterpret_cast<HDC>(wParam), client.right, client.bottom);
      return true;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      const HDC target = BeginPaint(hwnd, &ps);
      const HDC picture = CreateCompatibleDC(target);
      // Made from target, not picture: a new memory DC holds a monochrome bitmap, and one
      // compatible with it would lose the colours.
      const HBITMAP bits = CreateCompatibleBitmap(target, client.right, client.bottom);
      const HGDIOBJ old = SelectObject(picture, bits);
      Draw(picture, client.right, client.bottom);
      BitBlt(target, 0, 0, client.right, client.bottom, picture, 0, 0, SRCCOPY);
      // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
      SelectObject(picture, old);
      DeleteObject(bits);
      DeleteDC(picture);
      EndPaint(hwnd, &ps);
      return true;
    }
    default:
      return false;
  }
}

void ChildWindow::Repaint() const {
  if (hwnd_) InvalidateRect(static_cast<HWND>(hwnd_), nullptr, FALSE);
}

}  // namespace orvane::window_win32
