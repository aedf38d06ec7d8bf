// The store's platform on Windows: Win32 files, FindFirstFileA, a named mutex per folder, and VEK.dll.
#pragma once

#include "Platform.h"

namespace vek {

// Takes the current folder out of the search for libraries, before anything
// loads one: a VEK.dll planted there must never run. Both programs call it first.
void HardenLibrarySearch();

class Win32Platform final : public Platform {
 public:
  bool FindFirstEntry(const std::string& path) override;
  void DeleteFileAt(const std::string& path) override;
  std::unique_ptr<RecordFile> OpenRecordFile(const std::string& path) override;
  std::string ReadWholeFile(const std::string& path) override;
  void WriteWholeFile(const std::string& path, const std::string& content) override;
  std::unique_ptr<FolderLock> LockFolder(const std::string& folder) override;
  void CallDecryptFile(const std::string& source, const std::string& destination, const std::string& key) override;
  void CallEncryptFile(const std::string& source, const std::string& destination, const std::string& key) override;
};

}  // namespace vek
