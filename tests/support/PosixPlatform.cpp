// The native build's platform: the same store code runs against a real folder.
// Paths arrive in Windows form; a "\" becomes "/" here.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "ReadAhead.h"
#include "StandInCipher.h"
#include "StoreFailure.h"
#include "SystemPlatform.h"

namespace vektest {
namespace {

using vek::FileProblem;
using vek::StoreFailure;
namespace describe = vek::describe;

std::string Host(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::wstring Why(int error) {
  switch (error) {
    case ENOENT: return describe::Problem(FileProblem::NotFound, static_cast<std::uint32_t>(error));
    case ENOTDIR: return describe::Problem(FileProblem::PathNotFound, static_cast<std::uint32_t>(error));
    case EACCES:
    case EPERM:
    case EISDIR: return describe::Problem(FileProblem::AccessDenied, static_cast<std::uint32_t>(error));
    case EBUSY:
    case ETXTBSY: return describe::Problem(FileProblem::InUse, static_cast<std::uint32_t>(error));
    case ENOSPC: return describe::Problem(FileProblem::DiskFull, static_cast<std::uint32_t>(error));
    case EROFS: return describe::Problem(FileProblem::WriteProtected, static_cast<std::uint32_t>(error));
    case ENAMETOOLONG: return describe::Problem(FileProblem::BadName, static_cast<std::uint32_t>(error));
    default: return describe::Problem(FileProblem::Other, static_cast<std::uint32_t>(error));
  }
}

[[noreturn]] void Fail(std::wstring (*sentence)(const std::wstring&, const std::wstring&), const std::string& path) {
  const int error = errno;
  throw StoreFailure(sentence(vek::FromAnsi(path), Why(error)));
}

class PosixRecordFile final : public vek::RecordFile {
 public:
  PosixRecordFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixRecordFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  std::uint64_t Length() override {
    Flush();
    struct stat st {};
    if (::fstat(fd_, &st) != 0) Fail(describe::CannotRead, path_);
    return static_cast<std::uint64_t>(st.st_size);
  }
  // Read ahead, as the Windows platform does.
  void ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t size) override {
    Flush();
    if (ahead_.Take(offset, buffer, size)) return;
    std::string& into = ahead_.Refill(offset, size);
    const ssize_t got = ::pread(fd_, into.data(), into.size(), static_cast<off_t>(offset));
    if (got < 0) {
      ahead_.Drop();  // what Refill held is no file's bytes; clearing it leaves errno alone
      Fail(describe::CannotRead, path_);
    }
    ahead_.Got(static_cast<std::size_t>(got));
    if (!ahead_.Take(offset, buffer, size)) {
      errno = EIO;
      Fail(describe::CannotRead, path_);
    }
  }
  // Gathered and written at Close, as the Windows platform does.
  void Append(const unsigned char* data, std::size_t size) override {
    pending_.append(reinterpret_cast<const char*>(data), size);
  }
  void Close() override {
    Flush();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail(describe::CannotWrite, path_);
  }

 private:
  void Flush() {
    if (pending_.empty()) return;
    ahead_.Drop();
    const std::string data = std::move(pending_);
    pending_.clear();
    if (::lseek(fd_, 0, SEEK_END) < 0) Fail(describe::CannotWrite, path_);
    if (::write(fd_, data.data(), data.size()) != static_cast<ssize_t>(data.size())) Fail(describe::CannotWrite, path_);
  }

  std::string pending_;
  vek::ReadAhead ahead_;
  int fd_;
  std::string path_;
};

class PosixPlatform final : public vek::Platform {
 public:
  // Like FindFirstFileA: any entry counts, and "*" or "?" in the last part of
  // the path match as wildcards.
  bool FindFirstEntry(const std::string& path) override {
    const std::string host = Host(path);
    const auto slash = host.find_last_of('/');
    const std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
    if (name.find_first_of("*?") == std::string::npos) {
      struct stat st {};
      return !name.empty() && ::lstat(host.c_str(), &st) == 0;
    }
    const std::string dir = slash == std::string::npos ? "." : host.substr(0, slash + 1);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    bool found = false;
    while (const dirent* e = ::readdir(d)) {
      if (::fnmatch(name.c_str(), e->d_name, FNM_NOESCAPE) == 0) {
        found = true;
        break;
      }
    }
    ::closedir(d);
    return found;
  }

  void DeleteFileAt(const std::string& path) override {
    if (::unlink(Host(path).c_str()) != 0) Fail(describe::CannotDelete, path);
  }

  std::unique_ptr<vek::RecordFile> OpenRecordFile(const std::string& path) override {
    const int fd = ::open(Host(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) Fail(describe::CannotOpen, path);
    return std::make_unique<PosixRecordFile>(fd, path);
  }

  std::string ReadWholeFile(const std::string& path) override {
    const int fd = ::open(Host(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail(describe::CannotOpen, path);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > vek::kMaxWholeFile) {
      ::close(fd);
      throw StoreFailure(describe::TooLarge(vek::FromAnsi(path), static_cast<std::uint64_t>(st.st_size)));
    }
    std::string content;
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        Fail(describe::CannotRead, path);
      }
      if (got == 0) break;
      content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
  }

  void WriteWholeFile(const std::string& path, const std::string& content) override {
    const int fd = ::open(Host(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fail(describe::CannotOpen, path);
    const bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    const int error = errno;
    if (::close(fd) != 0 || !written) {
      errno = written ? errno : error;
      Fail(describe::CannotWrite, path);
    }
  }

  void CallDecryptFile(const std::string& source, const std::string& destination, const std::string& key) override {
    standin::DecryptFileEntry(Host(source).c_str(), Host(destination).c_str(), key.c_str());
  }

  void CallEncryptFile(const std::string& source, const std::string& destination, const std::string& key) override {
    standin::EncryptFileEntry(Host(source).c_str(), Host(destination).c_str(), key.c_str());
  }

  // A claim held in this process: enough for tests of two stores on one folder;
  // the claim between processes is tested under Wine.
  std::unique_ptr<vek::FolderLock> LockFolder(const std::string& folder) override {
    std::string key = Host(folder);
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    if (!Held().insert(key).second) return nullptr;
    return std::make_unique<Claim>(key);
  }

 private:
  static std::set<std::string>& Held() {
    static std::set<std::string> held;
    return held;
  }
  struct Claim final : vek::FolderLock {
    explicit Claim(std::string k) : key(std::move(k)) {}
    ~Claim() override { Held().erase(key); }
    std::string key;
  };
};

}  // namespace

std::unique_ptr<vek::Platform> MakeSystemPlatform() { return std::make_unique<PosixPlatform>(); }

}  // namespace vektest
