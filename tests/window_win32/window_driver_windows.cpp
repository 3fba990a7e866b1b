/*
 * Reads and operates the windows by sending messages to their controls and asking Windows for
 * their state. Control turns an id into a window handle, and most other methods start from it. A
 * sent message is handled before the call returns, so a result can be read straight after a click,
 * whereas posted messages and painting need Pump or PumpUntil. The main window is read through the
 * A functions, the scan window through the W functions with its text converted to UTF-8. The error
 * box is watched from a second thread, because a modal box holds up the thread that opened it.
 */
#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <thread>

#include "window_driver.h"
#include "window_win32/wide_text.h"
#include "window_win32/window_messages.h"

namespace orvane::testing {
namespace {

using window_win32::kIdButton2;
using window_win32::kIdGauge1;
using window_win32::kIdGroupBox1;

HWND H(void* handle) { return static_cast<HWND>(handle); }

// The buffer has one character more than the text for the closing null that WM_GETTEXT writes, and
// is then cut to the count copied, which leaves the null out. "INFO" has length 4, takes a buffer
// of 5 and ends as 4 characters.
std::string WindowText(HWND hwnd) {
  const auto length = SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const auto copied = SendMessageA(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

}  // namespace

// GetDlgItem looks at direct children only, so the gauge and SCAN, which lie in the group box,
// need a second step. Id 0 stands for the window itself, and an id that is not found gives null.
void* WindowDriver::Control(int id) const {
  if (id == 0) return form_;
  if (id == kIdGauge1 || id == kIdButton2) return GetDlgItem(GetDlgItem(H(form_), kIdGroupBox1), id);
  return GetDlgItem(H(form_), id);
}

std::vector<std::string> WindowDriver::Entries() const {
  const HWND combo = H(Control(window_win32::kIdComboBox1));
  std::vector<std::string> entries;
  // A failed count is -1, which the loop below treats like an empty list.
  const auto count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    std::string text(static_cast<std::size_t>(SendMessageA(combo, CB_GETLBTEXTLEN, i, 0)) + 1, '\0');
    text.resize(static_cast<std::size_t>(SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
    entries.push_back(text);
  }
  return entries;
}

// Windows reports a missing selection as CB_ERR, which is -1.
int WindowDriver::Selected() const {
  return static_cast<int>(SendMessageA(H(Control(window_win32::kIdComboBox1)), CB_GETCURSEL, 0, 0));
}

std::string WindowDriver::ComboText() const { return WindowText(H(Control(window_win32::kIdComboBox1))); }

// CB_SETCURSEL changes the selection without telling the parent window, so the notification a
// user's choice would cause is sent by hand. Without it the form would not learn of the new drive.
void WindowDriver::Select(int index) const {
  const HWND combo = H(Control(window_win32::kIdComboBox1));
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageA(H(form_), WM_COMMAND, MAKEWPARAM(window_win32::kIdComboBox1, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(combo));
}

// BM_CLICK acts as a press and release of the mouse button, and a disabled button ignores it. The
// call returns after the button's handler has run.
void WindowDriver::ClickInfo() const { SendMessageA(H(Control(window_win32::kIdButton1)), BM_CLICK, 0, 0); }

bool WindowDriver::InfoEnabled() const { return IsWindowEnabled(H(Control(window_win32::kIdButton1))) != FALSE; }

void WindowDriver::ClickScan() const { SendMessageA(H(Control(kIdButton2)), BM_CLICK, 0, 0); }

bool WindowDriver::ScanEnabled() const { return IsWindowEnabled(H(Control(kIdButton2))) != FALSE; }

std::string WindowDriver::Text(int id) const { return WindowText(H(Control(id))); }

// Splits at CR LF, so "a", CR LF, CR LF gives "a" and an empty line, and an empty text gives no
// lines. A last line without its break gets a visible mark, which makes a comparison with the
// expected lines fail.
std::vector<std::string> WindowDriver::Lines(int id) const {
  const std::string text = Text(id);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + "<no line break>");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

GaugeSeen WindowDriver::Gauge() const {
  const HWND gauge = H(Control(kIdGauge1));
  auto ask = [&](unsigned message) { return SendMessageA(gauge, message, 0, 0); };
  // The values fill GaugeSeen by position, so their order must follow the order of its fields.
  return {static_cast<int>(ask(window_win32::kGaugeGetMaxValue)),
          static_cast<int>(ask(window_win32::kGaugeGetProgress)),
          static_cast<int>(ask(window_win32::kGaugeGetPercent)),
          static_cast<unsigned>(ask(window_win32::kGaugeGetBackColor)),
          static_cast<unsigned>(ask(window_win32::kGaugeGetForeColor)),
          WindowText(gauge)};
}

std::string WindowDriver::Caption() const { return WindowText(H(form_)); }

unsigned long WindowDriver::Style(int id) const {
  return static_cast<unsigned long>(GetWindowLongPtrA(H(Control(id)), GWL_STYLE));
}

unsigned long WindowDriver::ExStyle(int id) const {
  return static_cast<unsigned long>(GetWindowLongPtrA(H(Control(id)), GWL_EXSTYLE));
}

void WindowDriver::Maximize() const {
  SendMessageA(H(form_), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  Pump();
}

bool WindowDriver::IsMaximized() const { return IsZoomed(H(form_)) != FALSE; }

Box WindowDriver::Outer() const {
  RECT r;
  GetWindowRect(H(form_), &r);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

Box WindowDriver::Place(int id) const {
  const HWND control = H(Control(id));
  RECT r;
  GetWindowRect(control, &r);
  // Converts both corners of the rectangle from screen coordinates to the parent's client area in
  // one call, hence the count of 2.
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

FontSeen WindowDriver::Font(int id) const {
  const auto font = reinterpret_cast<HFONT>(SendMessageA(H(Control(id)), WM_GETFONT, 0, 0));
  LOGFONTA lf{};
  // A control that was never given a font answers with null; the result then has a face name that
  // matches no expected font.
  if (!font || !GetObjectA(font, sizeof lf, &lf)) return {"<none>", 0, false};
  return {lf.lfFaceName, static_cast<int>(lf.lfHeight), lf.lfWeight >= FW_BOLD};
}

int WindowDriver::ScreenWidth() const { return GetSystemMetrics(SM_CXSCREEN); }
int WindowDriver::ScreenHeight() const { return GetSystemMetrics(SM_CYSCREEN); }

std::vector<int> WindowDriver::TabOrder() const {
  // Focus on the first control of the tab order, then Tab as the event loop
  // hands it on, until the focus is back at the first.
  const HWND first = GetNextDlgTabItem(H(form_), nullptr, FALSE);
  // IsDialogMessage moves on from the control that has the focus, so the walk needs a defined
  // start.
  SetFocus(first);
  std::vector<int> ids;
  // The limit of ten ends the walk if the focus never comes back to the first control, for
  // instance when it circles among later ones.
  for (HWND at = first; at && ids.size() < 10;) {
    ids.push_back(GetDlgCtrlID(at));
    // A Tab key press made by hand, with a repeat count of 1; it goes straight to the dialog
    // handling and never passes through the message queue.
    MSG tab{at, WM_KEYDOWN, VK_TAB, 1, 0, {0, 0}};
    if (!IsDialogMessageA(H(form_), &tab)) break;
    at = GetFocus();
    if (at == first) break;
  }
  return ids;
}

void WindowDriver::Show() const {
  ShowWindow(H(form_), SW_SHOW);
  UpdateWindow(H(form_));
  Pump();
}

void WindowDriver::Close() const { SendMessageA(H(form_), WM_CLOSE, 0, 0); }

void WindowDriver::Resize(int width, int height) const {
  // The size includes the frame. SWP_NOMOVE makes Windows ignore the two zeros, so the window
  // stays where it is.
  SetWindowPos(H(form_), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  Pump();
}

// Takes the messages of every window of this thread, not just the form's. The redraw at the end
// paints at once whatever is still marked as invalid, children included, so that pixels read
// afterwards are up to date.
void WindowDriver::Pump() const {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  RedrawWindow(H(form_), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// Reads from the screen, so the window must be shown and painted first. For a point outside the
// visible area GetPixel gives 0xffffffff, which is no valid colour.
unsigned WindowDriver::Pixel(int id, int x, int y) const {
  const HWND control = H(Control(id));
  const HDC dc = GetDC(control);
  const COLORREF colour = GetPixel(dc, x, y);
  ReleaseDC(control, dc);
  return colour;
}

namespace {

// Works as WindowText does, but lengths here count UTF-16 units, and the text is converted only
// after the closing null has been cut off.
std::string WideWindowText(HWND hwnd) {
  const auto length = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const auto copied = SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(copied));
  return window_win32::Utf8FromWide(text);
}

}  // namespace

bool ScanWindowDriver::Exists() const { return IsWindow(H(window_)) != FALSE; }

void* ScanWindowDriver::Control(int id) const { return GetDlgItem(H(window_), id); }

std::string ScanWindowDriver::Caption() const { return WideWindowText(H(window_)); }

std::string ScanWindowDriver::Text(int id) const { return WideWindowText(H(Control(id))); }

bool ScanWindowDriver::Visible(int id) const {
  // Asks for the style bit because IsWindowVisible would also be false for a visible control in a
  // hidden window.
  return (GetWindowLongPtrW(H(Control(id)), GWL_STYLE) & WS_VISIBLE) != 0;
}

bool ScanWindowDriver::Enabled(int id) const { return IsWindowEnabled(H(Control(id))) != FALSE; }

void ScanWindowDriver::Click(int id) const { SendMessageW(H(Control(id)), BM_CLICK, 0, 0); }

int ScanWindowDriver::NextId(int id) const {
  const HWND next = GetWindow(H(Control(id)), GW_HWNDNEXT);
  return next ? GetDlgCtrlID(next) : 0;
}

int ScanWindowDriver::ProgressPosition() const {
  return static_cast<int>(SendMessageW(H(Control(window_win32::kIdScanProgress)), PBM_GETPOS, 0, 0));
}

int ScanWindowDriver::ProgressMaximum() const {
  // With FALSE as its first argument PBM_GETRANGE returns the upper limit; TRUE would give the
  // lower one.
  return static_cast<int>(SendMessageW(H(Control(window_win32::kIdScanProgress)), PBM_GETRANGE, FALSE, 0));
}

Picture ScanWindowDriver::MapPicture() const {
  const HWND map = H(Control(window_win32::kIdScanMap));
  RECT client{};
  GetClientRect(map, &client);
  Picture picture{client.right, client.bottom, {}};
  // A map without an area returns no pixels, as a bitmap of zero width or height cannot be
  // created.
  if (picture.width <= 0 || picture.height <= 0) return picture;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HDC dc = CreateCompatibleDC(nullptr);
  const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old = SelectObject(dc, bitmap);
  SendMessageW(map, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  // GDI may hold drawing calls back in a batch, so they are flushed before the bitmap's memory is
  // read directly.
  GdiFlush();
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  picture.pixels.reserve(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  // Rows of 32-bit pixels need no padding, so the whole picture can be read as one run.
  for (std::size_t i = 0; i < static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height); ++i) {
    const std::uint32_t p = pixels[i];  // 0x00rrggbb
    // Swaps red and blue to get a COLORREF: 0x00406060 becomes 0x00606040.
    picture.pixels.push_back(((p >> 16) & 0xff) | (p & 0xff00) | ((p & 0xff) << 16));
  }
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  // Deleting it also frees the pixel memory, which has been copied by now.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return picture;
}

void ScanWindowDriver::Minimize() const { ShowWindow(H(window_), SW_MINIMIZE); }

bool ScanWindowDriver::IsMinimized() const { return IsIconic(H(window_)) != FALSE; }

bool ScanWindowDriver::IsForeground() const { return GetForegroundWindow() == H(window_); }

void ScanWindowDriver::Close() const { SendMessageW(H(window_), WM_CLOSE, 0, 0); }

std::vector<void*> ScanWindowsOf(void* owner) {
  struct Search {
    HWND owner;
    std::vector<void*> found;
  } search{H(owner), {}};
  // Lists only the top-level windows of the calling thread, so this must be called on the thread
  // that made the scan windows.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        char name[64] = "";
        // Both tests are needed: other windows, such as a message box, can have the same owner,
        // and a scan window can belong to another one.
        if (GetWindow(hwnd, GW_OWNER) == s->owner && GetClassNameA(hwnd, name, sizeof name) > 0 &&
            std::string_view(name) == window_win32::kScanWindowClass)
          s->found.push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The condition is checked before the time limit and before any message, so one that already holds
// returns true at once.
bool PumpUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Waits for input, but for 10 ms at most, so that a condition changed by another thread
    // without a message is noticed too. The queue is emptied afterwards, because this wait does
    // not wake for messages it has already reported.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
}

// The watching thread writes the text, and it is read only after that thread was joined, so no
// lock is needed.
struct ErrorBoxWatcher::State {
  std::string text;
  std::thread thread;
};

ErrorBoxWatcher::ErrorBoxWatcher() : state_(new State) {
  state_->thread = std::thread([s = state_] {
    // 600 tries with 50 ms between them make about 30 seconds before it gives up and leaves the
    // text empty.
    for (int tries = 0; tries < 600; ++tries) {
      // "#32770" is the class Windows gives its dialog boxes, message boxes included.
      if (const HWND box = FindWindowA("#32770", "Orvane")) {
        // The box's text is its static control 0xFFFF.
        s->text = WindowText(GetDlgItem(box, 0xFFFF));
        // The text is read before this, as OK destroys the box. The message is posted, so the
        // watching thread does not wait for the box to close.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return;
      }
      Sleep(50);
    }
  });
}

ErrorBoxWatcher::~ErrorBoxWatcher() {
  // The thread still uses the state, so it must have ended before the state is deleted. If no box
  // ever came, this waits until the tries are used up.
  if (state_->thread.joinable()) state_->thread.join();
  delete state_;
}

std::string ErrorBoxWatcher::Text() {
  // Only the first call has a thread to join; a later one returns the same text at once.
  if (state_->thread.joinable()) state_->thread.join();
  return state_->text;
}

void* CurrentCursor() { return GetCursor(); }

// System cursors are shared, so loading one again gives the same handle and comparing handles is
// enough.
bool IsWaitCursor(void* cursor) { return cursor == LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)); }  // IDC_WAIT

}  // namespace orvane::testing
