// The Windows calls that only some of the systems VekDns runs on have (it
// starts on Windows 7, _WIN32_WINNT 0x0601), each looked up once, the first
// time it is asked for, and the libraries of the system loaded by full path.
#pragma once

#include <windows.h>

namespace vek::win32 {

// user32's GetDpiForWindow (Windows 10 1607 on): the window's own density.
// 0 when the system has no such call or gives none; older systems have one
// density for the whole session.
UINT DpiForWindow(HWND window);

// user32's AdjustWindowRectExForDpi (Windows 10 1607 on): the frame's size at
// that density. False when the system has no such call or it failed: the caller
// falls back to AdjustWindowRectEx, which measures at the session's density.
bool AdjustWindowRectForDpi(RECT& rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi);

// Whether LoadLibraryExW takes the LOAD_LIBRARY_SEARCH_* flags: kernel32 has
// them where it has AddDllDirectory (Windows 8 on, Windows 7 with update
// KB2533623, Wine); a Windows 7 without the update refuses them.
bool HasLibrarySearchFlags();

// A library of the system folder by name ("shell32.dll"), never from anywhere
// else: through LOAD_LIBRARY_SEARCH_SYSTEM32 where the system has it, by its
// full path in the system folder where not. Null when it cannot be loaded.
HMODULE LoadSystemLibrary(const wchar_t* name);

// kernel32's private namespaces (Windows Vista on), all null where the system
// lacks any of them. Wine 8 has CreateBoundaryDescriptorW alone, a stub that
// gives no boundary; GetProcAddress finds none of the others there (a program
// that imported them would get entries that end the process when called).
// The others are called only once a boundary has been made.
struct NamespaceCalls {
  HANDLE(WINAPI* createBoundary)(LPCWSTR name, ULONG flags);
  BOOL(WINAPI* addSid)(HANDLE* boundary, PSID sid);
  VOID(WINAPI* deleteBoundary)(HANDLE boundary);
  HANDLE(WINAPI* createNamespace)(LPSECURITY_ATTRIBUTES attributes, LPVOID boundary, LPCWSTR prefix);
  HANDLE(WINAPI* openNamespace)(LPVOID boundary, LPCWSTR prefix);
  BOOLEAN(WINAPI* closeNamespace)(HANDLE handle, ULONG flags);
};
const NamespaceCalls& Namespaces();

// An entry of a loaded library as the function type the caller names; null
// when the library is null or has no such entry.
template <typename Function>
Function EntryOf(HMODULE library, const char* name) {
  if (!library) return nullptr;
  // Through void*: GCC warns of a cast between function types otherwise.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace vek::win32
