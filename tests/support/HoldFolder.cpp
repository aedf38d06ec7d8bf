// hold_folder FOLDER NAME: claims FOLDER through the Windows platform's
// ClaimFolder, as a second VekDns working in it would, says so through the event
// NAME-ready, and keeps the claim until the event NAME-release. Ends with 3, and
// no event, when someone else holds the folder already.
#include <windows.h>

#include <optional>
#include <string>

#include "AnsiText.h"
#include "Win32Platform.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const std::optional<std::string> folder = vek::ToAnsiLossless(argv[1]);
  if (!folder) return 2;
  const std::wstring name = argv[2];
  const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, (name + L"-ready").c_str());
  const HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, (name + L"-release").c_str());
  if (ready == nullptr || release == nullptr) return 1;
  vek::Win32Platform platform;
  const auto claim = platform.ClaimFolder(*folder);
  if (!claim) return 3;
  SetEvent(ready);
  WaitForSingleObject(release, 60000);
  return 0;
}
