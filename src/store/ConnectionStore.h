// The connection store: VEK's connection table, filled from the encrypted
// connection file and written back to it with LAN addresses rewritten. It shows
// nothing itself: every operation returns its outcome, and the front end (the
// window, the console program) presents it.
//
// The connection file is never written in place. Every operation works in a
// folder of its own inside the installation folder, and a new connection file
// takes the old one's place in one step, once it has been checked to decrypt to
// exactly what was meant. So at every instant, a run killed included, the
// connection file holds its old bytes or the new, verified ones; and whatever a
// run cut short left, the next one recognises and settles (WorkArea).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ConnectionRecord.h"
#include "Platform.h"
#include "StoreFailure.h"
#include "StoreFolder.h"
#include "StoreOutcome.h"
#include "WriteLedger.h"

namespace vek {

class StoreJob;
struct Done;

// Whether the path names an existing file or folder (wildcards match too). A
// path that the ANSI code page cannot hold names nothing this program may touch.
bool FileExists(Platform& platform, const std::wstring& path);

class ConnectionStore {
 public:
  static constexpr int kSlots = kConnectionSlots;

  explicit ConnectionStore(Platform& platform);
  ~ConnectionStore();
  // Where every verified connection file and every copy this store writes is
  // recorded from now on, and where restaurar --ultima finds its copy; none:
  // nothing is recorded, and --ultima finds no copy.
  void UseLedger(WriteLedger* ledger) { ledger_ = ledger; }
  ConnectionStore(const ConnectionStore&) = delete;
  ConnectionStore& operator=(const ConnectionStore&) = delete;

  // Decrypts the connection file in `folder`, reads its records into the table
  // and encrypts them back in its place. A failure of the library's decrypt
  // entry itself (no library, no entry) throws UntrappedFailure, with nothing
  // written.
  StoreOutcome LoadConnections(const std::wstring& folder, const std::string& fileCipherKey);

  // The same reading and checks, without the write-back: the connection file is
  // never written. What a check of pending changes needs; whether the file can
  // be replaced is the update's to find out, when there is something to write.
  // `forUpdate`: an update is to follow, so nothing is read while VEK runs.
  StoreOutcome ReadConnections(const std::wstring& folder, const std::string& fileCipherKey, bool forUpdate = false);

  // Renumbers every loaded record, gives every LAN record `dnsHostName` as its
  // address and puts the records, encrypted and checked, in the connection
  // file's place.
  StoreOutcome UpdateConnections(const std::wstring& folder, const std::wstring& dnsHostName,
                                 const std::string& fileCipherKey);

  // aplicar with nothing to change: records in the ledger the connection file
  // that the last read of `folder` found, checked to decrypt to connections,
  // as the one in place (operation "comprobado"), when it still holds the
  // bytes read; so that detection knows a file that had the host before any
  // run wrote it. Nothing is written to the folder. A notice when it could not
  // be recorded; nothing when it was, or when there is no ledger or no read.
  std::wstring RecordUnchanged(const std::wstring& folder);

  // Keeps the connection file's encrypted bytes, exactly as the last read of
  // `folder` found them, in a new file beside it named Vekconex-<stamp>.cfg (a
  // number is added when that name is taken: no entry is ever overwritten),
  // read back and compared. `copyPath` receives its path. Needs a successful
  // read of the same folder first; nothing is written to the connection file.
  StoreOutcome KeepEncryptedCopy(const std::wstring& folder, const std::wstring& stamp, std::wstring* copyPath);

  // Puts the encrypted copy `copyPath` in the place of the connection file of
  // `folder`, once it has been checked to decrypt (twice, the same) to
  // connection records. A failure of the library's decrypt entry itself throws
  // UntrappedFailure, with nothing written.
  StoreOutcome RestoreConnections(const std::wstring& folder, const std::wstring& copyPath,
                                  const std::string& fileCipherKey);

  // The same with the newest copy that this program itself kept of a
  // connection file that held connections, as the ledger records it, and
  // whose bytes still have the sum recorded: never one chosen by its name. A
  // copy of a damaged file (recuperar's) is never taken; one with a copy's
  // name that the ledger does not know is named in a notice and left for a
  // person. `copyPath` receives the copy's path.
  // `ledger`: where the copies are recorded (none: there is no copy to take).
  StoreOutcome RestoreNewestCopy(const std::wstring& folder, const std::string& fileCipherKey, Ledger* ledger,
                                 std::wstring* copyPath);

  // Encrypts a plaintext into the place of the connection file, checked, and
  // then removes it when it is a leftover of `folder`: `plaintextPath`, or when
  // empty the one plaintext that a run of this program cut short left
  // (RecoverableLeftovers), and then only when the connection file does not
  // decrypt to connections; when it does, nothing is written, what earlier
  // runs left goes, and `recovered` stays empty. The connection file as it
  // was is kept first in a copy named Vekconex-roto-<stamp>.cfg. Unless
  // `confirmed`, the plaintext is only read and checked, and nothing is
  // written. `recovered` and `copyPath` receive the two paths; the table
  // (ConnectionCount, Slot) holds the plaintext's records.
  StoreOutcome RecoverConnections(const std::wstring& folder, const std::wstring& plaintextPath,
                                  const std::wstring& stamp, const std::string& fileCipherKey,
                                  std::wstring* recovered, std::wstring* copyPath, bool confirmed = true);

  std::int32_t ConnectionCount() const { return connectionCount_; }
  // Bytes that the last load found behind its last whole record.
  std::uint64_t TrailingBytes() const;
  // Slot 1 to 26.
  const ConnectionRecord& Slot(int n) const { return connectionTable_.at(static_cast<std::size_t>(n - 1)); }

 private:
  StoreOutcome Read(const std::wstring& folder, const std::string& key, bool writeBack, bool forUpdate);
  template <typename ReadCopy>
  StoreOutcome Restore(const std::wstring& folder, const std::string& key, ReadCopy&& readCopy);
  // The ledger's: the connection file now holds `encrypted`, of `plaintext`;
  // the copy `copyPath` holds `encrypted`. What could not be recorded is a notice.
  void RecordFile(Done& done, const StorePaths& paths, const std::string& encrypted, const std::string& plaintext,
                  std::string_view operation);
  void RecordCopy(Done& done, const StorePaths& paths, const std::wstring& copyPath, const std::string& encrypted,
                  CopyOf of);
  // restaurar --ultima's copy, read and vouched for by the ledger: its bytes.
  std::string VouchedNewestCopy(const StorePaths& paths, Ledger* ledger, std::wstring& copyPath,
                                std::vector<std::wstring>& notices);
  // `changes`: the operation replaces the connection file, or reads for one that will.
  template <typename First>
  std::unique_ptr<StoreJob> Begin(std::string_view sentence, const std::wstring& folder, bool toReplace, bool changes,
                             StoreOutcome& refused, First&& first);

  Platform& platform_;
  WriteLedger* ledger_ = nullptr;
  std::array<ConnectionRecord, kSlots> connectionTable_{};
  std::int32_t connectionCount_ = 0;
  // What the last successful load decrypted, bytes behind the last record
  // included, and the encrypted bytes it left in the connection file: the update
  // refuses to replace a file that someone else has saved since.
  std::string loadedEncrypted_;
  std::string loadedPlaintext_;
  // The folder of the last successful read and its claim, which the read
  // hands on to the copy or update that follows, so that no other run may come
  // in between. Any other operation ends it.
  struct Held {
    std::string folder;
    std::unique_ptr<FolderClaim> claim;
  };
  std::optional<Held> held_;
};

}  // namespace vek
