#include "ConnectionStore.h"

#include <new>

#include "AnsiText.h"
#include "ConnectionFiles.h"
#include "StoreFailure.h"

namespace vek {

namespace {

constexpr std::wstring_view kLoadSentence = L"Ha ocurrido el siguiente error al leer el archivo de conexiones del VEK ";
constexpr std::wstring_view kUpdateSentence = L"Ha ocurrido el siguiente error al actualizar la configuración del VEK ";

// The record count is a signed 16-bit value in VEK's own format.
constexpr std::uint64_t kMaxRecords = 32767;

}  // namespace

bool FileExists(Platform& platform, const std::wstring& path) { return platform.FindFirstEntry(ToAnsi(path)); }

void ConnectionStore::DeleteIfPresent(const std::wstring& path) {
  if (FileExists(platform_, path)) platform_.DeleteFileAt(ToAnsi(path));
}

// An operation's error trap: any failure in `steps` ends them, is shown in the
// operation's message box, and makes the operation's result false. The
// plaintext of the user's connections is not left lying in the folder, unless
// it has become the only good copy of them.
template <typename Steps>
bool ConnectionStore::Trapped(std::wstring_view sentence, const std::wstring& tempPath, Steps&& steps) {
  keepPlaintext_ = false;
  std::wstring description;
  try {
    steps();
    return true;
  } catch (const StoreFailure& failure) {
    description = failure.Description();
  } catch (const std::bad_alloc&) {
    description = describe::OutOfMemory();
  }
  if (!keepPlaintext_) {
    try {
      DeleteIfPresent(tempPath);
    } catch (const StoreFailure&) {
      description += L" " + describe::PlaintextLeft(tempPath);
    }
  }
  platform_.ShowMessage(std::wstring(sentence) + L"\r\n" + description, std::wstring(kApplicationTitle));
  return false;
}

bool ConnectionStore::LoadConnections(const std::wstring& folder, const std::string& fileCipherKey) {
  const std::wstring connectionPath = BuildPath(folder, ConnectionFile);
  const std::wstring tempPath = BuildPath(folder, ConnectionTempFile);

  // Nothing has been written yet: a failure here is not the load's to report.
  try {
    DeleteIfPresent(tempPath);
    platform_.CallDecryptFile(ToAnsi(connectionPath), ToAnsi(tempPath), fileCipherKey);
  } catch (const StoreFailure& failure) {
    throw UntrappedFailure(failure.Description());
  }

  return Trapped(kLoadSentence, tempPath, [&] {
    // A decrypt that left no plaintext, or an empty one, must never be encrypted
    // back: that would replace the user's connections with an empty file.
    if (!FileExists(platform_, tempPath)) throw StoreFailure(describe::NotDecrypted(connectionPath));
    const std::string previousEncrypted = platform_.ReadWholeFile(ToAnsi(connectionPath));
    {
      // Scoped so that every failure below closes the file before the trap's
      // path runs, which deletes it (and so can the next attempt in this run).
      const auto file = platform_.OpenRecordFile(ToAnsi(tempPath));
      const std::uint64_t length = file->Length();
      if (length == 0) throw StoreFailure(describe::NotDecrypted(connectionPath));
      const std::uint64_t records = length / kRecordSize;
      if (records > kMaxRecords) throw StoreFailure(describe::Overflow(tempPath, length));
      connectionCount_ = static_cast<std::int32_t>(records);
      for (std::int32_t i = 1; i <= connectionCount_; ++i) {
        if (i > kSlots) throw StoreFailure(describe::TooManyRecords(tempPath, connectionCount_));
        RecordBytes bytes{};
        file->ReadAt(static_cast<std::uint64_t>(i - 1) * kRecordSize, bytes.data(), bytes.size());
        connectionTable_[static_cast<std::size_t>(i - 1)] = ReadRecord(bytes);
      }
      file->Close();
    }
    // The whole plaintext goes back, bytes behind the last record included.
    const std::string plaintext = platform_.ReadWholeFile(ToAnsi(tempPath));
    EncryptAndVerify(tempPath, connectionPath, fileCipherKey, plaintext, previousEncrypted);
  });
}

bool ConnectionStore::UpdateConnections(const std::wstring& folder, const std::wstring& dnsHostName,
                                        const std::string& fileCipherKey) {
  const std::wstring connectionPath = BuildPath(folder, ConnectionFile);
  const std::wstring tempPath = BuildPath(folder, ConnectionTempFile);
  return Trapped(kUpdateSentence, tempPath, [&] {
    DeleteIfPresent(tempPath);
    const std::string previousEncrypted = platform_.ReadWholeFile(ToAnsi(connectionPath));
    std::string plaintext;
    {
      const auto file = platform_.OpenRecordFile(ToAnsi(tempPath));
      for (std::int32_t b = 1; b <= connectionCount_; ++b) {
        if (b > kSlots) throw StoreFailure(describe::TooManyRecords(connectionPath, connectionCount_));
        ConnectionRecord& slot = connectionTable_[static_cast<std::size_t>(b - 1)];
        slot.Number = static_cast<std::int16_t>(b);
        if (IsLanConnection(slot.ConnType.Text())) slot.Address.Store(dnsHostName);
        const RecordBytes bytes = WriteRecord(slot);
        file->Append(bytes.data(), bytes.size());
        plaintext.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      }
      file->Close();
    }
    EncryptAndVerify(tempPath, connectionPath, fileCipherKey, plaintext, previousEncrypted);
  });
}

// VEK's library tells its caller nothing about how an encryption went. Before the
// connection file is trusted, it is decrypted again and compared with what was
// meant to be in it; when that fails, the encrypted content it had before this
// write is put back, so that the user's connections are never lost.
void ConnectionStore::EncryptAndVerify(const std::wstring& tempPath, const std::wstring& connectionPath,
                                       const std::string& key, const std::string& plaintext,
                                       const std::string& previousEncrypted) {
  const std::string tempAnsi = ToAnsi(tempPath);
  const std::string connectionAnsi = ToAnsi(connectionPath);
  platform_.CallEncryptFile(tempAnsi, connectionAnsi, key);
  try {
    DeleteIfPresent(tempPath);
    platform_.CallDecryptFile(connectionAnsi, tempAnsi, key);
    const bool verified = FileExists(platform_, tempPath) && platform_.ReadWholeFile(tempAnsi) == plaintext;
    if (!verified) throw StoreFailure(describe::NotVerified(connectionPath));
  } catch (const StoreFailure& failure) {
    try {
      platform_.WriteWholeFile(connectionAnsi, previousEncrypted);
    } catch (const StoreFailure& restore) {
      // The connections may now exist nowhere but in memory: they are kept in
      // plaintext, for the user to recover.
      std::wstring description =
          failure.Description() + L" " + describe::NotRestored(connectionPath, restore.Description());
      try {
        platform_.WriteWholeFile(tempAnsi, plaintext);
        keepPlaintext_ = true;
        description += L" " + describe::PlaintextKept(tempPath);
      } catch (const StoreFailure&) {
      }
      throw StoreFailure(description);
    }
    throw StoreFailure(failure.Description() + L" " + describe::Restored());
  }
  DeleteIfPresent(tempPath);
}

}  // namespace vek
