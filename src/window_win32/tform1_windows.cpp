#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/batched_lines.h"
#include "app/handlers.h"
#include "app/titles.h"
#include "window_win32/gauge.h"
#include "window_win32/scan_window.h"
#include "window_win32/tform1.h"
#include "window_win32/window_messages.h"
#include "window_win32/window_parts.h"

namespace orvane::window_win32 {
namespace {

constexpr char kFormClass[] = "OrvaneTForm1";
constexpr int kDesignDpi = 96;

HWND AsHwnd(void* handle) { return static_cast<HWND>(handle); }

bool IsScanWindow(HWND hwnd) {
  char name[64] = "";
  return GetClassNameA(hwnd, name, sizeof name) > 0 && std::string_view(name) == kScanWindowClass;
}

std::string Title() { return std::string(app::kApplicationTitle); }

// A multi-line edit control as a list of lines (the batching rule is
// app::BatchedLines'). Like the Windows memo, the caret follows the lines
// to the end.
class EditLines final : public app::BatchedLines {
 public:
  EditLines() : BatchedLines("\r\n") {}
  void Attach(HWND edit) { edit_ = edit; }

 private:
  void Flush(std::string_view text) override {
    const std::string copy(text);
    const int end = GetWindowTextLengthA(edit_);
    SendMessageA(edit_, EM_SETSEL, static_cast<WPARAM>(end), static_cast<LPARAM>(end));
    SendMessageA(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(copy.c_str()));
    SendMessageA(edit_, EM_SCROLLCARET, 0, 0);
  }

  void ClearArea() override { SetWindowTextA(edit_, ""); }

  HWND edit_ = nullptr;
};

HFONT MakeFont(const char* face, int pixels, bool bold, BYTE charset, DWORD quality) {
  return CreateFontA(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, quality, DEFAULT_PITCH | FF_DONTCARE, face);
}

// The screen's pixels per inch, as this DPI-aware program sees it.
int ScreenDpi() {
  const HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : kDesignDpi;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kDesignDpi;
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// What a button in a group box tells its parent goes on to the form
// (dwRefData), whose handlers it is for.
LRESULT CALLBACK ToTheForm(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR form) {
  if (message == WM_COMMAND || message == WM_DRAWITEM)
    return SendMessageA(reinterpret_cast<HWND>(form), message, wParam, lParam);
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

void RegisterFormClass() {
  static const bool registered = [] {
    // The v6 controls of the manifest live in comctl32, which must be loaded.
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSA wc{};
    wc.lpfnWndProc = FormProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    wc.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(32512));      // IDI_APPLICATION
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFormClass;
    return RegisterClassA(&wc) != 0;
  }();
  (void)registered;
}

// The system's wait cursor while a handler runs, since the window takes no
// input until the handler returns; the cursor before it once the handler
// ends, whichever way. No message is handled meanwhile, so nothing sets the
// window's own cursor back in between.
class WaitCursor {
 public:
  WaitCursor() : previous_(SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)))) {}  // IDC_WAIT
  ~WaitCursor() { SetCursor(previous_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_;
};

}  // namespace

void ShowErrorBox(const std::string& text) {
  // The text is shown as it stands: MessageBox neither formats nor marks it up.
  MessageBoxA(GetActiveWindow(), text.c_str(), Title().c_str(), MB_OK | MB_ICONERROR);
}

void ShowNoticeBox(const std::string& text) {
  MessageBoxA(GetActiveWindow(), text.c_str(), Title().c_str(), MB_OK | MB_ICONWARNING);
}

struct TForm1::Impl {
  Impl(TForm1& form, app::Program& p, ErrorDisplay e, bool ends)
      : self(form), program(p), errorDisplay(std::move(e)), endsProgram(ends), dpi(ScreenDpi()) {}
  ~Impl() {
    // The scans end before the window they are owned by, together.
    CloseScanWindows();
    scanWindows.clear();
    if (form && IsWindow(form)) {
      SetWindowLongPtrA(form, GWLP_USERDATA, 0);
      DestroyWindow(form);
    }
    gauge.reset();
    for (HFONT font : {windowFont, tahoma, tahomaBold, gaugeFont})
      if (font) DeleteObject(font);
  }

