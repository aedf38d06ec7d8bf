/*
 * Stands in for the disk and for VEK's library with a map of files, a set of folders, a count of
 * open handles per path and a set of held work folders. A work folder is made first, which marks
 * it held; record files, reopened own files and library destinations must then lie directly in a
 * held folder. Handles have to be closed before a library call touches their paths. Misuse by the
 * store ends the process through Violation, while failures a disk could give are thrown as
 * StoreFailure, so that the store's own error handling runs.
 */
#include "MemoryPlatform.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AnsiText.h"
#include "AsciiCase.h"
#include "ConnectionFiles.h"
#include "StoreFailure.h"
#include "WorkArea.h"

namespace vekfuzz {
namespace {

namespace describe = vek::describe;
using vek::FileProblem;
using vek::StoreFailure;

constexpr std::string_view kMagic = "FZC1";

// The tag goes in front of the sealed bytes so that Unseal can refuse another key instead of
// returning garbage. It is 32 bits wide, so two keys could in principle share one. The
// multiplication wraps, which is well defined for unsigned values.
std::uint32_t KeyTag(std::string_view key) {
  std::uint32_t h = 2166136261U;  // FNV-1a
  for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 16777619U;
  return h;
}

// The same keystream both ways: the key and the position decide every byte. A
// pad made once per call, and the bytes taken eight at a time, keep the loop
// cheap, as it runs over every byte of every file several times per input.
void Transform(std::string& bytes, std::string_view key) {
  // The keystream repeats every 256 bytes, so both loops below index the pad with the position's
  // low eight bits.
  unsigned char pad[256];
  for (std::size_t j = 0; j < sizeof pad; ++j) {
    // An empty key counts as one zero byte, which also avoids a remainder by zero.
    const auto k = static_cast<unsigned char>(key.empty() ? 0 : key[j % key.size()]);
    // The sum is cut to its low byte: at j = 2 the product is 0x13A, so 0x3A is added to the key's
    // byte.
    pad[j] = static_cast<unsigned char>(k + 0x9D * j);
  }
  auto* p = reinterpret_cast<unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  // Written as n - i because i never passes n, so the subtraction cannot wrap. A 315-byte record
  // takes 39 words for 312 bytes and leaves three for the loop below.
  for (; n - i >= 8; i += 8) {
    std::uint64_t word, mask;
    std::memcpy(&word, p + i, 8);
    // i is a multiple of eight here, so the pad offset is at most 248 and the eight bytes end
    // within the pad. Going through memcpy avoids unaligned access, and XOR gives the same bytes
    // in either byte order.
    std::memcpy(&mask, pad + (i & 0xFF), 8);
    word ^= mask;
    std::memcpy(p + i, &word, 8);
  }
  for (; i < n; ++i) p[i] ^= pad[i & 0xFF];
}

std::wstring Wide(const std::string& path) { return vek::FromAnsi(path); }

// Throws the failure that the given sentence describes, with the reason taken from the problem. It
// never returns, so callers use an iterator right after the check that would have failed.
[[noreturn]] void Fail(std::wstring (*sentence)(const std::wstring&, const std::wstring&), const std::string& path,
                       FileProblem problem) {
  throw StoreFailure(sentence(Wide(path), describe::Problem(problem, 0)), vek::FileReason(problem));
}

// A folder path as the sets hold it: without a final "\".
std::string Folder(const std::string& path) {
  // One final backslash is taken off, not several; a lookup with it left on would miss the stored
  // folder.
  if (!path.empty() && path.back() == '\\') return path.substr(0, path.size() - 1);
  return path;
}

bool StartsWithAnyCase(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && vek::SameAsciiNoCase(name.substr(0, prefix.size()), prefix);
}

// What every open file of the platform shares: it counts as open for its path
// until it is closed, and an open file cannot vanish from the map.
class OpenEntry {
 public:
  OpenEntry(MemoryPlatform& platform, std::string path) : platform_(platform), path_(std::move(path)) {
    // Indexing creates the count at zero for a path not yet open. The parameter has been moved
    // from by now, so the member is used.
    ++platform_.open[path_];
  }
  ~OpenEntry() {
    // Covers a handle dropped without a close, such as when an exception unwinds past it.
    if (!closed_) Release();
  }
  // A copy would lower the same count a second time when it was destroyed.
  OpenEntry(const OpenEntry&) = delete;
  OpenEntry& operator=(const OpenEntry&) = delete;

