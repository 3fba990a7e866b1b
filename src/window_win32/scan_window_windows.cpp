#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "window_win32/scan_map_window.h"
#include "window_win32/scan_window.h"
#include "window_win32/window_parts.h"
#include "window_win32/wide_text.h"
#include "window_win32/window_messages.h"

namespace orvane::window_win32 {
namespace {

constexpr int kDesignDpi = 96;
// The outer size a scan window opens with, at 96 pixels per inch.
constexpr int kOuterWidth = 720, kOuterHeight = 560;
// Posted by the scan's thread: the command's view has news.
constexpr UINT kScanNews = WM_APP + 1;

LRESULT CALLBACK ScanWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

const std::wstring& ClassName() {
  static const std::wstring name = WideFromUtf8(kScanWindowClass);
  return name;
}

void RegisterScanWindowClass() {
  static const bool registered = [] {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    WNDCLASSW wc{};
    wc.lpfnWndProc = ScanWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));      // IDI_APPLICATION
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = ClassName().c_str();
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
}

std::wstring SummaryText(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return WideFromUtf8(text);
}

}  // namespace

std::optional<std::filesystem::path> ChoosePictureFile(void* owner, const std::filesystem::path& proposed) {
  std::vector<wchar_t> file(32768, L'\0');
  const std::wstring name = proposed.native();
  std::copy_n(name.begin(), std::min(name.size(), file.size() - 1), file.begin());
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = static_cast<HWND>(owner);
  dialog.lpstrFilter = L"SVG pictures (*.svg)\0*.svg\0";
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrTitle = L"Save Picture";
  dialog.lpstrDefExt = L"svg";
  // The dialog asks before it lets an existing file be replaced.
  dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&dialog)) return std::nullopt;
  return std::filesystem::path(std::wstring(file.data()));
}

void ShowScanErrorBox(const std::string& utf8) {
  // The text is shown as it stands: MessageBox neither formats nor marks it up.
  MessageBoxW(GetActiveWindow(), WideFromUtf8(utf8).c_str(), L"Orvane", MB_OK | MB_ICONERROR);
}

struct ScanWindow::Impl {
  Impl(ScanWindow& w, ScanWindowOptions o, int d) : self(w), options(std::move(o)), dpi(d > 0 ? d : kDesignDpi) {}
  ~Impl() {
    if (font) DeleteObject(font);
  }

  int S(int pixels) const { return MulDiv(pixels, dpi, kDesignDpi); }

  HWND Control(const wchar_t* cls, const wchar_t* text, DWORD style, DWORD exStyle, int id) const {
    const HWND hwnd = CreateWindowExW(exStyle, cls, text, WS_CHILD | style, 0, 0, 0, 0, window,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                      nullptr);
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return hwnd;
  }

