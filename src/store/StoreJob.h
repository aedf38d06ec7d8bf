// One store operation at work in one folder: its paths, its work folder, what
// it has done to the connection file, and the few steps every operation is made
// of. Private to the store's own files.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ConnectionFiles.h"
#include "ConnectionStore.h"
#include "StoreFailure.h"

namespace vek {

// The files of one folder, as messages name them and as the platform takes them.
// Refuses (throws StoreFailure) a folder the code page cannot hold exactly, or
// whose work files' paths would be too long for VEK's library.
struct ConnectionStore::Paths {
  std::wstring folder, connection;
  std::string folderAnsi, connectionAnsi;
  explicit Paths(const std::wstring& folderText);
};

// What an earlier run cut short may have left in a folder: an older version's
// plaintext (Vekconex.tmp), and work folders of runs that never finished.
struct Leftovers {
  bool oldTemp = false;
  std::vector<std::string> workFolders;
  bool Any() const { return oldTemp || !workFolders.empty(); }
};

// What an operation has done so far, which its outcome reports however it
// ends: the operation's own steps say it here, and the trap reads nothing else.
struct Done {
  ConnectionFileState file = ConnectionFileState::Unchanged;
  std::vector<std::wstring> notices;
};

class ConnectionStore::Job {
 public:
  // Refuses (throws) a folder that Paths refuses.
  Job(Platform& platform, const std::wstring& folder) : platform_(platform), paths_(folder) {}
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  const Paths& paths() const { return paths_; }
  // The work folder's own name, empty before Prepare has made it.
  const std::string& WorkName() const { return workName_; }

  // The folder for this operation alone, until the job ends or hands the
  // claim on: `held` when a read before it still holds the folder, otherwise
  // a claim of its own. What stands in the way, if anything.
  std::optional<StoreFailure> Claim(std::unique_ptr<FolderClaim> held);
  // The claim, for the operation that follows this one on the same folder.
  std::unique_ptr<FolderClaim> HandOnClaim() { return std::move(claim_); }

  // What stands in the way of working on the connection file, before the
  // library is called: it is in use, or (`toReplace`) read-only; the folder
  // cannot be written. Otherwise the work folder is made.
  std::optional<StoreFailure> Prepare(bool toReplace);

  // A path in the work folder that nothing has used yet: "Vekconex.tmp" first,
  // then "Vekconex2.tmp", and so on. The library never gets a destination that
  // exists.
  std::string NewWorkFile();
  std::string WorkPath(std::string_view name) const;

  // DecryptFile from `source` into a new work file, whose path it gives.
  std::string Decrypt(const std::string& source, const std::string& key);
  // Whether `source` decrypts once more to exactly `expected`; `why` receives a
  // failure that made the check impossible.
  bool DecryptsTo(const std::string& source, const std::string& key, const std::string& expected,
                  std::optional<StoreFailure>& why);
  // The plaintext that a decrypt of `named` left at `path`, checked to be
  // connection records: the records go into `table` and `count`. Throws the
  // check's failure.
  std::string ReadDecrypted(const std::string& path, const std::wstring& named,
                            std::array<ConnectionRecord, kSlots>& table, std::int32_t& count);
  // The second decrypt of `source`, named `named`, must give `plaintext`
  // again; otherwise throws the check's failure.
  void CheckDecryptsAgain(const std::string& source, const std::string& key, const std::string& plaintext,
                          const std::wstring& named);

  // Encrypts the work file `plaintextPath`, which holds `plaintext`, into a new
  // connection file and puts that in the connection file's place, once it
  // decrypts to exactly `plaintext` and the connection file still holds
  // `expected`, its bytes as this run read them: the encrypted bytes now in
  // the connection file. When it throws, the connection file is as it was.
  std::string EncryptIntoPlace(const std::string& plaintextPath, const std::string& plaintext,
                               const std::string& key, const std::string& expected);
  // Puts the new connection file, already verified to hold `encrypted`, in the
  // connection file's place, once the connection file still holds `expected`.
  // When it throws, the connection file is as it was.
  void Place(const std::string& newPath, const std::string& encrypted, const std::string& expected);

  // Keeps `encrypted` in a new file of the installation folder named
  // Vekconex-<stamp>.cfg, or with a number added when that name is taken,
  // given the connection file's attributes and security: its path. Written
  // and read back in the work folder first, it takes its name in one step, so
  // that a run cut short never leaves a copy that is not the file's bytes.
  std::wstring KeepCopy(const std::wstring& stamp, const std::string& encrypted);

  // Removes the work folder and everything in it.
  void Finish();
  // The same on a way out: says in `description` what could not be removed.
  void CleanUp(std::wstring& description) noexcept;

 private:
  Platform& platform_;
  const Paths paths_;
  // Released after the work folder has gone.
  std::unique_ptr<FolderClaim> claim_;
  std::unique_ptr<WorkFolder> work_;
  std::string workName_;
  int workFiles_ = 0;
  bool finished_ = false;  // Finish has run, whatever came of it
};

// The outcome of an operation refused before it began.
StoreOutcome Refused(std::string_view sentence, std::wstring description, Reason reason);

// A path as every platform call takes it: in the ANSI code page, exactly.
std::string AnsiPath(const std::wstring& path);

// The leftovers that `folder` holds besides the work folder `ownWork`. Never throws.
Leftovers FindLeftovers(Platform& platform, const std::string& folderAnsi, const std::string& ownWork);
// Once the connection file has been checked to decrypt to connections, none of
// them is the only good copy: they are removed. What could not be is a notice.
std::vector<std::wstring> RemoveLeftovers(Platform& platform, const std::string& folderAnsi, const Leftovers& found);
// When the connection file does not decrypt to connections: the leftovers'
// new encrypted files are removed, their plaintexts kept; those that hold
// connection records (in a work folder, its first plaintext, Vekconex.tmp),
// one path for each content that is not the beginning of another's, are
// returned.
std::vector<std::string> RecoverableLeftovers(Platform& platform, const std::string& folderAnsi,
                                              const Leftovers& found);
// Whether two names are the same, letters A to Z in either case.
bool SameName(std::string_view a, std::string_view b);

// Whether a plaintext holds connection records: at least one whole record, no
// more than the table's slots, and every whole record one as VEK writes it.
bool HoldsConnections(const std::string& plaintext);


}  // namespace vek
