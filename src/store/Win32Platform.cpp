#include "Win32Platform.h"

#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <ntsecapi.h>
#include <winternl.h>

#include <algorithm>
#include <vector>

#include "AnsiText.h"
#include "ConnectionFiles.h"
#include "Handles.h"
#include "OptionalCalls.h"
#include "ProgramFile.h"
#include "ReadAhead.h"
#include "StoreFailure.h"
#include "Win32PlatformParts.h"

// windows.h maps these names to unrelated system functions; VEK.dll's entries
// are ours to name.
#undef DecryptFile
#undef EncryptFile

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
    default: return FileProblem::Other;
  }
}

}  // namespace

std::wstring Why(DWORD code) { return describe::Problem(ProblemOf(code), code); }

namespace {

[[noreturn]] void Fail(std::wstring (*sentence)(const std::wstring&, const std::wstring&), const std::string& path) {
  const DWORD code = GetLastError();
  throw StoreFailure(sentence(FromAnsi(path), Why(code)), FileReason(ProblemOf(code)));
}

// A folder that cannot be opened, with the reason of the call that failed.
[[noreturn]] void FailFolder(const std::string& folder, DWORD code) {
  throw StoreFailure(describe::CannotOpenFolder(FromAnsi(folder), Why(code)), FileReason(ProblemOf(code)));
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

}  // namespace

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

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The full path of the first VEK.dll in LibraryFolders; empty when there is none.
std::wstring FirstLibraryFound() {
  for (const std::wstring& folder : LibraryFolders()) {
    const bool separated = folder.back() == L'\\' || folder.back() == L'/';
    const std::wstring file = folder + (separated ? L"" : L"\\") + L"VEK.dll";
    if (IsFile(file)) return file;
  }
  return {};
}

// The first VEK.dll in LibraryFolders, loaded by its full path. Null when there
// is none, or when the first one found cannot be loaded: one further on is not
// the one the user put first, and the message then sends them to the
// installation. What the window does, and the console program without
// --biblioteca or --huella: neither needs LoadCipherLibrary's checks.
win32::Library SearchedLibrary() {
  const std::wstring file = FirstLibraryFound();
  if (file.empty()) return {};
  return win32::Library(LoadLibraryExW(file.c_str(), nullptr, LibraryLoadFlags()));
}

// Windows XP SP1 on: the current folder leaves the search of every library the
// process loads by name from now on (the shell's folder dialog loads many).
void HardenLibrarySearch() { SetDllDirectoryW(L""); }

Win32Platform::Win32Platform() = default;
Win32Platform::~Win32Platform() = default;

// VEK.dll is looked for on the first call that needs it and stays loaded, each
// entry bound once found.
Win32Platform::CipherEntry Win32Platform::BindEntry(const char* name, CipherEntry& slot) {
  if (slot) return slot;
  if (!library_.IsSet()) library_ = SearchedLibrary();
  if (!library_.IsSet()) throw StoreFailure(describe::LibraryNotFound(), Reason::LibraryNotFound);
  slot = win32::EntryOf<CipherEntry>(library_, name);
  if (!slot) throw StoreFailure(describe::EntryNotFound(FromAnsi(name)), Reason::EntryNotFound);
  return slot;
}

namespace {

// A path as the wide calls take it, from the ANSI one the store gives.
std::wstring Wide(const std::string& path) { return FromAnsi(path); }

// A text the system writes into a buffer whose size it says when it is too
// small: GetFullPathNameW, GetShortPathNameW, GetFinalPathNameByHandleW. Empty
// when it gives none.
template <typename Get>
std::wstring GrownText(Get get) {
  std::wstring text(MAX_PATH, L'\0');
  for (int tries = 0; tries < 4; ++tries) {
    const DWORD n = get(text.data(), static_cast<DWORD>(text.size()));
    if (n == 0) return {};
    if (n < text.size()) {
      text.resize(n);
      return text;
    }
    text.resize(n);  // the size it needs, its terminating null included
  }
  return {};
}

}  // namespace

std::wstring FinalPath(HANDLE handle) {
  std::wstring path = GrownText([handle](wchar_t* buffer, DWORD size) {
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
  std::vector<unsigned char> buffer(sizeof(OBJECT_NAME_INFORMATION) + 2048 * sizeof(wchar_t));
  for (int tries = 0; tries < 2; ++tries) {
    ULONG needed = 0;
    const NTSTATUS status =
        NtQueryObject(handle, ObjectNameInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status >= 0) {
      const auto* name = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer.data());
      path.assign(name->Name.Buffer, name->Name.Length / sizeof(wchar_t));
      if (path.rfind(L"\\??\\", 0) != 0) return {};
      return L"\\\\?\\" + path.substr(4);
    }
    if (needed <= buffer.size()) break;
    buffer.resize(needed);
  }
  return {};
}

namespace {

bool SameText(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// The native form of a full path, which a rename by handle takes: \??\C:\...,
// \??\UNC\server\share\...
std::wstring NativePath(const std::string& path) {
  const std::wstring given = Wide(path);
  std::wstring full = GrownText([&given](wchar_t* buffer, DWORD size) {
    return GetFullPathNameW(given.c_str(), size, buffer, nullptr);
  });
  if (full.empty()) full = given;
  if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return L"\\??\\" + full.substr(4);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\??\\UNC\\" + full.substr(2);
  return L"\\??\\" + full;
}

// A file's bytes from where its pointer stands to its end; a file larger than
// kMaxWholeFile is refused, never read in part.
std::string ReadToEnd(HANDLE file, const std::string& path) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) Fail(describe::CannotRead, path);
  const auto length = static_cast<std::uint64_t>(size.QuadPart);
  if (length > kMaxWholeFile) throw StoreFailure(describe::TooLarge(FromAnsi(path), length), Reason::TooLarge);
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
      DWORD size = 0;
      GetKernelObjectSecurity(old, part, nullptr, 0, &size);
      std::vector<unsigned char> descriptor(size);
      const bool got = size != 0 && GetKernelObjectSecurity(old, part, descriptor.data(), size, &size);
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

// The account that runs the program: SYSTEM for a start-up script, the user
// for the window.
std::vector<unsigned char> AccountSid() {
  win32::KernelHandle token;
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  token.Reset(raw);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, user.data(), size, &size)) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  std::vector<unsigned char> copy(GetLengthSid(sid));
  if (!CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid)) return {};
  return copy;
}

