// A platform held wholly in memory, for the fuzzer: one input must run in
// microseconds, so no disk, no library and no window are touched.
//
// Files live in a map keyed by their exact ANSI path, folders in a set of paths,
// and the file search matches only that exact path; only a new name counts as
// taken, as on Windows, when an entry has it in any case. A folder exists only
// once it is in the set (the fuzzer puts the installation folder there); work
// folders are named by a counter, so that an input runs the same every time. The cipher
// is a small keyed transform: a file encrypted with one key decrypts with that key
// only, and a decrypt that cannot read its source writes nothing, as VEK's library
// does without saying so.
//
// What Windows would refuse, this refuses too: deleting, renaming over or
// replacing a file that is open, removing a folder that is held or not empty.
// What the store promises never to do at all stops the run (Violation): handing
// the library a file that is still open, letting it write anywhere but a work
// folder the run holds, giving its decrypt a destination that already exists,
// opening a record file outside a work folder.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
  // Without a final "\".
  std::set<std::string> folders;
  // Files open per path, record files and own files alike: Windows refuses to
  // delete or replace an open file, and the library must never be handed one.
  std::map<std::string, int> open;
  // Work folders made and not yet let go of: nobody can remove them meanwhile.
  std::set<std::string> held;
  // What ReadLeftover finds wrong with a planted folder or file, by its path:
  // another owner, an open access list, a link. What the platform made
  // itself, and what is not here, passes.
  std::map<std::string, vek::LeftoverCheck> distrusted;

  int OpenFiles() const;
  // The entries directly inside `folder`: files and folders.
  std::vector<std::string> Inside(const std::string& folder) const;
  // The name that the next MakeWorkFolder tries first.
  std::string NextWorkFolderName() const;

  bool FindFirstEntry(const std::string& path) override;
  std::vector<vek::FolderEntry> ListEntries(const std::string& folder, const std::string& prefix) override;
  std::wstring ShortPathName(const std::wstring& path) override;
  vek::FileFacts Inspect(const std::string& path, bool toReplace) override;
  std::string ReadWholeFile(const std::string& path) override;
  std::unique_ptr<vek::RecordFile> OpenRecordFile(const std::string& path) override;
  std::unique_ptr<vek::OwnFile> CreateOwnFile(const std::string& path) override;
  std::unique_ptr<vek::OwnFile> OpenOwnFile(const std::string& path) override;
  bool RemoveEntry(const std::string& folder, const std::string& relative) override;
  vek::LeftoverRead ReadLeftover(const std::string& folder, const std::string& workName,
                                 const std::string& fileName) override;
  // One process, one store: the claim is always granted.
  std::unique_ptr<vek::FolderClaim> ClaimFolder(const std::string& folder) override;
  std::unique_ptr<vek::WorkFolder> MakeWorkFolder(const std::string& folder, vek::WorkFolderName nameFor) override;
  vek::ProgramsInFolder ProgramsRunningIn(const std::wstring&) override { return {}; }
  void CallDecryptFile(const std::string& source, const std::string& destination, const std::string& key) override;
  void CallEncryptFile(const std::string& source, const std::string& destination, const std::string& key) override;

 private:
  // Whether any entry has the name of `path`, in whatever case.
  bool Taken(const std::string& path) const;
  // Whether `path` lies directly in a work folder that the run holds.
  bool InHeldWorkFolder(const std::string& path) const;
  void CheckLibraryPaths(const char* entry, const std::string& source, const std::string& destination) const;

  std::uint64_t workFolders_ = 0;
};

// The folder part of a path: everything before its last "\".
std::string Parent(const std::string& path);

// Stops the run with a message on stderr; libFuzzer saves the input that led here.
[[noreturn]] void Violation(const std::string& what);

}  // namespace vekfuzz
