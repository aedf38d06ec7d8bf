#include "Win32Platform.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "AnsiText.h"
#include "Handles.h"
#include "OptionalCalls.h"
#include "ProgramFile.h"
#include "ReadAhead.h"
#include "StoreFailure.h"

// windows.h maps these names to unrelated system functions; VEK.dll's entries
// are ours to name.
#undef DecryptFile
#undef EncryptFile

namespace vek {

namespace {

std::wstring Why(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND: return describe::Problem(FileProblem::NotFound, code);
    case ERROR_PATH_NOT_FOUND: return describe::Problem(FileProblem::PathNotFound, code);
    case ERROR_ACCESS_DENIED: return describe::Problem(FileProblem::AccessDenied, code);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return describe::Problem(FileProblem::InUse, code);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return describe::Problem(FileProblem::DiskFull, code);
    case ERROR_WRITE_PROTECT: return describe::Problem(FileProblem::WriteProtected, code);
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return describe::Problem(FileProblem::BadName, code);
    default: return describe::Problem(FileProblem::Other, code);
  }
}

[[noreturn]] void Fail(std::wstring (*sentence)(const std::wstring&, const std::wstring&), const std::string& path) {
  const DWORD code = GetLastError();
  throw StoreFailure(sentence(FromAnsi(path), Why(code)));
}

class Win32RecordFile final : public RecordFile {
 public:
  Win32RecordFile(win32::KernelHandle handle, std::string path) : handle_(std::move(handle)), path_(std::move(path)) {}

  std::uint64_t Length() override {
    Flush();
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size)) Fail(describe::CannotRead, path_);
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  // Records are read ahead (ReadAhead.h): one system call for all the records
  // the store reads from a file.
  void ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t size) override {
    Flush();
    if (ahead_.Take(offset, buffer, size)) return;
    std::string& into = ahead_.Refill(offset, size);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD got = 0;
    if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN) ||
        !ReadFile(handle_, into.data(), static_cast<DWORD>(into.size()), &got, nullptr)) {
      ahead_.Drop();  // what Refill held is no file's bytes; clearing it leaves the error code alone
      Fail(describe::CannotRead, path_);
    }
    ahead_.Got(got);
    if (!ahead_.Take(offset, buffer, size)) {
      SetLastError(ERROR_HANDLE_EOF);
      Fail(describe::CannotRead, path_);
    }
  }

  // Records are gathered and written in one go when the file is closed: one
  // system call instead of two for each record.
  void Append(const unsigned char* data, std::size_t size) override {
    pending_.append(reinterpret_cast<const char*>(data), size);
  }

  void Close() override {
    Flush();
    if (!handle_.Free()) Fail(describe::CannotWrite, path_);
  }

 private:
  void Flush() {
    if (pending_.empty()) return;
    ahead_.Drop();
    LARGE_INTEGER zero{};
    DWORD put = 0;
    const std::string data = std::move(pending_);
    pending_.clear();
    if (!SetFilePointerEx(handle_, zero, nullptr, FILE_END) ||
        !WriteFile(handle_, data.data(), static_cast<DWORD>(data.size()), &put, nullptr) || put != data.size()) {
      Fail(describe::CannotWrite, path_);
    }
  }

  std::string pending_;
  ReadAhead ahead_;
  win32::KernelHandle handle_;
  std::string path_;
};

// A text the system writes into a buffer: a folder's path from GetSystemDirectoryW
// or GetWindowsDirectoryW, empty when the system gives none.
std::wstring FolderFrom(UINT(WINAPI* get)(LPWSTR, UINT)) {
  std::wstring text(MAX_PATH, L'\0');
  for (;;) {
    const UINT n = get(text.data(), static_cast<UINT>(text.size()));
    if (n < text.size()) {
      text.resize(n);
      return text;
    }
    text.resize(n);  // the size it needs, its terminating null included
  }
}

