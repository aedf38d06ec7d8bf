// The store's platform on Windows: the files it reads and writes, found,
// inspected, removed and put in place, with what a failed call means in the
// store's messages.
#include "Win32Platform.h"

#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <winternl.h>

#include <algorithm>
#include <vector>

#include "AnsiText.h"
#include "ConnectionFiles.h"
#include "GrownText.h"
#include "Handles.h"
#include "ReadAhead.h"
#include "StoreFailure.h"
#include "WholeFile.h"
#include "Win32PlatformParts.h"

namespace vek {

namespace {

FileProblem ProblemOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND: return FileProblem::NotFound;
    case ERROR_PATH_NOT_FOUND: return FileProblem::PathNotFound;
    case ERROR_ACCESS_DENIED: return FileProblem::AccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return FileProblem::InUse;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return FileProblem::DiskFull;
    case ERROR_WRITE_PROTECT: return FileProblem::WriteProtected;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return FileProblem::BadName;
    // The share, its server or the network between went away: it may come back.
    case ERROR_BAD_NETPATH:
    case ERROR_NETNAME_DELETED:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_HOST_UNREACHABLE:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_BAD_NET_NAME:
    case ERROR_NO_NET_OR_BAD_PATH:
    case ERROR_NETWORK_BUSY:
    case ERROR_SEM_TIMEOUT: return FileProblem::Unreachable;
    default: return FileProblem::Other;
  }
}

}  // namespace

std::wstring SystemProblem(DWORD code) { return describe::Problem(ProblemOf(code), code); }

[[noreturn]] void Fail(std::wstring (*sentence)(const std::wstring&, const std::wstring&), const std::string& path) {
  const DWORD code = GetLastError();
  throw StoreFailure(sentence(FromAnsi(path), SystemProblem(code)), FileReason(ProblemOf(code)));
}

// A folder that cannot be opened, with the reason of the call that failed.
[[noreturn]] void FailFolder(const std::string& folder, DWORD code) {
  throw StoreFailure(describe::CannotOpenFolder(FromAnsi(folder), SystemProblem(code)), FileReason(ProblemOf(code)));
}

namespace {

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

}  // namespace

std::wstring FinalPath(HANDLE handle) {
  std::wstring path = win32::GrownText([handle](wchar_t* buffer, DWORD size) {
    return GetFinalPathNameByHandleW(handle, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  });
  if (!path.empty()) return path;
  // Wine's GetFinalPathNameByHandleW gives no path longer than MAX_PATH, for
  // any buffer (ERROR_MORE_DATA): a folder reached through its short form
  // because its path is long would have none, and no file of the run's own
  // there could be told from a link. The object's own name is that path there,
  // links followed, spelt \??\C:\... . Elsewhere it is a device's name
  // (\Device\...), which matches no DOS path: then nothing is taken for what
  // it is not.
  const std::vector<unsigned char> buffer = win32::GrownBytes(
      [&](void* into, DWORD size, DWORD& needed) {
        ULONG wanted = 0;
        const NTSTATUS status = NtQueryObject(handle, ObjectNameInformation, into, size, &wanted);
        needed = wanted;
        return status >= 0;
      },
      sizeof(OBJECT_NAME_INFORMATION) + 2048 * sizeof(wchar_t));
  if (buffer.empty()) return {};
  const auto* name = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer.data());
  path.assign(name->Name.Buffer, name->Name.Length / sizeof(wchar_t));
  if (path.rfind(L"\\??\\", 0) != 0) return {};
  return L"\\\\?\\" + path.substr(4);
}