  int S(int pixels) const { return MulDiv(pixels, dpi, kDesignDpi); }

  HWND Control(const char* cls, const char* text, DWORD style, DWORD exStyle, int id, int left, int top, int width,
               int height, HFONT font, HWND parent = nullptr) const {
    const HWND hwnd = CreateWindowExA(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, S(left), S(top), S(width),
                                      S(height), parent ? parent : form,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr),
                                      nullptr);
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return hwnd;
  }

  void MakeFonts() {
    // Tahoma is a scalable face and follows the density. MS Sans Serif holds
    // bitmaps made for 96 pixels per inch, which do not grow with the screen:
    // at any other density the window's own font is Tahoma as well.
    const int height = S(11);
    tahoma = MakeFont("Tahoma", height, false, ANSI_CHARSET, DEFAULT_QUALITY);
    tahomaBold = MakeFont("Tahoma", height, true, ANSI_CHARSET, DEFAULT_QUALITY);
    windowFont = dpi == kDesignDpi ? MakeFont("MS Sans Serif", height, false, DEFAULT_CHARSET, DEFAULT_QUALITY)
                                   : MakeFont("Tahoma", height, false, DEFAULT_CHARSET, DEFAULT_QUALITY);
    // The gauge inverts each pixel its text covers: no smoothed pixels.
    gaugeFont = MakeFont("Tahoma", height, false, ANSI_CHARSET, NONANTIALIASED_QUALITY);
  }

  void MakeControls() {
    // Made in the tab order (Memo, ComboBox1, Button1, Memo1; the group box
    // and the gauge take no focus), which is also the order of declaration.
    Memo = Control("EDIT", "", WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                   WS_EX_CLIENTEDGE, kIdMemo, 8, 326, 358, 46, tahoma);
    // The list drops below the 21 pixels of the closed box.
    ComboBox1 = Control("COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, kIdComboBox1, 8, 6, 226,
                        21 + 8 * 13 + 2, tahoma);
    Button1 = Control("BUTTON", "INFO", WS_TABSTOP | BS_OWNERDRAW, 0, kIdButton1, 258, 6, 96, 21, tahomaBold);
    // Read-only like the status log; it wraps, and has no scroll bars.
    Memo1 = Control("EDIT", "", WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_WANTRETURN,
                    WS_EX_CLIENTEDGE, kIdMemo1, 8, 36, 358, 240, tahoma);
    // The group box holds SCAN: Tab goes into it, and what SCAN tells its
    // parent reaches the form.
    GroupBox1 = Control("BUTTON", " Space Used ", BS_GROUPBOX, WS_EX_CONTROLPARENT, kIdGroupBox1, 7, 278, 358, 43,
                        windowFont);
    SetWindowSubclass(GroupBox1, ToTheForm, 1, reinterpret_cast<DWORD_PTR>(form));
    gauge = std::make_unique<Gauge>(GroupBox1, kIdGauge1, S(7), S(19), S(272), S(16), gaugeFont);
    Button2 = Control("BUTTON", "SCAN", WS_TABSTOP | BS_OWNERDRAW, 0, kIdButton2, 286, 16, 64, 21, tahomaBold,
                      GroupBox1);

    for (HWND edit : {Memo, Memo1}) {
      SendMessageA(edit, EM_SETLIMITTEXT, 0, 0);  // as long as memory allows
      // The memo's narrow margins rather than ones taken from the font.
      SendMessageA(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(S(2), S(2)));
      LetTabLeave(edit);
    }
    statusLines.Attach(Memo);
    reportLines.Attach(Memo1);

    // The closed box 21 pixels high. Its selection field's height sets it;
    // the frame around the field is the control's own, and how the height
    // asked for becomes the field's differs between versions: each try
    // corrects the height asked for by what the box came to.
    auto closedHeight = [&] {
      RECT box;
      GetWindowRect(ComboBox1, &box);  // the closed box, without the list
      return static_cast<int>(box.bottom - box.top);
    };
    LRESULT asked = SendMessageA(ComboBox1, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    for (int tries = 0; asked != CB_ERR && tries < 3 && closedHeight() != S(21); ++tries) {
      asked = std::max<LRESULT>(1, asked + S(21) - closedHeight());
      SendMessageA(ComboBox1, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), asked);
    }
    SendMessageA(ComboBox1, CB_SETITEMHEIGHT, 0, S(13));
  }

