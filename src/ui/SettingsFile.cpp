#include "SettingsFile.h"

#include <windows.h>

#include "Handles.h"
#include "ProgramFile.h"

namespace vek {

namespace {

SettingsResult Refused(std::wstring problem) {
  SettingsResult result;
  result.problem = std::move(problem);
  return result;
}

}  // namespace

SettingsResult ReadSettingsFile(const std::wstring& path) {
  // Closed on every way out, a failed allocation included.
  const win32::KernelHandle file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsSet()) {
    const DWORD error = GetLastError();
    return Refused(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? MissingSettingsFile(path)
                                                                                  : UnreadableSettingsFile(path));
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) return Refused(UnreadableSettingsFile(path));
  if (size.QuadPart > static_cast<LONGLONG>(kMaxSettingsFileBytes)) return Refused(TooLargeSettingsFile(path));

  // Read to the end, one byte past the limit at most: a file that grew since
  // its size was taken is refused as too large too, not cut.
  std::string content(kMaxSettingsFileBytes + 1, '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    DWORD got = 0;
    if (!ReadFile(file, content.data() + done, static_cast<DWORD>(content.size() - done), &got, nullptr)) {
      return Refused(UnreadableSettingsFile(path));
    }
    if (got == 0) break;
    done += got;
  }
  content.resize(done);
  return ParseSettings(content, path);  // refuses what is over the limit
}

std::wstring ProgramSettingsFile() {
  const std::wstring folder = win32::ProgramFolder();
  const std::wstring name(kSettingsFileName);
  return folder.empty() ? name : folder + L"\\" + name;
}

}  // namespace vek