  const std::string& Path() const { return path_; }
  bool Closed() const { return closed_; }
  void Release() {
    closed_ = true;
    // The entry is erased at zero because other methods take the mere presence of a path in the
    // map to mean that it is open.
    if (--platform_.open[path_] == 0) platform_.open.erase(path_);
  }
  // Looks the path up on each use, so a closed handle or a file removed behind its back is caught
  // at the next access. The kind serves the message alone.
  std::string& Content(const char* kind) {
    if (closed_) Violation(std::string(kind) + " was used after it was closed: " + path_);
    const auto found = platform_.files.find(path_);
    if (found == platform_.files.end()) Violation(std::string(kind) + " vanished while it was open: " + path_);
    return found->second;
  }

 private:
  MemoryPlatform& platform_;
  std::string path_;
  bool closed_ = false;
};

class MemoryRecordFile final : public vek::RecordFile {
 public:
  MemoryRecordFile(MemoryPlatform& platform, std::string path) : entry_(platform, std::move(path)) {}
  std::uint64_t Length() override { return Content().size(); }
  void ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t size) override {
    const std::string& content = Content();
    // The offset is tested first so that the subtraction cannot wrap. With 315 bytes, reading 16
    // at offset 300 fails, as 15 remain; a short read is never returned.
    if (offset > content.size() || content.size() - offset < size)
      Fail(describe::CannotRead, entry_.Path(), FileProblem::Other);
    std::memcpy(buffer, content.data() + offset, size);
  }
  void Append(const unsigned char* data, std::size_t size) override {
    Content().append(reinterpret_cast<const char*>(data), size);
  }
  void Close() override {
    // An explicit second close is a violation, whereas the destructor after a close does nothing.
    if (entry_.Closed()) Violation("a record file was closed twice: " + entry_.Path());
    entry_.Release();
  }

 private:
  std::string& Content() { return entry_.Content("a record file"); }

  OpenEntry entry_;
};

class MemoryOwnFile final : public vek::OwnFile {
 public:
  MemoryOwnFile(MemoryPlatform& platform, std::string path) : platform_(platform), entry_(platform, std::move(path)) {}

  // Replaces the whole content rather than adding to it, unlike Append on a record file.
  void Write(const std::string& content) override { Content() = content; }
  std::string Read() override { return Content(); }
  // Puts this file in the target's place. When a check fails, both files keep their names and
  // contents, but this handle is closed all the same and can no longer be used.
  void Replace(const std::string& target) override {
    Content();  // still open, and there
    // Closed on every way out, as the handle is.
    entry_.Release();
    if (platform_.folders.count(Folder(target)) != 0) Fail(describe::CannotWrite, target, FileProblem::AccessDenied);
    if (platform_.folders.count(Parent(target)) == 0) Fail(describe::CannotWrite, target, FileProblem::PathNotFound);
    if (platform_.open.count(target) != 0) Fail(describe::CannotWrite, target, FileProblem::InUse);
    // One step: the target is the old file up to here, and this one from here on.
    auto node = platform_.files.extract(entry_.Path());
    // The key can be changed only while the node is out of the map; the content moves along
    // without a copy.
    node.key() = target;
    // The old entry must go first, since inserting a node whose key is already present would leave
    // the map unchanged.
    platform_.files.erase(target);
    platform_.files.insert(std::move(node));
  }
  // Renames without replacing. A taken name gives false and leaves the handle open, so the caller
  // can still try another name or delete the file; a missing parent folder throws after the handle
  // has been closed.
  bool TakeName(const std::string& target, const std::string& model) override {
    Content();  // still open, and there
    if (platform_.files.count(target) != 0 || platform_.folders.count(Folder(target)) != 0) return false;
    (void)model;  // the memory's files have no attributes or security to take
    entry_.Release();
    if (platform_.folders.count(Parent(target)) == 0) Fail(describe::CannotWrite, target, FileProblem::PathNotFound);
    auto node = platform_.files.extract(entry_.Path());
    node.key() = target;
    platform_.files.insert(std::move(node));
    return true;
  }
  void Delete() override {
    Content();  // still open, and there
    entry_.Release();
    // The path outlives the release, so it still names the entry to erase.
    platform_.files.erase(entry_.Path());
  }

 private:
  std::string& Content() { return entry_.Content("an own file"); }