bool SameText(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

namespace {

// The native form of a full path, which a rename by handle takes: \??\C:\...,
// \??\UNC\server\share\...
std::wstring NativePath(const std::string& path) {
  const std::wstring given = FromAnsi(path);
  std::wstring full = win32::GrownText([&given](wchar_t* buffer, DWORD size) {
    return GetFullPathNameW(given.c_str(), size, buffer, nullptr);
  });
  if (full.empty()) full = given;
  if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return L"\\??\\" + full.substr(4);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\??\\UNC\\" + full.substr(2);
  return L"\\??\\" + full;
}

}  // namespace

std::string ReadToEnd(HANDLE file, const std::string& path) {
  win32::WholeFile whole = win32::ReadToEnd(file, kMaxWholeFile);
  switch (whole.end) {
    case win32::WholeFile::End::Read: return std::move(whole.content);
    case win32::WholeFile::End::TooLarge:
      throw StoreFailure(describe::TooLarge(FromAnsi(path), whole.size), Reason::TooLarge);
    case win32::WholeFile::End::NoSize:
    case win32::WholeFile::End::Failed: break;
  }
  SetLastError(whole.error);
  Fail(describe::CannotRead, path);
}

namespace {

// The program's own files are opened for everything they are used for, and
// share nothing but reading: no one can write, rename or delete them meanwhile.
constexpr DWORD kOwnFileAccess = GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC;

class Win32OwnFile final : public OwnFile {
 public:
  Win32OwnFile(win32::KernelHandle handle, std::string path) : handle_(std::move(handle)), path_(std::move(path)) {}

  void Write(const std::string& content) override {
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(handle_, zero, nullptr, FILE_BEGIN)) Fail(describe::CannotWrite, path_);
    for (std::size_t done = 0; done < content.size();) {
      DWORD put = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1 << 20));
      if (!WriteFile(handle_, content.data() + done, chunk, &put, nullptr) || put == 0) {
        Fail(describe::CannotWrite, path_);
      }
      done += put;
    }
    if (!SetEndOfFile(handle_) || !FlushFileBuffers(handle_)) Fail(describe::CannotWrite, path_);
  }

  std::string Read() override {
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(handle_, zero, nullptr, FILE_BEGIN)) Fail(describe::CannotRead, path_);
    return ReadToEnd(handle_, path_);
  }

  // A rename through this handle, not ReplaceFileW: ReplaceFileW takes both
  // files by name, so the new one could be swapped between its check and the
  // replacement; and under Wine, given a connection file that is a link, it
  // deletes the file the link leads to. The rename replaces the entry itself,
  // a link included, and never what it leads to.
  void Replace(const std::string& target) override {
    win32::KernelHandle handle = std::move(handle_);
    Rename(handle, target, target, true);
  }

  // Wine's rename without replacement takes the name of a link that leads
  // nowhere, as if it were free; an exclusive create sees any entry, and the
  // file it makes goes when it is closed. Only then the rename, which on
  // Windows also refuses a name taken in between.
  bool TakeName(const std::string& target, const std::string& model) override {
    {
      const win32::KernelHandle probe(CreateFileA(target.c_str(), DELETE, 0, nullptr, CREATE_NEW,
                                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
      if (!probe.IsSet()) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return false;
        Fail(describe::CannotWrite, target);
      }
    }
    if (!Rename(handle_, target, model, false)) return false;
    handle_.Reset();
    return true;
  }

  void Delete() override {
    win32::KernelHandle handle = std::move(handle_);
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) {
      Fail(describe::CannotDelete, path_);
    }
  }

 private:
  // On the disk, given what `model` is besides its bytes, then renamed to
  // `target`; false when `replace` is not asked and an entry has that name.
  bool Rename(HANDLE handle, const std::string& target, const std::string& model, bool replace) {
    if (!FlushFileBuffers(handle)) Fail(describe::CannotWrite, path_);
    TakeOver(handle, model);
    const std::wstring name = NativePath(target);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), rename->FileName);
    if (SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) return true;
    const DWORD code = GetLastError();
    if (!replace && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)) return false;
    Fail(describe::CannotWrite, target);
  }

  // Gives this file what the connection file is besides its bytes: its
  // attributes (hidden, system), its creation time, the access it grants and,
  // where the account may set it, its owner. The security descriptor is copied
  // as it stands, entries inherited from VEK's folder marked as inherited:
  // a rename keeps a file's descriptor, so once in the connection file's place
  // this one is what the old one was, and follows VEK's folder as it did.
  // (SetSecurityInfo would instead work out the inherited entries from the
  // folder the file is in now, the work folder, which lets in one account alone.)
  void TakeOver(HANDLE handle, const std::string& target) {
    const win32::KernelHandle old(CreateFileA(target.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!old.IsSet()) {
      if (GetLastError() == ERROR_FILE_NOT_FOUND) return;  // none there: the new file keeps what it has
      Fail(describe::CannotOpen, target);
    }
    BY_HANDLE_FILE_INFORMATION facts;
    if (!GetFileInformationByHandle(old, &facts)) Fail(describe::CannotRead, target);
    FILE_BASIC_INFO basic{};
    basic.CreationTime.LowPart = facts.ftCreationTime.dwLowDateTime;
    basic.CreationTime.HighPart = static_cast<LONG>(facts.ftCreationTime.dwHighDateTime);
    const DWORD kept =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    basic.FileAttributes =
        (facts.dwFileAttributes & kept) != 0 ? facts.dwFileAttributes & kept : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) Fail(describe::CannotWrite, path_);

    for (const SECURITY_INFORMATION part : {SECURITY_INFORMATION{DACL_SECURITY_INFORMATION},
                                            SECURITY_INFORMATION{OWNER_SECURITY_INFORMATION}}) {
      std::vector<unsigned char> descriptor = win32::GrownBytes([&](void* buffer, DWORD size, DWORD& needed) {
        return GetKernelObjectSecurity(old, part, buffer, size, &needed) != FALSE;
      });
      const bool got = !descriptor.empty();
      const bool dacl = part == DACL_SECURITY_INFORMATION;
      // A volume without access lists (FAT) has none to keep.
      if (!got) {
        if (dacl && GetLastError() != ERROR_NOT_SUPPORTED && GetLastError() != ERROR_INVALID_FUNCTION) {
          Fail(describe::CannotRead, target);
        }
        continue;
      }
      // Only an account that may take ownership can give the file another
      // owner than itself: elsewhere the new file is the account's, as any
      // file it writes.
      if (!SetKernelObjectSecurity(handle, part, descriptor.data()) && dacl) Fail(describe::CannotWrite, path_);
    }
  }

  win32::KernelHandle handle_;
  std::string path_;
};

}  // namespace

