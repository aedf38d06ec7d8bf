// The store's platform on Windows: the claim on an installation folder, and
// the work folder of a run's own inside it.
#include <windows.h>
// After windows.h:
#include <ntsecapi.h>
#include <winternl.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Account.h"
#include "AnsiText.h"
#include "ClaimOrder.h"
#include "ConnectionFiles.h"
#include "DecimalText.h"
#include "Handles.h"
#include "OptionalCalls.h"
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

void AppendHex(std::wstring& text, std::uint64_t value, int digits) {
  for (int i = digits - 1; i >= 0; --i) text += L"0123456789ABCDEF"[(value >> (4 * i)) & 0xF];
}

// The processes of VekDns running besides this one, by image and process ID.
std::vector<std::wstring> OtherRuns() {
  std::vector<std::wstring> runs;
  const win32::KernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.IsSet()) return runs;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    const std::wstring image = entry.szExeFile;
    if (entry.th32ProcessID == GetCurrentProcessId() || image.size() < 10) continue;
    if (!SameText(image.substr(0, 6), L"VekDns") || !SameText(image.substr(image.size() - 4), L".exe")) continue;
    runs.push_back(image + L" (proceso " + DecimalText(entry.th32ProcessID) + L")");
  }
  return runs;
}

// A folder's claim: the named mutexes this process made (ClaimOrder.h says
// which), each existing exactly as long as a holder keeps its handle open; the
// system closes the handles when the holder ends, however it ends. The guarded
// one is made in the namespace only SYSTEM and administrators can enter, whose
// handle is kept with it, so that later runs can still open the namespace.
class Win32ClaimObjects final : public FolderClaim, public ClaimObjects {
 public:
  Win32ClaimObjects(std::wstring name, DWORD waitMilliseconds)
      : name_(std::move(name)), wait_(waitMilliseconds), start_(GetTickCount64()) {}
  ~Win32ClaimObjects() override {
    guarded_.Reset();
    if (namespace_) win32::Namespaces().closeNamespace(namespace_, 0);
  }
  Win32ClaimObjects(const Win32ClaimObjects&) = delete;
  Win32ClaimObjects& operator=(const Win32ClaimObjects&) = delete;

  bool Elevated() override {
    const std::vector<unsigned char> account = win32::AccountSid();
    unsigned char system[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof system;
    if (!account.empty() && CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size) &&
        EqualSid(const_cast<unsigned char*>(account.data()), system)) {
      return true;
    }
    BOOL member = FALSE;
    return Administrators() && CheckTokenMembership(nullptr, administrators_, &member) && member;
  }

  Taking TakeGuarded() override {
    if (!namespace_ && !EnterNamespace()) return Taking::Unavailable;
    return Take(guarded_, std::wstring(kNamespace) + L"\\" + name_, Guarded());
  }

  Taking TakeOrdinary() override {
    // Global: the same folder may be in use from another session on the
    // machine; where the global namespace cannot be used, the session's own serves.
    for (const wchar_t* scope : {L"Global\\", L"Local\\"}) {
      const Taking taking = Take(ordinary_, scope + name_, nullptr);
      if (taking != Taking::Unavailable) return taking;
    }
    return Taking::Unavailable;
  }

  bool OtherRunSeen() override { return !OtherRuns().empty(); }

  bool Pause() override {
    if (GetTickCount64() - start_ >= wait_) return false;
    Sleep(100);
    return true;
  }

 private:
  static constexpr wchar_t kNamespace[] = L"VekDns";

  bool Administrators() {
    DWORD size = sizeof administrators_;
    return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators_, &size);
  }

  // SYSTEM and the Administrators group alone, for the namespace and the mutex in it.
  SECURITY_ATTRIBUTES* Guarded() {
    if (!security_) {
      PSECURITY_DESCRIPTOR descriptor = nullptr;
      if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;GA;;;SY)(A;;GA;;;BA)", SDDL_REVISION_1,
                                                                &descriptor, nullptr)) {
        return nullptr;
      }
      security_.reset(descriptor);
    }
    attributes_ = SECURITY_ATTRIBUTES{sizeof attributes_, security_.get(), FALSE};
    return &attributes_;
  }

  // The namespace whose boundary holds the Administrators group: made by the
  // first run with rights, opened by the others while it exists.
  bool EnterNamespace() {
    const win32::NamespaceCalls& calls = win32::Namespaces();
    if (!calls.createBoundary || !Administrators()) return false;
    HANDLE boundary = calls.createBoundary(kNamespace, 0);
    if (!boundary) return false;  // Wine's stub
    if (calls.addSid(&boundary, administrators_) && Guarded()) {
      namespace_ = calls.createNamespace(&attributes_, boundary, kNamespace);
      if (!namespace_ && GetLastError() == ERROR_ALREADY_EXISTS) namespace_ = calls.openNamespace(boundary, kNamespace);
    }
    calls.deleteBoundary(boundary);
    return namespace_ != nullptr;
  }

  static Taking Take(win32::KernelHandle& slot, const std::wstring& name, SECURITY_ATTRIBUTES* attributes) {
    win32::KernelHandle mutex(CreateMutexW(attributes, FALSE, name.c_str()));
    const DWORD error = GetLastError();
    if (mutex.IsSet() && error != ERROR_ALREADY_EXISTS) {
      slot = std::move(mutex);
      return Taking::Taken;
    }
    // Another holder (of this or another user's session) has it; ours closes here.
    if (mutex.IsSet() || error == ERROR_ACCESS_DENIED) return Taking::Held;
    return Taking::Unavailable;
  }

  struct LocalFree {
    void operator()(void* memory) const { ::LocalFree(memory); }
  };

  std::wstring name_;
  DWORD wait_;
  ULONGLONG start_;
  unsigned char administrators_[SECURITY_MAX_SID_SIZE] = {};
  std::unique_ptr<void, LocalFree> security_;
  SECURITY_ATTRIBUTES attributes_{};
  HANDLE namespace_ = nullptr;
  win32::KernelHandle guarded_;
  win32::KernelHandle ordinary_;
};

}  // namespace

