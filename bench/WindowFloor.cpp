// The second start-up floor: VekDns's window itself, written as plainly as
// Win32 allows and built the same way (toolchain, flags, static runtime,
// VekDns's manifest and icons). The same class style, title, frame, icon
// button and label, at the same places and in the same font at the screen's
// DPI, all taken from the window's own WindowLook.h; nothing else: no
// settings, no store, no COM, no subclassed frame, no C++ runtime beyond what
// a program links anyway. VekDns's start-up over this one is what everything
// but the window costs; this one over the empty window is what the window
// costs.
#include <windows.h>

#include "WindowLook.h"
#include "resource.h"

namespace {

using namespace vek::look;

constexpr wchar_t kClassName[] = L"VekDnsWindowFloor";

int dpi = 96;
int Px(int twips) { return MulDiv(twips, dpi, 1440); }

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND Child(const wchar_t* cls, const wchar_t* text, DWORD style, HWND parent, const RECT& at, int id,
           HINSTANCE instance) {
  return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, Px(at.left), Px(at.top), Px(at.right - at.left),
                         Px(at.bottom - at.top), parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                         nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  const HDC screen = GetDC(nullptr);
  dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);

  if (!RegisterWindowClass(instance, WindowProc, kClassName)) return 1;

  RECT outer = {0, 0, Px(kClientWidth), Px(kClientHeight)};
  AdjustWindowRectEx(&outer, kWindowStyle, FALSE, 0);
  const HWND hwnd =
      CreateWindowExW(0, kClassName, kTitle, kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
                      outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
  if (!hwnd) return 1;

  // The frame holds the button and the label, as VekDns's does.
  const HWND frame =
      Child(L"BUTTON", kFrameCaption, BS_GROUPBOX | WS_CLIPCHILDREN, hwnd, kFrame1, IDC_FRAME1, instance);
  const HWND button =
      Child(L"BUTTON", L"", WS_TABSTOP | BS_PUSHBUTTON | BS_ICON, frame, kCmdExaminar, IDC_CMDEXAMINAR, instance);
  const HWND label =
      Child(L"STATIC", kInitialPath, SS_LEFTNOWORDWRAP | SS_NOPREFIX, frame, kLblPath, IDC_LBLPATH, instance);
  if (!frame || !button || !label) return 1;
  const HFONT font = DialogFont(dpi);
  SendMessageW(frame, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  const HICON browse = static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(IDI_BROWSE), IMAGE_ICON, Px(kIconSize), Px(kIconSize), 0));
  SendMessageW(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(browse));

  ShowWindow(hwnd, showCommand);
  UpdateWindow(hwnd);
  SetFocus(button);

  MSG msg;
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    if (got == -1) return 1;
    if (IsDialogMessageW(hwnd, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
