#include "SettingsFile.h"

#include <windows.h>

#include "ConnectionFiles.h"
#include "Handles.h"
#include "ProgramFile.h"
#include "WholeFile.h"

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
    // Read at once, before another call can replace the code. A missing folder counts as a missing
    // file; other errors, such as a program holding the file open for writing, make it unreadable.
    const DWORD error = GetLastError();
    return Refused(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? MissingSettingsFile(path)
                                                                                  : UnreadableSettingsFile(path));
  }
  win32::WholeFile whole = win32::ReadToEnd(file, kMaxSettingsFileBytes);
  switch (whole.end) {
    case win32::WholeFile::End::Read: break;
    case win32::WholeFile::End::TooLarge: return Refused(TooLargeSettingsFile(path));
    case win32::WholeFile::End::NoSize:
    case win32::WholeFile::End::Failed: return Refused(UnreadableSettingsFile(path));
  }
  return ParseSettings(whole.content, path);
}

std::wstring ProgramSettingsFile() {
  const std::wstring folder = win32::ProgramFolder();
  const std::wstring name(kSettingsFileName);
  return folder.empty() ? name : BuildPath(folder, name);
}

}  // namespace vek
