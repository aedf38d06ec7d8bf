#include "frmSearchPath.h"

#include <commctrl.h>

#include <new>

#include "Handles.h"
#include "OptionalCalls.h"
#include "GrownText.h"
#include "SettingsFile.h"
#include "StoreFailure.h"
#include "Win32HostResolver.h"
#include "WindowLook.h"
#include "resource.h"

namespace vek {

namespace {

using namespace look;

constexpr wchar_t kClassName[] = L"frmSearchPath";
// The browse button's name and tooltip. An icon button (BS_ICON) draws its
// icon alone, never its text: the text is the name that screen readers and
// UI Automation give it, and it holds no & so that no key becomes its own.
constexpr wchar_t kBrowseName[] = L"Examinar…";

// The window's own density where the system tells it (see DpiForWindow);
// otherwise the session's, the screen's.
UINT WindowDpi(HWND hwnd) {
  if (const UINT dpi = win32::DpiForWindow(hwnd)) return dpi;
  const win32::WindowDC screen(nullptr);
  const int dpi = screen.IsSet() ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

std::wstring WindowText(HWND hwnd) {
  // A text that fills the buffer may have been cut: it is read again into a larger one.
  return win32::GrownText([hwnd](wchar_t* buffer, DWORD size) -> DWORD {
    const auto n = static_cast<DWORD>(GetWindowTextW(hwnd, buffer, static_cast<int>(size)));
    return n + 1 < size ? n : size;
  });
}

}  // namespace

frmSearchPath::frmSearchPath(HINSTANCE instance, Platform& platform, ConnectionStore& store)
    : instance_(instance), platform_(platform), store_(store) {}

// The window goes first: its controls use the font and the icons, which the
// members free after this.
frmSearchPath::~frmSearchPath() {
  if (hwnd_) DestroyWindow(hwnd_);
}

int frmSearchPath::Px(int twips) const { return MulDiv(twips, static_cast<int>(dpi_), 1440); }

bool frmSearchPath::Create(int showCommand) {
  if (!RegisterWindowClass(instance_, WindowProc, kClassName)) return false;

  // The size is set in WM_CREATE, once the window's own DPI is known.
  if (!CreateWindowExW(0, kClassName, kTitle, kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr,
                       instance_, this)) {
    return false;
  }
  ShowWindow(hwnd_, showCommand);
  UpdateWindow(hwnd_);
  SetFocus(cmdExaminar_);
  return true;
}

bool frmSearchPath::OnCreate() {
  const auto make = [this](DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style, HWND parent, int id) {
    return CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
  };

  // The frame contains the other two controls; it hands their notifications on
  // to this window. WS_EX_CONTROLPARENT lets keyboard navigation reach them.
  frame1_ = make(WS_EX_CONTROLPARENT, L"BUTTON", kFrameCaption, BS_GROUPBOX | WS_CLIPCHILDREN, hwnd_, IDC_FRAME1);
  if (!frame1_) return false;
  SetWindowLongPtrW(frame1_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  frameDefault_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(frame1_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&frmSearchPath::FrameProc)));

  cmdExaminar_ =
      make(0, L"BUTTON", kBrowseName, WS_TABSTOP | WS_CLIPSIBLINGS | BS_PUSHBUTTON | BS_ICON, frame1_, IDC_CMDEXAMINAR);
  lblPath_ = make(0, L"STATIC", kInitialPath, SS_LEFTNOWORDWRAP | SS_NOPREFIX | WS_CLIPSIBLINGS, frame1_, IDC_LBLPATH);
  if (!cmdExaminar_ || !lblPath_) return false;
  AddBrowseTooltip();

  LayOut(WindowDpi(hwnd_));
  SizeToClient(nullptr);
  return true;
}

// The browse button's tooltip, with its name: shown whenever the pointer rests
// on it, the window active or not (TTS_ALWAYSTIP). A window without it still
// works, so a tooltip that cannot be made is none.
void frmSearchPath::AddBrowseTooltip() {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TAB_CLASSES};  // the tooltip's class
  InitCommonControlsEx(&controls);
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance_,
                             nullptr);
  BrowseTip(true);
}

