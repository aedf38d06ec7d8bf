// The floor under the store's operations: every platform call that a successful
// read, load or update of the connection store makes, in the store's order and
// on the same bytes, and none of the store's own work: no record file read, no
// record table, no records built one by one, no messages. The claim on the
// folder, a work folder of its own, the decrypt into it, the look for what an
// earlier run left, the second decrypt and its comparison; to write, the new
// file seeded with the old bytes, the encryption into it, its decrypt and
// comparison, the connection file read again and then replaced; last, the work
// folder emptied and removed. Both the native store benchmark and the console
// floor run it, so that the two measure against the same thing.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "AnsiText.h"
#include "ConnectionFiles.h"
#include "Platform.h"
#include "WorkArea.h"

namespace vekbench {

class StoreFloor {
 public:
  StoreFloor(vek::Platform& platform, std::string folder, std::string key)
      : platform_(platform),
        folder_(std::move(folder)),
        connection_(vek::BuildPath(folder_, vek::ToAnsi(vek::ConnectionFile))),
        key_(std::move(key)) {}

  // What ReadConnections (`toReplace`: for an update) or, with `writeBack`,
  // LoadConnections does. The claim stays for the write that follows. False
  // when a check fails; what the platform refuses throws, as in the store.
  bool Read(bool toReplace, bool writeBack) {
    claim_ = platform_.ClaimFolder(folder_);
    if (!claim_) return false;
    Work work(*this, toReplace);
    // Read before the library decrypts it, as the store does.
    encrypted_ = platform_.ReadWholeFile(connection_);
    const std::string plain = work.Decrypt(connection_);
    // What an earlier run cut short may have left: an old plaintext, other work folders.
    platform_.ListEntries(folder_, vek::ToAnsi(vek::ConnectionTempFile));
    platform_.ListEntries(folder_, std::string(vek::WorkArea::kPrefix));
    if (!platform_.FindFirstEntry(plain)) return false;
    plaintext_ = platform_.ReadWholeFile(plain);
    if (plaintext_.empty() || !work.DecryptsTo(connection_, plaintext_)) return false;
    if (writeBack && !EncryptIntoPlace(work, plain, plaintext_)) return false;
    return work.Finish();
  }

  // What UpdateConnections does with the records once they are built: the
  // plaintext written in a work folder and encrypted into the connection
  // file's place. The claim goes afterwards.
  bool Write(const std::string& plaintext) {
    bool placed = false;
    {
      Work work(*this, true);
      const std::string plain = work.NewFile();
      {
        // In one piece, as the store's record file writes what it gathered when closed.
        const auto file = platform_.OpenRecordFile(plain);
        file->Append(reinterpret_cast<const unsigned char*>(plaintext.data()), plaintext.size());
        file->Close();
      }
      placed = EncryptIntoPlace(work, plain, plaintext) && work.Finish();
    }
    claim_.reset();
    return placed;
  }

  // What the last read decrypted.
  const std::string& Plaintext() const { return plaintext_; }

 private:
  // One operation's work folder and the files the store names in it.
  class Work {
   public:
    Work(StoreFloor& floor, bool toReplace) : floor_(floor) {
      floor_.platform_.Inspect(floor_.connection_, toReplace);
      folder_ = floor_.platform_.MakeWorkFolder(floor_.folder_, &vek::WorkArea::NameFor);
      const std::string& path = folder_->Path();
      name_ = path.substr(path.find_last_of('\\') + 1);
    }
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
    // A floor whose check failed ends the run; it leaves no plaintext behind either.
    ~Work() {
      if (!folder_) return;
      try {
        Finish();
      } catch (...) {
      }
    }

    std::string Path(const std::string& name) const { return vek::BuildPath(folder_->Path(), name); }
    // Vekconex.tmp, Vekconex2.tmp, ...: a new name for every file, as the store gives.
    std::string NewFile() {
      ++files_;
      return Path(files_ == 1 ? std::string("Vekconex.tmp") : "Vekconex" + std::string(1, char('0' + files_)) + ".tmp");
    }
    std::string Decrypt(const std::string& source) {
      std::string destination = NewFile();
      floor_.platform_.CallDecryptFile(source, destination, floor_.key_);
      return destination;
    }
    bool DecryptsTo(const std::string& source, const std::string& expected) {
      const std::string plain = Decrypt(source);
      return floor_.platform_.FindFirstEntry(plain) && floor_.platform_.ReadWholeFile(plain) == expected;
    }
    bool Finish() {
      for (const vek::FolderEntry& entry : floor_.platform_.ListEntries(folder_->Path(), "")) {
        if (!floor_.platform_.RemoveEntry(floor_.folder_, vek::BuildPath(name_, entry.name))) return false;
      }
      folder_->Remove();
      folder_.reset();
      return true;
    }

   private:
    StoreFloor& floor_;
    std::unique_ptr<vek::WorkFolder> folder_;
    std::string name_;
    int files_ = 0;
  };

  bool EncryptIntoPlace(Work& work, const std::string& plain, const std::string& plaintext) {
    const std::string newPath = work.Path(std::string(vek::WorkArea::kNewConnectionFile));
    {
      const auto seed = platform_.CreateOwnFile(newPath);
      if (!seed) return false;
      seed->Write(encrypted_);
    }
    platform_.CallEncryptFile(plain, newPath, key_);
    const std::string written = platform_.ReadWholeFile(newPath);
    if (written.empty() || !work.DecryptsTo(newPath, plaintext)) return false;
    const auto file = platform_.OpenOwnFile(newPath);
    if (file->Read() != written) return false;
    if (platform_.ReadWholeFile(connection_) != encrypted_) return false;
    file->Replace(connection_);
    encrypted_ = written;
    return true;
  }

  vek::Platform& platform_;
  const std::string folder_, connection_, key_;
  std::unique_ptr<vek::FolderClaim> claim_;
  // The connection file's bytes as last read or placed: what a write expects to replace.
  std::string encrypted_;
  std::string plaintext_;
};

}  // namespace vekbench
