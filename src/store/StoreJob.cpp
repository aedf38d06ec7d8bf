#include "StoreJob.h"

#include "AnsiText.h"
#include "ConnectionFiles.h"
#include "DecimalText.h"

namespace vek {

namespace {

// The record count is a signed 16-bit value in VEK's own format.
constexpr std::uint64_t kMaxRecords = 32767;

// How many numbered names a copy may try when its plain name is taken.
constexpr int kCopyNames = 100;

}  // namespace

StoreOutcome Refused(std::string_view sentence, std::wstring description, Reason reason) {
  StoreOutcome outcome;
  outcome.succeeded = false;
  outcome.sentence = describe::FromUtf8(sentence);
  outcome.description = std::move(description);
  outcome.reason = reason;
  return outcome;
}

std::optional<StoreFailure> StoreJob::Claim(std::unique_ptr<FolderClaim> held) {
  if (held) {
    claim_ = std::move(held);
    return std::nullopt;
  }
  try {
    claim_ = platform_.ClaimFolder(paths_.folderAnsi);
  } catch (...) {
    return describe::CurrentStoreFailure();
  }
  if (!claim_) return StoreFailure(describe::FolderBusy(paths_.folder), Reason::FolderBusy);
  return std::nullopt;
}

void StoreJob::CheckVekClosed() {
  const ProgramsInFolder programs = platform_.ProgramsRunningIn(paths_.folder);
  if (!programs.running.empty()) {
    throw StoreFailure(describe::VekRunning(paths_.folder, programs.running, programs.unasked), Reason::VekRunning);
  }
  if (programs.unasked == 0) return;
  std::wstring notice = describe::ProcessesNotAsked(programs.unasked);
  for (const std::wstring& said : notices_) {
    if (said == notice) return;
  }
  notices_.push_back(std::move(notice));
}

std::optional<StoreFailure> StoreJob::Prepare(bool toReplace, bool changes) {
  try {
    const FileFacts facts = platform_.Inspect(paths_.connectionAnsi, toReplace);
    if (facts.inUse) return StoreFailure(describe::ConnectionFileInUse(paths_.connection), Reason::FileInUse);
    if (toReplace && facts.readOnly) {
      return StoreFailure(describe::ConnectionFileReadOnly(paths_.connection), Reason::ReadOnly);
    }
    if (changes) CheckVekClosed();
    work_.Make();
  } catch (...) {
    return describe::CurrentStoreFailure();
  }
  return std::nullopt;
}

std::string StoreJob::Decrypt(const std::string& source, const std::string& key) {
  std::string destination = work_.NewFile();
  platform_.CallDecryptFile(source, destination, key);
  return destination;
}

bool StoreJob::DecryptsTo(const std::string& source, const std::string& key, const std::string& expected,
                                      std::optional<StoreFailure>& why) {
  try {
    const std::string plaintext = Decrypt(source, key);
    return platform_.FindFirstEntry(plaintext) && platform_.ReadWholeFile(plaintext) == expected;
  } catch (...) {
    why = describe::CurrentStoreFailure();
    return false;
  }
}

namespace {

// A check's description, with the failure that made it impossible, if any,
// after it; the reason is that failure's, the first cause, or else the check's own.
[[noreturn]] void FailCheck(std::wstring description, const std::optional<StoreFailure>& why, Reason reason,
                            std::wstring_view after = {}) {
  if (why) description += L" " + why->Description();
  if (!after.empty()) description += std::wstring(L" ") + std::wstring(after);
  throw StoreFailure(std::move(description), why ? why->reason() : reason);
}

}  // namespace

std::string StoreJob::ReadDecrypted(const std::string& path, const std::wstring& named,
                                                std::array<ConnectionRecord, kConnectionSlots>& table, std::int32_t& count) {
  // A decrypt that left no plaintext, or an empty one, must never be encrypted
  // back: that would replace the user's connections with an empty file.
  if (!platform_.FindFirstEntry(path)) throw StoreFailure(describe::NotDecrypted(named), Reason::NotDecrypted);
  {
    const auto file = platform_.OpenRecordFile(path);
    const std::uint64_t length = file->Length();
    if (length == 0) throw StoreFailure(describe::NotDecrypted(named), Reason::NotDecrypted);
    const std::uint64_t records = length / kRecordSize;
    // Without one whole record there is nothing to rewrite, and the update
    // would replace the file with an empty one.
    if (records == 0) throw StoreFailure(describe::NoRecords(named, length), Reason::NoRecords);
    if (records > kMaxRecords) throw StoreFailure(describe::Overflow(named, length), Reason::TooManyRecords);
    // Set as soon as it is known, as VEK's own reading does.
    count = static_cast<std::int32_t>(records);
    RecordsCheck check;
    for (std::int32_t i = 1; i <= count; ++i) {
      if (i > kConnectionSlots) throw StoreFailure(describe::TooManyRecords(named, count), Reason::TooManyRecords);
      RecordBytes bytes{};
      file->ReadAt(static_cast<std::uint64_t>(i - 1) * kRecordSize, bytes.data(), bytes.size());
      // A wrong key, or a damaged file, may decrypt to bytes of the right
      // length: they are no connections, and must never be written back.
      if (!check.Take(bytes)) throw StoreFailure(describe::NotConnections(named), Reason::NotConnections);
      table[static_cast<std::size_t>(i - 1)] = ReadRecord(bytes);
    }
    // Records that are all empty are what a library gives that decrypts
    // anything to zeros: written back, the connections would be gone.
    if (!check.Connections()) throw StoreFailure(describe::NotConnections(named), Reason::NotConnections);
    file->Close();
  }
  // The whole plaintext, bytes behind the last record included.
  return platform_.ReadWholeFile(path);
}

void StoreJob::CheckDecryptsAgain(const std::string& source, const std::string& key,
                                              const std::string& plaintext, const std::wstring& named) {
  std::optional<StoreFailure> why;
  if (DecryptsTo(source, key, plaintext, why)) return;
  FailCheck(describe::DecryptDisagrees(named), why, Reason::DecryptUnstable);
}

std::string StoreJob::EncryptIntoPlace(const std::string& plaintextPath, const std::string& plaintext,
                                                   const std::string& key, const std::string& expected) {
  const std::string newPath = work_.NewConnectionPath();
  {
    // VEK's library has always been given an existing destination, which it
    // replaces: the new file starts as a copy of the connection file. It is
    // closed before the library opens it, in whatever way the library opens it.
    const auto seed = platform_.CreateOwnFile(newPath);
    // Nobody else can create in the work folder.
    if (!seed) throw StoreFailure(describe::Unexpected(), Reason::Unexpected);
    seed->Write(expected);
  }
  // The entry is looked up before it runs: when it cannot be found, nothing was written.
  platform_.CallEncryptFile(plaintextPath, newPath, key);
  std::optional<StoreFailure> why;
  std::string encrypted;
  bool read = true;
  try {
    encrypted = platform_.ReadWholeFile(newPath);
  } catch (...) {
    why = describe::CurrentStoreFailure();
    read = false;
  }
  // VEK's library tells its caller nothing about how an encryption went: the
  // new file counts only once it decrypts to exactly what was meant to be in it.
  if (!read || !DecryptsTo(newPath, key, plaintext, why)) {
    FailCheck(describe::NotVerified(paths_.connection), why, Reason::NotVerified, describe::Unchanged());
  }
  Place(newPath, encrypted, expected);
  return encrypted;
}

void StoreJob::Place(const std::string& newPath, const std::string& encrypted,
                                 const std::string& expected) {
  // From here to its last step the new file is held open, and nobody can swap it.
  const auto file = platform_.OpenOwnFile(newPath);
  if (file->Read() != encrypted) {
    throw StoreFailure(describe::NotVerified(paths_.connection) + L" " + describe::Unchanged(), Reason::NotVerified);
  }
  // VEK may have saved the file since it was read: that is not ours to replace.
  if (platform_.ReadWholeFile(paths_.connectionAnsi) != expected) {
    throw StoreFailure(describe::ChangedMeanwhile(paths_.connection), Reason::ChangedMeanwhile);
  }
  // VEK may have been started since the run began: checked again at the last moment.
  CheckVekClosed();
  try {
    file->Replace(paths_.connectionAnsi);
  } catch (...) {
    const StoreFailure failure = describe::CurrentStoreFailure();
    // The rename is one step: either it took place or it did not.
    bool replaced = false;
    try {
      replaced = platform_.ReadWholeFile(paths_.connectionAnsi) == encrypted;
    } catch (...) {
    }
    if (!replaced) throw StoreFailure(failure.Description() + L" " + describe::Unchanged(), failure.reason());
  }
}

void StoreJob::Finish() {
  finished_ = true;
  work_.Remove();
}

void StoreJob::CleanUp(std::wstring& description) noexcept {
  // A Finish that failed has said so already.
  if (finished_) return;
  try {
    Finish();
  } catch (...) {
    try {
      description += L" " + describe::WorkFolderLeft(FromAnsi(work_.Path()));
    } catch (...) {
    }
  }
}

std::wstring StoreJob::KeepCopy(const std::wstring& stamp, const std::string& encrypted, std::wstring_view prefix) {
  const std::string workPath = work_.CopyPath();
  const auto copy = platform_.CreateOwnFile(workPath);
  if (!copy) throw StoreFailure(describe::Unexpected(), Reason::Unexpected);  // nobody else can create in the work folder
  const std::wstring first = BuildPath(paths_.folder, std::wstring(prefix) + stamp + L".cfg");
  std::optional<StoreFailure> why;
  bool same = false;
  try {
    copy->Write(encrypted);
    same = copy->Read() == encrypted;
  } catch (...) {
    why = describe::CurrentStoreFailure();
  }
  // A copy that is not the file's bytes is no copy; it stays in the work folder, which goes.
  if (!same) FailCheck(describe::CopyNotVerified(first), why, Reason::CopyNotVerified);
  for (int n = 1; n <= kCopyNames; ++n) {
    const std::wstring name = n == 1 ? first : BuildPath(paths_.folder, std::wstring(prefix) + stamp + L"-" + DecimalText(n) + L".cfg");
    // An entry that has the name already, a planted link included, is passed
    // over, never written through.
    if (copy->TakeName(AnsiPath(name), paths_.connectionAnsi)) return name;
  }
  throw StoreFailure(describe::CopyNameTaken(first), Reason::CopyNamesTaken);
}

}  // namespace vek
