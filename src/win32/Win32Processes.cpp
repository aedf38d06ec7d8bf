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

struct Asked {
  bool gone = false;   // ended since the snapshot, or ending
  std::wstring image;  // empty: it would not say
};

Asked Ask(DWORD id) {
  Asked asked;
  const win32::KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  if (!process.IsSet()) {
    // No such process any more.
    asked.gone = GetLastError() == ERROR_INVALID_PARAMETER;
    return asked;
  }
  DWORD exitCode = 0;
  if (GetExitCodeProcess(process, &exitCode) && exitCode != STILL_ACTIVE) {
    asked.gone = true;
    return asked;
  }
  asked.image = win32::GrownText([&process](wchar_t* buffer, DWORD size) -> DWORD {
    DWORD length = size;
    if (QueryFullProcessImageNameW(process, 0, buffer, &length)) return length;
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? size * 2 : 0;
  });
  // One that ended while it was being asked would not say either; it is gone,
  // not a process that cannot be asked.
  if (asked.image.empty() && GetExitCodeProcess(process, &exitCode) && exitCode != STILL_ACTIVE) asked.gone = true;
  return asked;
}

// One look at every process: which run a program from `given` or `within`
// (the folder as given and as its final path), and how many would not say.
ProgramsInFolder LookAtProcesses(const std::wstring& given, const std::wstring& within) {
  const win32::KernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.IsSet()) {
    throw StoreFailure(describe::Joined({"No se puede saber qué programas se están ejecutando: ", SystemProblem(GetLastError()),
                                         "."}),
                       Reason::Unexpected);
  }
  ProgramsInFolder found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    // The idle process and the system's own run no program file.
    if (entry.th32ProcessID == 0 || entry.th32ProcessID == 4) continue;
    const Asked asked = Ask(entry.th32ProcessID);
    if (asked.gone) continue;
    if (asked.image.empty()) {
      ++found.unasked;
    } else if (Below(asked.image, given) || Below(FinalOf(asked.image, 0), within)) {
      found.running.push_back({asked.image, entry.th32ProcessID});
    }
  }
  return found;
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
  ProgramsInFolder found = LookAtProcesses(given, within);
  // A process that is only starting may not say its program file yet: when
  // one would not, everything is looked at once more, a moment later, and
  // what still does not answer then is counted.
  if (found.unasked > 0) {
    Sleep(100);
    found = LookAtProcesses(given, within);
  }
  return found;
}

}  // namespace vek
