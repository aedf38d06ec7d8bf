// The second start-up floor: VekDns's window itself, written as plainly as
// Win32 allows and built the same way (toolchain, flags, static runtime,
// VekDns's manifest and icons). The same class style, title, frame, icon
// button and label, at the same places and in the same font at the screen's
// DPI; nothing else: no settings, no store, no COM, no subclassed frame, no C++
// runtime beyond what a program links anyway. VekDns's start-up over this one
// is what everything but the window costs; this one over the empty window is
// what the window costs.
#include <windows.h>

#include "resource.h"

namespace {

constexpr wchar_t kClassName[] = L"VekDnsWindowFloor";
constexpr wchar_t kTitle[] = L"Actualiza dirección del VEK de IP a DNS";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// VekDns's measures, in twips (1440 to the inch).
constexpr int kClientWidth = 7410, kClientHeight = 930;
constexpr RECT kFrame = {45, 45, 45 + 7305, 45 + 825};
constexpr RECT kButton = {6660, 270, 6660 + 510, 270 + 420};
constexpr RECT kLabel = {135, 390, 135 + 3180, 390 + 195};
constexpr int kIconTwips = 240;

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

  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_WINDOW), IMAGE_ICON,
                                           GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_WINDOW), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClassName;
  if (!RegisterClassExW(&wc)) return 1;

  RECT outer = {0, 0, Px(kClientWidth), Px(kClientHeight)};
  AdjustWindowRectEx(&outer, kWindowStyle, FALSE, 0);
  const HWND hwnd =
      CreateWindowExW(0, kClassName, kTitle, kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
                      outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
  if (!hwnd) return 1;

  // The frame holds the button and the label, as VekDns's does.
  const HWND frame =
      Child(L"BUTTON", L"Ruta del VEK", BS_GROUPBOX | WS_CLIPCHILDREN, hwnd, kFrame, IDC_FRAME1, instance);
  const HWND button =
      Child(L"BUTTON", L"", WS_TABSTOP | BS_PUSHBUTTON | BS_ICON, frame, kButton, IDC_CMDEXAMINAR, instance);
  const HWND label = Child(L"STATIC", L"Seleccionar directorio de Instalación del VEK", SS_LEFTNOWORDWRAP | SS_NOPREFIX,
                           frame, kLabel, IDC_LBLPATH, instance);
  if (!frame || !button || !label) return 1;
  const HFONT font =
      CreateFontW(-MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Shell Dlg");
  SendMessageW(frame, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  const HICON browse = static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(IDI_BROWSE), IMAGE_ICON, Px(kIconTwips), Px(kIconTwips), 0));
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
