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
    Original original{platform_.ReadWholeFile(ToAnsi(connectionPath)), {}};
    {
      // Scoped so that every failure below closes the file before the trap's
      // path runs, which deletes it (and so can the next attempt in this run).
      const auto file = platform_.OpenRecordFile(ToAnsi(tempPath));
      const std::uint64_t length = file->Length();
      if (length == 0) throw StoreFailure(describe::NotDecrypted(connectionPath));
      const std::uint64_t records = length / kRecordSize;
      // Without one whole record there is nothing to rewrite, and the update
      // would replace the file with an empty one.
      if (records == 0) throw StoreFailure(describe::NoRecords(connectionPath, length));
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
    original.plaintext = platform_.ReadWholeFile(ToAnsi(tempPath));
    // The write-back replaces the only encrypted copy, so the plaintext must be
    // what the file really holds: a second decrypt has to give the same bytes.
    std::wstring why;
    if (!Decrypts(connectionPath, tempPath, fileCipherKey, original.plaintext, &why)) {
      throw StoreFailure(describe::DecryptDisagrees(connectionPath) + (why.empty() ? L"" : L" " + why));
    }
    EncryptAndVerify(tempPath, connectionPath, fileCipherKey, original.plaintext, original);
    loadedPlaintext_ = std::move(original.plaintext);
  });
}

bool ConnectionStore::UpdateConnections(const std::wstring& folder, const std::wstring& dnsHostName,
                                        const std::string& fileCipherKey) {
  const std::wstring connectionPath = BuildPath(folder, ConnectionFile);
  const std::wstring tempPath = BuildPath(folder, ConnectionTempFile);
  return Trapped(kUpdateSentence, tempPath, [&] {
    DeleteIfPresent(tempPath);
    // What the load left: the file as it wrote it back, and the plaintext it decrypted.
    const Original original{platform_.ReadWholeFile(ToAnsi(connectionPath)), loadedPlaintext_};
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
    EncryptAndVerify(tempPath, connectionPath, fileCipherKey, plaintext, original);
  });
}

// Whether the connection file now decrypts to exactly `expected`. The check uses
// the temporary file's path, as every decrypt does, and leaves the decrypted copy
// there for the caller to delete. `why` receives what made the check impossible.
bool ConnectionStore::Decrypts(const std::wstring& connectionPath, const std::wstring& tempPath, const std::string& key,
                               const std::string& expected, std::wstring* why) {
  try {
    DeleteIfPresent(tempPath);
    platform_.CallDecryptFile(ToAnsi(connectionPath), ToAnsi(tempPath), key);
    return FileExists(platform_, tempPath) && platform_.ReadWholeFile(ToAnsi(tempPath)) == expected;
  } catch (const StoreFailure& failure) {
    if (why != nullptr) *why = failure.Description();
    return false;
  }
}

// Brings the connection file back to what it held before this operation wrote
// it, and checks that it decrypts to the original plaintext again. First the
// encrypted bytes it had are written back as they were: that is exactly what VEK
// had, and asks nothing of the library that has just misbehaved. Failing that,
// the library encrypts the original plaintext once more.
bool ConnectionStore::PutBack(const std::wstring& connectionPath, const std::wstring& tempPath, const std::string& key,
                              const Original& original) {
  try {
    platform_.WriteWholeFile(ToAnsi(connectionPath), original.encrypted);
  } catch (const StoreFailure&) {
    // The file may still be whole: the check below tells.
  }
  if (Decrypts(connectionPath, tempPath, key, original.plaintext, nullptr)) return true;
  try {
    DeleteIfPresent(tempPath);
    platform_.WriteWholeFile(ToAnsi(tempPath), original.plaintext);
    platform_.CallEncryptFile(ToAnsi(tempPath), ToAnsi(connectionPath), key);
  } catch (const StoreFailure&) {
    return false;
  }
  return Decrypts(connectionPath, tempPath, key, original.plaintext, nullptr);
}

// VEK's library tells its caller nothing about how an encryption went. The
// connection file counts as written only once it decrypts to exactly what was
// meant to be in it; otherwise it is brought back to the original, and when even
// that cannot be done the original plaintext is kept, as the only good copy left.
void ConnectionStore::EncryptAndVerify(const std::wstring& tempPath, const std::wstring& connectionPath,
                                       const std::string& key, const std::string& plaintext, const Original& original) {
  platform_.CallEncryptFile(ToAnsi(tempPath), ToAnsi(connectionPath), key);
  std::wstring why;
  if (Decrypts(connectionPath, tempPath, key, plaintext, &why)) {
    try {
      DeleteIfPresent(tempPath);
    } catch (const StoreFailure& failure) {
      throw StoreFailure(failure.Description() + L" " + describe::Written(connectionPath));
    }
    return;
  }
  std::wstring description = describe::NotVerified(connectionPath);
  if (!why.empty()) description += L" " + why;
  if (PutBack(connectionPath, tempPath, key, original)) {
    throw StoreFailure(description + L" " + describe::Restored());
  }
  description += L" " + describe::NotRestored(connectionPath);
  try {
    platform_.WriteWholeFile(ToAnsi(tempPath), original.plaintext);
    keepPlaintext_ = true;
    description += L" " + describe::PlaintextKept(tempPath);
  } catch (const StoreFailure&) {
    description += L" " + describe::PlaintextNotKept(tempPath);
  }
  throw StoreFailure(description);
}

}  // namespace vek