// The button's tool in the tooltip, added or taken out. While a click is
// handled it is out: a tip that the pointer left resting on the button would
// otherwise come up, topmost, over the folder dialog and the boxes.
void frmSearchPath::BrowseTip(bool shown) {
  if (!tooltip_) return;
  // The size that every version of the common controls takes.
  TTTOOLINFOW tool = {};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = frame1_;
  tool.uId = reinterpret_cast<UINT_PTR>(cmdExaminar_);
  tool.lpszText = const_cast<wchar_t*>(kBrowseName);
  SendMessageW(tooltip_, shown ? TTM_ADDTOOLW : TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Everything that depends on the density: the controls' places, the font, the
// icons. Run at creation and again whenever the window moves to a screen of
// another density.
void frmSearchPath::LayOut(UINT dpi) {
  dpi_ = dpi;
  const auto place = [this](HWND control, const RECT& at) {
    SetWindowPos(control, nullptr, Px(at.left), Px(at.top), Px(at.right - at.left), Px(at.bottom - at.top),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  };
  place(frame1_, kFrame1);
  place(cmdExaminar_, kCmdExaminar);
  place(lblPath_, kLblPath);

  win32::Font font(DialogFont(static_cast<int>(dpi_)));
  if (font.IsSet()) {
    for (HWND control : {frame1_, cmdExaminar_, lblPath_}) {
      SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), TRUE);
    }
    font_ = std::move(font);  // frees the previous one, which no control uses any more
  }

  const auto icon = [this](int id, int twips) {
    return static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(id), IMAGE_ICON, Px(twips), Px(twips), 0));
  };
  // Each new icon is handed over before the one it replaces is freed.
  win32::Icon browse(icon(IDI_BROWSE, kIconSize));
  SendMessageW(cmdExaminar_, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(browse.Get()));
  browseIcon_ = std::move(browse);
  // The title bar's and the taskbar's icons, 16 and 32 pixels at 96 DPI.
  win32::Icon smallIcon(icon(IDI_WINDOW, 240)), bigIcon(icon(IDI_WINDOW, 480));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon.Get()));
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon.Get()));
  windowIconSmall_ = std::move(smallIcon);
  windowIcon_ = std::move(bigIcon);

  FitLabelToCaption();
}

