// The connection store: VEK's connection table, filled from the encrypted
// connection file and written back to it with LAN addresses rewritten. It shows
// nothing itself: every operation returns its outcome, and the front end (the
// window, the console program) presents it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ConnectionRecord.h"
#include "Platform.h"

namespace vek {

inline constexpr std::wstring_view kApplicationTitle = L"VekDns";

// Whether the path names an existing file or folder (wildcards match too). A
// path that the ANSI code page cannot hold names nothing this program may touch.
bool FileExists(Platform& platform, const std::wstring& path);

// What an operation left in the connection file.
enum class ConnectionFileState {
  Unchanged,   // never written, or written back and checked to hold what it held
  Rewritten,   // holds the rewritten records, checked by decrypting
  NotRestored  // could not be brought back to a checked state
};

struct StoreOutcome {
  bool succeeded = true;
  std::wstring sentence;     // the operation's fixed sentence, when it failed
  std::wstring description;  // what went wrong, in Spanish
  ConnectionFileState file = ConnectionFileState::Unchanged;
  // Where the original connections are kept in plaintext, when that file has
  // become the only good copy of them.
  std::wstring plaintextKeptAt;

  explicit operator bool() const { return succeeded; }
  // The text of the failure box: the sentence, CR LF, the description.
  std::wstring Message() const { return sentence + L"\r\n" + description; }
};

class ConnectionStore {
 public:
  static constexpr int kSlots = 26;

  explicit ConnectionStore(Platform& platform);
  ~ConnectionStore();
  ConnectionStore(const ConnectionStore&) = delete;
  ConnectionStore& operator=(const ConnectionStore&) = delete;

  // Decrypts the connection file in `folder`, reads its records into the table
  // and encrypts it back. A failure before the decrypt has run throws
  // UntrappedFailure, with nothing written.
  StoreOutcome LoadConnections(const std::wstring& folder, const std::string& fileCipherKey);

  // The same reading and checks, without the write-back: the connection file is
  // never written. What a check of pending changes needs.
  StoreOutcome ReadConnections(const std::wstring& folder, const std::string& fileCipherKey);

  // Renumbers every loaded record, gives every LAN record `dnsHostName` as its
  // address and encrypts the records over the connection file.
  StoreOutcome UpdateConnections(const std::wstring& folder, const std::wstring& dnsHostName,
                                 const std::string& fileCipherKey);

  // Keeps the connection file's encrypted bytes, exactly as the last read of
  // `folder` found them, in a new file beside it named Vekconex-<stamp>.cfg (a
  // number is added when that name is taken: no file is ever overwritten), read
  // back and compared. `copyPath` receives its path. Needs a successful read of
  // the same folder first; nothing is written to the connection file.
  StoreOutcome KeepEncryptedCopy(const std::wstring& folder, const std::wstring& stamp, std::wstring* copyPath);

  // Puts the encrypted copy `copyPath` back as the connection file of `folder`,
  // byte for byte, once it has been checked to decrypt (twice, the same) to
  // connection records; then checks the file by decrypting it, and brings the
  // previous bytes back if it does not match. A failure before the copy's
  // decrypt has run throws UntrappedFailure, with nothing written.
  StoreOutcome RestoreConnections(const std::wstring& folder, const std::wstring& copyPath,
                                  const std::string& fileCipherKey);

  std::int32_t ConnectionCount() const { return connectionCount_; }
  // Bytes that the last load found behind its last whole record.
  std::uint64_t TrailingBytes() const;
  // Slot 1 to 26.
  const ConnectionRecord& Slot(int n) const { return connectionTable_.at(static_cast<std::size_t>(n - 1)); }

 private:
  struct Paths;
  // The connection file as it was before an operation wrote it: its encrypted
  // bytes, and the plaintext they decrypt to.
  struct Original {
    std::string encrypted;
    std::string plaintext;
    // False when the file did not decrypt reliably: only its bytes can tell
    // whether it was put back.
    bool plaintextKnown = true;
  };

  const Paths* PathsOf(const std::wstring& folder, std::wstring* refusal);
  StoreOutcome Load(const std::wstring& folder, const std::string& key, bool writeBack);
  template <typename Steps>
  StoreOutcome Trapped(std::string_view sentence, const std::string& tempPath, Steps&& steps);
  std::string EncryptAndVerify(const Paths& paths, const std::string& key, const std::string& plaintext,
                               const Original& original);
  void ReadDecrypted(const Paths& paths, const std::wstring& source, std::array<ConnectionRecord, kSlots>& table,
                     std::int32_t& count);
  bool DecryptsTo(const Paths& paths, const std::string& key, const std::string& expected, std::wstring* why);
  bool DecryptsTo(const std::string& source, const Paths& paths, const std::string& key, const std::string& expected,
                  std::wstring* why);
  [[noreturn]] void PutBackOrKeep(const Paths& paths, const std::string& key, const Original& original,
                                  std::wstring description, const std::wstring& untouched);
  bool PutBack(const Paths& paths, const std::string& key, const Original& original);
  void DeleteIfPresent(const std::string& path);
  std::optional<std::wstring> Claim(const std::wstring& folder, const Paths& paths);
  std::optional<std::wstring> Begin(const std::wstring& folder, const Paths& paths);

  Platform& platform_;
  // The paths of the folder last asked for: a load and the update that follows
  // it name the same files.
  std::unique_ptr<const Paths> paths_;
  std::array<ConnectionRecord, kSlots> connectionTable_{};
  std::int32_t connectionCount_ = 0;
  // What the last successful load decrypted, bytes behind the last record
  // included, and the encrypted bytes it left in the connection file: the update
  // puts them back if its own write cannot be verified, and refuses to write
  // over a file that someone else has saved since.
  Original loaded_;
  // This store's claim on the folder it works in, from a load until the update
  // that follows it has ended: a second instance must not share its temporary file.
  std::unique_ptr<FolderLock> lock_;
  std::string lockedFolder_;
  // Set while an operation runs, once the plaintext has become the only good copy.
  bool keepPlaintext_ = false;
  ConnectionFileState fileState_ = ConnectionFileState::Unchanged;
  // The temporary file that holds the only good copy of a folder's connections,
  // kept by an earlier failure in this process: no later load may delete it.
  std::string keptPlaintext_;
};

}  // namespace vek
