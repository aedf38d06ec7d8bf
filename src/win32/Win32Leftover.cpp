// The store's platform on Windows: a plaintext that a run cut short left in a
// work folder, read only when the program can vouch for it. Anyone who can
// write VEK's folder can make a folder of that name and put a plaintext of
// their choosing in it; only a folder that this account, SYSTEM or the
// Administrators group owns, with the protected owner-only access list that
// MakeWorkFolder gives (Win32Claim.cpp), can be one of the program's own.
#include <windows.h>
// After windows.h:
#include <aclapi.h>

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

std::vector<unsigned char> WellKnown(WELL_KNOWN_SID_TYPE type) {
  std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
  sid.resize(size);
  return sid;
}

// The accounts whose folders a run of this program may have made: the one
// that runs now, SYSTEM, and the Administrators group, which an elevated
// account's token gives as the owner of what it creates.
class TrustedOwners {
 public:
  TrustedOwners() : sids_{WellKnown(WinLocalSystemSid), WellKnown(WinBuiltinAdministratorsSid), win32::AccountSid()} {}
  bool Has(PSID sid) const { return Find(sid, sids_.size()); }
  // SYSTEM or the Administrators group: no account without rights can give a
  // folder either as its owner.
  bool Elevated(PSID sid) const { return Find(sid, 2); }

 private:
  bool Find(PSID sid, std::size_t among) const {
    if (sid == nullptr || !IsValidSid(sid)) return false;
    for (std::size_t i = 0; i < among; ++i) {
      const std::vector<unsigned char>& trusted = sids_[i];
      if (!trusted.empty() && EqualSid(sid, const_cast<unsigned char*>(trusted.data()))) return true;
    }
    return false;
  }

  std::vector<std::vector<unsigned char>> sids_;
};

class LocalMemory {
 public:
  explicit LocalMemory(PSECURITY_DESCRIPTOR memory) : memory_(memory) {}
  ~LocalMemory() {
    if (memory_ != nullptr) LocalFree(memory_);
  }
  LocalMemory(const LocalMemory&) = delete;
  LocalMemory& operator=(const LocalMemory&) = delete;

 private:
  PSECURITY_DESCRIPTOR memory_;
};

// The owner and the access list of the folder held by `handle`, as a run of
// this program leaves them: one entry, allowing everything to the account that
// ran it, passed on to what is inside, protected from what the folder above
// passes on. That account is a trusted one, or any when the owner is SYSTEM or
// the Administrators group (a technician's elevated run, cut short, recovered
// by SYSTEM's).
LeftoverCheck FolderSecurity(HANDLE handle) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD got = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                    &owner, nullptr, &dacl, nullptr, &descriptor);
  const LocalMemory held(descriptor);
  // What cannot be told is not vouched for.
  if (got != ERROR_SUCCESS) return LeftoverCheck::FolderOwner;
  const TrustedOwners trusted;
  if (!trusted.Has(owner)) return LeftoverCheck::FolderOwner;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorControl(descriptor, &control, &revision) || (control & SE_DACL_PROTECTED) == 0 ||
      dacl == nullptr || dacl->AceCount != 1) {
    return LeftoverCheck::FolderAccess;
  }
  void* entry = nullptr;
  if (!GetAce(dacl, 0, &entry)) return LeftoverCheck::FolderAccess;
  const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
  constexpr BYTE kPassedOn = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE || (allowed->Header.AceFlags & ~kPassedOn) != 0 ||
      (allowed->Header.AceFlags & kPassedOn) != kPassedOn ||
      !(trusted.Elevated(owner) || trusted.Has(const_cast<DWORD*>(&allowed->SidStart)))) {
    return LeftoverCheck::FolderAccess;
  }
  return LeftoverCheck::Passed;
}

}  // namespace

LeftoverRead Win32Platform::ReadLeftover(const std::string& folder, const std::string& workName,
                                         const std::string& fileName) {
  LeftoverRead read;
  const std::wstring expectedWork = EntryFinalPath(folder, FromAnsi(workName));
  const std::string workPath = BuildPath(folder, workName);
  // The entry itself, held without delete sharing: nobody can rename it, or
  // put another folder under its name, until the plaintext has been read.
  const win32::KernelHandle work(CreateFileA(workPath.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!work.IsSet()) FailFolder(workPath, GetLastError());
  BY_HANDLE_FILE_INFORMATION facts;
  if (!GetFileInformationByHandle(work, &facts)) FailFolder(workPath, GetLastError());
  const std::wstring workFinal = FinalPath(work);
  if ((facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || workFinal.empty() ||
      !SameText(workFinal, expectedWork)) {
    read.check = LeftoverCheck::FolderNotFolder;
    return read;
  }
  read.check = FolderSecurity(work);
  if (read.check != LeftoverCheck::Passed) return read;

  const std::string path = BuildPath(workPath, fileName);
  const win32::KernelHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.IsSet()) Fail(describe::CannotOpen, path);
  if (!GetFileInformationByHandle(file, &facts)) Fail(describe::CannotRead, path);
  if ((facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    read.check = LeftoverCheck::FileIsLink;
  } else if ((facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || GetFileType(file) != FILE_TYPE_DISK) {
    read.check = LeftoverCheck::NotRegularFile;
  } else if (!SameText(FinalPath(file), BuildPath(workFinal, FromAnsi(fileName)))) {
    read.check = LeftoverCheck::FileElsewhere;
  } else {
    read.content = ReadToEnd(file, path);
  }
  return read;
}

}  // namespace vek
