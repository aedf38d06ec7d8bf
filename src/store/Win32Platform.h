// The store's platform on Windows: Win32 files, FindFirstFileA, a named mutex per folder, and VEK.dll.
#pragma once

#include <windows.h>

#include "Handles.h"
#include "Platform.h"

namespace vek {

// Takes the current folder out of the system's search for libraries, before
// anything loads one by name: a library planted there must never run. Both
// programs call it first. VEK.dll itself is looked for by the platform, which
// never looks in the current folder (see BindEntry).
void HardenLibrarySearch();

// What a Win32 error code says went wrong with a file, as the store's messages put it.
std::wstring SystemProblem(DWORD code);

class Win32Platform final : public Platform {
 public:
  Win32Platform();
  ~Win32Platform() override;
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  bool FindFirstEntry(const std::string& path) override;
  std::vector<FolderEntry> ListEntries(const std::string& folder, const std::string& prefix) override;
  std::wstring ShortPathName(const std::wstring& path) override;
  FileFacts Inspect(const std::string& path, bool toReplace) override;
  std::string ReadWholeFile(const std::string& path) override;
  std::unique_ptr<RecordFile> OpenRecordFile(const std::string& path) override;
  std::unique_ptr<OwnFile> CreateOwnFile(const std::string& path) override;
  std::unique_ptr<OwnFile> OpenOwnFile(const std::string& path) override;
  bool RemoveEntry(const std::string& folder, const std::string& relative) override;
  std::unique_ptr<FolderClaim> ClaimFolder(const std::string& folder) override;
  std::unique_ptr<WorkFolder> MakeWorkFolder(const std::string& folder) override;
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
};

}  // namespace vek
