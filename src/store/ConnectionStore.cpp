#include "ConnectionStore.h"

#include "AnsiText.h"
#include "ConnectionFiles.h"
#include "Leftovers.h"
#include "StoreJob.h"

namespace vek {

namespace {

constexpr std::string_view kLoadSentence = "Ha ocurrido el siguiente error al leer el archivo de conexiones del VEK ";
constexpr std::string_view kUpdateSentence = "Ha ocurrido el siguiente error al actualizar la configuración del VEK ";
constexpr std::string_view kCopySentence =
    "Ha ocurrido el siguiente error al guardar la copia del archivo de conexiones del VEK ";
constexpr std::string_view kRestoreSentence =
    "Ha ocurrido el siguiente error al restaurar la copia del archivo de conexiones del VEK ";
constexpr std::string_view kRecoverSentence =
    "Ha ocurrido el siguiente error al recuperar las conexiones del VEK ";

// An operation's error trap: any failure in `steps` ends them and becomes the
// operation's failed outcome, with what the steps said they had done. Whatever
// happened, the work folder goes, and with it every plaintext of the user's
// connections that the run made.
template <typename Job, typename Steps>
StoreOutcome Trapped(std::string_view sentence, Job& job, Steps&& steps) {
  StoreOutcome outcome;
  Done done;
  try {
    steps(done);
    job.Finish();
  } catch (...) {
    StoreFailure failure = describe::CurrentStoreFailure();
    outcome.succeeded = false;
    outcome.sentence = describe::Wide(sentence);
    outcome.description = failure.Description();
    outcome.reason = failure.reason();
    if (done.file == ConnectionFileState::Rewritten) {
      outcome.description += L" " + describe::Written(job.paths().connection);
    }
    job.CleanUp(outcome.description);
  }
  outcome.file = done.file;
  outcome.notices = job.notices();
  outcome.notices.insert(outcome.notices.end(), done.notices.begin(), done.notices.end());
  return outcome;
}

// The part of `path` below `folder`, when it is a leftover of that folder
// (its old plaintext, or a file in a work folder); empty otherwise.
std::string LeftoverPart(const std::string& folder, const std::string& path) {
  const std::string prefix = BuildPath(folder, "");
  if (path.size() <= prefix.size() || !SameName(path.substr(0, prefix.size()), prefix)) return {};
  const std::string rest = path.substr(prefix.size());
  if (SameName(rest, ToAnsi(ConnectionTempFile))) return rest;
  const std::size_t slash = rest.find('\\');
  if (slash == std::string::npos || !IsWorkFolderName(rest.substr(0, slash))) return {};
  if (rest.find('\\', slash + 1) != std::string::npos) return {};
  return rest;
}

}  // namespace

bool FileExists(Platform& platform, const std::wstring& path) {
  const std::optional<std::string> ansi = ToAnsiLossless(path);
  return ansi && platform.FindFirstEntry(*ansi);
}

ConnectionStore::ConnectionStore(Platform& platform) : platform_(platform) {}
ConnectionStore::~ConnectionStore() = default;

// What every operation does before its trap: the folder's paths, the claim
// (the read's before it, when that still holds the folder), what stands in the
// way of the connection file, the work folder, and `first`, whose failures are
// refusals too. Null, with `refused` set, when the operation cannot begin:
// whatever it had taken is given back.
template <typename First>
std::unique_ptr<StoreJob> ConnectionStore::Begin(std::string_view sentence, const std::wstring& folder,
                                                             bool toReplace, bool changes, StoreOutcome& refused,
                                                             First&& first) {
  // Whatever comes of it, a read before no longer holds any folder.
  std::optional<Held> held = std::move(held_);
  held_.reset();
  std::unique_ptr<StoreJob> job;
  std::optional<StoreFailure> refusal;
  try {
    job = std::make_unique<StoreJob>(platform_, folder);
  } catch (...) {
    refusal = describe::CurrentStoreFailure();
  }
  if (!refusal) {
    const bool holds = held && held->folder == job->paths().folderAnsi;
    refusal = job->Claim(holds ? std::move(held->claim) : nullptr);
  }
  if (!refusal) refusal = job->Prepare(toReplace, changes);
  if (!refusal) {
    try {
      first(job->paths());
    } catch (...) {
      refusal = describe::CurrentStoreFailure();
    }
  }
  if (!refusal) return job;
  std::wstring description = refusal->Description();
  if (job) job->CleanUp(description);
  refused = Refused(sentence, std::move(description), refusal->reason());
  return nullptr;
}

StoreOutcome ConnectionStore::LoadConnections(const std::wstring& folder, const std::string& fileCipherKey) {
  return Read(folder, fileCipherKey, true, true);
}

StoreOutcome ConnectionStore::ReadConnections(const std::wstring& folder, const std::string& fileCipherKey,
                                              bool forUpdate) {
  return Read(folder, fileCipherKey, false, forUpdate);
}

StoreOutcome ConnectionStore::Read(const std::wstring& folder, const std::string& key, bool writeBack,
                                   bool forUpdate) {
  StoreOutcome refused;
  std::string encrypted;
  // The bytes are read before the library decrypts them: if VEK saves the
  // file in between, they no longer match it, and nothing replaces it.
  const std::unique_ptr<StoreJob> started = Begin(kLoadSentence, folder, writeBack, writeBack || forUpdate, refused, [&](const StorePaths& paths) {
    encrypted = platform_.ReadWholeFile(paths.connectionAnsi);
  });
  if (!started) return refused;
  StoreJob& job = *started;
  const StorePaths& paths = job.paths();

  // Nothing has been written: a failure of the library's own entry is not the
  // load's to report.
  std::string plainPath;
  try {
    plainPath = job.Decrypt(paths.connectionAnsi, key);
  } catch (...) {
    const StoreFailure failure = describe::CurrentStoreFailure();
    std::wstring description = failure.Description();
    job.CleanUp(description);
    throw UntrappedFailure(std::move(description), failure.reason());
  }

  const Leftovers leftovers = FindLeftovers(platform_, paths.folderAnsi, job.WorkName());
  bool decryptsToConnections = false;
  StoreOutcome outcome = Trapped(kLoadSentence, job, [&](Done& done) {
    std::string plaintext = job.ReadDecrypted(plainPath, paths.connection, connectionTable_, connectionCount_);
    // The connection file is replaced by what it decrypts to, so that must be
    // what it really holds: a second decrypt has to give the same bytes.
    job.CheckDecryptsAgain(paths.connectionAnsi, key, plaintext, paths.connection);
    decryptsToConnections = true;
    // Nothing an earlier run left is the only good copy any more.
    done.notices = RemoveLeftovers(platform_, paths.folderAnsi, leftovers);
    // The same connections go back: the file is not rewritten.
    if (writeBack) encrypted = job.EncryptIntoPlace(plainPath, plaintext, key, encrypted);
    loadedEncrypted_ = std::move(encrypted);
    loadedPlaintext_ = std::move(plaintext);
  });
  if (!outcome && !decryptsToConnections) {
    // It does not decrypt to connections: a leftover plaintext that holds
    // them may be all that is left of them.
    for (const std::string& kept : RecoverableLeftovers(platform_, paths.folderAnsi, leftovers)) {
      outcome.keptLeftovers.push_back(FromAnsi(kept));
      outcome.description += L" " + describe::LeftoverKept(FromAnsi(kept), paths.folder);
    }
  }
  if (outcome) held_ = Held{paths.folderAnsi, job.HandOnClaim()};
  return outcome;
}

StoreOutcome ConnectionStore::UpdateConnections(const std::wstring& folder, const std::wstring& dnsHostName,
                                                const std::string& fileCipherKey) {
  StoreOutcome refused;
  const std::unique_ptr<StoreJob> started = Begin(kUpdateSentence, folder, true, true, refused, [](const StorePaths&) {});
  if (!started) return refused;
  StoreJob& job = *started;
  const StorePaths& paths = job.paths();
  StoreOutcome outcome = Trapped(kUpdateSentence, job, [&](Done& done) {
    const std::string path = job.NewWorkFile();
    std::string plaintext;
    plaintext.reserve(std::size_t{kSlots} * kRecordSize);
    decltype(ConnectionRecord::Address) hostAddress;
    hostAddress.Store(dnsHostName);
    {
      const auto file = platform_.OpenRecordFile(path);
      for (std::int32_t b = 1; b <= connectionCount_; ++b) {
        if (b > kSlots) {
          throw StoreFailure(describe::TooManyRecords(paths.connection, connectionCount_), Reason::TooManyRecords);
        }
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
    loadedEncrypted_ = job.EncryptIntoPlace(path, plaintext, fileCipherKey, loadedEncrypted_);
    if (plaintext != loadedPlaintext_) done.file = ConnectionFileState::Rewritten;
    loadedPlaintext_ = std::move(plaintext);
  });
  return outcome;
}

StoreOutcome ConnectionStore::KeepEncryptedCopy(const std::wstring& folder, const std::wstring& stamp,
                                                std::wstring* copyPath) {
  // Only the bytes of a read that still holds the folder are known to be the file's.
  const std::optional<std::string> folderAnsi = ToAnsiLossless(folder);
  if (!held_ || !folderAnsi || held_->folder != *folderAnsi || loadedEncrypted_.empty()) {
    return Refused(kCopySentence, describe::Unexpected(), Reason::Unexpected);
  }
  StoreOutcome refused;
  const std::unique_ptr<StoreJob> started = Begin(kCopySentence, folder, false, false, refused, [](const StorePaths&) {});
  if (!started) return refused;
  StoreOutcome outcome =
      Trapped(kCopySentence, *started, [&](Done&) { *copyPath = started->KeepCopy(stamp, loadedEncrypted_); });
  // The copy kept, the claim stays for the update that follows.
  if (outcome) held_ = Held{started->paths().folderAnsi, started->HandOnClaim()};
  return outcome;
}

StoreOutcome ConnectionStore::RestoreConnections(const std::wstring& folder, const std::wstring& copyPath,
                                                 const std::string& fileCipherKey) {
  StoreOutcome refused;
  std::string copyEncrypted, current;
  const std::unique_ptr<StoreJob> started = Begin(kRestoreSentence, folder, true, true, refused, [&](const StorePaths& paths) {
    const std::string copyAnsi = AnsiPath(copyPath);
    if (!platform_.FindFirstEntry(copyAnsi)) throw StoreFailure(describe::CopyNotFound(copyPath), Reason::CopyNotFound);
    copyEncrypted = platform_.ReadWholeFile(copyAnsi);
    current = platform_.ReadWholeFile(paths.connectionAnsi);
  });
  if (!started) return refused;
  StoreJob& job = *started;
  StoreOutcome outcome = Trapped(kRestoreSentence, job, [&](Done& done) {
    // The copy's bytes become the new connection file in the work folder,
    // which nobody else can touch, and are checked there: connections,
    // decrypted the same twice, before they may replace anything.
    const std::string newPath = job.WorkPath(kNewConnectionFile);
    {
      const auto file = platform_.CreateOwnFile(newPath);
      if (!file) throw StoreFailure(describe::Unexpected(), Reason::Unexpected);
      file->Write(copyEncrypted);
    }
    std::array<ConnectionRecord, kConnectionSlots> table{};
    std::int32_t count = 0;
    const std::string plaintext = job.ReadDecrypted(job.Decrypt(newPath, fileCipherKey), copyPath, table, count);
    job.CheckDecryptsAgain(newPath, fileCipherKey, plaintext, copyPath);
    job.Place(newPath, copyEncrypted, current);
    done.file = ConnectionFileState::Rewritten;
  });
  return outcome;
}

StoreOutcome ConnectionStore::RecoverConnections(const std::wstring& folder, const std::wstring& plaintextPath,
                                                 const std::wstring& stamp, const std::string& fileCipherKey,
                                                 std::wstring* recovered, std::wstring* copyPath) {
  StoreOutcome refused;
  std::string givenAnsi;
  const std::unique_ptr<StoreJob> started = Begin(kRecoverSentence, folder, true, true, refused, [&](const StorePaths&) {
    if (!plaintextPath.empty()) givenAnsi = AnsiPath(plaintextPath);
  });
  if (!started) return refused;
  StoreJob& job = *started;
  const StorePaths& paths = job.paths();
  StoreOutcome outcome = Trapped(kRecoverSentence, job, [&](Done& done) {
    std::string source = givenAnsi;
    Leftovers leftovers;
    if (source.empty()) {
      leftovers = FindLeftovers(platform_, paths.folderAnsi, job.WorkName());
      const std::vector<std::string> candidates = RecoverableLeftovers(platform_, paths.folderAnsi, leftovers);
      if (candidates.empty()) {
        throw StoreFailure(describe::NothingToRecover(paths.folder), Reason::NothingToRecover);
      }
      if (candidates.size() > 1) {
        std::vector<std::wstring> names;
        for (const std::string& candidate : candidates) names.push_back(FromAnsi(candidate));
        throw StoreFailure(describe::LeftoversDiffer(names), Reason::LeftoversDiffer);
      }
      source = candidates.front();
    }
    const std::wstring sourceText = FromAnsi(source);
    const std::string plaintext = platform_.ReadWholeFile(source);
    if (!HoldsConnections(plaintext)) {
      throw StoreFailure(describe::NotRecoverable(sourceText), Reason::NotRecoverable);
    }
    // The connection file as it is, whatever it holds, is kept first: nothing
    // this command does can be the end of anything.
    const std::string current = platform_.ReadWholeFile(paths.connectionAnsi);
    *copyPath = job.KeepCopy(stamp, current);
    const std::string work = job.NewWorkFile();
    {
      const auto file = platform_.CreateOwnFile(work);
      if (!file) throw StoreFailure(describe::Unexpected(), Reason::Unexpected);
      file->Write(plaintext);
    }
    job.EncryptIntoPlace(work, plaintext, fileCipherKey, current);
    done.file = ConnectionFileState::Rewritten;
    *recovered = sourceText;
    // Its work done, the leftover goes, with the work folder it was in.
    const std::string part = LeftoverPart(paths.folderAnsi, source);
    if (part.empty()) {
      done.notices.push_back(describe::RecoveredNotRemoved(sourceText));
      return;
    }
    Leftovers used;
    const std::size_t slash = part.find('\\');
    if (slash == std::string::npos) {
      used.oldTemp = true;
    } else {
      used.workFolders.push_back(part.substr(0, slash));
    }
    // Left in place, it would be one more plaintext copy of the connections.
    std::wstring left;
    for (const std::wstring& notice : RemoveLeftovers(platform_, paths.folderAnsi, used)) {
      left += (left.empty() ? L"" : L" ") + notice;
    }
    if (!left.empty()) throw StoreFailure(left, Reason::LeftoverLeft);
    // Found by the search, it was the one set of connections among them: the
    // others held the same or none (a recovery killed on the way leaves a
    // copy of it), and go as a load would remove them now. What cannot go is
    // a notice, as in a load.
    Leftovers others;
    others.oldTemp = leftovers.oldTemp && !used.oldTemp;
    for (const std::string& work : leftovers.workFolders) {
      if (used.workFolders.empty() || !SameName(work, used.workFolders.front())) others.workFolders.push_back(work);
    }
    done.notices = RemoveLeftovers(platform_, paths.folderAnsi, others);
  });
  return outcome;
}

std::uint64_t ConnectionStore::TrailingBytes() const {
  const std::uint64_t records = static_cast<std::uint64_t>(connectionCount_) * kRecordSize;
  return loadedPlaintext_.size() > records ? loadedPlaintext_.size() - records : 0;
}

}  // namespace vek
