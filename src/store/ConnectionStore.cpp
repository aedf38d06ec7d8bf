#include "ConnectionStore.h"

#include "ConnectionPlan.h"
#include "ConnectionStoreSteps.h"

namespace vek {

namespace {

constexpr std::string_view kLoadSentence = "Ha ocurrido el siguiente error al leer el archivo de conexiones del VEK ";
constexpr std::string_view kUpdateSentence = "Ha ocurrido el siguiente error al actualizar la configuración del VEK ";

// The record count is a signed 16-bit value in VEK's own format.
constexpr std::uint64_t kMaxRecords = 32767;

}  // namespace

namespace storeops {

std::string AnsiPath(const std::wstring& path) {
  std::optional<std::string> ansi = ToAnsiLossless(path);
  if (!ansi) throw StoreFailure(describe::PathNotAnsi(path));
  return std::move(*ansi);
}

StoreOutcome Refused(std::string_view sentence, std::wstring description) {
  StoreOutcome outcome;
  outcome.succeeded = false;
  outcome.sentence = describe::Wide(sentence);
  outcome.description = std::move(description);
  return outcome;
}

}  // namespace storeops

using storeops::AnsiPath;
using storeops::Refused;

// The folder's paths, valid until the next call; null, with the reason in
// `refusal`, when the code page cannot hold one of them.
const ConnectionStore::Paths* ConnectionStore::PathsOf(const std::wstring& folder, std::wstring* refusal) {
  if (paths_ && paths_->folder == folder) return paths_.get();
  try {
    paths_ = std::make_unique<const Paths>(folder);
  } catch (...) {
    *refusal = describe::CurrentFailure();
    return nullptr;
  }
  return paths_.get();
}

bool FileExists(Platform& platform, const std::wstring& path) {
  const std::optional<std::string> ansi = ToAnsiLossless(path);
  return ansi && platform.FindFirstEntry(*ansi);
}

ConnectionStore::ConnectionStore(Platform& platform) : platform_(platform) {}
ConnectionStore::~ConnectionStore() = default;

// Claims the folder for this store; what stands in the way, if anything.
std::optional<std::wstring> ConnectionStore::Claim(const std::wstring& folder, const Paths& paths) {
  lock_.reset();
  try {
    lock_ = platform_.LockFolder(paths.folderAnsi);
  } catch (...) {
    return describe::CurrentFailure();
  }
  if (!lock_) return describe::FolderBusy(folder);
  lockedFolder_ = paths.folderAnsi;
  return std::nullopt;
}

// Before an operation that starts by decrypting into the temporary file: what
// stands in the way, if anything. The only good copy of the connections, kept
// by an earlier failure, is never taken for a leftover; and a second instance
// working on the same folder would share the temporary file.
std::optional<std::wstring> ConnectionStore::Begin(const std::wstring& folder, const Paths& paths) {
  if (keptPlaintext_ == paths.tempAnsi) {
    if (FileExists(platform_, paths.temp)) return describe::KeptPlaintextPending(paths.temp);
    keptPlaintext_.clear();
  }
  return Claim(folder, paths);
}

void ConnectionStore::DeleteIfPresent(const std::string& path) {
  if (platform_.FindFirstEntry(path)) platform_.DeleteFileAt(path);
}

// Reads the plaintext that a decrypt of `source` left in the temporary file into
// `table`, after checking that it is connection records. `count` is set to
// their number as soon as it is known, as VEK's own reading does.
void ConnectionStore::ReadDecrypted(const Paths& paths, const std::wstring& source,
                                    std::array<ConnectionRecord, kSlots>& table, std::int32_t& count) {
  // Closed when this returns or throws, before the trap's path runs, which
  // deletes the file (and so can the next attempt in this run).
  const auto file = platform_.OpenRecordFile(paths.tempAnsi);
  const std::uint64_t length = file->Length();
  if (length == 0) throw StoreFailure(describe::NotDecrypted(source));
  const std::uint64_t records = length / kRecordSize;
  // Without one whole record there is nothing to rewrite, and the update
  // would replace the file with an empty one.
  if (records == 0) throw StoreFailure(describe::NoRecords(source, length));
  if (records > kMaxRecords) throw StoreFailure(describe::Overflow(paths.temp, length));
  count = static_cast<std::int32_t>(records);
  for (std::int32_t i = 1; i <= count; ++i) {
    if (i > kSlots) throw StoreFailure(describe::TooManyRecords(paths.temp, count));
    RecordBytes bytes{};
    file->ReadAt(static_cast<std::uint64_t>(i - 1) * kRecordSize, bytes.data(), bytes.size());
    // A wrong key, or a damaged file, may decrypt to bytes of the right
    // length: they are no connections, and must never be written back.
    if (!LooksLikeConnection(bytes)) throw StoreFailure(describe::NotConnections(source));
    table[static_cast<std::size_t>(i - 1)] = ReadRecord(bytes);
  }
  file->Close();
}

StoreOutcome ConnectionStore::LoadConnections(const std::wstring& folder, const std::string& fileCipherKey) {
  return Load(folder, fileCipherKey, true);
}

StoreOutcome ConnectionStore::ReadConnections(const std::wstring& folder, const std::string& fileCipherKey) {
  return Load(folder, fileCipherKey, false);
}

StoreOutcome ConnectionStore::Load(const std::wstring& folder, const std::string& key, bool writeBack) {
  lock_.reset();
  std::wstring refusal;
  const Paths* const found = PathsOf(folder, &refusal);
  if (found == nullptr) return Refused(kLoadSentence, refusal);
  const Paths& paths = *found;

  if (std::optional<std::wstring> refused = Begin(folder, paths)) return Refused(kLoadSentence, std::move(*refused));

  // Nothing has been written yet: a failure here is not the load's to report.
  try {
    DeleteIfPresent(paths.tempAnsi);
    platform_.CallDecryptFile(paths.connectionAnsi, paths.tempAnsi, key);
  } catch (...) {
    lock_.reset();
    throw UntrappedFailure(describe::CurrentFailure());
  }

  StoreOutcome outcome = Trapped(kLoadSentence, paths.tempAnsi, [&] {
    // A decrypt that left no plaintext, or an empty one, must never be encrypted
    // back: that would replace the user's connections with an empty file.
    if (!platform_.FindFirstEntry(paths.tempAnsi)) throw StoreFailure(describe::NotDecrypted(paths.connection));
    Original original{platform_.ReadWholeFile(paths.connectionAnsi), {}};
    ReadDecrypted(paths, paths.connection, connectionTable_, connectionCount_);
    // The whole plaintext goes back, bytes behind the last record included.
    original.plaintext = platform_.ReadWholeFile(paths.tempAnsi);
    // The write-back replaces the only encrypted copy, so the plaintext must be
    // what the file really holds: a second decrypt has to give the same bytes.
    std::wstring why;
    if (!DecryptsTo(paths, key, original.plaintext, &why)) {
      throw StoreFailure(describe::DecryptDisagrees(paths.connection) + (why.empty() ? L"" : L" " + why));
    }
    if (writeBack) {
      // The update compares the file with what this load left in it.
      original.encrypted = EncryptAndVerify(paths, key, original.plaintext, original);
    } else {
      DeleteIfPresent(paths.tempAnsi);
    }
    loaded_ = std::move(original);
  });
  if (!outcome) lock_.reset();
  return outcome;
}

StoreOutcome ConnectionStore::UpdateConnections(const std::wstring& folder, const std::wstring& dnsHostName,
                                                const std::string& fileCipherKey) {
  std::wstring refusal;
  const Paths* const found = PathsOf(folder, &refusal);
  if (found == nullptr) return Refused(kUpdateSentence, refusal);
  const Paths& paths = *found;
  if (!lock_ || lockedFolder_ != paths.folderAnsi) {
    if (std::optional<std::wstring> busy = Claim(folder, paths)) return Refused(kUpdateSentence, std::move(*busy));
  }
  StoreOutcome outcome = Trapped(kUpdateSentence, paths.tempAnsi, [&] {
    DeleteIfPresent(paths.tempAnsi);
    std::string plaintext;
    plaintext.reserve(std::size_t{kSlots} * kRecordSize);
    decltype(ConnectionRecord::Address) hostAddress;
    hostAddress.Store(dnsHostName);
    {
      const auto file = platform_.OpenRecordFile(paths.tempAnsi);
      for (std::int32_t b = 1; b <= connectionCount_; ++b) {
        if (b > kSlots) throw StoreFailure(describe::TooManyRecords(paths.connection, connectionCount_));
        ConnectionRecord& slot = connectionTable_[static_cast<std::size_t>(b - 1)];
        // The one rule for what the update does to a record; the plan shows it.
        UpdateRecord(slot, static_cast<std::int16_t>(b), hostAddress);
        const RecordBytes bytes = WriteRecord(slot);
        file->Append(bytes.data(), bytes.size());
        plaintext.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      }
      file->Close();
    }
    // What is now in the file, checked, is what a later update compares it with.
    std::string written = EncryptAndVerify(paths, fileCipherKey, plaintext, loaded_);
    loaded_ = Original{std::move(written), std::move(plaintext)};
  });
  lock_.reset();
  return outcome;
}

// Whether the connection file now decrypts to exactly `expected`. The check uses
// the temporary file's path, as every decrypt does, and leaves the decrypted copy
// there for the caller to delete. `why` receives what made the check impossible.
bool ConnectionStore::DecryptsTo(const Paths& paths, const std::string& key, const std::string& expected,
                                 std::wstring* why) {
  return DecryptsTo(paths.connectionAnsi, paths, key, expected, why);
}

// The same check of another encrypted file, `source`.
bool ConnectionStore::DecryptsTo(const std::string& source, const Paths& paths, const std::string& key,
                                 const std::string& expected, std::wstring* why) {
  try {
    DeleteIfPresent(paths.tempAnsi);
    platform_.CallDecryptFile(source, paths.tempAnsi, key);
    return platform_.FindFirstEntry(paths.tempAnsi) && platform_.ReadWholeFile(paths.tempAnsi) == expected;
  } catch (...) {
    if (why != nullptr) *why = describe::CurrentFailure();
    return false;
  }
}

// Brings the connection file back to what it held before this operation wrote
// it, and checks that it decrypts to the original plaintext again. First the
// encrypted bytes it had are written back as they were: that is exactly what VEK
// had, and asks nothing of the library that has just misbehaved. Failing that,
// the library encrypts the original plaintext once more.
bool ConnectionStore::PutBack(const Paths& paths, const std::string& key, const Original& original) {
  try {
    platform_.WriteWholeFile(paths.connectionAnsi, original.encrypted);
  } catch (...) {
    // The file may still be whole: the check below tells.
  }
  if (!original.plaintextKnown) {
    // Nothing to decrypt it to: the bytes themselves must be back.
    try {
      return platform_.ReadWholeFile(paths.connectionAnsi) == original.encrypted;
    } catch (...) {
      return false;
    }
  }
  if (DecryptsTo(paths, key, original.plaintext, nullptr)) return true;
  try {
    DeleteIfPresent(paths.tempAnsi);
    platform_.WriteWholeFile(paths.tempAnsi, original.plaintext);
    platform_.CallEncryptFile(paths.tempAnsi, paths.connectionAnsi, key);
  } catch (...) {
    return false;
  }
  return DecryptsTo(paths, key, original.plaintext, nullptr);
}

// VEK's library tells its caller nothing about how an encryption went. The
// connection file counts as written only once it decrypts to exactly what was
// meant to be in it; otherwise it is brought back to the original, and when even
// that cannot be done the original plaintext is kept, as the only good copy left.
// Gives the encrypted bytes that were checked.
std::string ConnectionStore::EncryptAndVerify(const Paths& paths, const std::string& key, const std::string& plaintext,
                                              const Original& original) {
  // VEK may have saved the file since it was read: that is not ours to overwrite.
  if (platform_.ReadWholeFile(paths.connectionAnsi) != original.encrypted) {
    throw StoreFailure(describe::ChangedMeanwhile(paths.connection));
  }
  // The entry is looked up before it runs: when it cannot be found, nothing was written.
  platform_.CallEncryptFile(paths.tempAnsi, paths.connectionAnsi, key);
  fileState_ = ConnectionFileState::NotRestored;
  std::wstring why;
  std::string written;
  bool read = true;
  try {
    written = platform_.ReadWholeFile(paths.connectionAnsi);
  } catch (...) {
    why = describe::CurrentFailure();
    read = false;
  }
  if (read && DecryptsTo(paths, key, plaintext, &why)) {
    fileState_ = plaintext == original.plaintext ? ConnectionFileState::Unchanged : ConnectionFileState::Rewritten;
    try {
      DeleteIfPresent(paths.tempAnsi);
    } catch (...) {
      throw StoreFailure(describe::CurrentFailure() + L" " + describe::Written(paths.connection));
    }
    return written;
  }
  std::wstring description = describe::NotVerified(paths.connection);
  if (!why.empty()) description += L" " + why;
  PutBackOrKeep(paths, key, original, std::move(description), L"");
}

// After a write that could not be verified: brings the connection file back to
// `original` and says so, or says that it could not, keeping the original
// plaintext as the only good copy when it is known. `untouched`, when given,
// names the file that the operation only read and that is still whole.
void ConnectionStore::PutBackOrKeep(const Paths& paths, const std::string& key, const Original& original,
                                    std::wstring description, const std::wstring& untouched) {
  if (PutBack(paths, key, original)) {
    fileState_ = ConnectionFileState::Unchanged;
    throw StoreFailure(description + L" " + describe::Restored());
  }
  description += L" " + describe::NotRestored(paths.connection);
  if (!untouched.empty()) description += L" " + describe::CopyUntouched(untouched);
  if (original.plaintextKnown) {
    try {
      platform_.WriteWholeFile(paths.tempAnsi, original.plaintext);
      keepPlaintext_ = true;
      description += L" " + describe::PlaintextKept(paths.temp);
    } catch (...) {
      description += L" " + describe::PlaintextNotKept(paths.temp);
    }
  }
  throw StoreFailure(description);
}

std::uint64_t ConnectionStore::TrailingBytes() const {
  const std::uint64_t records = static_cast<std::uint64_t>(connectionCount_) * kRecordSize;
  return loaded_.plaintext.size() > records ? loaded_.plaintext.size() - records : 0;
}

}  // namespace vek
