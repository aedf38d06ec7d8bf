#include "StoreJob.h"

#include "AnsiText.h"
#include "DecimalText.h"

namespace vek {

namespace {

// The record count is a signed 16-bit value in VEK's own format.
constexpr std::uint64_t kMaxRecords = 32767;

// How many numbered names a copy may try when its plain name is taken.
constexpr int kCopyNames = 100;

// The length of the longest path that the library gets for files of `folder`.
std::size_t LongestLibraryPath(std::wstring_view folder) {
  const bool separated = !folder.empty() && folder.back() == L'\\';
  return folder.size() + (separated ? 0 : 1) + kWorkPathExtra - 1;
}

}  // namespace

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

UsableFolder CheckInstallationFolder(Platform& platform, const std::wstring& folder) {
  const auto usable = [](const std::wstring& text) {
    return !text.empty() && ToAnsiLossless(text) && LongestLibraryPath(text) <= kMaxLibraryPath;
  };
  if (usable(folder)) return {folder, {}};
  // VEK's library and the platform's single-byte calls take the path in the
  // ANSI code page, where a name it cannot hold would become another one, and
  // no longer than MAX_PATH. The short form of such a folder may be both.
  const std::wstring shortName = platform.ShortPathName(folder);
  if (usable(shortName)) return {shortName, {}};
  if (!ToAnsiLossless(folder)) return {{}, describe::PathNotAnsi(folder)};
  return {{}, describe::PathTooLong(folder)};
}

ConnectionStore::Paths::Paths(const std::wstring& folderText)
    : folder(folderText), connection(BuildPath(folder, ConnectionFile)) {
  folderAnsi = AnsiPath(folder);
  connectionAnsi = AnsiPath(connection);
  if (LongestLibraryPath(folder) > kMaxLibraryPath) throw StoreFailure(describe::PathTooLong(folder));
}

std::optional<std::wstring> ConnectionStore::Job::Prepare(bool toReplace) {
  try {
    const FileFacts facts = platform_.Inspect(paths_.connectionAnsi, toReplace);
    if (facts.inUse) return describe::ConnectionFileInUse(paths_.connection);
    if (toReplace && facts.readOnly) return describe::ConnectionFileReadOnly(paths_.connection);
    work_ = platform_.MakeWorkFolder(paths_.folderAnsi);
  } catch (...) {
    return describe::CurrentFailure();
  }
  const std::string& path = work_->Path();
  workName_ = path.substr(path.find_last_of('\\') + 1);
  return std::nullopt;
}

std::string ConnectionStore::Job::WorkPath(std::string_view name) const { return BuildPath(work_->Path(), name); }

std::string ConnectionStore::Job::NewWorkFile() {
  ++workFiles_;
  if (workFiles_ == 1) return WorkPath(ToAnsi(ConnectionTempFile));
  return WorkPath("Vekconex" + ToAnsi(DecimalText(workFiles_)) + ".tmp");
}

std::string ConnectionStore::Job::Decrypt(const std::string& source, const std::string& key) {
  std::string destination = NewWorkFile();
  platform_.CallDecryptFile(source, destination, key);
  return destination;
}

bool ConnectionStore::Job::DecryptsTo(const std::string& source, const std::string& key, const std::string& expected,
                                      std::wstring* why) {
  try {
    const std::string plaintext = Decrypt(source, key);
    return platform_.FindFirstEntry(plaintext) && platform_.ReadWholeFile(plaintext) == expected;
  } catch (...) {
    if (why != nullptr) *why = describe::CurrentFailure();
    return false;
  }
}

std::string ConnectionStore::Job::ReadDecrypted(const std::string& path, const std::wstring& named,
                                                std::array<ConnectionRecord, kSlots>& table, std::int32_t& count) {
  // A decrypt that left no plaintext, or an empty one, must never be encrypted
  // back: that would replace the user's connections with an empty file.
  checkFailed_ = true;
  if (!platform_.FindFirstEntry(path)) throw StoreFailure(describe::NotDecrypted(named));
  {
    const auto file = platform_.OpenRecordFile(path);
    const std::uint64_t length = file->Length();
    if (length == 0) throw StoreFailure(describe::NotDecrypted(named));
    const std::uint64_t records = length / kRecordSize;
    // Without one whole record there is nothing to rewrite, and the update
    // would replace the file with an empty one.
    if (records == 0) throw StoreFailure(describe::NoRecords(named, length));
    if (records > kMaxRecords) throw StoreFailure(describe::Overflow(named, length));
    // Set as soon as it is known, as VEK's own reading does.
    count = static_cast<std::int32_t>(records);
    for (std::int32_t i = 1; i <= count; ++i) {
      if (i > kSlots) throw StoreFailure(describe::TooManyRecords(named, count));
      RecordBytes bytes{};
      file->ReadAt(static_cast<std::uint64_t>(i - 1) * kRecordSize, bytes.data(), bytes.size());
      // A wrong key, or a damaged file, may decrypt to bytes of the right
      // length: they are no connections, and must never be written back.
      if (!LooksLikeConnection(bytes)) throw StoreFailure(describe::NotConnections(named));
      table[static_cast<std::size_t>(i - 1)] = ReadRecord(bytes);
    }
    file->Close();
  }
  checkFailed_ = false;
  // The whole plaintext, bytes behind the last record included.
  return platform_.ReadWholeFile(path);
}

void ConnectionStore::Job::CheckDecryptsAgain(const std::string& source, const std::string& key,
                                              const std::string& plaintext, const std::wstring& named) {
  std::wstring why;
  if (DecryptsTo(source, key, plaintext, &why)) return;
  checkFailed_ = true;
  throw StoreFailure(describe::DecryptDisagrees(named) + (why.empty() ? L"" : L" " + why));
}

void ConnectionStore::Job::EncryptIntoPlace(const std::string& plaintextPath, const std::string& plaintext,
                                            const std::string& key, const std::string& expected,
                                            bool sameConnections) {
  const std::string newPath = WorkPath(kNewConnectionFile);
  {
    // VEK's library has always been given an existing destination, which it
    // replaces: the new file starts as a copy of the connection file. It is
    // closed before the library opens it, in whatever way the library opens it.
    const auto seed = platform_.CreateOwnFile(newPath);
    if (!seed) throw StoreFailure(describe::Unexpected());  // nobody else can create in the work folder
    seed->Write(expected);
  }
  // The entry is looked up before it runs: when it cannot be found, nothing was written.
  platform_.CallEncryptFile(plaintextPath, newPath, key);
  std::wstring why;
  std::string encrypted;
  bool read = true;
  try {
    encrypted = platform_.ReadWholeFile(newPath);
  } catch (...) {
    why = describe::CurrentFailure();
    read = false;
  }
  // VEK's library tells its caller nothing about how an encryption went: the
  // new file counts only once it decrypts to exactly what was meant to be in it.
  if (!read || !DecryptsTo(newPath, key, plaintext, &why)) {
    throw StoreFailure(describe::NotVerified(paths_.connection) + (why.empty() ? L"" : L" " + why) + L" " +
                       describe::Unchanged());
  }
  Place(newPath, encrypted, expected, sameConnections);
}

void ConnectionStore::Job::Place(const std::string& newPath, const std::string& encrypted,
                                 const std::string& expected, bool sameConnections) {
  // From here to its last step the new file is held open, and nobody can swap it.
  const auto file = platform_.OpenOwnFile(newPath);
  if (file->Read() != encrypted) {
    throw StoreFailure(describe::NotVerified(paths_.connection) + L" " + describe::Unchanged());
  }
  // VEK may have saved the file since it was read: that is not ours to replace.
  if (platform_.ReadWholeFile(paths_.connectionAnsi) != expected) {
    throw StoreFailure(describe::ChangedMeanwhile(paths_.connection));
  }
  try {
    file->Replace(paths_.connectionAnsi);
  } catch (...) {
    std::wstring description = describe::CurrentFailure();
    // The rename is one step: either it took place or it did not.
    bool replaced = false;
    try {
      replaced = platform_.ReadWholeFile(paths_.connectionAnsi) == encrypted;
    } catch (...) {
    }
    if (!replaced) throw StoreFailure(description + L" " + describe::Unchanged());
  }
  state = sameConnections ? ConnectionFileState::Unchanged : ConnectionFileState::Rewritten;
  placed = encrypted;
}

void ConnectionStore::Job::Finish() {
  finished_ = true;
  if (!work_) return;
  try {
    bool removed = true;
    for (const FolderEntry& entry : platform_.ListEntries(work_->Path(), "")) {
      removed = platform_.RemoveEntry(paths_.folderAnsi, workName_ + "\\" + entry.name) && removed;
    }
    if (removed) work_->Remove();
    if (!removed) throw StoreFailure(describe::WorkFolderLeft(FromAnsi(work_->Path())));
  } catch (const StoreFailure& failure) {
    const std::wstring left = describe::WorkFolderLeft(FromAnsi(work_->Path()));
    if (failure.Description() == left) throw;
    throw StoreFailure(failure.Description() + L" " + left);
  }
  work_.reset();
}

void ConnectionStore::Job::CleanUp(std::wstring& description) noexcept {
  // A Finish that failed has said so already.
  if (finished_) return;
  try {
    Finish();
  } catch (...) {
    try {
      description += L" " + describe::WorkFolderLeft(FromAnsi(work_->Path()));
    } catch (...) {
    }
  }
}

std::wstring ConnectionStore::Job::KeepCopy(const std::wstring& stamp, const std::string& encrypted) {
  const std::string workPath = WorkPath(kCopyFile);
  const auto copy = platform_.CreateOwnFile(workPath);
  if (!copy) throw StoreFailure(describe::Unexpected());  // nobody else can create in the work folder
  const std::wstring first = BuildPath(paths_.folder, L"Vekconex-" + stamp + L".cfg");
  std::wstring why;
  bool same = false;
  try {
    copy->Write(encrypted);
    same = copy->Read() == encrypted;
  } catch (...) {
    why = describe::CurrentFailure();
  }
  // A copy that is not the file's bytes is no copy; it stays in the work folder, which goes.
  if (!same) throw StoreFailure(describe::CopyNotVerified(first) + (why.empty() ? L"" : L" " + why));
  for (int n = 1; n <= kCopyNames; ++n) {
    const std::wstring name = n == 1 ? first : BuildPath(paths_.folder, L"Vekconex-" + stamp + L"-" + DecimalText(n) + L".cfg");
    // An entry that has the name already, a planted link included, is passed
    // over, never written through.
    if (copy->TakeName(AnsiPath(name), paths_.connectionAnsi)) return name;
  }
  throw StoreFailure(describe::CopyNameTaken(first));
}

}  // namespace vek
