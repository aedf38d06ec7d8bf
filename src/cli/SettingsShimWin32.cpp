// TEMPORARY (see SettingsShim.h): the settings file read as the window reads it.
#include <windows.h>

#include "SettingsShim.h"

namespace vek {

SettingsResult ReadSettingsFile(const std::wstring& path) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Taken at once, before another call can replace the thread's last error. It separates a file
    // or path that does not exist from one that exists but cannot be opened.
    const DWORD error = GetLastError();
    SettingsResult missing;
    missing.problem = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? MissingSettingsFile(path)
                                                                                     : UnreadableSettingsFile(path);
    return missing;
  }
  std::string content;
  char buffer[4096];
  DWORD got = 0;
  // The size is tested before each read, so content stops growing once it reaches 65536 bytes and
  // can exceed that by less than one buffer.
  while (content.size() < 65536 && ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    content.append(buffer, got);
  }
  CloseHandle(file);
  return ParseSettings(content, path);
}

}  // namespace vek
