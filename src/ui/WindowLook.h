// The window's look: its texts, style and measures, its class and its font.
// The window and the start-up benchmark's plain copy of it (bench/WindowFloor.cpp)
// both draw from here, so that the copy stays the window it measures.
#pragma once

#include <windows.h>

#include "resource.h"

namespace vek::look {

inline constexpr wchar_t kTitle[] = L"Actualiza dirección del VEK de IP a DNS";
inline constexpr wchar_t kFrameCaption[] = L"Ruta del VEK";
inline constexpr wchar_t kInitialPath[] = L"Seleccionar directorio de Instalación del VEK";

inline constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// Measures in twips (1440 to the inch): at 96 DPI, 15 twips make a pixel.
inline constexpr int kClientWidth = 7410, kClientHeight = 930;
inline constexpr RECT kFrame1 = {45, 45, 45 + 7305, 45 + 825};
inline constexpr RECT kCmdExaminar = {6660, 270, 6660 + 510, 270 + 420};
inline constexpr RECT kLblPath = {135, 390, 135 + 3180, 390 + 195};
inline constexpr int kIconSize = 240;  // the browse icon's 16 pixels

// The window's class: the program's icon in the system's two sizes, the arrow,
// and the face of a dialog.
inline bool RegisterWindowClass(HINSTANCE instance, WNDPROC procedure, const wchar_t* className) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance;
  wc.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_WINDOW), IMAGE_ICON,
                                           GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_WINDOW), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = className;
  return RegisterClassExW(&wc) != 0;
}

// The dialog font of the platform at `dpi`, one line of which is 13 pixels at 96 DPI.
inline HFONT DialogFont(int dpi) {
  return CreateFontW(-MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Shell Dlg");
}

}  // namespace vek::look
