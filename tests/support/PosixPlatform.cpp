// The native build's platform: the same store code runs against a real folder.
// Paths arrive in Windows form; a "\" becomes "/" here.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "ConnectionFiles.h"
#include "ReadAhead.h"
#include "StandInCipher.h"
#include "StoreFailure.h"
#include "SystemPlatform.h"

namespace vektest {
namespace {

using vek::BuildPath;
using vek::FileProblem;
using vek::StoreFailure;
namespace describe = vek::describe;

// Works on its own copy, so the caller keeps the Windows form for messages: "vek\Vekconex.cfg"
// gives "vek/Vekconex.cfg".
std::string Host(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// Several errors share one problem, and those without a case become Other; Why passes the number
// along as well, so they can still be told apart.
FileProblem ProblemOf(int error) {
  switch (error) {
    case ENOENT: return FileProblem::NotFound;
    case ENOTDIR: return FileProblem::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return FileProblem::AccessDenied;
    case EBUSY:
    case ETXTBSY: return FileProblem::InUse;
    case ENOSPC: return FileProblem::DiskFull;
    case EROFS: return FileProblem::WriteProtected;
    case ENAMETOOLONG: return FileProblem::BadName;
    default: return FileProblem::Other;
  }
}

std::wstring Why(int error) { return describe::Problem(ProblemOf(error), static_cast<std::uint32_t>(error)); }

// Reads errno before doing anything else, as building the message could change it. A caller whose
// last system call did not fail has to set errno itself first.
[[noreturn]] void Fail(std::wstring (*sentence)(const std::wstring&, const std::wstring&), const std::string& path) {
  const int error = errno;
  throw StoreFailure(sentence(vek::FromAnsi(path), Why(error)), vek::FileReason(ProblemOf(error)));
}

// Appended bytes wait in pending_ and reads are served from ahead_. Length and ReadAt flush first,
// so they take in what was appended before them.
class PosixRecordFile final : public vek::RecordFile {
 public:
  PosixRecordFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  // Only closes the descriptor: bytes still pending are dropped, so a writer has to call Close to
  // be sure that they reach the file.
  ~PosixRecordFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  std::uint64_t Length() override {
    // Without this, a file of 100 bytes with 50 more pending would give 100 instead of 150.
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
    // A read past the end ends up here: with 64 bytes asked for and 40 left, pread succeeds with
    // 40 and Take still cannot serve the request. As no call failed, errno is set by hand.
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
    // Given up before the result is looked at, so that the destructor does not close the same
    // number again when Fail throws.
    fd_ = -1;
    if (::close(fd) != 0) Fail(describe::CannotWrite, path_);
  }

 private:
  void Flush() {
    if (pending_.empty()) return;
    // Bytes read ahead may end at the old end of the file, which the write below moves.
    ahead_.Drop();
    // Taken out before the write, so that a later Flush does not append the same bytes again after
    // a failure.
    const std::string data = std::move(pending_);
    pending_.clear();
    // The descriptor is not opened for appending, and pread does not move its position, so the end
    // is sought each time.
    if (::lseek(fd_, 0, SEEK_END) < 0) Fail(describe::CannotWrite, path_);
    if (::write(fd_, data.data(), data.size()) != static_cast<ssize_t>(data.size())) Fail(describe::CannotWrite, path_);
  }

  std::string pending_;
  vek::ReadAhead ahead_;
  int fd_;
  std::string path_;
};

// The program's own file: created exclusively or opened without following a
// link, and deleted or renamed only while its name still leads to this file.
class PosixOwnFile final : public vek::OwnFile {
 public:
  PosixOwnFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixOwnFile() override { Close(); }

  void Write(const std::string& content) override {
    // Writes from the start and then cuts the file to the new length, so 3 bytes written over 10
    // leave 3. The fsync makes a failure to reach the disk show here rather than go unseen.
    if (::pwrite(fd_, content.data(), content.size(), 0) != static_cast<ssize_t>(content.size()) ||
        ::ftruncate(fd_, static_cast<off_t>(content.size())) != 0 || ::fsync(fd_) != 0) {
      Fail(describe::CannotWrite, path_);
    }
  }
  std::string Read() override {
    std::string content;
    char buffer[65536];
    // Keeps its own offset, so the whole content is read wherever the descriptor stands; a read of
    // 0 bytes is the end.
    for (off_t at = 0;;) {
      const ssize_t got = ::pread(fd_, buffer, sizeof buffer, at);
      if (got < 0) Fail(describe::CannotRead, path_);
      if (got == 0) return content;
      content.append(buffer, static_cast<std::size_t>(got));
      at += got;
    }
  }
  void Replace(const std::string& target) override {
    Guard guard(*this);
    // The file being replaced is also the model for the permissions, and flags of 0 let the rename
    // take over an existing name.
    Rename(target, target, 0);
  }
  // RENAME_NOREPLACE: any entry of that name, a link that leads nowhere
  // included, keeps it.
  bool TakeName(const std::string& target, const std::string& model) override {
    // When the name is taken the file stays open under its present name, so the caller can try
    // another one.
    if (!Rename(target, model, RENAME_NOREPLACE)) return false;
    Close();
    return true;
  }
  void Delete() override {
    Guard guard(*this);
    // unlink goes by name and not by descriptor, so the name is checked right before it.
    StillMine();
    if (::unlink(Host(path_).c_str()) != 0) Fail(describe::CannotDelete, path_);
  }

 private:
  // Closes the file on every way out of Replace and Delete.
  struct Guard {
    explicit Guard(PosixOwnFile& file) : file(file) {}
    ~Guard() { file.Close(); }
    PosixOwnFile& file;
  };
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool Rename(const std::string& target, const std::string& model, unsigned flags) {
    // The content goes to disk before the name changes, so that the new name does not lead to
    // content that was never written out.
    if (::fsync(fd_) != 0) Fail(describe::CannotWrite, path_);
    struct stat old {};
    // Takes over the model's permissions without the file type bits: a mode of 0100640 gives 0640.
    // Without a model the file keeps its own.
    if (::stat(Host(model).c_str(), &old) == 0) ::fchmod(fd_, old.st_mode & 07777);
    StillMine();
    if (::renameat2(AT_FDCWD, Host(path_).c_str(), AT_FDCWD, Host(target).c_str(), flags) == 0) {
      // Later checks and messages have to use the name the file now has.
      path_ = target;
      return true;
    }
    // A taken name is an answer only for TakeName; any other failure is thrown.
    if (errno == EEXIST && flags == RENAME_NOREPLACE) return false;
    Fail(describe::CannotWrite, target);
  }
  // The name still leads to this very file, and to no link.
  void StillMine() {
    // fstat looks at the open file and lstat at the name itself. A link put there has an inode of
    // its own, so it does not pass even when it leads to this file.
    struct stat mine {}, named {};
    if (::fstat(fd_, &mine) != 0 || ::lstat(Host(path_).c_str(), &named) != 0 || mine.st_dev != named.st_dev ||
        mine.st_ino != named.st_ino) {
      // Both calls may have succeeded and only the numbers differ, which leaves no errno to
      // report; EPERM comes out as AccessDenied.
      errno = EPERM;
      Fail(describe::CannotWrite, path_);
    }
  }

  int fd_;
  std::string path_;
};

// Holds the folder open through a descriptor for as long as it lives, or until Remove succeeds.
class PosixWorkFolder final : public vek::WorkFolder {
 public:
  PosixWorkFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixWorkFolder() override {
    if (fd_ >= 0) ::close(fd_);
  }
  const std::string& Path() const override { return path_; }
  void Remove() override {
    // rmdir takes only an empty folder, so the files in it have to be deleted first. When it
    // fails, the descriptor stays for the destructor to close.
    if (::rmdir(Host(path_).c_str()) != 0) Fail(describe::CannotDelete, path_);
    ::close(fd_);
    fd_ = -1;
  }

 private:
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
      // lstat does not follow links, so one that leads nowhere counts as an entry. A path ending
      // in a separator has an empty last part and finds nothing.
      return !name.empty() && ::lstat(host.c_str(), &st) == 0;
    }
    // The slash is kept, so that a pattern right under the root gives "/" and not an empty folder
    // name.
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

  // A link counts as what it leads to, as the Windows platform under Wine sees it.
  std::vector<vek::FolderEntry> ListEntries(const std::string& folder, const std::string& prefix) override {
    DIR* d = ::opendir(Host(folder).c_str());
    if (!d) Fail(describe::CannotRead, folder);
    std::vector<vek::FolderEntry> entries;
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      // Case is ignored, as in Windows names, so the prefix "vekdns-" finds "VekDns-00". An empty
      // prefix lets everything through but the two dot entries.
      if (name == "." || name == ".." || ::strncasecmp(name.c_str(), prefix.c_str(), prefix.size()) != 0) continue;
      struct stat st {};
      // stat fails on a link that leads nowhere, which is then listed as something other than a
      // folder.
      const bool folderEntry = ::stat((Host(folder) + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      entries.push_back({name, folderEntry});
    }
    ::closedir(d);
    return entries;
  }

  // No short names here.
  std::wstring ShortPathName(const std::wstring&) override { return {}; }

  // Nothing holds files against sharing here; a file without its write bit is read-only.
  vek::FileFacts Inspect(const std::string& path, bool) override {
    struct stat st {};
    if (::stat(Host(path).c_str(), &st) != 0) Fail(describe::CannotOpen, path);
    vek::FileFacts facts;
    facts.readOnly = (st.st_mode & S_IWUSR) == 0;
    return facts;
  }

  std::unique_ptr<vek::RecordFile> OpenRecordFile(const std::string& path) override {
    // A missing file is created empty rather than reported, and an existing one keeps its content.
    const int fd = ::open(Host(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) Fail(describe::CannotOpen, path);
    return std::make_unique<PosixRecordFile>(fd, path);
  }

  std::string ReadWholeFile(const std::string& path) override {
    const int fd = ::open(Host(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail(describe::CannotOpen, path);
    return ReadToEnd(fd, path);
  }

  // The whole of the open file `fd`, which is closed afterwards.
  static std::string ReadToEnd(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > vek::kMaxWholeFile) {
      ::close(fd);
      throw StoreFailure(describe::TooLarge(vek::FromAnsi(path), static_cast<std::uint64_t>(st.st_size)),
                         vek::Reason::TooLarge);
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

  std::unique_ptr<vek::OwnFile> CreateOwnFile(const std::string& path) override {
    // O_EXCL fails on any entry of that name, a link that leads nowhere included.
    const int fd = ::open(Host(path).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // Null means only that the name is taken; every other failure is thrown.
    if (fd < 0 && errno == EEXIST) return nullptr;
    if (fd < 0) Fail(describe::CannotOpen, path);
    return std::make_unique<PosixOwnFile>(fd, path);
  }

  std::unique_ptr<vek::OwnFile> OpenOwnFile(const std::string& path) override {
    // Without O_CREAT a missing file fails as NotFound. A link at the last step fails with ELOOP,
    // which has no case in ProblemOf and so becomes Other.
    const int fd = ::open(Host(path).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) Fail(describe::CannotOpen, path);
    return std::make_unique<PosixOwnFile>(fd, path);
  }

  // Walks down from `folder` without following a link at any step; a link at
  // the last one is not removed either.
  bool RemoveEntry(const std::string& folder, const std::string& relative) override {
    int dir = ::open(Host(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) Fail(describe::CannotDelete, BuildPath(folder, relative));
    std::string rest = relative;
    // Goes down one part at a time, each opened relative to the folder opened before it. For
    // "VekDns-AA\dentro.txt" it opens VekDns-AA and leaves "dentro.txt" in `rest` for the removal
    // below.
    for (std::size_t slash; (slash = rest.find('\\')) != std::string::npos; rest.erase(0, slash + 1)) {
      const int next = ::openat(dir, rest.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      ::close(dir);
      // Any step that cannot be opened as a real folder, whether missing, a link or a file, means
      // that nothing is removed, and this is not thrown.
      if (next < 0) return false;
      dir = next;
    }
    struct stat st {};
    if (::fstatat(dir, rest.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) {
      ::close(dir);
      return false;
    }
    // unlinkat needs the flag for a folder and refuses it for a file; a folder that still holds
    // something fails and is thrown.
    const int removed = ::unlinkat(dir, rest.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0);
    const int error = errno;
    ::close(dir);
    errno = error;
    if (removed != 0) Fail(describe::CannotDelete, BuildPath(folder, relative));
    return true;
  }

  // A work folder as MakeWorkFolder makes it: a folder, not a link, owned by
  // this account or root (SYSTEM here), open to its owner alone (0700); the
  // plaintext opened without following a link, from the folder's own handle.
  vek::LeftoverRead ReadLeftover(const std::string& folder, const std::string& workName,
                                 const std::string& fileName) override {
    vek::LeftoverRead read;
    const std::string workPath = BuildPath(folder, workName);
    const int dir = ::open(Host(workPath).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
      if (errno != ELOOP && errno != ENOTDIR) Fail(describe::CannotOpen, workPath);
      read.check = vek::LeftoverCheck::FolderNotFolder;
      return read;
    }
    struct stat st {};
    const std::string path = BuildPath(workPath, fileName);
    int fd = -1;
    if (::fstat(dir, &st) != 0) {
      read.check = vek::LeftoverCheck::FolderOwner;
    } else if (st.st_uid != ::geteuid() && st.st_uid != 0) {
      read.check = vek::LeftoverCheck::FolderOwner;
    } else if ((st.st_mode & 07777) != 0700) {
      read.check = vek::LeftoverCheck::FolderAccess;
    } else {
      fd = ::openat(dir, fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0 && errno == ELOOP) read.check = vek::LeftoverCheck::FileIsLink;
    }
    const int error = errno;
    ::close(dir);
    if (read.check != vek::LeftoverCheck::Passed) return read;
    errno = error;
    if (fd < 0) Fail(describe::CannotOpen, path);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      read.check = vek::LeftoverCheck::NotRegularFile;
      return read;
    }
    read.content = ReadToEnd(fd, path);
    return read;
  }

  void CallDecryptFile(const std::string& source, const std::string& destination, const std::string& key) override {
    standin::DecryptFileEntry(Host(source).c_str(), Host(destination).c_str(), key.c_str());
  }

  void CallEncryptFile(const std::string& source, const std::string& destination, const std::string& key) override {
    standin::EncryptFileEntry(Host(source).c_str(), Host(destination).c_str(), key.c_str());
  }

  // A claim held in this process, keyed to the folder's device and inode: enough
  // for tests of two stores on one folder; the claim between processes is
  // tested under Wine.
  std::unique_ptr<vek::FolderClaim> ClaimFolder(const std::string& folder) override {
    struct stat st {};
    if (::stat(Host(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) Fail(describe::CannotOpen, folder);
    // Device and inode stand for the folder itself, so two spellings of its path, or a link to it,
    // meet in the same claim.
    const std::pair<dev_t, ino_t> key{st.st_dev, st.st_ino};
    // insert reports false when the pair is already there: someone holds the folder, and null says
    // so.
    if (!Held().insert(key).second) return nullptr;
    return std::make_unique<Claim>(key);
  }

  // No program of VEK's runs here: the tests' own doubles say when one does.
  vek::ProgramsInFolder ProgramsRunningIn(const std::wstring&) override { return {}; }

  std::unique_ptr<vek::WorkFolder> MakeWorkFolder(const std::string& folder, vek::WorkFolderName nameFor) override {
    std::random_device random;
    for (;;) {
      const std::uint64_t bits = (std::uint64_t{random()} << 32) | random();
      const std::string path = BuildPath(folder, nameFor(bits));
      if (::mkdir(Host(path).c_str(), 0700) != 0) {
        if (errno == EEXIST) continue;
        const int error = errno;
        throw StoreFailure(describe::FolderNotWritable(vek::FromAnsi(folder), Why(error)), vek::Reason::FolderNotWritable);
      }
      const int fd = ::open(Host(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) Fail(describe::CannotOpen, path);
      return std::make_unique<PosixWorkFolder>(fd, path);
    }
  }

 private:
  // One set for the whole process, so that stores with a platform object each still see one
  // another's claims.
  static std::set<std::pair<dev_t, ino_t>>& Held() {
    static std::set<std::pair<dev_t, ino_t>> held;
    return held;
  }
  struct Claim final : vek::FolderClaim {
    explicit Claim(std::pair<dev_t, ino_t> k) : key(k) {}
    // The folder is free again as soon as the claim is destroyed.
    ~Claim() override { Held().erase(key); }
    std::pair<dev_t, ino_t> key;
  };
};

}  // namespace

std::unique_ptr<vek::Platform> MakeSystemPlatform() { return std::make_unique<PosixPlatform>(); }

}  // namespace vektest
