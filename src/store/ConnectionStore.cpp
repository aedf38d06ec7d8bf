#include "ConnectionStore.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "AnsiText.h"
#include "AsciiCase.h"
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
    outcome.sentence = describe::FromUtf8(sentence);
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
  outcome.unrecorded = std::move(done.unrecorded);
  return outcome;
}

// The address every LAN connection of `plaintext` carries, when an update to
// it would change nothing (each record numbered in its place, each LAN record
// with that address as the update writes it): what detection compares with
// the host it is given. Empty when there is no LAN record, or a change is pending.
std::wstring SettledLanHost(const std::string& plaintext) {
  std::wstring host;
  bool lan = false;
  for (std::size_t position = 1; position * kRecordSize <= plaintext.size(); ++position) {
    const RecordBytes bytes = RecordAt(plaintext, position - 1);
    const ConnectionRecord record = ReadRecord(bytes);
    if (!lan && IsLanConnection(record.ConnType)) {
      host = std::wstring(TrimSpaces(record.Address.Text()));
      lan = true;
    }
    if (position > 32767) return {};
    if (WriteRecord(UpdatedRecord(record, static_cast<std::int16_t>(position), host)) != bytes) return {};
  }
  return lan ? host : std::wstring();
}

// A name with which a copy could be taken for one of the program's: Vekconex-*.cfg.
bool CopyLikeName(const std::string& name) {
  constexpr std::string_view head = "vekconex-", tail = ".cfg";
  if (name.size() < head.size() + tail.size()) return false;
  return SameAsciiNoCase(std::string_view(name).substr(0, head.size()), head) &&
         SameAsciiNoCase(std::string_view(name).substr(name.size() - tail.size()), tail);
}

std::string FileName(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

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

  const Leftovers leftovers = job.Work().FindLeftovers();
  bool decryptsToConnections = false;
  StoreOutcome outcome = Trapped(kLoadSentence, job, [&](Done& done) {
    std::string plaintext = job.ReadDecrypted(plainPath, paths.connection, connectionTable_, connectionCount_);
    // The connection file is replaced by what it decrypts to, so that must be
    // what it really holds: a second decrypt has to give the same bytes.
    job.CheckDecryptsAgain(paths.connectionAnsi, key, plaintext, paths.connection);
    decryptsToConnections = true;
    // Nothing an earlier run left is the only good copy any more.
    done.notices = job.Work().RemoveLeftovers(leftovers);
    // The same connections go back: the file is not rewritten.
    if (writeBack) {
      encrypted = job.EncryptIntoPlace(plainPath, plaintext, key, encrypted);
      RecordFile(done, paths, encrypted, plaintext, "cargar");
    }
    loadedEncrypted_ = std::move(encrypted);
    loadedPlaintext_ = std::move(plaintext);
  });
  if (!outcome && !decryptsToConnections) {
    // It does not decrypt to connections: a leftover plaintext that holds
    // them may be all that is left of them.
    RecoverySurvey survey = job.Work().RecoverableLeftovers(leftovers);
    for (const Recoverable& kept : survey.offered) {
      outcome.keptLeftovers.push_back(FromAnsi(kept.path));
      outcome.description += L" " + describe::LeftoverKept(FromAnsi(kept.path), paths.folder);
    }
    outcome.notices.insert(outcome.notices.end(), survey.notices.begin(), survey.notices.end());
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
    const std::string path = job.Work().NewFile();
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
    RecordFile(done, paths, loadedEncrypted_, plaintext, "actualizar");
    loadedPlaintext_ = std::move(plaintext);
  });
  return outcome;
}

std::wstring ConnectionStore::RecordUnchanged(const std::wstring& folder) {
  const std::optional<std::string> folderAnsi = ToAnsiLossless(folder);
  if (!ledger_ || !held_ || !folderAnsi || held_->folder != *folderAnsi || loadedEncrypted_.empty()) return L"";
  try {
    const std::string file = BuildPath(*folderAnsi, ToAnsi(ConnectionFile));
    // Still the bytes that were read and decrypted, under the read's claim: a
    // file saved since is not known to hold those connections.
    if (platform_.ReadWholeFile(file) != loadedEncrypted_) return L"";
    const std::wstring why =
        ledger_->RecordConnectionFile(*folderAnsi, file, loadedEncrypted_, "comprobado", SettledLanHost(loadedPlaintext_));
    return why.empty() ? L"" : describe::NotRecorded(folder, why);
  } catch (...) {
    return describe::NotRecorded(folder, describe::CurrentFailure());
  }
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
      Trapped(kCopySentence, *started, [&](Done& done) {
        *copyPath = started->KeepCopy(stamp, loadedEncrypted_);
        RecordCopy(done, started->paths(), *copyPath, loadedEncrypted_, CopyOf::GoodFile);
      });
  // The copy kept, the claim stays for the update that follows.
  if (outcome) held_ = Held{started->paths().folderAnsi, started->HandOnClaim()};
  return outcome;
}

