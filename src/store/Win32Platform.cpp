#include "Win32Platform.h"

#include <windows.h>

#include "AnsiText.h"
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
  Win32RecordFile(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  ~Win32RecordFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  std::uint64_t Length() override {
    Flush();
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size)) Fail(describe::CannotRead, path_);
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  void ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t size) override {
    Flush();
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD got = 0;
    if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN) ||
        !ReadFile(handle_, buffer, static_cast<DWORD>(size), &got, nullptr)) {
      Fail(describe::CannotRead, path_);
    }
    if (got != size) {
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
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) Fail(describe::CannotWrite, path_);
  }

 private:
  void Flush() {
    if (pending_.empty()) return;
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
  HANDLE handle_;
  std::string path_;
};

// Closes a plain Win32 handle on every path.
struct HandleOwner {
  HANDLE handle;
  ~HandleOwner() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

using CipherEntry = long(__stdcall*)(const char* source, const char* destination, const char* key);

// VEK.dll is found by the platform's standard search for "VEK" on the first call
// and stays loaded, with each entry bound once found, for the rest of the run.
CipherEntry BindEntry(const char* name, CipherEntry& slot) {
  static HMODULE library = nullptr;
  if (slot) return slot;
  if (!library) library = LoadLibraryA("VEK");
  if (!library) throw StoreFailure(describe::LibraryNotFound());
  slot = reinterpret_cast<CipherEntry>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  if (!slot) throw StoreFailure(describe::EntryNotFound(FromAnsi(name)));
  return slot;
}

CipherEntry decryptEntry = nullptr;
CipherEntry encryptEntry = nullptr;

}  // namespace

void HardenLibrarySearch() { SetDllDirectoryW(L""); }

bool Win32Platform::FindFirstEntry(const std::string& path) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

void Win32Platform::DeleteFileAt(const std::string& path) {
  if (!DeleteFileA(path.c_str())) Fail(describe::CannotDelete, path);
}

std::unique_ptr<RecordFile> Win32Platform::OpenRecordFile(const std::string& path) {
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) Fail(describe::CannotOpen, path);
  return std::make_unique<Win32RecordFile>(handle, path);
}

std::string Win32Platform::ReadWholeFile(const std::string& path) {
  HandleOwner file{
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE) Fail(describe::CannotOpen, path);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.handle, &size)) Fail(describe::CannotRead, path);
  const auto length = static_cast<std::uint64_t>(size.QuadPart);
  if (length > kMaxWholeFile) throw StoreFailure(describe::TooLarge(FromAnsi(path), length));
  std::string content(static_cast<std::size_t>(length), '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1 << 20));
    if (!ReadFile(file.handle, content.data() + done, want, &got, nullptr)) Fail(describe::CannotRead, path);
    if (got == 0) break;
    done += got;
  }
  content.resize(done);
  return content;
}

// In place: CREATE_ALWAYS would refuse a hidden or system file, and would give
// the file normal attributes; OPEN_ALWAYS keeps the file and what it is.
void Win32Platform::WriteWholeFile(const std::string& path, const std::string& content) {
  HandleOwner file{CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE) Fail(describe::CannotOpen, path);
  DWORD put = 0;
  if (!content.empty() && (!WriteFile(file.handle, content.data(), static_cast<DWORD>(content.size()), &put, nullptr) ||
                           put != content.size())) {
    Fail(describe::CannotWrite, path);
  }
  if (!SetEndOfFile(file.handle)) Fail(describe::CannotWrite, path);
  const HANDLE handle = file.handle;
  file.handle = INVALID_HANDLE_VALUE;
  if (!CloseHandle(handle)) Fail(describe::CannotWrite, path);
}

void Win32Platform::CallDecryptFile(const std::string& source, const std::string& destination, const std::string& key) {
  BindEntry("DecryptFile", decryptEntry)(source.c_str(), destination.c_str(), key.c_str());
}

void Win32Platform::CallEncryptFile(const std::string& source, const std::string& destination, const std::string& key) {
  BindEntry("EncryptFile", encryptEntry)(source.c_str(), destination.c_str(), key.c_str());
}

namespace {

// The claim is a named mutex that this process creates: it exists exactly as long
// as a holder keeps its handle open, and the system closes that handle when the
// holder ends, however it ends.
class MutexLock final : public FolderLock {
 public:
  explicit MutexLock(HANDLE mutex) : mutex_(mutex) {}
  ~MutexLock() override { CloseHandle(mutex_); }

 private:
  HANDLE mutex_;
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
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, (scope + name).c_str());
    const DWORD error = GetLastError();
    if (mutex && error != ERROR_ALREADY_EXISTS) return std::make_unique<MutexLock>(mutex);
    if (mutex) CloseHandle(mutex);
    // Another holder (of this or another user's session) has it.
    if (mutex || error == ERROR_ACCESS_DENIED) return nullptr;
  }
  return nullptr;
}

}  // namespace vek
