// Win32Platform's look at the running processes: which of them run a program
// from VEK's folder.
#include <windows.h>
// After windows.h:
#include <tlhelp32.h>

#include "GrownText.h"
#include "StoreFailure.h"
#include "Text.h"
#include "Win32Platform.h"
#include "Win32PlatformParts.h"

namespace vek {

namespace {

// A path's final form, links and junctions followed: what two spellings of one
// place (a mapped drive, a short name, \\?\) have in common. The path itself
// when the system gives none (a program file that cannot be opened).
std::wstring FinalOf(const std::wstring& path, DWORD flags) {
  const win32::KernelHandle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, flags, nullptr));
  if (!handle.IsSet()) return path;
  std::wstring final = FinalPath(handle);
  return final.empty() ? path : final;
}

// `path` lies in `folder` or below it: the folder's whole name, then a "\".
bool Below(const std::wstring& path, const std::wstring& folder) {
  return path.size() > folder.size() && path[folder.size()] == L'\\' &&
         SameText(path.substr(0, folder.size()), folder);
}

}  // namespace

ProgramsInFolder Win32Platform::ProgramsRunningIn(const std::wstring& folder) {
  // Without its final "\", which a drive's root has.
  const auto trimmed = [](std::wstring path) {
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
  };
  const std::wstring given = trimmed(folder);
  const std::wstring within = trimmed(FinalOf(folder, FILE_FLAG_BACKUP_SEMANTICS));
  const win32::KernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.IsSet()) {
    throw StoreFailure(describe::Joined({"No se puede saber qué programas se están ejecutando: ", Why(GetLastError()),
                                         "."}),
                       Reason::Unexpected);
  }
  ProgramsInFolder found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    // The idle process and the system's own run no program file.
    if (entry.th32ProcessID == 0 || entry.th32ProcessID == 4) continue;
    const win32::KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    std::wstring image;
    if (process.IsSet()) {
      image = win32::GrownText([&process](wchar_t* buffer, DWORD size) -> DWORD {
        DWORD length = size;
        if (QueryFullProcessImageNameW(process, 0, buffer, &length)) return length;
        return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? size * 2 : 0;
      });
    }
    if (image.empty()) {
      // Gone since the snapshot: nothing runs there any more.
      if (GetLastError() == ERROR_INVALID_PARAMETER) continue;
      ++found.unasked;
      continue;
    }
    if (Below(image, given) || Below(FinalOf(image, 0), within)) {
      found.running.push_back({image, entry.th32ProcessID});
    }
  }
  return found;
}

}  // namespace vek