  MemoryPlatform& platform_;
  OpenEntry entry_;
};

class MemoryWorkFolder final : public vek::WorkFolder {
 public:
  MemoryWorkFolder(MemoryPlatform& platform, std::string path) : platform_(platform), path_(std::move(path)) {
    // Being in this set is what lets files be opened directly inside the folder.
    platform_.held.insert(path_);
  }
  // Ends the hold but leaves the folder and its files in place, as a run cut short would. After
  // Remove the path is already out of the set, and erasing it again has no effect.
  ~MemoryWorkFolder() override { platform_.held.erase(path_); }
  const std::string& Path() const override { return path_; }
  // Let go of first, as the handle is, then removed when empty.
  void Remove() override {
    platform_.held.erase(path_);
    if (platform_.folders.count(path_) == 0) Violation("a work folder vanished while it was held: " + path_);
    // A folder that is not empty stays, but its hold has already ended, so opening files in it
    // from here on is a violation.
    if (!platform_.Inside(path_).empty()) Fail(describe::CannotDelete, path_, FileProblem::Other);
    platform_.folders.erase(path_);
  }

 private:
  MemoryPlatform& platform_;
  std::string path_;
};

}  // namespace

// The result is the four magic bytes, the tag with its low byte first, then the transformed body:
// 315 bytes of plaintext become 323.
std::string Seal(std::string_view plaintext, std::string_view key) {
  std::string body(plaintext);
  Transform(body, key);
  const std::uint32_t tag = KeyTag(key);
  std::string sealed(kMagic);
  for (int shift = 0; shift < 32; shift += 8) sealed.push_back(static_cast<char>((tag >> shift) & 0xFF));
  return sealed + body;
}

std::optional<std::string> Unseal(std::string_view sealed, std::string_view key) {
  const std::size_t header = kMagic.size() + 4;
  // The length is tested first so that the tag bytes can be read below. A header with no body
  // passes and yields an empty string, which is different from no result.
  if (sealed.size() < header || sealed.substr(0, kMagic.size()) != kMagic) return std::nullopt;
  std::uint32_t tag = 0;
  // Runs from the last tag byte to the first, undoing the low-byte-first order that Seal writes.
  for (int i = 3; i >= 0; --i) tag = (tag << 8) | static_cast<unsigned char>(sealed[kMagic.size() + i]);
  if (tag != KeyTag(key)) return std::nullopt;
  std::string body(sealed.substr(header));
  Transform(body, key);
  return body;
}

// Cuts at the last backslash, and gives an empty string when there is none. A path that ends in a
// backslash loses just that.
std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Aborting instead of throwing keeps the code under test from catching the violation, and
// libFuzzer reports the input as a crash.
void Violation(const std::string& what) {
  std::fprintf(stderr, "connection store fuzzer: %s\n", what.c_str());
  std::abort();
}

int MemoryPlatform::OpenFiles() const {
  int total = 0;
  for (const auto& [path, count] : open) total += count;
  return total;
}

std::vector<std::string> MemoryPlatform::Inside(const std::string& folder) const {
  // The added backslash keeps a sibling out: for a folder VEK, the entries of VEK2 do not match.
  const std::string start = Folder(folder) + "\\";
  std::vector<std::string> names;
  // The paths below the folder sort together, right after its own: false once past them.
  const auto take = [&](const std::string& path) {
    if (path.compare(0, start.size(), start) != 0) return false;
    // A deeper path is no direct entry and is not listed, but the walk goes on past it.
    if (path.find('\\', start.size()) == std::string::npos) names.push_back(path.substr(start.size()));
    return true;
  };
  for (auto it = files.lower_bound(start); it != files.end(); ++it) {
    if (!take(it->first)) break;
  }
  for (auto it = folders.lower_bound(start); it != folders.end(); ++it) {
    if (!take(*it)) break;
  }
  return names;
}

// Peeks at the number MakeWorkFolder tries next without using it up. The two agree as long as the
// name function given there is the same one.
std::string MemoryPlatform::NextWorkFolderName() const { return vek::WorkArea::NameFor(workFolders_ + 1); }

bool MemoryPlatform::Taken(const std::string& path) const {
  if (files.count(path) != 0 || folders.count(path) != 0) return true;
  // Names on Windows are the same in any case.
  const std::string name = path.substr(path.rfind('\\') + 1);
  for (const std::string& other : Inside(Parent(path))) {
    // Equal length plus a matching prefix means equal names, ignoring ASCII case. Only the last
    // part is compared this way; the parent must match exactly.
    if (other.size() == name.size() && StartsWithAnyCase(other, name)) return true;
  }
  return false;
}