  // INFO and SCAN, blue and bold while enabled, greyed when disabled; the
  // caption is the button's text.
  void DrawButton(const DRAWITEMSTRUCT& item) const {
    char caption[16] = "";
    GetWindowTextA(item.hwndItem, caption, sizeof caption);
    const bool pushed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    RECT r = item.rcItem;
    UINT frame = DFCS_BUTTONPUSH;
    if (pushed) frame |= DFCS_PUSHED;
    if (disabled) frame |= DFCS_INACTIVE;
    DrawFrameControl(item.hDC, &r, DFC_BUTTON, frame);
    const HGDIOBJ old = SelectObject(item.hDC, tahomaBold);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, disabled ? GetSysColor(COLOR_GRAYTEXT) : RGB(0, 0, 255));
    if (pushed) OffsetRect(&r, 1, 1);
    DrawTextA(item.hDC, caption, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(item.hDC, old);
    if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
      RECT focus = item.rcItem;
      InflateRect(&focus, -S(4), -S(4));
      DrawFocusRect(item.hDC, &focus);
    }
  }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_COMMAND:
        if (LOWORD(wParam) == kIdButton1 && HIWORD(wParam) == BN_CLICKED) {
          self.Button1Click();
          return 0;
        }
        if (LOWORD(wParam) == kIdButton2 && HIWORD(wParam) == BN_CLICKED) {
          self.Button2Click();
          return 0;
        }
        break;
      case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->CtlID == static_cast<UINT>(kIdButton1) || item->CtlID == static_cast<UINT>(kIdButton2)) {
          DrawButton(*item);
          return TRUE;
        }
        break;
      }
      case WM_CTLCOLORSTATIC: {
        // Read-only edit controls ask here: white like any text area, the
        // status log's text black, the report's the window text colour.
        const auto control = reinterpret_cast<HWND>(lParam);
        if (control == Memo || control == Memo1) {
          const COLORREF text = control == Memo ? RGB(0, 0, 0) : WindowTextColour();
          return ReadOnlyAreaColours(reinterpret_cast<HDC>(wParam), text);
        }
        break;
      }
      case WM_ACTIVATE:
        // The control that had the focus gets it back with the window.
        if (focus.Activate(form, wParam)) return 0;
        break;
      case WM_SYSCOMMAND:
        // No maximise button, and no maximising by other ways either (the
        // system menu, a double click on the title bar).
        if ((wParam & 0xFFF0) == SC_MAXIMIZE) return 0;
        break;
      case WM_CLOSE:
        // The reads in flight end before the program does.
        CloseScanWindows();
        break;
      case WM_DESTROY:
        if (endsProgram) PostQuitMessage(0);
        break;
      default:
        break;
    }
    return DefWindowProcA(form, message, wParam, lParam);
  }

  void RunHandler(const std::function<void()>& work) {
    try {
      // Ended before an error box opens: the box takes input.
      const WaitCursor busy;
      work();
    } catch (const std::exception& e) {
      if (errorDisplay) errorDisplay(e.what());
    }
  }

  // SCAN is offered while INFO is and a drive is listed.
  void UpdateScanEnabled() const {
    const bool drives = SendMessageA(ComboBox1, CB_GETCOUNT, 0, 0) > 0;
    EnableWindow(Button2, IsWindowEnabled(Button1) && drives ? TRUE : FALSE);
  }

  void CloseScanWindows() {
    // Every scan is asked to stop first, so that they end together rather
    // than one after the other.
    for (const auto& window : scanWindows) window->Command().Stop();
    for (const auto& window : scanWindows) window->Close();
    ForgetClosedScanWindows();
  }

  // The windows closed since are let go, but for one whose handler still
  // runs (closing the main window from the task bar while a save dialog is
  // open): that one goes with the main window's end.
  void ForgetClosedScanWindows() {
    std::erase_if(scanWindows, [](const auto& window) { return !window->IsOpen() && !window->InUse(); });
  }

  TForm1& self;
  app::Program& program;
  ErrorDisplay errorDisplay;
  bool endsProgram;
  int dpi;
  HFONT windowFont = nullptr, tahoma = nullptr, tahomaBold = nullptr, gaugeFont = nullptr;
  HWND form = nullptr, Memo = nullptr, ComboBox1 = nullptr, Button1 = nullptr, Memo1 = nullptr, GroupBox1 = nullptr,
       Button2 = nullptr;
  std::unique_ptr<Gauge> gauge;
  ScanWindowOptions scanOptions;
  std::vector<std::unique_ptr<ScanWindow>> scanWindows;  // oldest first
  EditLines statusLines, reportLines;
  FocusKeeper focus;
};

