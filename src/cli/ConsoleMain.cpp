// VekDnsCmd.exe: the console program. No window and no message box ever: the
// system's critical-error boxes are turned off first, and every failure ends as
// a message on standard error and an exit code. What only Windows can tell the
// portable commands (who and where the program runs, the records' reading)
// is here, and the record's append in Win32RecordAppend.cpp, behind their
// Environment.
#include <windows.h>
// After windows.h:
#include <sddl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Account.h"
#include "Commands.h"
#include "DecimalText.h"
#include "ExitCode.h"
#include "GrownText.h"
#include "ConnectionFiles.h"
#include "Handles.h"
#include "TimeText.h"
#include "SettingsFile.h"
#include "Text.h"
#include "Win32EventLog.h"
#include "Win32FileFacts.h"
#include "Win32HostResolver.h"
#include "Win32Ledger.h"
#include "Win32Platform.h"
#include "Win32RecordAppend.h"
#include "vekdns_version.h"

namespace {

// To a console through WriteConsoleW, so that accents show whatever its code
// page; redirected to a file or a pipe, as UTF-8.
void Write(DWORD which, std::wstring_view text) {
  const HANDLE handle = GetStdHandle(which);
  if (text.empty() || handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    for (std::size_t at = 0; at < text.size();) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - at, 8192));
      DWORD written = 0;
      if (!WriteConsoleW(handle, text.data() + at, chunk, &written, nullptr) || written == 0) return;
      at += written;
    }
    return;
  }
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return;
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
  for (std::size_t at = 0; at < utf8.size();) {
    DWORD written = 0;
    if (!WriteFile(handle, utf8.data() + at, static_cast<DWORD>(utf8.size() - at), &written, nullptr) || written == 0) {
      return;
    }
    at += written;
  }
}

std::wstring FullPath(const std::wstring& path) {
  std::wstring full = vek::win32::GrownText(
      [&path](wchar_t* buffer, DWORD size) { return GetFullPathNameW(path.c_str(), size, buffer, nullptr); });
  return full.empty() ? path : full;
}

using vek::win32::TimeText;

std::wstring Stamp() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return TimeText(now, L"YYYYMMDD-hhmmss");
}

// The account of the process's token as Windows names it: DOMAIN\user, or
// NT AUTHORITY\SYSTEM (in the system's language) for a deployment tool's run;
// its SID when no name can be had for it, as a domain out of reach may leave it.
std::wstring AccountName() {
  std::vector<unsigned char> account = vek::win32::AccountSid();
  if (account.empty()) return L"";
  const PSID sid = account.data();
  DWORD nameSize = 0, domainSize = 0;
  SID_NAME_USE use;
  LookupAccountSidW(nullptr, sid, nullptr, &nameSize, nullptr, &domainSize, &use);
  std::wstring name(nameSize, L'\0'), domain(domainSize, L'\0');
  if (nameSize > 0 && LookupAccountSidW(nullptr, sid, name.data(), &nameSize, domain.data(), &domainSize, &use)) {
    name.resize(nameSize);
    domain.resize(domainSize);
    return domain.empty() ? name : domain + L"\\" + name;
  }
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return L"";
  std::wstring sidText = text;
  LocalFree(text);
  return sidText;
}

