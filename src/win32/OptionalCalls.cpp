#include "OptionalCalls.h"

#include <string>

#include "ConnectionFiles.h"
#include "ProgramFile.h"

namespace vek::win32 {

bool HasLibrarySearchFlags() {
  // The LOAD_LIBRARY_SEARCH_* values themselves are in mingw-w64's headers
  // whatever the version built for; only the system can say it takes them.
  static const bool has = [] {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel && GetProcAddress(kernel, "AddDllDirectory");
  }();
  return has;
}

namespace {

// mingw-w64 declares GetDpiForWindow and AdjustWindowRectExForDpi only for
// WINVER 0x0605 and later, above the 0x0601 this program builds for, so their
// types are spelled here. Both are user32's, which every window has loaded.
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

struct User32Calls {
  GetDpiForWindowFn getDpiForWindow;
  AdjustWindowRectExForDpiFn adjustWindowRectExForDpi;
};

const User32Calls& User32() {
  static const User32Calls calls = [] {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return User32Calls{EntryOf<GetDpiForWindowFn>(user32, "GetDpiForWindow"),
                       EntryOf<AdjustWindowRectExForDpiFn>(user32, "AdjustWindowRectExForDpi")};
  }();
  return calls;
}

}  // namespace

UINT DpiForWindow(HWND window) {
  const auto get = User32().getDpiForWindow;
  return get ? get(window) : 0;
}

bool AdjustWindowRectForDpi(RECT& rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi) {
  const auto adjust = User32().adjustWindowRectExForDpi;
  return adjust && adjust(&rect, style, menu, exStyle, dpi);
}

const NamespaceCalls& Namespaces() {
  static const NamespaceCalls calls = [] {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    NamespaceCalls found{};
    found.createBoundary = EntryOf<decltype(found.createBoundary)>(kernel, "CreateBoundaryDescriptorW");
    found.addSid = EntryOf<decltype(found.addSid)>(kernel, "AddSIDToBoundaryDescriptor");
    found.deleteBoundary = EntryOf<decltype(found.deleteBoundary)>(kernel, "DeleteBoundaryDescriptor");
    found.createNamespace = EntryOf<decltype(found.createNamespace)>(kernel, "CreatePrivateNamespaceW");
    found.openNamespace = EntryOf<decltype(found.openNamespace)>(kernel, "OpenPrivateNamespaceW");
    found.closeNamespace = EntryOf<decltype(found.closeNamespace)>(kernel, "ClosePrivateNamespace");
    // All or none: a system that lacks one cannot keep the namespace.
    if (!found.createBoundary || !found.addSid || !found.deleteBoundary || !found.createNamespace ||
        !found.openNamespace || !found.closeNamespace) {
      found = NamespaceCalls{};
    }
    return found;
  }();
  return calls;
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
  if (HasLibrarySearchFlags()) return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const std::wstring folder = SystemFolder();
  if (folder.empty()) return nullptr;
  return LoadLibraryExW(BuildPath(folder, name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace vek::win32