// Gives the window its client area of 7410 x 930 twips, at `at` if given. The
// border and title bar are those of the window's density where the system can
// tell them; the result is measured, and corrected where the frame drawn differs.
void frmSearchPath::SizeToClient(const POINT* at) {
  const int width = Px(kClientWidth), height = Px(kClientHeight);
  RECT outer = {0, 0, width, height};
  if (!win32::AdjustWindowRectForDpi(outer, kWindowStyle, FALSE, 0, dpi_)) {
    AdjustWindowRectEx(&outer, kWindowStyle, FALSE, 0);
  }
  const UINT flags = (at ? 0 : SWP_NOMOVE) | SWP_NOZORDER | SWP_NOACTIVATE;
  const int x = at ? at->x : 0, y = at ? at->y : 0;
  SetWindowPos(hwnd_, nullptr, x, y, outer.right - outer.left, outer.bottom - outer.top, flags);
  RECT client;
  GetClientRect(hwnd_, &client);
  if (client.right != width || client.bottom != height) {
    SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left + width - client.right,
                 outer.bottom - outer.top + height - client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// The window has moved to a screen of another density: it goes where the
// system proposes, with its own size from its measures in twips.
void frmSearchPath::OnDpiChanged(UINT dpi, const RECT* suggested) {
  LayOut(dpi);
  const POINT at = suggested ? POINT{suggested->left, suggested->top} : POINT{0, 0};
  SizeToClient(suggested ? &at : nullptr);
}

// The label is as wide as its caption on one line; its left edge and height stay.
void frmSearchPath::FitLabelToCaption() {
  const std::wstring caption = WindowText(lblPath_);
  SIZE extent = {0, 0};
  {
    // The font goes back out of the DC before the DC goes back to the label.
    const win32::WindowDC dc(lblPath_);
    const win32::SelectedObject font(
        dc, font_.IsSet() ? static_cast<HGDIOBJ>(font_.Get()) : GetStockObject(DEFAULT_GUI_FONT));
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
  }
  SetWindowPos(lblPath_, nullptr, 0, 0, extent.cx, Px(kLblPath.bottom - kLblPath.top),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(frame1_, nullptr, TRUE);  // a narrower caption uncovers the frame
}

void frmSearchPath::OnCommand(int id, int code) {
  if (id != IDC_CMDEXAMINAR || code != BN_CLICKED) return;
  // The folder dialog and the message boxes run message loops of their own, in
  // which a click can still arrive (BM_CLICK from another program, the keyboard):
  // it would start a second run over the files of the one under way. Once a
  // failure has escaped, the program is ending with its report.
  if (clickRunning_ || !escapedFailure_.empty()) return;
  struct Running {
    frmSearchPath& form;
    explicit Running(frmSearchPath& f) : form(f) {
      form.clickRunning_ = true;
      form.BrowseTip(false);
    }
    ~Running() {
      form.BrowseTip(true);
      form.clickRunning_ = false;
    }
  } running(*this);
  // No C++ exception may cross back into the platform. A failure that escaped
  // the workflow ends the program with the final report (shown by WinMain).
  try {
    cmdExaminar_Click(*this, platform_, store_);
  } catch (...) {
    escapedFailure_ = describe::CurrentFailure();
  }
  if (!escapedFailure_.empty()) PostQuitMessage(1);
}

LRESULT frmSearchPath::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: return OnCreate() ? 0 : -1;
    case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_DPICHANGED: OnDpiChanged(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam)); return 0;
    case WM_ACTIVATE:
      // Back from a message box or the folder dialog, the focus returns to the
      // only control that takes it.
      if (LOWORD(wParam) != WA_INACTIVE && cmdExaminar_) SetFocus(cmdExaminar_);
      return 0;
    case WM_SETFOCUS:
      if (cmdExaminar_) SetFocus(cmdExaminar_);
      return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(hwnd_, message, wParam, lParam);
  }
}

LRESULT CALLBACK frmSearchPath::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<frmSearchPath*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<frmSearchPath*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  return self->OnMessage(message, wParam, lParam);
}

LRESULT CALLBACK frmSearchPath::FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<frmSearchPath*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: return SendMessageW(GetParent(hwnd), message, wParam, lParam);
    case WM_ERASEBKGND: {
      RECT area;
      GetClientRect(hwnd, &area);
      FillRect(reinterpret_cast<HDC>(wParam), &area, GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    default: return CallWindowProcW(self->frameDefault_, hwnd, message, wParam, lParam);
  }
}

SettingsResult frmSearchPath::ReadSettings() {
  return ReadSettingsFile(ProgramSettingsFile());
}

std::wstring frmSearchPath::BrowseForFolder(const std::wstring& prompt) {
  return picker_.Pick(hwnd_, prompt);
}

void frmSearchPath::SetPathCaption(const std::wstring& caption) {
  SetWindowTextW(lblPath_, caption.c_str());
  FitLabelToCaption();
}

std::wstring frmSearchPath::PathCaption() { return WindowText(lblPath_); }

int frmSearchPath::ShowBox(const std::wstring& text, const std::wstring& title, unsigned style) {
  return MessageBoxW(hwnd_, text.c_str(), title.c_str(), style);
}

// The system's resolver, waited for a few seconds at most (Win32HostResolver.h):
// the window does not answer meanwhile, as while the store works.
HostResolution frmSearchPath::ResolveHost(const std::wstring& hostName) {
  return Win32HostResolver().Resolve(hostName);
}

// The success box has been closed and the file is updated and checked: the
// program ends at once, exit code 0, without closing the window first, so that
// no code of the window (WM_DESTROY, the loop in WinMain) runs after it.
void frmSearchPath::EndProgram() { ExitProcess(0); }

}  // namespace vek