// The entries of a folder, a link's as the link's own (its reparse point),
// never what it leads to; none when `path` is no folder.
std::optional<std::vector<vek::cli::FolderItem>> FolderItems(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::nullopt;
  std::vector<vek::cli::FolderItem> items;
  WIN32_FIND_DATAW found;
  const std::wstring pattern = vek::BuildPath(path, L"*");
  const vek::win32::FindHandle search(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                                       FindExSearchNameMatch, nullptr, 0));
  if (!search.IsSet()) return items;
  do {
    items.push_back({found.cFileName, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                     (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
  } while (FindNextFileW(search, &found));
  return items;
}

// resumen: the files of a folder, or none when `path` is no folder.
std::optional<std::vector<std::wstring>> ListFolder(const std::wstring& path) {
  const std::optional<std::vector<vek::cli::FolderItem>> items = FolderItems(path);
  if (!items) return std::nullopt;
  std::vector<std::wstring> names;
  for (const vek::cli::FolderItem& item : *items) {
    if (!item.folder) names.push_back(item.name);
  }
  return names;
}

// buscar: the roots of the fixed drives, A:\ to Z:\. No network drive, no
// removable one: nothing there is this machine's installation.
std::vector<std::wstring> FixedDrives() {
  std::vector<std::wstring> roots;
  const DWORD drives = GetLogicalDrives();
  for (int letter = 0; letter < 26; ++letter) {
    if ((drives & (DWORD{1} << letter)) == 0) continue;
    const std::wstring root = {static_cast<wchar_t>(L'A' + letter), L':', L'\\'};
    if (GetDriveTypeW(root.c_str()) == DRIVE_FIXED) roots.push_back(root);
  }
  return roots;
}

// resumen: a record file read in pieces. Shared for writing too, so that
// machines go on appending while it is read.
std::wstring ReadRecords(const std::wstring& path, const std::function<void(std::string_view)>& take,
                         std::wstring& lastWrite) {
  const vek::win32::KernelHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.IsSet()) return vek::SystemProblem(GetLastError());
  // Its last write as the file system keeps it, by the server's clock for a
  // file on a share: no line in it can be much later.
  FILETIME written;
  SYSTEMTIME time;
  if (GetFileTime(file, nullptr, nullptr, &written) && FileTimeToSystemTime(&written, &time)) {
    lastWrite = TimeText(time, vek::win32::kRecordTime);
  }
  std::string buffer(1 << 16, '\0');
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      return vek::SystemProblem(GetLastError());
    }
    if (got == 0) return L"";
    take(std::string_view(buffer.data(), got));
  }
}

// Ctrl+C and Ctrl+Break do not end a run halfway: a run cut short leaves the
// connection file whole, but its work folder behind, with the plaintext in it,
// until the next run settles it.
BOOL WINAPI IgnoreInterrupt(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

int Run(int argc, wchar_t** argv) {
  std::vector<std::wstring> arguments(argv + 1, argv + argc);
  vek::Win32Platform platform;
  // A run works in a folder for seconds: one still held after half a minute is
  // held by something a person must look at (carpetaRetenida), not by a run
  // that the deployment tool's retry will find gone.
  platform.WaitForClaims(30);
  vek::cli::Environment environment(platform);
  environment.readSettings = vek::ReadSettingsFile;
  environment.programSettingsFile = vek::ProgramSettingsFile();
  environment.stamp = Stamp;
  environment.fullPath = FullPath;
  const std::string_view version = VEKDNS_VERSION_TEXT;
  environment.version.assign(version.begin(), version.end());
  environment.computerName = vek::win32::ComputerName;
  environment.accountName = AccountName;
  environment.utcTime = vek::win32::UtcNow;
  environment.appendRecord = vek::cli::AppendRecord;
  environment.listFolder = ListFolder;
  environment.fixedDrives = FixedDrives;
  environment.folderItems = FolderItems;
  environment.readFile = ReadRecords;
  environment.useLibrary = [&platform](const vek::LibraryPin& pin) { platform.UseLibrary(pin); };
  vek::cli::Win32EventLog events;
  environment.events = &events;
  vek::Win32HostResolver resolver;
  environment.resolver = &resolver;
  vek::Win32Ledger ledger;
  environment.ledger = &ledger;
  environment.fileFacts = vek::cli::ConnectionFileFacts;
  const vek::cli::Output output = vek::cli::RunCommand(arguments, environment);
  Write(STD_OUTPUT_HANDLE, output.out);
  Write(STD_ERROR_HANDLE, output.err);
  return output.exitCode;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  vek::HardenLibrarySearch();
  // No "insert a disk" or "the program stopped working" box for an unattended run.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetConsoleCtrlHandler(IgnoreInterrupt, TRUE);
  try {
    return Run(argc, argv);
  } catch (...) {
    // RunCommand never throws; this is out of memory before it ran, and nothing was written.
    Write(STD_ERROR_HANDLE, vek::describe::kOutOfMemoryLine);
    return vek::cli::kFailedWhole;
  }
}