  void MakeControls() {
    font = CreateFontW(-S(11), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // In the z-order, which is also the tab order: each label just before
    // the control it names.
    map = std::make_unique<ScanMap>(window, kIdScanMap, 0, 0, 0, 0, dpi, font);
    progress = Control(PROGRESS_CLASSW, L"Progress", WS_VISIBLE | PBS_SMOOTH, 0, kIdScanProgress);
    Control(L"STATIC", L"Status", SS_LEFT | SS_NOPREFIX, 0, kIdScanStatusLabel);
    // Device text may be in it: no & taken for a mnemonic.
    status = Control(L"STATIC", L"", WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, kIdScanStatus);
    Control(L"STATIC", L"Summary", SS_LEFT | SS_NOPREFIX, 0, kIdScanSummaryLabel);
    // Read-only like the main window's report, and like it wrapped: a
    // long line goes on below, its text unchanged.
    summary = Control(L"EDIT", L"", WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                      WS_EX_CLIENTEDGE, kIdScanSummary);
    SendMessageW(summary, EM_SETLIMITTEXT, 0, 0);
    LetTabLeave(summary);
    savePicture = Control(L"BUTTON", L"Save Picture\u2026", WS_TABSTOP | BS_PUSHBUTTON, 0, kIdScanSavePicture);
    stop = Control(L"BUTTON", L"Stop", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, kIdScanStop);
  }

  // The controls' places for the client area's size; the summary takes
  // room only once it is shown.
  void Layout() const {
    RECT client{};
    GetClientRect(window, &client);
    const int width = client.right, height = client.bottom;
    const int margin = S(8), buttonHeight = S(23), lineHeight = S(16);
    const int buttonsTop = height - margin - buttonHeight;
    const int stopWidth = S(75), saveWidth = S(96);
    const int stopLeft = width - margin - stopWidth;
    MoveWindow(stop, stopLeft, buttonsTop, stopWidth, buttonHeight, TRUE);
    MoveWindow(savePicture, stopLeft - S(6) - saveWidth, buttonsTop, saveWidth, buttonHeight, TRUE);

    const int inner = std::max(0, width - 2 * margin);
    // From the bottom up: the summary, the status line, the progress bar;
    // the map takes what is left.
    int bottom = buttonsTop - margin;
    // What the map and the summary share: all but the margin above, the
    // status line, the progress bar and the gaps after each.
    const int shared = bottom - margin - (lineHeight + S(6)) - (lineHeight + S(8)) - S(8);
    if (GetWindowLongPtrW(summary, GWL_STYLE) & WS_VISIBLE) {  // shown, whether the window is or not
      const int summaryHeight = std::max(S(60), shared / 2);
      MoveWindow(summary, margin, bottom - summaryHeight, inner, summaryHeight, TRUE);
      bottom -= summaryHeight + S(8);
    }
    MoveWindow(status, margin, bottom - lineHeight, inner, lineHeight, TRUE);
    bottom -= lineHeight + S(6);
    MoveWindow(progress, margin, bottom - lineHeight, inner, lineHeight, TRUE);
    bottom -= lineHeight + S(8);
    MoveWindow(static_cast<HWND>(map->Handle()), margin, margin, inner, std::max(S(40), bottom - margin), TRUE);
  }

  bool Ended() const { return shown.stage == app::ScanView::Stage::Ended; }

  // Where the keyboard goes when no control of the window has it: Stop
  // while it reads, then Save Picture…, or else the summary.
  HWND FocusHome() const {
    if (IsWindowEnabled(stop)) return stop;
    return IsWindowEnabled(savePicture) ? savePicture : summary;
  }

  // Takes the command's view and shows it; once the end is shown it stays.
  void Refresh() {
    if (Ended()) return;
    shown = command->View();
    map->SetScan(shown.result);
    if (shown.total > 0 || Ended()) {
      // Ended with nothing to read: an empty bar.
      const app::ProgressSteps steps = app::ProgressBarSteps(shown.done, shown.total);
      SendMessageW(progress, PBM_SETRANGE32, 0, std::max(steps.maximum, 1));
      SendMessageW(progress, PBM_SETPOS, static_cast<WPARAM>(steps.value), 0);
    }
    SetWindowTextW(status, WideFromUtf8(shown.status).c_str());
    if (!Ended()) return;

    SetWindowTextW(summary, SummaryText(shown.summary).c_str());
    ShowWindow(summary, SW_SHOWNA);
    ShowWindow(savePicture, SW_SHOWNA);
    EnableWindow(savePicture, command->PictureSvg() ? TRUE : FALSE);
    // Stop, until now the one control, goes grey, and the keyboard with it
    // to the next at home.
    const bool hadFocus = GetFocus() == stop || GetFocus() == nullptr;
    EnableWindow(stop, FALSE);
    if (hadFocus && GetActiveWindow() == window) SetFocus(FocusHome());
    Layout();
  }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case kScanNews:
        newsWaiting = false;  // before the view is taken: news from now on is posted again
        Refresh();
        return 0;
      case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED) break;
        if (LOWORD(wParam) == kIdScanStop) self.StopClick();
        if (LOWORD(wParam) == kIdScanSavePicture) self.SavePictureClick();
        return 0;
      case WM_SIZE:
        Layout();
        return 0;
      case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize = {S(360), S(300)};
        return 0;
      }
      case WM_CTLCOLORSTATIC:
        // The read-only summary white, as any text area.
        if (reinterpret_cast<HWND>(lParam) == summary)
          return ReadOnlyAreaColours(reinterpret_cast<HDC>(wParam), WindowTextColour());
        break;
      case WM_ACTIVATE:
        // The control that had the focus gets it back with the window.
        if (focus.Activate(window, wParam, FocusHome())) return 0;
        break;
      case WM_CLOSE: {
        // The read in flight ends first; then the window goes.
        const HCURSOR before = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
        command->StopAndWait();
        SetCursor(before);
        DestroyWindow(window);
        return 0;
      }
      case WM_DESTROY:
        // Also when the owner takes the window with it: nothing is posted
        // to it from here on.
        command->StopAndWait();
        break;
      case WM_NCDESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        window = nullptr;
        break;
      default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  ScanWindow& self;
  ScanWindowOptions options;
  int dpi;
  HFONT font = nullptr;
  HWND window = nullptr, progress = nullptr, status = nullptr, summary = nullptr, savePicture = nullptr,
       stop = nullptr;
  FocusKeeper focus;
  std::unique_ptr<ScanMap> map;
  app::ScanView shown;
  std::atomic<bool> newsWaiting{false};
  int inUse = 0;  // handlers running
  // Last: stopped and destroyed first.
  std::unique_ptr<app::ScanCommand> command;
};