StoreOutcome ConnectionStore::RestoreConnections(const std::wstring& folder, const std::wstring& copyPath,
                                                 const std::string& fileCipherKey) {
  // A copy a person named: read as named.
  return Restore(folder, fileCipherKey, [&](const StorePaths&, std::vector<std::wstring>&) {
    const std::string copyAnsi = AnsiPath(copyPath);
    if (!platform_.FindFirstEntry(copyAnsi)) throw StoreFailure(describe::CopyNotFound(copyPath), Reason::CopyNotFound);
    return std::make_pair(copyPath, platform_.ReadWholeFile(copyAnsi));
  });
}

StoreOutcome ConnectionStore::RestoreNewestCopy(const std::wstring& folder, const std::string& fileCipherKey,
                                                Ledger* ledger, std::wstring* copyPath) {
  return Restore(folder, fileCipherKey, [&](const StorePaths& paths, std::vector<std::wstring>& notices) {
    std::string bytes = VouchedNewestCopy(paths, ledger, *copyPath, notices);
    return std::make_pair(*copyPath, std::move(bytes));
  });
}

std::string ConnectionStore::VouchedNewestCopy(const StorePaths& paths, Ledger* ledger, std::wstring& copyPath,
                                               std::vector<std::wstring>& notices) {
  const std::vector<RecordedCopy> recorded = ledger ? ledger->Copies(paths.folderAnsi) : std::vector<RecordedCopy>();
  const auto recordedAs = [&recorded](const std::string& name) {
    return std::find_if(recorded.begin(), recorded.end(),
                        [&](const RecordedCopy& copy) { return SameAsciiNoCase(copy.name, name); });
  };
  // Whatever has a copy's name and is not known is no copy of the program's:
  // a person may look at it, and restore it by naming it.
  for (const FolderEntry& entry : platform_.ListEntries(paths.folderAnsi, "Vekconex-")) {
    if (CopyLikeName(entry.name) && recordedAs(entry.name) == recorded.end()) {
      notices.push_back(describe::CopyNotRecorded(FromAnsi(BuildPath(paths.folderAnsi, entry.name))));
    }
  }
  for (const RecordedCopy& copy : recorded) {
    const std::wstring path = FromAnsi(BuildPath(paths.folderAnsi, copy.name));
    if (copy.of == CopyOf::DamagedFile) {
      if (platform_.FindFirstEntry(BuildPath(paths.folderAnsi, copy.name))) notices.push_back(describe::DamagedCopyPassedOver(path));
      continue;
    }
    CopyRead read = ledger->ReadCopy(paths.folderAnsi, copy);
    switch (read.result) {
      case CopyRead::Result::Vouched: copyPath = path; return std::move(read.bytes);
      case CopyRead::Result::Missing: notices.push_back(describe::RecordedCopyMissing(path)); continue;
      case CopyRead::Result::NotTheFile: throw StoreFailure(describe::CopyNotTheFile(path), Reason::CopyAltered);
      case CopyRead::Result::SumDiffers: throw StoreFailure(describe::CopySumDiffers(path), Reason::CopyAltered);
      case CopyRead::Result::Unreadable: throw StoreFailure(describe::CannotRead(path, read.why), Reason::FileError);
    }
  }
  // What was left, and why, the notices say.
  throw StoreFailure(describe::NoRecordedCopy(paths.folder), Reason::NoRecordedCopy);
}

template <typename ReadCopy>
StoreOutcome ConnectionStore::Restore(const std::wstring& folder, const std::string& fileCipherKey, ReadCopy&& readCopy) {
  StoreOutcome refused;
  std::wstring copyPath;
  std::string copyEncrypted, current;
  std::vector<std::wstring> notices;
  const std::unique_ptr<StoreJob> started = Begin(kRestoreSentence, folder, true, true, refused, [&](const StorePaths& paths) {
    std::tie(copyPath, copyEncrypted) = readCopy(paths, notices);
    current = platform_.ReadWholeFile(paths.connectionAnsi);
  });
  if (!started) {
    refused.notices = std::move(notices);
    return refused;
  }
  StoreJob& job = *started;
  const Leftovers leftovers = job.Work().FindLeftovers();
  StoreOutcome outcome = Trapped(kRestoreSentence, job, [&](Done& done) {
    done.notices = notices;
    // The copy's bytes become the new connection file in the work folder,
    // which nobody else can touch, and are checked there: connections,
    // decrypted the same twice, before they may replace anything.
    const std::string newPath = job.Work().NewConnectionPath();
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
    RecordFile(done, job.paths(), copyEncrypted, plaintext, "restaurar");
    // The connection file now decrypts to connections, checked: nothing an
    // earlier run left is the only good copy any more.
    const std::vector<std::wstring> settled = job.Work().RemoveLeftovers(leftovers);
    done.notices.insert(done.notices.end(), settled.begin(), settled.end());
  });
  return outcome;
}

