// The one narrow interface through which the connection store reaches the
// platform: file search, file operations, a claim on a folder, and VEK's cipher
// library. The Windows build implements it with Win32; tests wrap it to watch
// calls or make any single operation fail.
//
// Paths and texts for the library are single-byte ANSI text. Every operation that
// fails throws StoreFailure with a Spanish description naming the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vek {

// A file of fixed-length records, open for reading and writing.
class RecordFile {
 public:
  virtual ~RecordFile() = default;
  virtual std::uint64_t Length() = 0;
  virtual void ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t size) = 0;
  virtual void Append(const unsigned char* data, std::size_t size) = 0;
  // Closes the file; the destructor closes it too, silently, on paths that unwind.
  virtual void Close() = 0;
};

// A claim on one installation folder, held by one process at a time; released
// when destroyed.
class FolderLock {
 public:
  virtual ~FolderLock() = default;
};

// No whole-file read takes more: a connection file is a few kilobytes, and the
// largest plaintext whose records can be counted at all is under 10 MB.
inline constexpr std::uint64_t kMaxWholeFile = 16u << 20;

class Platform {
 public:
  virtual ~Platform() = default;

  // FindFirstFileA / FindClose: true when at least one entry matches.
  virtual bool FindFirstEntry(const std::string& path) = 0;
  virtual void DeleteFileAt(const std::string& path) = 0;
  // Opens for reading and writing; a missing file is created empty.
  virtual std::unique_ptr<RecordFile> OpenRecordFile(const std::string& path) = 0;
  // Refuses a file of more than kMaxWholeFile bytes.
  virtual std::string ReadWholeFile(const std::string& path) = 0;
  // Replaces the file's whole content in place: an existing file keeps its
  // attributes (hidden, system); a missing one is created.
  virtual void WriteWholeFile(const std::string& path, const std::string& content) = 0;

  // Claims `folder` for this process. Null when another process (or another
  // claim in this one) holds it.
  virtual std::unique_ptr<FolderLock> LockFolder(const std::string& folder) = 0;

  // VEK.dll's two entries: source path, destination path, key. Throw only when
  // the library or the entry cannot be found; what the entry does is not reported.
  virtual void CallDecryptFile(const std::string& source, const std::string& destination, const std::string& key) = 0;
  virtual void CallEncryptFile(const std::string& source, const std::string& destination, const std::string& key) = 0;
};

}  // namespace vek
