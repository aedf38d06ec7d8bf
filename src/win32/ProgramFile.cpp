#include "ProgramFile.h"

#include <windows.h>

#include "GrownText.h"

namespace vek::win32 {

// A path that fills the buffer has been cut: it is tried again in a larger one.
std::wstring ProgramFile() {
  return GrownText([](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); });
}

std::wstring ProgramFolder() {
  const std::wstring path = ProgramFile();
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring SystemFolder() {
  return GrownText([](wchar_t* buffer, DWORD size) { return GetSystemDirectoryW(buffer, size); });
}

std::wstring WindowsFolder() {
  return GrownText([](wchar_t* buffer, DWORD size) { return GetWindowsDirectoryW(buffer, size); });
}

}  // namespace vek::win32