namespace {

// The first reason of an operation's for not writing to the program's record
// is its notice, and what its outcome says was not recorded.
void NoteUnrecorded(Done& done, const StorePaths& paths, const std::wstring& why) {
  if (why.empty() || !done.unrecorded.empty()) return;
  done.unrecorded = describe::NotRecorded(paths.folder, why);
  done.notices.push_back(done.unrecorded);
}

}  // namespace

void ConnectionStore::RecordFile(Done& done, const StorePaths& paths, const std::string& encrypted,
                                 const std::string& plaintext, std::string_view operation) {
  if (!ledger_) return;
  std::wstring why;
  try {
    why = ledger_->RecordConnectionFile(paths.folderAnsi, paths.connectionAnsi, encrypted, operation,
                                        SettledLanHost(plaintext));
  } catch (...) {
    why = describe::CurrentFailure();
  }
  NoteUnrecorded(done, paths, why);
}

void ConnectionStore::RecordCopy(Done& done, const StorePaths& paths, const std::wstring& copyPath,
                                 const std::string& encrypted, CopyOf of) {
  if (!ledger_) return;
  std::wstring why;
  try {
    why = ledger_->RecordCopy(paths.folderAnsi, FileName(AnsiPath(copyPath)), encrypted, of);
  } catch (...) {
    why = describe::CurrentFailure();
  }
  NoteUnrecorded(done, paths, why);
}

namespace {

// The failures of a load's checks that say the connection file does not
// decrypt to connections, as a damaged file or a wrong key gives them.
bool NotConnectionsReason(Reason reason) {
  switch (reason) {
    case Reason::NotDecrypted:
    case Reason::NotConnections:
    case Reason::NoRecords:
    case Reason::TooManyRecords:
    case Reason::DecryptUnstable: return true;
    default: return false;
  }
}

// Whether the connection file decrypts to connections, twice the same. A
// failure that shows nothing of what it holds ends the recovery.
bool DecryptsToConnections(StoreJob& job, const std::string& key) {
  const StorePaths& paths = job.paths();
  try {
    std::array<ConnectionRecord, kConnectionSlots> table{};
    std::int32_t count = 0;
    const std::string decrypted =
        job.ReadDecrypted(job.Decrypt(paths.connectionAnsi, key), paths.connection, table, count);
    job.CheckDecryptsAgain(paths.connectionAnsi, key, decrypted, paths.connection);
  } catch (const StoreFailure& failure) {
    if (!NotConnectionsReason(failure.reason())) throw;
    return false;
  }
  return true;
}

// The one leftover plaintext there is to recover, with the bytes read through
// the handle that was checked, never read again by name. Throws when there is
// none, or more than one; `notices` receive those left out.
Recoverable OnlyRecoverable(StoreJob& job, const Leftovers& leftovers, std::vector<std::wstring>& notices) {
  RecoverySurvey survey = job.Work().RecoverableLeftovers(leftovers);
  notices = std::move(survey.notices);
  if (survey.offered.empty()) {
    throw StoreFailure(describe::NothingToRecover(job.paths().folder), Reason::NothingToRecover);
  }
  if (survey.offered.size() > 1) {
    std::vector<std::wstring> names;
    for (const Recoverable& candidate : survey.offered) names.push_back(FromAnsi(candidate.path));
    throw StoreFailure(describe::LeftoversDiffer(names), Reason::LeftoversDiffer);
  }
  return std::move(survey.offered.front());
}

// A plaintext the administrator names, read as named: it must hold connections.
Recoverable NamedPlaintext(Platform& platform, const std::string& path) {
  Recoverable named{path, platform.ReadWholeFile(path)};
  if (!HoldsConnections(named.content)) {
    throw StoreFailure(describe::NotRecoverable(FromAnsi(path)), Reason::NotRecoverable);
  }
  return named;
}

// The records of `plaintext` that the table holds, for the front end to show:
// their count.
std::int32_t ShownRecords(const std::string& plaintext, std::array<ConnectionRecord, kConnectionSlots>& table) {
  const auto count = static_cast<std::int32_t>(std::min<std::size_t>(plaintext.size() / kRecordSize, kConnectionSlots));
  for (std::int32_t i = 0; i < count; ++i) {
    table[static_cast<std::size_t>(i)] = ReadRecord(RecordAt(plaintext, static_cast<std::size_t>(i)));
  }
  return count;
}

// Writes `plaintext` in the work folder and encrypts it into the connection
// file's place, once that still holds `current`: what is now in it.
std::string EncryptRecovered(Platform& platform, StoreJob& job, const std::string& plaintext, const std::string& key,
                             const std::string& current) {
  const std::string work = job.Work().NewFile();
  {
    const auto file = platform.CreateOwnFile(work);
    if (!file) throw StoreFailure(describe::Unexpected(), Reason::Unexpected);
    file->Write(plaintext);
  }
  return job.EncryptIntoPlace(work, plaintext, key, current);
}

// Once the connection file holds the recovered connections, checked: the
// leftover they came from goes, with the work folder it was in, since left in
// place it would be one more plaintext copy of them (what cannot go ends the
// recovery); the others go as a load would remove them now (a recovery killed
// on the way leaves a copy of the same), and what cannot go is a notice.
void SettleRecoveredLeftovers(WorkArea& work, const Leftovers& leftovers, const std::string& source,
                              std::vector<std::wstring>& notices) {
  const std::optional<Leftovers> used = work.LeftoverHolding(source);
  if (!used) {
    notices.push_back(describe::RecoveredNotRemoved(FromAnsi(source)));
  } else {
    std::wstring left;
    for (const std::wstring& notice : work.RemoveLeftovers(*used)) {
      left += (left.empty() ? L"" : L" ") + notice;
    }
    if (!left.empty()) throw StoreFailure(left, Reason::LeftoverLeft);
  }
  const std::vector<std::wstring> settled = work.RemoveLeftovers(used ? leftovers.Besides(*used) : leftovers);
  notices.insert(notices.end(), settled.begin(), settled.end());
}

}  // namespace

