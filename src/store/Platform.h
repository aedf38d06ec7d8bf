// The one narrow interface through which the connection store reaches the
// platform: file search, the files of a run of its own, a claim on a folder,
// and VEK's cipher library. The Windows build implements it with Win32; tests
// wrap it to watch calls, make any single operation fail, or end the run there.
//
// Paths and texts for the library are single-byte ANSI text. Every operation that
// fails throws StoreFailure with a Spanish description naming the file.
//
// The connection file is never written in place. The store writes everything in
// a work folder of the run's own (MakeWorkFolder), and the new connection file
// takes the old one's place in one step (OwnFile::Replace). Nothing that someone
// may have planted in VEK's folder under a name the program uses can redirect a
// create, a write or a delete: the program's own files there are created
// exclusively and deleted through their own handle, and a leftover is removed
// only when it is what its name says (RemoveEntry).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// A file of the program's own, held open without delete sharing from the moment
// it was created or opened until it is deleted, takes another's place, or this
// object goes: nobody can rename it, delete it or put something else under its
// name meanwhile. Closing it leaves the file where it is.
class OwnFile {
 public:
  virtual ~OwnFile() = default;
  // The whole content, from the first byte, with what was there cut off; on
  // the disk itself before it returns.
  virtual void Write(const std::string& content) = 0;
  virtual std::string Read() = 0;
  // Takes the place of `target`, a file on the same volume, in one step: this
  // file first gets the target's attributes and security, then is renamed over
  // it through this handle. At every instant `target` is either the old file or
  // this one. The handle is closed afterwards, whatever happened.
  virtual void Replace(const std::string& target) = 0;
  // Takes the name `target`, on the same volume, in one step, once it has got
  // `model`'s attributes and security, when no entry has that name: false,
  // with the file kept open where it was, when one has, a link that leads
  // nowhere included. Closed afterwards otherwise, whatever happened.
  virtual bool TakeName(const std::string& target, const std::string& model) = 0;
  // Deletes the file through this handle, which is closed afterwards.
  virtual void Delete() = 0;
};

// A claim on one installation folder, keyed to the folder itself (its file
// ID), not to how its path is spelt; held by one run at a time and
// released when destroyed, or when the process ends, however it ends.
class FolderClaim {
 public:
  virtual ~FolderClaim() = default;
};

// A folder of the run's own inside the installation folder: a name nobody can
// predict, created exclusively, open to the account that runs the program
// alone, and held so that nobody can rename or replace it while the run lasts.
// What the cipher library writes goes in here.
class WorkFolder {
 public:
  virtual ~WorkFolder() = default;
  // With no final "\".
  virtual const std::string& Path() const = 0;
  // Deletes the folder, empty by now, through the handle held.
  virtual void Remove() = 0;
};

// The store's name for a work folder drawn from 64 random bits (WorkArea).
using WorkFolderName = std::string (*)(std::uint64_t randomBits);

// What the store needs to know of the connection file before the library
// touches it, so that the message names the real cause.
struct FileFacts {
  bool readOnly = false;
  // Another program holds it open without the sharing that reading it (and,
  // for a file that is to be replaced, replacing it) needs.
  bool inUse = false;
};

struct FolderEntry {
  std::string name;
  bool folder = false;
};

// A process whose program file lies in VEK's folder or below it.
struct RunningProgram {
  std::wstring path;  // the program file, as the system names it
  std::uint32_t processId = 0;
};

struct ProgramsInFolder {
  std::vector<RunningProgram> running;
  // Processes the system would not say which program they run (another
  // account's, a protected one): any of them could be VEK.
  int unasked = 0;
};

// What a plaintext left in a work folder is, as far as the platform can tell:
// the first check that shows it is not what a run of this program cut short
// leaves, or Passed. The store adds what the bytes themselves show.
enum class LeftoverCheck : unsigned char {
  Passed,
  NotInWorkFolder,  // beside the connection file, where no protected folder kept it
  FolderNotFolder,  // the work folder's name is a link, a junction, or no folder
  FolderOwner,      // the work folder's owner is neither this account, SYSTEM nor the Administrators group
  FolderAccess,     // its access list is not the protected owner-only one a run gives it
  FileIsLink,       // the plaintext's name is a link or another reparse point
  NotRegularFile,   // it is a folder, a device or a pipe
  FileElsewhere,    // its final path is not its own name in that folder
  Unreadable,       // it could not be opened or read
  CutShort,         // its length is not a whole number of records
  NoConnections,    // its records are no connections
  Covered,          // it holds the same as another, or only the beginning of another
};