// The folder of this program's own file.
std::wstring ProgramFolder() {
  const std::wstring path = win32::ProgramFile();
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring PathVariable() {
  std::wstring value;
  for (DWORD size = 1024;;) {
    value.resize(size);
    const DWORD n = GetEnvironmentVariableW(L"PATH", value.data(), size);
    if (n < size) {
      value.resize(n);  // 0: no PATH at all
      return value;
    }
    size = n;  // the size it needs, its terminating null included
  }
}

// A path that names the same place whatever the current folder is: a drive's
// ("C:\...") or a share's ("\\server\..."). ".", "bin", "C:bin" and "\bin"
// all depend on it.
bool IsFullPath(const std::wstring& path) {
  const auto slash = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  const bool letter =
      path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
  if (letter && path[1] == L':' && slash(path[2])) return true;
  return path.size() >= 3 && slash(path[0]) && slash(path[1]) && !slash(path[2]);
}

// Where VEK.dll may be, in the order of the system's own search for a library
// without the current folder: beside this program, the system folder, the
// Windows folder, then each folder on PATH as it stands. The current folder is
// wherever the program was started from (a shortcut's "Start in", a download
// folder, a share); whoever could write there must not choose the code that
// runs with the user's rights. PATH's relative entries name places inside it.
std::vector<std::wstring> LibraryFolders() {
  std::vector<std::wstring> folders{ProgramFolder(), FolderFrom(GetSystemDirectoryW), FolderFrom(GetWindowsDirectoryW)};
  const std::wstring path = PathVariable();
  for (std::size_t begin = 0; begin <= path.size();) {
    const std::size_t end = std::min(path.find(L';', begin), path.size());
    folders.push_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  std::vector<std::wstring> full;
  for (std::wstring& folder : folders) {
    if (IsFullPath(folder)) full.push_back(std::move(folder));
  }
  return full;
}

// How VEK.dll's own libraries are found once it loads: in its folder and the
// system's, never in the current folder. The LOAD_LIBRARY_SEARCH_* flags say
// exactly that, where the system has them (see HasLibrarySearchFlags). Without
// them, the altered search starts in VEK.dll's folder, and HardenLibrarySearch
// has taken the current folder out of the rest. (Wine keeps the current folder
// in the altered search whatever SetDllDirectoryW says, but has the flags.)
DWORD LibraryLoadFlags() {
  return win32::HasLibrarySearchFlags() ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
                                        : LOAD_WITH_ALTERED_SEARCH_PATH;
}

// The first VEK.dll in LibraryFolders, loaded by its full path. Null when there
// is none, or when the first one found cannot be loaded: one further on is not
// the one the user put first, and the message then sends them to the installation.
win32::Library LoadCipherLibrary() {
  for (const std::wstring& folder : LibraryFolders()) {
    const bool separated = folder.back() == L'\\' || folder.back() == L'/';
    const std::wstring file = folder + (separated ? L"" : L"\\") + L"VEK.dll";
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    return win32::Library(LoadLibraryExW(file.c_str(), nullptr, LibraryLoadFlags()));
  }
  return {};
}

}  // namespace

// Windows XP SP1 on: the current folder leaves the search of every library the
// process loads by name from now on (the shell's folder dialog loads many).
void HardenLibrarySearch() { SetDllDirectoryW(L""); }

Win32Platform::Win32Platform() = default;
Win32Platform::~Win32Platform() = default;

// VEK.dll is looked for on the first call that needs it and stays loaded, each
// entry bound once found.
Win32Platform::CipherEntry Win32Platform::BindEntry(const char* name, CipherEntry& slot) {
  if (slot) return slot;
  if (!library_.IsSet()) library_ = LoadCipherLibrary();
  if (!library_.IsSet()) throw StoreFailure(describe::LibraryNotFound());
  slot = win32::EntryOf<CipherEntry>(library_, name);
  if (!slot) throw StoreFailure(describe::EntryNotFound(FromAnsi(name)));
  return slot;
}

bool Win32Platform::FindFirstEntry(const std::string& path) {
  WIN32_FIND_DATAA found;
  const win32::FindHandle search(FindFirstFileA(path.c_str(), &found));
  return search.IsSet();
}

void Win32Platform::DeleteFileAt(const std::string& path) {
  if (!DeleteFileA(path.c_str())) Fail(describe::CannotDelete, path);
}

std::unique_ptr<RecordFile> Win32Platform::OpenRecordFile(const std::string& path) {
  win32::KernelHandle handle(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.IsSet()) Fail(describe::CannotOpen, path);
  return std::make_unique<Win32RecordFile>(std::move(handle), path);
}

std::string Win32Platform::ReadWholeFile(const std::string& path) {
  const win32::KernelHandle file(
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsSet()) Fail(describe::CannotOpen, path);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) Fail(describe::CannotRead, path);
  const auto length = static_cast<std::uint64_t>(size.QuadPart);
  if (length > kMaxWholeFile) throw StoreFailure(describe::TooLarge(FromAnsi(path), length));
  std::string content(static_cast<std::size_t>(length), '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1 << 20));
    if (!ReadFile(file, content.data() + done, want, &got, nullptr)) Fail(describe::CannotRead, path);
    if (got == 0) break;
    done += got;
  }
  content.resize(done);
  return content;
}