StoreOutcome ConnectionStore::RecoverConnections(const std::wstring& folder, const std::wstring& plaintextPath,
                                                 const std::wstring& stamp, const std::string& fileCipherKey,
                                                 std::wstring* recovered, std::wstring* copyPath, bool confirmed) {
  StoreOutcome refused;
  std::string givenAnsi;
  const std::unique_ptr<StoreJob> started = Begin(kRecoverSentence, folder, confirmed, true, refused, [&](const StorePaths&) {
    if (!plaintextPath.empty()) givenAnsi = AnsiPath(plaintextPath);
  });
  if (!started) return refused;
  StoreJob& job = *started;
  const StorePaths& paths = job.paths();
  connectionCount_ = 0;
  StoreOutcome outcome = Trapped(kRecoverSentence, job, [&](Done& done) {
    const Leftovers leftovers = job.Work().FindLeftovers();
    // Only when it is needed: a connection file that decrypts to connections
    // is left as it is, and what earlier runs left goes, as a load would remove it.
    if (givenAnsi.empty() && DecryptsToConnections(job, fileCipherKey)) {
      done.notices = job.Work().RemoveLeftovers(leftovers);
      return;
    }
    const Recoverable source =
        givenAnsi.empty() ? OnlyRecoverable(job, leftovers, done.notices) : NamedPlaintext(platform_, givenAnsi);
    *recovered = FromAnsi(source.path);
    connectionCount_ = ShownRecords(source.content, connectionTable_);
    // A file the administrator names is encrypted into place only once a
    // person has looked at what it holds.
    if (!confirmed) return;
    // The connection file as it is, whatever it holds, is kept first: nothing
    // this command does can be the end of anything. Under a name that no
    // pick of the newest copy takes.
    const std::string current = platform_.ReadWholeFile(paths.connectionAnsi);
    *copyPath = job.KeepCopy(stamp, current, kDamagedCopyPrefix);
    // Of a file that, as far as this command knows, does not hold the
    // connections: restaurar --ultima never takes it for the way back.
    RecordCopy(done, paths, *copyPath, current, CopyOf::DamagedFile);
    const std::string written = EncryptRecovered(platform_, job, source.content, fileCipherKey, current);
    done.file = ConnectionFileState::Rewritten;
    RecordFile(done, paths, written, source.content, "recuperar");
    SettleRecoveredLeftovers(job.Work(), leftovers, source.path, done.notices);
  });
  return outcome;
}

std::uint64_t ConnectionStore::TrailingBytes() const {
  const std::uint64_t records = static_cast<std::uint64_t>(connectionCount_) * kRecordSize;
  return loadedPlaintext_.size() > records ? loadedPlaintext_.size() - records : 0;
}

}  // namespace vek