namespace {

LRESULT CALLBACK ScanWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* impl = static_cast<ScanWindow::Impl*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    impl->window = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl));
  }
  auto* impl = reinterpret_cast<ScanWindow::Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Messages before the command exists (creation) go to the default.
  return impl && impl->command ? impl->Handle(message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

ScanWindow::ScanWindow(scsi::Wnaspi32& manager, scsi::Win32& platform, const scsi::DiskDevices& drive,
                       std::string entry, void* owner, int dpi, ScanWindowOptions options)
    : impl_(std::make_unique<Impl>(*this, std::move(options), dpi)) {
  RegisterScanWindowClass();
  Impl& w = *impl_;
  // Its own button in the task bar, though owned; Tab moves through its
  // controls (the event loop hands it the keys, IsDialogMessage).
  CreateWindowExW(WS_EX_APPWINDOW | WS_EX_CONTROLPARENT, ClassName().c_str(), L"", WS_OVERLAPPEDWINDOW,
                  CW_USEDEFAULT, CW_USEDEFAULT, w.S(kOuterWidth), w.S(kOuterHeight), static_cast<HWND>(owner),
                  nullptr, GetModuleHandleW(nullptr), &w);
  if (!w.window) throw std::runtime_error("the scan window could not be created");
  w.MakeControls();
  // The scan's thread posts to this window, which outlives the thread: the
  // command is stopped and joined before the window is destroyed.
  const HWND news = w.window;
  std::atomic<bool>& waiting = w.newsWaiting;
  w.command = std::make_unique<app::ScanCommand>(
      manager, platform, drive, std::move(entry),
      [news, &waiting] {
        if (!waiting.exchange(true)) PostMessageW(news, kScanNews, 0, 0);
      },
      w.options.command);
  SetWindowTextW(w.window, WideFromUtf8(w.command->Title()).c_str());
  w.shown = w.command->View();
  SetWindowTextW(w.status, WideFromUtf8(w.shown.status).c_str());
  w.Layout();
}

ScanWindow::~ScanWindow() {
  Impl& w = *impl_;
  if (w.command) w.command->StopAndWait();
  if (w.window && IsWindow(w.window)) DestroyWindow(w.window);
}

void ScanWindow::Start() { impl_->command->Start(); }

void ScanWindow::Show(int left, int top) {
  const HWND window = impl_->window;
  if (!window) return;
  RECT outer{};
  GetWindowRect(window, &outer);
  MONITORINFO screen{};
  screen.cbSize = sizeof screen;
  if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &screen)) {
    const RECT& work = screen.rcWork;
    left = std::max<int>(work.left, std::min<int>(left, work.right - (outer.right - outer.left)));
    top = std::max<int>(work.top, std::min<int>(top, work.bottom - (outer.bottom - outer.top)));
  }
  SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  SetFocus(impl_->stop);
}

void ScanWindow::BringForward() {
  const HWND window = impl_->window;
  if (!window) return;
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
  BringWindowToTop(window);
}

void ScanWindow::Close() {
  if (impl_->window) SendMessageW(impl_->window, WM_CLOSE, 0, 0);
}

void* ScanWindow::Handle() const { return impl_->window; }

bool ScanWindow::InUse() const { return impl_->inUse > 0; }

app::ScanCommand& ScanWindow::Command() { return *impl_->command; }
const app::ScanCommand& ScanWindow::Command() const { return *impl_->command; }
const app::ScanView& ScanWindow::Shown() const { return impl_->shown; }
const ScanMap& ScanWindow::Map() const { return *impl_->map; }
bool ScanWindow::Ended() const { return impl_->Ended(); }

void ScanWindow::StopClick() {
  Impl& w = *impl_;
  if (!IsWindowEnabled(w.stop)) return;
  w.command->Stop();
  EnableWindow(w.stop, FALSE);
}

std::filesystem::path ScanWindow::ProposedPictureName() const {
  const scsi::DiskDevices& drive = impl_->command->Drive();
  return "scan-" + std::to_string(drive.HostAdapter) + "-" + std::to_string(drive.TargetId) + ".svg";
}

void ScanWindow::SavePictureClick() {
  Impl& w = *impl_;
  if (!w.options.chooser || !IsWindowEnabled(w.savePicture)) return;
  struct InUse {
    int& count;
    explicit InUse(int& c) : count(c) { ++count; }
    ~InUse() { --count; }
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;
  } inUse(w.inUse);
  // The dialog's own message loop may see the window closed, and the main
  // window with it: the command, and so the picture, stay all the same.
  const std::optional<std::filesystem::path> path = w.options.chooser(w.window, ProposedPictureName());
  if (!path) return;
  const std::optional<std::string> why = w.command->SavePicture(*path);
  if (why && w.options.errorDisplay)
    w.options.errorDisplay("The picture could not be saved to " + Utf8FromWide(path->native()) + ": " + *why);
}

}  // namespace orvane::window_win32