// In place: CREATE_ALWAYS would refuse a hidden or system file, and would give
// the file normal attributes; OPEN_ALWAYS keeps the file and what it is.
void Win32Platform::WriteWholeFile(const std::string& path, const std::string& content) {
  win32::KernelHandle file(
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsSet()) Fail(describe::CannotOpen, path);
  DWORD put = 0;
  if (!content.empty() &&
      (!WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &put, nullptr) || put != content.size())) {
    Fail(describe::CannotWrite, path);
  }
  if (!SetEndOfFile(file)) Fail(describe::CannotWrite, path);
  if (!file.Free()) Fail(describe::CannotWrite, path);
}

void Win32Platform::CallDecryptFile(const std::string& source, const std::string& destination, const std::string& key) {
  BindEntry("DecryptFile", decryptEntry_)(source.c_str(), destination.c_str(), key.c_str());
}

void Win32Platform::CallEncryptFile(const std::string& source, const std::string& destination, const std::string& key) {
  BindEntry("EncryptFile", encryptEntry_)(source.c_str(), destination.c_str(), key.c_str());
}

namespace {

// The claim is a named mutex that this process creates: it exists exactly as long
// as a holder keeps its handle open, and the system closes that handle when the
// holder ends, however it ends.
class MutexLock final : public FolderLock {
 public:
  explicit MutexLock(win32::KernelHandle mutex) : mutex_(std::move(mutex)) {}

 private:
  win32::KernelHandle mutex_;
};

// One name per folder, whatever the case of its letters or a trailing "\":
// a hash of its full path, upper-cased as the file system compares names.
std::wstring LockName(const std::string& folder) {
  const std::wstring given = FromAnsi(folder);
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) {
      full = given;
      break;
    }
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n);
  }
  // A folder reached by its short (8.3) name is the same folder as by its long one.
  if (const DWORD n = GetLongPathNameW(full.c_str(), nullptr, 0); n > 0) {
    std::wstring longName(n, L'\0');
    const DWORD got = GetLongPathNameW(full.c_str(), longName.data(), n);
    if (got > 0 && got < n) {
      longName.resize(got);
      full = std::move(longName);
    }
  }
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  if (!full.empty()) CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (wchar_t c : full) hash = (hash ^ static_cast<std::uint16_t>(c)) * 0x100000001B3ull;
  wchar_t hex[17];
  for (int i = 0; i < 16; ++i) hex[i] = L"0123456789ABCDEF"[(hash >> (60 - 4 * i)) & 0xF];
  hex[16] = L'\0';
  return std::wstring(L"VekDns-") + hex;
}

}  // namespace

// Global: the same folder may be in use from another session on the machine.
// Where the global namespace cannot be used, the session's own serves.
std::unique_ptr<FolderLock> Win32Platform::LockFolder(const std::string& folder) {
  const std::wstring name = LockName(folder);
  for (const wchar_t* scope : {L"Global\\", L"Local\\"}) {
    win32::KernelHandle mutex(CreateMutexW(nullptr, FALSE, (scope + name).c_str()));
    const DWORD error = GetLastError();
    if (mutex.IsSet() && error != ERROR_ALREADY_EXISTS) return std::make_unique<MutexLock>(std::move(mutex));
    // Another holder (of this or another user's session) has it; ours closes here.
    if (mutex.IsSet() || error == ERROR_ACCESS_DENIED) return nullptr;
  }
  return nullptr;
}

}  // namespace vek
