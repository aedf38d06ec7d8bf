// One store operation at work in one folder: its paths, its claim, its work
// folder, and the few steps every operation is made of. Private to the store's
// own files.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ConnectionFiles.h"
#include "ConnectionRecord.h"
#include "Platform.h"
#include "StoreFailure.h"
#include "StoreFolder.h"
#include "StoreOutcome.h"
#include "WorkArea.h"

namespace vek {

// What an operation has done so far, which its outcome reports however it
// ends: the operation's own steps say it here, and the trap reads nothing else.
struct Done {
  ConnectionFileState file = ConnectionFileState::Unchanged;
  std::vector<std::wstring> notices;
  std::wstring unrecorded;  // StoreOutcome::unrecorded
};

class StoreJob {
 public:
  // Refuses (throws) a folder that Paths refuses.
  StoreJob(Platform& platform, const std::wstring& folder)
      : platform_(platform), paths_(folder), work_(platform, paths_.folderAnsi) {}
  StoreJob(const StoreJob&) = delete;
  StoreJob& operator=(const StoreJob&) = delete;

  const StorePaths& paths() const { return paths_; }
  // The work folder, made by Prepare.
  WorkArea& Work() { return work_; }

  // The folder for this operation alone, until the job ends or hands the
  // claim on: `held` when a read before it still holds the folder, otherwise
  // a claim of its own. What stands in the way, if anything.
  std::optional<StoreFailure> Claim(std::unique_ptr<FolderClaim> held);
  // The claim, for the operation that follows this one on the same folder.
  std::unique_ptr<FolderClaim> HandOnClaim() { return std::move(claim_); }

  // What stands in the way of working on the connection file, before the
  // library is called: it is in use, or (`toReplace`) read-only; (`changes`:
  // the operation, or the one it is read for, is to replace the file) VEK
  // runs; the folder cannot be written. Otherwise the work folder is made.
  std::optional<StoreFailure> Prepare(bool toReplace, bool changes);

  // Throws VekRunning when a program runs from the installation folder. Its
  // notice of processes that could not be asked goes into notices(), once.
  void CheckVekClosed();
  // What the checks before the steps found and left alone.
  const std::vector<std::wstring>& notices() const { return notices_; }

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
                            std::array<ConnectionRecord, kConnectionSlots>& table, std::int32_t& count);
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
  // `prefix` instead of Vekconex- names the copy of a damaged file.
  std::wstring KeepCopy(const std::wstring& stamp, const std::string& encrypted,
                        std::wstring_view prefix = kCopyPrefix);

  // Removes the work folder and everything in it.
  void Finish();
  // The same on a way out: says in `description` what could not be removed.
  void CleanUp(std::wstring& description) noexcept;

 private:
  Platform& platform_;
  const StorePaths paths_;
  // Released after the work folder has gone.
  std::unique_ptr<FolderClaim> claim_;
  WorkArea work_;
  bool finished_ = false;  // Finish has run, whatever came of it
  std::vector<std::wstring> notices_;
};

// The outcome of an operation refused before it began.
StoreOutcome Refused(std::string_view sentence, std::wstring description, Reason reason);

}  // namespace vek
