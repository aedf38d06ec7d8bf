// The record file is a file that machines' SYSTEM accounts append to, often on
// a share that others can write, so it is written only as the entry its name
// gives: never through a link (symbolic, junction, mount point, a hard link to
// some other file), never to a device or a pipe, and never by creating a file
// wherever a link leads. Only what the system tells of the open handle counts:
// its type, its attributes, its number of names and its final path, which must
// be the path as named, in its long form, below the root's own final path.
//
// Under Wine a Unix symbolic link is no reparse point and every open follows
// it; its final path is then its target's (a dangling one cannot be opened at
// all), which is what catches it there.
#include "Win32RecordAppend.h"

#include <windows.h>

#include <cstdint>

#include "CliTexts.h"
#include "GrownText.h"
#include "Handles.h"
#include "RecordEntry.h"
#include "Win32Platform.h"
#include "Win32PlatformParts.h"

namespace vek::cli {

namespace {

// How long the append waits for others holding the file, at most: 300
// machines appending one line each to one file on a share hold it for a few
// seconds in all.
constexpr ULONGLONG kRecordPatience = 30000;

// A pipe's server never acts as this account: SYSTEM's name is not lent to
// whoever named a pipe for the record.
constexpr DWORD kNoImpersonation = SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS;

std::wstring LongPath(const std::wstring& path) {
  const std::wstring found = win32::GrownText(
      [&path](wchar_t* buffer, DWORD size) { return GetLongPathNameW(path.c_str(), buffer, size); });
  return found.empty() ? path : found;
}

// Where a folder leads, links followed; empty with the reason in GetLastError.
std::wstring FolderFinalPath(const std::wstring& folder) {
  const win32::KernelHandle handle(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | kNoImpersonation, nullptr));
  if (!handle.IsSet()) {
    // The record file's folder not there is its path not found.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) SetLastError(ERROR_PATH_NOT_FOUND);
    return {};
  }
  std::wstring path = FinalPath(handle);
  if (path.empty()) SetLastError(ERROR_PATH_NOT_FOUND);
  return path;
}

// Why the open file is not the record file's own entry; nothing when it is.
std::wstring EntryProblem(HANDLE file, const std::wstring& path, const std::wstring& rootFinal, std::size_t root) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return texts::RecordNotAFile();
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return texts::RecordIsLink();
  if (info.nNumberOfLinks > 1) return texts::RecordHasOtherNames();
  const std::wstring final = FinalPath(file);
  if (!SameText(final, ExpectedFinalPath(rootFinal, LongPath(path).substr(root)))) {
    return texts::RecordLeadsElsewhere(final);
  }
  return {};
}


// The record file's folder, checked before anything is made in it: a file
// created through a linked folder would already be wherever the link leads.
// The root's own final path goes into `rootFinal`. What is wrong, or nothing.
std::wstring FolderProblem(const std::wstring& path, std::size_t root, std::wstring& rootFinal) {
  rootFinal = FolderFinalPath(path.substr(0, root));
  if (rootFinal.empty()) return SystemProblem(GetLastError());
  const std::size_t slash = path.find_last_of(L'\\');
  // A record file right under its root: its folder is the root, just checked.
  if (slash < root) return {};
  const std::wstring folder = path.substr(0, slash);
  const std::wstring folderFinal = FolderFinalPath(folder);
  if (folderFinal.empty()) return SystemProblem(GetLastError());
  if (!SameText(folderFinal, ExpectedFinalPath(rootFinal, LongPath(folder).substr(root)))) {
    return texts::RecordFolderLeadsElsewhere(folderFinal);
  }
  return {};
}

// One try at the record file's entry.
struct EntryOpen {
  win32::KernelHandle file;
  bool created = false;   // made by this try
  bool vanished = false;  // the name is taken, yet there is nothing to open
  DWORD code = 0;         // why it is not open
};

EntryOpen OpenEntry(const std::wstring& path) {
  constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | kNoImpersonation;
  // Created exclusively, so that the file is made only where its name is: a
  // name that is taken (by a link too, even one leading nowhere) is opened as
  // it is, and then checked.
  EntryOpen open{win32::KernelHandle(CreateFileW(path.c_str(),
                                                 FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE | DELETE,
                                                 FILE_SHARE_READ, nullptr, CREATE_NEW, kFlags, nullptr))};
  open.code = GetLastError();
  open.created = open.file.IsSet();
  if (!open.created && (open.code == ERROR_FILE_EXISTS || open.code == ERROR_ALREADY_EXISTS)) {
    open.file.Reset(CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, kFlags, nullptr));
    open.code = GetLastError();
    // A link that leads nowhere (under Wine), or a file removed meanwhile,
    // which the next try creates.
    open.vanished = !open.file.IsSet() && (open.code == ERROR_FILE_NOT_FOUND || open.code == ERROR_PATH_NOT_FOUND);
  }
  return open;
}

// The line appended to the open entry once it is checked, whole in one write
// and on the disk before the file is closed; what is wrong, or nothing.
std::wstring AppendToEntry(const EntryOpen& open, const std::wstring& path, const std::wstring& rootFinal,
                           std::size_t root, const std::string& line) {
  const std::wstring problem = EntryProblem(open.file, path, rootFinal, root);
  if (!problem.empty()) {
    // Made here, and nothing written in it: it goes again.
    if (open.created) {
      FILE_DISPOSITION_INFO disposition{TRUE};
      SetFileInformationByHandle(open.file, FileDispositionInfo, &disposition, sizeof disposition);
    }
    return problem;
  }
  DWORD written = 0;
  if (!WriteFile(open.file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
      written != line.size() || !FlushFileBuffers(open.file)) {
    return SystemProblem(GetLastError());
  }
  return L"";
}

// A wait of 20 to 200 ms, at random, before the next try.
void WaitAtRandom(std::uint32_t& random) {
  random ^= random << 13;
  random ^= random >> 17;
  random ^= random << 5;
  Sleep(20 + random % 180);
}

}  // namespace

// Opened for appending alone and shared for reading only, the file has one
// writer at a time, on a share as on a local disk; the whole line goes in one
// write, to the disk before the file is closed. So lines of many machines
// never interleave, and none overwrites another. While another writer holds
// it, the open is retried after a short wait at random, so that machines that
// met once do not meet again.
std::wstring AppendRecord(const std::wstring& path, const std::string& line) {
  const std::size_t root = RecordPathRoot(path);
  if (root == 0) return texts::RecordNotAFile();
  std::wstring rootFinal;
  if (std::wstring problem = FolderProblem(path, root, rootFinal); !problem.empty()) return problem;

  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  // Seeded by the process and the instant, so that no two machines wait alike; never zero.
  std::uint32_t random = (GetCurrentProcessId() * 2654435761u ^ static_cast<std::uint32_t>(counter.QuadPart)) | 1u;
  const ULONGLONG deadline = GetTickCount64() + kRecordPatience;
  int vanished = 0;
  for (;;) {
    const EntryOpen open = OpenEntry(path);
    if (open.vanished) {
      if (++vanished < 3) continue;
      return texts::RecordLinkToNothing();
    }
    if (open.file.IsSet()) return AppendToEntry(open, path, rootFinal, root, line);
    if ((open.code != ERROR_SHARING_VIOLATION && open.code != ERROR_LOCK_VIOLATION) || GetTickCount64() >= deadline) {
      return SystemProblem(open.code);
    }
    WaitAtRandom(random);
  }
}

}  // namespace vek::cli