namespace {

LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* impl = static_cast<TForm1::Impl*>(reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams);
    impl->form = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl));
  }
  auto* impl = reinterpret_cast<TForm1::Impl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  return impl ? impl->Handle(message, wParam, lParam) : DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

TForm1::TForm1(app::Program& program, ErrorDisplay errorDisplay, bool endsProgram)
    : impl_(std::make_unique<Impl>(*this, program, std::move(errorDisplay), endsProgram)) {
  RegisterFormClass();
  Impl& f = *impl_;
  f.MakeFonts();
  // Sizeable, with the title bar buttons every window has by default;
  // FormCreate takes the maximise button away.
  CreateWindowExA(0, kFormClass, "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, f.S(kOuterWidth),
                  f.S(kOuterHeight), nullptr, nullptr, GetModuleHandleA(nullptr), &f);
  if (!f.form) throw std::runtime_error("the window could not be created");
  SendMessageA(f.form, WM_SETFONT, reinterpret_cast<WPARAM>(f.windowFont), FALSE);
  f.MakeControls();
  FormCreate();
}

TForm1::~TForm1() = default;

void* TForm1::Handle() const { return impl_->form; }

int TForm1::Dpi() const { return impl_->dpi; }

const Gauge& TForm1::Gauge1() const { return *impl_->gauge; }

