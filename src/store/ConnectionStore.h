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
// run cut short left, the next one recognises and settles (Leftovers.cpp).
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

namespace vek {

class StoreJob;

inline constexpr std::wstring_view kApplicationTitle = L"VekDns";

// Whether the path names an existing file or folder (wildcards match too). A
// path that the ANSI code page cannot hold names nothing this program may touch.
bool FileExists(Platform& platform, const std::wstring& path);

class ConnectionStore {
 public:
  static constexpr int kSlots = kConnectionSlots;

  explicit ConnectionStore(Platform& platform);
  ~ConnectionStore();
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

  // Encrypts a plaintext that an earlier run left (`plaintextPath`, or when
  // empty the one leftover of `folder` that holds connections) into the place
  // of the connection file, checked, and then removes it. The connection file
  // as it was is kept first in a copy, as KeepEncryptedCopy names it with
  // `stamp`. `recovered` and `copyPath` receive the two paths.
  StoreOutcome RecoverConnections(const std::wstring& folder, const std::wstring& plaintextPath,
                                  const std::wstring& stamp, const std::string& fileCipherKey,
                                  std::wstring* recovered, std::wstring* copyPath);

  std::int32_t ConnectionCount() const { return connectionCount_; }
  // Bytes that the last load found behind its last whole record.
  std::uint64_t TrailingBytes() const;
  // Slot 1 to 26.
  const ConnectionRecord& Slot(int n) const { return connectionTable_.at(static_cast<std::size_t>(n - 1)); }

 private:
  StoreOutcome Read(const std::wstring& folder, const std::string& key, bool writeBack, bool forUpdate);
  // `changes`: the operation replaces the connection file, or reads for one that will.
  template <typename First>
  std::unique_ptr<StoreJob> Begin(std::string_view sentence, const std::wstring& folder, bool toReplace, bool changes,
                             StoreOutcome& refused, First&& first);

  Platform& platform_;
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