// Keyed to the folder's file ID alone, read from the folder opened by handle:
// every spelling of one folder (\\?\C:\..., another drive letter, a short
// name, a link to it) meets the same claim. Not to its volume: Wine gives a
// file the serial number, and the volume GUID, of the drive letter it finds it
// on, which a drive mapped to the folder meanwhile changes (C:'s 43000000 to
// 00000000 in every process, with no GUID at all); the file ID, the inode
// there, stays. On Windows two folders of two volumes may share a file ID, and
// then runs on them wait for each other: never two runs on one folder at once.
// The 128-bit ID where the system gives it (Windows 8 on; ReFS needs it), else
// the 64-bit index, which on NTFS is the same number.
std::wstring OrdinaryClaimName(const std::string& folder) {
  unsigned char id[16] = {};
  {
    const win32::KernelHandle handle = OpenFolder(folder, FILE_READ_ATTRIBUTES);
    struct {
      ULONGLONG volume;
      unsigned char id[16];
    } idInfo{};
    // FileIdInfo, which mingw-w64 names only for Windows 8 and later.
    constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
    BY_HANDLE_FILE_INFORMATION facts;
    if (GetFileInformationByHandleEx(handle, kFileIdInfo, &idInfo, sizeof idInfo)) {
      std::copy(std::begin(idInfo.id), std::end(idInfo.id), id);
    } else if (GetFileInformationByHandle(handle, &facts)) {
      const std::uint64_t index = (std::uint64_t{facts.nFileIndexHigh} << 32) | facts.nFileIndexLow;
      for (int i = 0; i < 8; ++i) id[i] = static_cast<unsigned char>(index >> (8 * i));
    } else {
      FailFolder(folder, GetLastError());
    }
  }
  std::wstring name = L"VekDns-";
  for (int i = 15; i >= 0; --i) AppendHex(name, id[i], 2);
  return name;
}

void Win32Platform::WaitForClaims(unsigned seconds) { claimWait_ = seconds; }

// In the order ClaimOrder.h gives. Without a wait, null when another run holds
// the folder, as the window wants (a person is there to try again); with one,
// a claim still held when it is over is refused with the processes of VekDns
// that are running, since the system does not say which one holds it.
std::unique_ptr<FolderClaim> Win32Platform::ClaimFolder(const std::string& folder) {
  auto objects = std::make_unique<Win32ClaimObjects>(OrdinaryClaimName(folder), claimWait_ * 1000);
  if (ClaimInOrder(*objects) != Claimed::None) return objects;
  if (claimWait_ == 0) return nullptr;
  throw StoreFailure(describe::FolderHeld(FromAnsi(folder), claimWait_, OtherRuns()), Reason::FolderHeld);
}

// Created in one step with its handle and its security (NtCreateFile, relative
// to the installation folder's handle), so that there is no moment between its
// creation and its being held in which someone could put another folder, or a
// link, in its place. Held with no delete sharing: it cannot be renamed or
// removed while the run lasts (see Win32WorkFolder). The name comes from the system's random source.
std::unique_ptr<WorkFolder> Win32Platform::MakeWorkFolder(const std::string& folder, WorkFolderName nameFor) {
  const win32::KernelHandle parent = OpenFolder(folder, FILE_TRAVERSE | FILE_ADD_SUBDIRECTORY | SYNCHRONIZE);
  OwnerOnly security;
  for (int tries = 0; tries < 16; ++tries) {
    std::uint64_t random = 0;
    if (!RtlGenRandom(&random, sizeof random)) break;
    const std::string nameAnsi = nameFor(random);
    std::wstring name = FromAnsi(nameAnsi);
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
      throw StoreFailure(describe::FolderNotWritable(FromAnsi(folder), SystemProblem(RtlNtStatusToDosError(result))),
                         Reason::FolderNotWritable);
    }
    return std::make_unique<Win32WorkFolder>(win32::KernelHandle(created), BuildPath(folder, nameAnsi));
  }
  throw StoreFailure(describe::FolderNotWritable(FromAnsi(folder), SystemProblem(ERROR_GEN_FAILURE)), Reason::FolderNotWritable);
}

}  // namespace vek
