// The store's platform on Windows: Win32 files, FindFirstFileA, a named mutex per folder, and VEK.dll.
#pragma once

#include <windows.h>

#include <functional>

#include "Handles.h"
#include "LibraryPin.h"
#include "Platform.h"

namespace vek {

// Takes the current folder out of the system's search for libraries, before
// anything loads one by name: a library planted there must never run. Both
// programs call it first. VEK.dll itself is looked for by the platform, which
// never looks in the current folder (see BindEntry).
void HardenLibrarySearch();

// What a Win32 error code says went wrong with a file, as the store's messages put it.
std::wstring SystemProblem(DWORD code);
// VEK.dll as `pin` says, loaded by its full path with the flags that find its
// own libraries beside it: the file the pin names, or else the first the
// search finds (null when there is none, or when it does not load). With a
// sum, the file is checked before it loads, and cannot be written, renamed or
// replaced from the check until it has loaded. Throws StoreFailure when the
// pin's file is not there or does not load, or the sum is not the one asked
// for. `meanwhile` runs between the check and the load: the tests' way in.
win32::Library LoadCipherLibrary(const LibraryPin& pin, const std::function<void()>& meanwhile = nullptr);

// The name of a folder's claim that any account can make, "VekDns-" and 32
// hexadecimal digits of the folder's file ID (the mutex is made in Global\,
// or else Local\): what someone who wants to stand in the way would compute.
std::wstring OrdinaryClaimName(const std::string& folder);

class Win32Platform final : public Platform {
 public:
  Win32Platform();
  ~Win32Platform() override;
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  // The console program's --biblioteca and --huella: with either, VEK.dll is
  // loaded now, or StoreFailure says why not; with neither, the first call
  // that needs it searches for it.
  void UseLibrary(const LibraryPin& pin);

  // How long ClaimFolder waits for a folder another run holds (the console
  // program's), after which it refuses with Reason::FolderHeld; with none, the
  // default, it gives null at once, for Reason::FolderBusy (the window's).
  void WaitForClaims(unsigned seconds);

  bool FindFirstEntry(const std::string& path) override;
  std::vector<FolderEntry> ListEntries(const std::string& folder, const std::string& prefix) override;
  std::wstring ShortPathName(const std::wstring& path) override;
  FileFacts Inspect(const std::string& path, bool toReplace) override;
  std::string ReadWholeFile(const std::string& path) override;
  std::unique_ptr<RecordFile> OpenRecordFile(const std::string& path) override;
  std::unique_ptr<OwnFile> CreateOwnFile(const std::string& path) override;
  std::unique_ptr<OwnFile> OpenOwnFile(const std::string& path) override;
  bool RemoveEntry(const std::string& folder, const std::string& relative) override;
  LeftoverRead ReadLeftover(const std::string& folder, const std::string& workName,
                            const std::string& fileName) override;
  std::unique_ptr<FolderClaim> ClaimFolder(const std::string& folder) override;
  std::unique_ptr<WorkFolder> MakeWorkFolder(const std::string& folder, WorkFolderName nameFor) override;
  ProgramsInFolder ProgramsRunningIn(const std::wstring& folder) override;
  void CallDecryptFile(const std::string& source, const std::string& destination, const std::string& key) override;
  void CallEncryptFile(const std::string& source, const std::string& destination, const std::string& key) override;

 private:
  using CipherEntry = long(__stdcall*)(const char* source, const char* destination, const char* key);
  CipherEntry BindEntry(const char* name, CipherEntry& slot);

  // VEK.dll, loaded by the first call that needs it and kept, with each entry
  // once found, for as long as this platform lives.
  win32::Library library_;
  CipherEntry decryptEntry_ = nullptr;
  CipherEntry encryptEntry_ = nullptr;
  unsigned claimWait_ = 0;
};

}  // namespace vek