// A DACL that lets in the running account alone, passed on to whatever is
// created inside, and no entry inherited from the folder above.
class OwnerOnly {
 public:
  OwnerOnly() : sid_(AccountSid()) {
    if (sid_.empty()) return;
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + sid_.size());
    auto* acl = reinterpret_cast<PACL>(acl_.data());
    ready_ = InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
             AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS,
                                   sid_.data()) &&
             InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
             SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
             SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  }
  // Null when the account cannot be told: the folder then gets what its
  // parent passes on, and the unpredictable name alone keeps it.
  PSECURITY_DESCRIPTOR Get() { return ready_ ? &descriptor_ : nullptr; }

 private:
  std::vector<unsigned char> sid_;
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  bool ready_ = false;
};

// Held for listing only, and with no delete sharing: nobody can open it to
// rename or remove it, while the file search, which Wine opens without delete
// sharing itself, still lists it.
class Win32WorkFolder final : public WorkFolder {
 public:
  Win32WorkFolder(win32::KernelHandle handle, std::string path)
      : handle_(std::move(handle)), path_(std::move(path)), final_(FinalPath(handle_)) {}
  const std::string& Path() const override { return path_; }
  // Let go of, then removed through a handle of its own, when that still
  // leads where the held one did.
  void Remove() override {
    handle_.Reset();
    const win32::KernelHandle folder(CreateFileA(path_.c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                 OPEN_EXISTING,
                                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.IsSet()) Fail(describe::CannotDelete, path_);
    if (final_.empty() || !SameText(FinalPath(folder), final_)) {
      SetLastError(ERROR_ACCESS_DENIED);
      Fail(describe::CannotDelete, path_);
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(folder, FileDispositionInfo, &disposition, sizeof disposition)) {
      Fail(describe::CannotDelete, path_);
    }
  }

 private:
  win32::KernelHandle handle_;
  std::string path_;
  std::wstring final_;
};

// A folder opened for what its identity and its final path need.
win32::KernelHandle OpenFolder(const std::string& folder, DWORD access) {
  win32::KernelHandle handle(CreateFileW(Wide(folder).c_str(), access,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.IsSet()) FailFolder(folder, GetLastError());
  return handle;
}

// The claim is a named mutex that this process creates: it exists exactly as long
// as a holder keeps its handle open, and the system closes that handle when the
// holder ends, however it ends.
class MutexClaim final : public FolderClaim {
 public:
  explicit MutexClaim(win32::KernelHandle mutex) : mutex_(std::move(mutex)) {}

 private:
  win32::KernelHandle mutex_;
};

void AppendHex(std::wstring& text, std::uint64_t value, int digits) {
  for (int i = digits - 1; i >= 0; --i) text += L"0123456789ABCDEF"[(value >> (4 * i)) & 0xF];
}

}  // namespace

std::wstring SystemProblem(DWORD code) { return Why(code); }

bool Win32Platform::FindFirstEntry(const std::string& path) {
  WIN32_FIND_DATAA found;
  const win32::FindHandle search(FindFirstFileA(path.c_str(), &found));
  return search.IsSet();
}

std::vector<FolderEntry> Win32Platform::ListEntries(const std::string& folder, const std::string& prefix) {
  std::vector<FolderEntry> entries;
  WIN32_FIND_DATAA found;
  const std::string pattern = folder + (folder.empty() || folder.back() != '\\' ? "\\" : "") + prefix + "*";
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
  return GrownText([&path](wchar_t* buffer, DWORD size) { return GetShortPathNameW(path.c_str(), buffer, size); });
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
  std::wstring expected = FinalPath(OpenFolder(folder, FILE_READ_ATTRIBUTES));
  // A drive's root (\\?\E:\: VEK on a memory stick, or under Wine a folder that
  // a drive letter maps to) ends in "\" already: with a second one, nothing
  // would ever match, and no file of the run's own could be removed.
  if (expected.empty() || expected.back() != L'\\') expected += L'\\';
  expected += Wide(relative);
  const std::string path = folder + (folder.empty() || folder.back() != '\\' ? "\\" : "") + relative;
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

// Keyed to the folder's volume serial number and file index, read from the
// folder opened by handle: every spelling of one folder (\\?\C:\..., another
// drive letter, a short name, a link to it) meets the same claim. Global: the
// same folder may be in use from another session on the machine; where the
// global namespace cannot be used, the session's own serves.
std::unique_ptr<FolderClaim> Win32Platform::ClaimFolder(const std::string& folder) {
  BY_HANDLE_FILE_INFORMATION facts;
  {
    const win32::KernelHandle handle = OpenFolder(folder, FILE_READ_ATTRIBUTES);
    if (!GetFileInformationByHandle(handle, &facts)) FailFolder(folder, GetLastError());
  }
  std::wstring name = L"VekDns-";
  AppendHex(name, facts.dwVolumeSerialNumber, 8);
  name += L'-';
  AppendHex(name, (std::uint64_t{facts.nFileIndexHigh} << 32) | facts.nFileIndexLow, 16);
  for (const wchar_t* scope : {L"Global\\", L"Local\\"}) {
    win32::KernelHandle mutex(CreateMutexW(nullptr, FALSE, (scope + name).c_str()));
    const DWORD error = GetLastError();
    if (mutex.IsSet() && error != ERROR_ALREADY_EXISTS) return std::make_unique<MutexClaim>(std::move(mutex));
    // Another holder (of this or another user's session) has it; ours closes here.
    if (mutex.IsSet() || error == ERROR_ACCESS_DENIED) return nullptr;
  }
  return nullptr;
}

// Created in one step with its handle and its security (NtCreateFile, relative
// to the installation folder's handle), so that there is no moment between its
// creation and its being held in which someone could put another folder, or a
// link, in its place. Held with no delete sharing: it cannot be renamed or
// removed while the run lasts (see Win32WorkFolder). The name comes from the system's random source.
std::unique_ptr<WorkFolder> Win32Platform::MakeWorkFolder(const std::string& folder) {
  const win32::KernelHandle parent = OpenFolder(folder, FILE_TRAVERSE | FILE_ADD_SUBDIRECTORY | SYNCHRONIZE);
  OwnerOnly security;
  for (int tries = 0; tries < 16; ++tries) {
    unsigned char random[8];
    if (!RtlGenRandom(random, sizeof random)) break;
    std::wstring name(kWorkFolderPrefix.begin(), kWorkFolderPrefix.end());
    for (unsigned char byte : random) AppendHex(name, byte, 2);
    UNICODE_STRING objectName;
    objectName.Buffer = name.data();
    objectName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    objectName.MaximumLength = objectName.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, parent.Get(), security.Get());
    IO_STATUS_BLOCK status{};
    HANDLE created = nullptr;
    const NTSTATUS result = NtCreateFile(&created, FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                         &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE,
                                         FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (result == static_cast<NTSTATUS>(0xC0000035L)) continue;  // STATUS_OBJECT_NAME_COLLISION: another name
    if (result < 0) {
      throw StoreFailure(describe::FolderNotWritable(FromAnsi(folder), Why(RtlNtStatusToDosError(result))),
                         Reason::FolderNotWritable);
    }
    return std::make_unique<Win32WorkFolder>(win32::KernelHandle(created),
                                             folder + (folder.back() == '\\' ? "" : "\\") + ToAnsi(name));
  }
  throw StoreFailure(describe::FolderNotWritable(FromAnsi(folder), Why(ERROR_GEN_FAILURE)), Reason::FolderNotWritable);
}

void Win32Platform::CallDecryptFile(const std::string& source, const std::string& destination, const std::string& key) {
  BindEntry("DecryptFile", decryptEntry_)(source.c_str(), destination.c_str(), key.c_str());
}

void Win32Platform::CallEncryptFile(const std::string& source, const std::string& destination, const std::string& key) {
  BindEntry("EncryptFile", encryptEntry_)(source.c_str(), destination.c_str(), key.c_str());
}

}  // namespace vek
