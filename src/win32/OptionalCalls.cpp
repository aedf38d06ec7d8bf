#include "OptionalCalls.h"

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

}  // namespace vek::win32
