// The store's platform on Windows: the claim on an installation folder, and
// the work folder of a run's own inside it.
#include <windows.h>
// After windows.h:
#include <ntsecapi.h>
#include <winternl.h>

#include <vector>

#include "Account.h"
#include "AnsiText.h"
#include "ConnectionFiles.h"
#include "Handles.h"
#include "StoreFailure.h"
#include "Win32Platform.h"
#include "Win32PlatformParts.h"

namespace vek {

namespace {

// A DACL that lets in the running account alone, passed on to whatever is
// created inside, and no entry inherited from the folder above.
class OwnerOnly {
 public:
  OwnerOnly() : sid_(win32::AccountSid()) {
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

}  // namespace vek