// A leftover plaintext and what its checks found: its bytes, read through the
// very handle that was checked, only when they all passed.
struct LeftoverRead {
  LeftoverCheck check = LeftoverCheck::Passed;
  std::string content;
};

// No whole-file read takes more: a connection file is a few kilobytes, and the
// largest plaintext whose records can be counted at all is under 10 MB.
inline constexpr std::uint64_t kMaxWholeFile = 16u << 20;

class Platform {
 public:
  virtual ~Platform() = default;

  // FindFirstFileA / FindClose: true when at least one entry matches. Throws
  // (Reason::Unreachable) when the network or the share does not answer.
  virtual bool FindFirstEntry(const std::string& path) = 0;
  // The entries of `folder` whose names begin with `prefix` (in any case).
  virtual std::vector<FolderEntry> ListEntries(const std::string& folder, const std::string& prefix) = 0;
  // The short (8.3) form of an existing path, or empty text when the system
  // gives none.
  virtual std::wstring ShortPathName(const std::wstring& path) = 0;

  // Of an existing file; `toReplace`: whether the run means to put another file
  // in its place.
  virtual FileFacts Inspect(const std::string& path, bool toReplace) = 0;
  // Refuses a file of more than kMaxWholeFile bytes.
  virtual std::string ReadWholeFile(const std::string& path) = 0;
  // Opens for reading and writing; a missing file is created empty. Only ever
  // in a work folder, where nobody else can put anything.
  virtual std::unique_ptr<RecordFile> OpenRecordFile(const std::string& path) = 0;

  // Creates `path` exclusively. Null when any entry already has the name, a
  // link that leads nowhere included: a name someone took first is never used.
  virtual std::unique_ptr<OwnFile> CreateOwnFile(const std::string& path) = 0;
  // Opens an existing file in a work folder.
  virtual std::unique_ptr<OwnFile> OpenOwnFile(const std::string& path) = 0;
  // Removes the entry `relative` ("name" or "folder\name") of `folder`: a file
  // or an empty folder, through a handle of its own. False, with nothing
  // removed, when the entry is not what its name says: a link, or a way out of
  // `folder`.
  virtual bool RemoveEntry(const std::string& folder, const std::string& relative) = 0;

  // The plaintext `fileName` in the work folder `workName` of `folder`, read
  // only when it is what a run of this program cut short leaves: the work
  // folder opened as the entry itself (no link followed) and held so that
  // nobody can rename or replace it meanwhile, owned by this account, SYSTEM
  // or the Administrators group, with the protected owner-only access list
  // that MakeWorkFolder gives; the file opened as the entry itself, a regular
  // file whose final path is its own name, read through that handle. Refuses
  // a file of more than kMaxWholeFile bytes; throws StoreFailure when a read
  // fails.
  virtual LeftoverRead ReadLeftover(const std::string& folder, const std::string& workName,
                                    const std::string& fileName) = 0;

  // Claims `folder` for this run. Null when another run (or another claim in
  // this one) holds it; a platform that waits for the claim throws
  // StoreFailure with Reason::FolderHeld when it is still held at the end.
  virtual std::unique_ptr<FolderClaim> ClaimFolder(const std::string& folder) = 0;
  // A new work folder in `folder`, named `nameFor(bits)` for 64 bits from the
  // system's random source, drawn again while an entry has the name: the
  // store says how a work folder is named, the platform makes the name one
  // that nobody can predict.
  virtual std::unique_ptr<WorkFolder> MakeWorkFolder(const std::string& folder, WorkFolderName nameFor) = 0;

  // The processes whose program file lies in `folder` or below it, by the
  // folders' final paths, compared as Windows compares names. A VEK that runs
  // while its file is replaced may save its old connections over the new ones.
  virtual ProgramsInFolder ProgramsRunningIn(const std::wstring& folder) = 0;

  // VEK.dll's two entries: source path, destination path, key. Throw only when
  // the library or the entry cannot be found; what the entry does is not reported.
  virtual void CallDecryptFile(const std::string& source, const std::string& destination, const std::string& key) = 0;
  virtual void CallEncryptFile(const std::string& source, const std::string& destination, const std::string& key) = 0;
};

}  // namespace vek