// A folder opened for what its identity and its final path need.
win32::KernelHandle OpenFolder(const std::string& folder, DWORD access) {
  win32::KernelHandle handle(CreateFileW(FromAnsi(folder).c_str(), access,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.IsSet()) FailFolder(folder, GetLastError());
  return handle;
}

// A drive's root (\\?\E:\: VEK on a memory stick, or under Wine a folder that
// a drive letter maps to) ends in "\" already: BuildPath adds no second one,
// with which nothing would ever match.
std::wstring EntryFinalPath(const std::string& folder, const std::wstring& name) {
  return BuildPath(FinalPath(OpenFolder(folder, FILE_READ_ATTRIBUTES)), name);
}

bool Win32Platform::FindFirstEntry(const std::string& path) {
  WIN32_FIND_DATAA found;
  const win32::FindHandle search(FindFirstFileA(path.c_str(), &found));
  // A share out of reach is not a file that is not there: VEK is not found
  // missing from a folder the network does not give.
  if (!search.IsSet() && ProblemOf(GetLastError()) == FileProblem::Unreachable) Fail(describe::CannotOpen, path);
  return search.IsSet();
}

std::vector<FolderEntry> Win32Platform::ListEntries(const std::string& folder, const std::string& prefix) {
  std::vector<FolderEntry> entries;
  WIN32_FIND_DATAA found;
  const std::string pattern = BuildPath(folder, prefix + "*");
  const win32::FindHandle search(FindFirstFileA(pattern.c_str(), &found));
  if (!search.IsSet()) {
    // Nothing matches. Wine says so with ERROR_NO_MORE_FILES when the only
    // entry of that name is a link that leads nowhere, and some redirectors do
    // too: taken for a folder that cannot be read, it hid every leftover.
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES) return entries;
    Fail(describe::CannotRead, folder);
  }
  do {
    const std::string name = found.cFileName;
    // The search matches short names too: only a long name that begins so counts.
    if (name == "." || name == ".." || CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name.c_str(),
                                                      static_cast<int>(std::min(name.size(), prefix.size())),
                                                      prefix.c_str(), static_cast<int>(prefix.size())) != CSTR_EQUAL) {
      continue;
    }
    entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileA(search, &found));
  return entries;
}

