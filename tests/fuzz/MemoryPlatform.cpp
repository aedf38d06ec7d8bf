#include "MemoryPlatform.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AnsiText.h"
#include "StoreFailure.h"

namespace vekfuzz {
namespace {

namespace describe = vek::describe;
using vek::FileProblem;
using vek::StoreFailure;

constexpr std::string_view kMagic = "FZC1";

std::uint32_t KeyTag(std::string_view key) {
  std::uint32_t h = 2166136261U;  // FNV-1a
  for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 16777619U;
  return h;
}

// The same keystream both ways: the key and the position decide every byte. A
// pad made once per call keeps the loop over the bytes trivial, as it runs over
// every byte of every file several times per input.
void Transform(std::string& bytes, std::string_view key) {
  unsigned char pad[256];
  for (std::size_t j = 0; j < sizeof pad; ++j) {
    const auto k = static_cast<unsigned char>(key.empty() ? 0 : key[j % key.size()]);
    pad[j] = static_cast<unsigned char>(k + 0x9D * j);
  }
  auto* p = reinterpret_cast<unsigned char*>(bytes.data());
  for (std::size_t i = 0, n = bytes.size(); i < n; ++i) p[i] ^= pad[i & 0xFF];
}

std::wstring Wide(const std::string& path) { return vek::FromAnsi(path); }

[[noreturn]] void Fail(std::wstring (*sentence)(const std::wstring&, const std::wstring&), const std::string& path,
                       FileProblem problem) {
  throw StoreFailure(sentence(Wide(path), describe::Problem(problem, 0)));
}

class MemoryRecordFile final : public vek::RecordFile {
 public:
  MemoryRecordFile(MemoryPlatform& platform, std::string path) : platform_(platform), path_(std::move(path)) {
    ++platform_.open[path_];
  }
  ~MemoryRecordFile() override {
    if (!closed_) Release();
  }
  std::uint64_t Length() override { return Content().size(); }
  void ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t size) override {
    const std::string& content = Content();
    if (offset > content.size() || content.size() - offset < size)
      Fail(describe::CannotRead, path_, FileProblem::Other);
    std::memcpy(buffer, content.data() + offset, size);
  }
  void Append(const unsigned char* data, std::size_t size) override {
    Content().append(reinterpret_cast<const char*>(data), size);
  }
  void Close() override {
    if (closed_) Violation("a record file was closed twice: " + path_);
    Release();
  }

 private:
  std::string& Content() {
    if (closed_) Violation("a record file was used after it was closed: " + path_);
    return platform_.files.at(path_);  // an open file cannot be deleted, so it is there
  }
  void Release() {
    closed_ = true;
    if (--platform_.open[path_] == 0) platform_.open.erase(path_);
  }

  MemoryPlatform& platform_;
  std::string path_;
  bool closed_ = false;
};

}  // namespace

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
  if (sealed.size() < header || sealed.substr(0, kMagic.size()) != kMagic) return std::nullopt;
  std::uint32_t tag = 0;
  for (int i = 3; i >= 0; --i) tag = (tag << 8) | static_cast<unsigned char>(sealed[kMagic.size() + i]);
  if (tag != KeyTag(key)) return std::nullopt;
  std::string body(sealed.substr(header));
  Transform(body, key);
  return body;
}

void Violation(const std::string& what) {
  std::fprintf(stderr, "connection store fuzzer: %s\n", what.c_str());
  std::abort();
}

int MemoryPlatform::OpenFiles() const {
  int total = 0;
  for (const auto& [path, count] : open) total += count;
  return total;
}

bool MemoryPlatform::FindFirstEntry(const std::string& path) { return files.count(path) != 0; }

void MemoryPlatform::DeleteFileAt(const std::string& path) {
  if (files.count(path) == 0) Fail(describe::CannotDelete, path, FileProblem::NotFound);
  if (open.count(path) != 0) Fail(describe::CannotDelete, path, FileProblem::InUse);
  files.erase(path);
}

std::unique_ptr<vek::RecordFile> MemoryPlatform::OpenRecordFile(const std::string& path) {
  files.try_emplace(path);
  return std::make_unique<MemoryRecordFile>(*this, path);
}

std::string MemoryPlatform::ReadWholeFile(const std::string& path) {
  const auto found = files.find(path);
  if (found == files.end()) Fail(describe::CannotOpen, path, FileProblem::NotFound);
  return found->second;
}

void MemoryPlatform::WriteWholeFile(const std::string& path, const std::string& content) { files[path] = content; }

void MemoryPlatform::CallDecryptFile(const std::string& source, const std::string& destination,
                                     const std::string& key) {
  if (open.count(source) != 0 || open.count(destination) != 0) {
    Violation("DecryptFile was called on a file that is still open");
  }
  const auto found = files.find(source);
  if (found == files.end()) return;
  std::optional<std::string> plaintext = Unseal(found->second, key);
  if (plaintext) files[destination] = std::move(*plaintext);
}

void MemoryPlatform::CallEncryptFile(const std::string& source, const std::string& destination,
                                     const std::string& key) {
  if (open.count(source) != 0 || open.count(destination) != 0) {
    Violation("EncryptFile was called on a file that is still open");
  }
  const auto found = files.find(source);
  if (found == files.end()) return;
  files[destination] = Seal(found->second, key);
}

std::unique_ptr<vek::FolderLock> MemoryPlatform::LockFolder(const std::string&) {
  return std::make_unique<vek::FolderLock>();
}

}  // namespace vekfuzz