bool MemoryPlatform::InHeldWorkFolder(const std::string& path) const { return held.count(Parent(path)) != 0; }

bool MemoryPlatform::FindFirstEntry(const std::string& path) {
  return files.count(path) != 0 || folders.count(Folder(path)) != 0;
}

std::vector<vek::FolderEntry> MemoryPlatform::ListEntries(const std::string& folder, const std::string& prefix) {
  const std::string base = Folder(folder);
  if (folders.count(base) == 0) Fail(describe::CannotRead, folder, FileProblem::PathNotFound);
  std::vector<vek::FolderEntry> entries;
  for (const std::string& name : Inside(base)) {
    // Names come back in the case they are stored in, and the flag tells whether the entry is a
    // folder.
    if (StartsWithAnyCase(name, prefix)) entries.push_back({name, folders.count(base + "\\" + name) != 0});
  }
  return entries;
}

std::wstring MemoryPlatform::ShortPathName(const std::wstring&) { return {}; }

// A file that exists gets default facts, whatever the flag says.
vek::FileFacts MemoryPlatform::Inspect(const std::string& path, bool) {
  if (files.count(path) == 0) Fail(describe::CannotOpen, path, FileProblem::NotFound);
  return {};
}

std::string MemoryPlatform::ReadWholeFile(const std::string& path) {
  const auto found = files.find(path);
  if (found == files.end()) Fail(describe::CannotOpen, path, FileProblem::NotFound);
  // Checked before the content is copied out; a file of exactly the limit is still read.
  if (found->second.size() > vek::kMaxWholeFile) {
    throw StoreFailure(describe::TooLarge(Wide(path), found->second.size()), vek::Reason::TooLarge);
  }
  return found->second;
}

std::unique_ptr<vek::RecordFile> MemoryPlatform::OpenRecordFile(const std::string& path) {
  if (!InHeldWorkFolder(path)) Violation("a record file was opened outside the run's work folder: " + path);
  if (folders.count(path) != 0) Fail(describe::CannotOpen, path, FileProblem::AccessDenied);
  // An own file open there shares reading only.
  if (open.count(path) != 0) Fail(describe::CannotOpen, path, FileProblem::InUse);
  // Creates an empty file when there is none and keeps the content of one already there.
  files.try_emplace(path);
  return std::make_unique<MemoryRecordFile>(*this, path);
}

std::unique_ptr<vek::OwnFile> MemoryPlatform::CreateOwnFile(const std::string& path) {
  // A taken name is an ordinary answer, so that the caller can pick another, while a missing
  // parent folder is a failure. Unlike the two openers, this one does not ask for a held work
  // folder.
  if (Taken(path)) return nullptr;
  if (folders.count(Parent(path)) == 0) Fail(describe::CannotOpen, path, FileProblem::PathNotFound);
  files[path];
  return std::make_unique<MemoryOwnFile>(*this, path);
}

std::unique_ptr<vek::OwnFile> MemoryPlatform::OpenOwnFile(const std::string& path) {
  if (!InHeldWorkFolder(path)) Violation("an own file was opened outside the run's work folder: " + path);
  if (files.count(path) == 0) Fail(describe::CannotOpen, path, FileProblem::NotFound);
  if (open.count(path) != 0) Fail(describe::CannotOpen, path, FileProblem::InUse);
  return std::make_unique<MemoryOwnFile>(*this, path);
}