std::wstring Win32Platform::ShortPathName(const std::wstring& path) {
  return win32::GrownText([&path](wchar_t* buffer, DWORD size) { return GetShortPathNameW(path.c_str(), buffer, size); });
}

FileFacts Win32Platform::Inspect(const std::string& path, bool toReplace) {
  FileFacts facts;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) Fail(describe::CannotOpen, path);
  facts.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  // Opened as the library reads it, and as the replacement deletes it: VEK
  // holds its file without such sharing while it has it open.
  const win32::KernelHandle file(CreateFileA(path.c_str(), FILE_READ_DATA | (toReplace ? DELETE : 0),
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsSet()) {
    const DWORD code = GetLastError();
    if (code != ERROR_SHARING_VIOLATION && code != ERROR_LOCK_VIOLATION) Fail(describe::CannotOpen, path);
    facts.inUse = true;
  }
  return facts;
}

std::unique_ptr<RecordFile> Win32Platform::OpenRecordFile(const std::string& path) {
  win32::KernelHandle handle(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.IsSet()) Fail(describe::CannotOpen, path);
  return std::make_unique<Win32RecordFile>(std::move(handle), path);
}

std::string Win32Platform::ReadWholeFile(const std::string& path) {
  const win32::KernelHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsSet()) Fail(describe::CannotOpen, path);
  return ReadToEnd(file, path);
}

namespace {

// The program's own file opened as `disposition` says, with the right to give
// it another owner where the work folder's access list grants it, without
// where it does not.
HANDLE OpenOwn(const std::string& path, DWORD disposition) {
  HANDLE handle = CreateFileA(path.c_str(), kOwnFileAccess | WRITE_OWNER, FILE_SHARE_READ, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    handle = CreateFileA(path.c_str(), kOwnFileAccess, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  }
  return handle;
}

}  // namespace

std::unique_ptr<OwnFile> Win32Platform::CreateOwnFile(const std::string& path) {
  // CREATE_NEW fails on any entry of that name, a link that leads nowhere
  // included: the file is one that this run made.
  win32::KernelHandle handle(OpenOwn(path, CREATE_NEW));
  if (!handle.IsSet()) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return nullptr;
    Fail(describe::CannotOpen, path);
  }
  return std::make_unique<Win32OwnFile>(std::move(handle), path);
}

std::unique_ptr<OwnFile> Win32Platform::OpenOwnFile(const std::string& path) {
  win32::KernelHandle handle(OpenOwn(path, OPEN_EXISTING));
  if (!handle.IsSet()) Fail(describe::CannotOpen, path);
  return std::make_unique<Win32OwnFile>(std::move(handle), path);
}

// Opened as what it is, a link included (FILE_FLAG_OPEN_REPARSE_POINT), and
// removed through that handle only when it is the very entry named: its final
// path is the folder's and the name. On Windows a link itself then goes, never
// what it leads to; under Wine, whose opens follow Unix links whatever the
// flag, a link's final path is its target's, and it stays.
bool Win32Platform::RemoveEntry(const std::string& folder, const std::string& relative) {
  const std::wstring expected = EntryFinalPath(folder, FromAnsi(relative));
  const std::string path = BuildPath(folder, relative);
  const win32::KernelHandle entry(CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                              nullptr));
  if (!entry.IsSet()) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return true;  // gone already
    Fail(describe::CannotDelete, path);
  }
  if (!SameText(FinalPath(entry), expected)) return false;
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition)) {
    Fail(describe::CannotDelete, path);
  }
  return true;
}

}  // namespace vek
