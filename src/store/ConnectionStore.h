// The connection store: VEK's connection table, filled from the encrypted
// connection file and written back to it with LAN addresses rewritten.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ConnectionRecord.h"
#include "Platform.h"

namespace vek {

inline constexpr std::wstring_view kApplicationTitle = L"VekDns";

// Whether the path names an existing file or folder (wildcards match too).
bool FileExists(Platform& platform, const std::wstring& path);

class ConnectionStore {
 public:
  static constexpr int kSlots = 26;

  explicit ConnectionStore(Platform& platform) : platform_(platform) {}

  // Decrypts the connection file in `folder`, reads its records into the table
  // and encrypts it back. False after the store's own message box. A failure
  // before the decrypt has run throws UntrappedFailure, with nothing written.
  bool LoadConnections(const std::wstring& folder, const std::string& fileCipherKey);

  // Renumbers every loaded record, gives every LAN record `dnsHostName` as its
  // address and encrypts the records over the connection file. False after the
  // store's own message box.
  bool UpdateConnections(const std::wstring& folder, const std::wstring& dnsHostName, const std::string& fileCipherKey);

  std::int32_t ConnectionCount() const { return connectionCount_; }
  // Slot 1 to 26.
  const ConnectionRecord& Slot(int n) const { return connectionTable_.at(static_cast<std::size_t>(n - 1)); }

 private:
  template <typename Steps>
  bool Trapped(std::wstring_view sentence, const std::wstring& tempPath, Steps&& steps);
  // The connection file as it was before an operation wrote it: its encrypted
  // bytes, and the plaintext they decrypt to.
  struct Original {
    std::string encrypted;
    std::string plaintext;
  };
  void EncryptAndVerify(const std::wstring& tempPath, const std::wstring& connectionPath, const std::string& key,
                        const std::string& plaintext, const Original& original);
  bool Decrypts(const std::wstring& connectionPath, const std::wstring& tempPath, const std::string& key,
                const std::string& expected, std::wstring* why);
  bool PutBack(const std::wstring& connectionPath, const std::wstring& tempPath, const std::string& key,
               const Original& original);
  void DeleteIfPresent(const std::wstring& path);

  Platform& platform_;
  std::array<ConnectionRecord, kSlots> connectionTable_{};
  std::int32_t connectionCount_ = 0;
  // What the last successful load decrypted, bytes behind the last record
  // included: the update puts it back if its own write cannot be verified.
  std::string loadedPlaintext_;
  bool keepPlaintext_ = false;  // set when the plaintext is the only good copy left
};

}  // namespace vek
