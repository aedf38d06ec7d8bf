// A platform held wholly in memory, for the fuzzer: one input must run in
// microseconds, so no disk, no library and no window are touched.
//
// Files live in a map keyed by their exact ANSI path, and the file search matches
// only that exact path. The cipher is a small keyed transform: a file encrypted
// with one key decrypts with that key only, and a decrypt that cannot read its
// source writes nothing, as VEK's library does without saying so.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform.h"

namespace vekfuzz {

std::string Seal(std::string_view plaintext, std::string_view key);
std::optional<std::string> Unseal(std::string_view sealed, std::string_view key);

class MemoryPlatform final : public vek::Platform {
 public:
  std::map<std::string, std::string> files;
  // Record files open per path: Windows refuses to delete an open file, and the
  // library must never be handed a file that is still open.
  std::map<std::string, int> open;

  int OpenFiles() const;

  bool FindFirstEntry(const std::string& path) override;
  void DeleteFileAt(const std::string& path) override;
  std::unique_ptr<vek::RecordFile> OpenRecordFile(const std::string& path) override;
  std::string ReadWholeFile(const std::string& path) override;
  void WriteWholeFile(const std::string& path, const std::string& content) override;
  void CallDecryptFile(const std::string& source, const std::string& destination, const std::string& key) override;
  void CallEncryptFile(const std::string& source, const std::string& destination, const std::string& key) override;
  // One process, one store: the claim is always granted.
  std::unique_ptr<vek::FolderLock> LockFolder(const std::string& folder) override;
};

// Stops the run with a message on stderr; libFuzzer saves the input that led here.
[[noreturn]] void Violation(const std::string& what);

}  // namespace vekfuzz