bool MemoryPlatform::RemoveEntry(const std::string& folder, const std::string& relative) {
  // A part that leads out of the folder, or nowhere, is no entry of it.
  for (std::size_t start = 0;;) {
    // Checks each part between backslashes before anything is looked up. A doubled or final
    // backslash gives an empty part, so the path is refused with false, as is one with ".." in the
    // middle.
    const std::size_t slash = relative.find('\\', start);
    const std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  const std::string base = Folder(folder);
  const std::string path = base + "\\" + relative;
  if (folders.count(base) == 0) Fail(describe::CannotDelete, path, FileProblem::PathNotFound);
  if (files.count(path) != 0) {
    if (open.count(path) != 0) Fail(describe::CannotDelete, path, FileProblem::InUse);
    files.erase(path);
    return true;
  }
  if (folders.count(path) != 0) {
    if (held.count(path) != 0) Fail(describe::CannotDelete, path, FileProblem::InUse);
    // Removal does not descend, so the caller has to remove a folder's entries before the folder
    // itself.
    if (!Inside(path).empty()) Fail(describe::CannotDelete, path, FileProblem::Other);
    folders.erase(path);
    return true;
  }
  // Gone already, as long as the folder it was in is there.
  if (folders.count(Parent(path)) == 0) Fail(describe::CannotDelete, path, FileProblem::PathNotFound);
  return true;
}

vek::LeftoverRead MemoryPlatform::ReadLeftover(const std::string& folder, const std::string& workName,
                                              const std::string& fileName) {
  vek::LeftoverRead read;
  const std::string work = Folder(folder) + "\\" + workName;
  if (folders.count(work) == 0) Fail(describe::CannotOpenFolder, work, FileProblem::PathNotFound);
  const std::string path = work + "\\" + fileName;
  // The folder is looked at before the file, and the first distrusted one ends the call with its
  // finding and no content. This comes before the read, so a distrusted file is never read; a
  // missing one throws from ReadWholeFile.
  for (const std::string& planted : {work, path}) {
    const auto found = distrusted.find(planted);
    if (found != distrusted.end() && found->second != vek::LeftoverCheck::Passed) {
      read.check = found->second;
      return read;
    }
  }
  read.content = ReadWholeFile(path);
  return read;
}

std::unique_ptr<vek::FolderClaim> MemoryPlatform::ClaimFolder(const std::string& folder) {
  // Nothing is recorded about the claim here, so this platform does not make one claim exclude
  // another.
  if (folders.count(Folder(folder)) == 0) {
    throw StoreFailure(describe::CannotOpenFolder(Wide(folder), describe::Problem(FileProblem::PathNotFound, 0)),
                       vek::Reason::FileError);
  }
  return std::make_unique<vek::FolderClaim>();
}

std::unique_ptr<vek::WorkFolder> MemoryPlatform::MakeWorkFolder(const std::string& folder,
                                                                vek::WorkFolderName nameFor) {
  const std::string base = Folder(folder);
  if (folders.count(base) == 0) {
    throw StoreFailure(describe::FolderNotWritable(Wide(folder), describe::Problem(FileProblem::PathNotFound, 0)),
                       vek::Reason::FolderNotWritable);
  }
  for (;;) {
    // Created exclusively: a name that any entry has is passed over.
    const std::string path = vek::BuildPath(base, nameFor(++workFolders_));
    // The counter has already moved on, so the next round tries a new name and no number is used
    // twice. A planted folder whose name differs only in case also counts as taken.
    if (Taken(path)) continue;
    folders.insert(path);
    return std::make_unique<MemoryWorkFolder>(*this, path);
  }
}

void MemoryPlatform::CheckLibraryPaths(const char* entry, const std::string& source,
                                       const std::string& destination) const {
  // The library works by path, not by handle, so both files must be closed first. The source may
  // lie anywhere, as the connection file does; the destination may not.
  if (open.count(source) != 0 || open.count(destination) != 0) {
    Violation(std::string(entry) + " was called on a file that is still open");
  }
  if (!InHeldWorkFolder(destination)) {
    Violation(std::string(entry) + " was given a destination outside the run's work folder: " + destination);
  }
}

void MemoryPlatform::CallDecryptFile(const std::string& source, const std::string& destination,
                                     const std::string& key) {
  CheckLibraryPaths("DecryptFile", source, destination);
  if (files.count(destination) != 0) Violation("DecryptFile was given a destination that exists: " + destination);
  const auto found = files.find(source);
  // Failure is silent: the caller can tell only by the destination not being there. A wrong key
  // likewise creates no file, while an empty plaintext creates an empty one.
  if (found == files.end() || folders.count(destination) != 0) return;
  std::optional<std::string> plaintext = Unseal(found->second, key);
  if (plaintext) files[destination] = std::move(*plaintext);
}

void MemoryPlatform::CallEncryptFile(const std::string& source, const std::string& destination,
                                     const std::string& key) {
  CheckLibraryPaths("EncryptFile", source, destination);
  const auto found = files.find(source);
  if (found == files.end() || folders.count(destination) != 0) return;
  // An existing destination is overwritten here, where CallDecryptFile treats one as a violation.
  files[destination] = Seal(found->second, key);
}

}  // namespace vekfuzz