void TForm1::FormCreate() {
  Impl& f = *impl_;
  f.RunHandler([&] {
    // System menu and minimise; no maximise button.
    SetWindowLongPtrA(f.form, GWL_STYLE, GetWindowLongPtrA(f.form, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_MAXIMIZEBOX));
    SetWindowPos(f.form, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowTextA(f.form, std::string(app::kCaption).c_str());
    // The bus listing goes into the status log at once, also when start-up
    // ends in an error.
    const EditLines::Batch listing(f.statusLines);
    app::StartUp(*this, f.program);
  });
  f.UpdateScanEnabled();
}

void TForm1::Button1Click() {
  Impl& f = *impl_;
  if (!IsWindowEnabled(f.Button1)) return;
  f.RunHandler([&] {
    // The report goes into Memo1 at once, also when the command ends in an
    // error.
    const EditLines::Batch report(f.reportLines);
    app::InfoCommand(*this, f.program);
  });
}

void TForm1::Button2Click() {
  Impl& f = *impl_;
  if (!IsWindowEnabled(f.Button2)) return;
  const int index = SelectedDriveIndex();
  if (index < 0 || static_cast<std::size_t>(index) >= f.program.cdromDrives.size()) return;
  const scsi::DiskDevices& drive = f.program.cdromDrives[static_cast<std::size_t>(index)];
  f.ForgetClosedScanWindows();
  // One scan of a drive at a time: its window comes forward instead.
  for (const auto& window : f.scanWindows) {
    const scsi::DiskDevices& scanned = window->Command().Drive();
    if (scanned.HostAdapter == drive.HostAdapter && scanned.TargetId == drive.TargetId && !window->Ended()) {
      window->BringForward();
      return;
    }
  }
  f.RunHandler([&] {
    auto window = std::make_unique<ScanWindow>(f.program.aspi, f.program.win, drive, SelectedDriveText(), f.form,
                                               f.dpi, f.scanOptions);
    // Each a little down and to the right of the one before.
    RECT outer;
    GetWindowRect(f.form, &outer);
    const int step = f.S(24) * static_cast<int>(f.scanWindows.size() + 1);
    window->Show(outer.left + step, outer.top + step);
    window->Start();
    f.scanWindows.push_back(std::move(window));
  });
}

std::vector<ScanWindow*> TForm1::ScanWindows() const {
  std::vector<ScanWindow*> open;
  for (const auto& window : impl_->scanWindows)
    if (window->IsOpen()) open.push_back(window.get());
  return open;
}

void TForm1::CloseScanWindows() { impl_->CloseScanWindows(); }

void TForm1::SetScanWindowOptions(ScanWindowOptions options) { impl_->scanOptions = std::move(options); }

void TForm1::Show() {
  Impl& f = *impl_;
  // Centred on the screen, frame included.
  RECT outer;
  GetWindowRect(f.form, &outer);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  SetWindowPos(f.form, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(f.form, SW_SHOW);
  UpdateWindow(f.form);
  SetFocus(f.Memo);  // the first control in the tab order
}

LineList& TForm1::StatusLines() { return impl_->statusLines; }

void TForm1::AppendReportLine(std::string_view line) { impl_->reportLines.Add(line); }

void TForm1::SetSpaceGauge(std::int32_t maximum, std::int32_t progress) {
  impl_->gauge->SetMaxValue(maximum);
  impl_->gauge->SetProgress(progress);
}

void TForm1::ClearReport() { impl_->reportLines.Clear(); }

void TForm1::ClearDriveList() {
  SendMessageA(impl_->ComboBox1, CB_RESETCONTENT, 0, 0);
  impl_->UpdateScanEnabled();
}

void TForm1::AddDriveEntry(std::string_view entry) {
  // Appended at the end (the list is not sorted); the selection stays.
  const std::string text(entry);
  SendMessageA(impl_->ComboBox1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  impl_->UpdateScanEnabled();
}

int TForm1::DriveEntryCount() const {
  return static_cast<int>(SendMessageA(impl_->ComboBox1, CB_GETCOUNT, 0, 0));
}

void TForm1::SelectDriveEntry(int index) {
  SendMessageA(impl_->ComboBox1, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int TForm1::SelectedDriveIndex() const {
  const LRESULT index = SendMessageA(impl_->ComboBox1, CB_GETCURSEL, 0, 0);
  return index == CB_ERR ? -1 : static_cast<int>(index);
}

std::string TForm1::SelectedDriveText() const {
  const HWND combo = impl_->ComboBox1;
  const LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (index == CB_ERR) return {};
  const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const LRESULT copied =
      SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(copied == CB_ERR ? 0 : static_cast<std::size_t>(copied));
  return text;
}

void TForm1::SetInfoEnabled(bool enabled) {
  EnableWindow(impl_->Button1, enabled ? TRUE : FALSE);
  impl_->UpdateScanEnabled();
}

void TForm1::SetGaugeColors(app::Rgb back, app::Rgb fore) {
  impl_->gauge->SetBackColor(back);
  impl_->gauge->SetForeColor(fore);
}

void TForm1::SetGaugeProgress(std::int32_t progress) { impl_->gauge->SetProgress(progress); }

int RunEventLoop(TForm1& form) {
  form.Show();
  const HWND window = AsHwnd(form.Handle());
  MSG msg{};
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // Tab and Shift+Tab move the focus through the controls, of the main
    // window and of each scan window.
    if (IsWindow(window) && IsDialogMessageA(window, &msg)) continue;
    if (const HWND top = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr; top && IsScanWindow(top) &&
                                                                          IsDialogMessageA(top, &msg))
      continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace orvane::window_win32
