#include "ConnectionStore.h"
#include "ConnectionStoreSteps.h"
#include "DecimalText.h"

namespace vek {

namespace {

constexpr std::string_view kCopySentence =
    "Ha ocurrido el siguiente error al guardar la copia del archivo de conexiones del VEK ";
constexpr std::string_view kRestoreSentence =
    "Ha ocurrido el siguiente error al restaurar la copia del archivo de conexiones del VEK ";

// How many numbered names a copy may try when its plain name is taken.
constexpr int kCopyNames = 100;

}  // namespace

using storeops::AnsiPath;
using storeops::Refused;

StoreOutcome ConnectionStore::KeepEncryptedCopy(const std::wstring& folder, const std::wstring& stamp,
                                                std::wstring* copyPath) {
  std::wstring refusal;
  const Paths* const found = PathsOf(folder, &refusal);
  if (found == nullptr) return Refused(kCopySentence, refusal);
  const Paths& paths = *found;
  // Only the bytes of a read that still holds the folder are known to be the file's.
  if (!lock_ || lockedFolder_ != paths.folderAnsi || loaded_.encrypted.empty()) {
    return Refused(kCopySentence, describe::Unexpected());
  }
  return Trapped(kCopySentence, paths.tempAnsi, [&] {
    std::wstring name;
    std::string nameAnsi;
    for (int n = 1;; ++n) {
      const std::wstring suffix = n == 1 ? L"" : L"-" + DecimalText(n);
      name = BuildPath(folder, L"Vekconex-" + stamp + suffix + L".cfg");
      nameAnsi = AnsiPath(name);
      if (!platform_.FindFirstEntry(nameAnsi)) break;
      if (n == kCopyNames) throw StoreFailure(describe::CopyNameTaken(name));
    }
    platform_.WriteWholeFile(nameAnsi, loaded_.encrypted);
    bool same = false;
    std::wstring why;
    try {
      same = platform_.ReadWholeFile(nameAnsi) == loaded_.encrypted;
    } catch (...) {
      why = describe::CurrentFailure();
    }
    if (!same) {
      // A copy that is not the file's bytes is no copy; it holds nothing in plaintext.
      try {
        DeleteIfPresent(nameAnsi);
      } catch (...) {
      }
      throw StoreFailure(describe::CopyNotVerified(name) + (why.empty() ? L"" : L" " + why));
    }
    *copyPath = name;
  });
}

StoreOutcome ConnectionStore::RestoreConnections(const std::wstring& folder, const std::wstring& copyPath,
                                                 const std::string& fileCipherKey) {
  lock_.reset();
  std::wstring refusal;
  const Paths* const found = PathsOf(folder, &refusal);
  if (found == nullptr) return Refused(kRestoreSentence, refusal);
  const Paths& paths = *found;
  const std::optional<std::string> copyAnsiOrNot = ToAnsiLossless(copyPath);
  if (!copyAnsiOrNot) return Refused(kRestoreSentence, describe::PathNotAnsi(copyPath));
  const std::string& copyAnsi = *copyAnsiOrNot;
  const std::string& key = fileCipherKey;
  if (std::optional<std::wstring> refused = Begin(folder, paths)) {
    return Refused(kRestoreSentence, std::move(*refused));
  }
  std::string copyEncrypted;
  // Nothing has been written yet: a failure here is not the restore's to report.
  try {
    if (!platform_.FindFirstEntry(copyAnsi)) {
      lock_.reset();
      return Refused(kRestoreSentence, describe::CopyNotFound(copyPath));
    }
    copyEncrypted = platform_.ReadWholeFile(copyAnsi);
    DeleteIfPresent(paths.tempAnsi);
    platform_.CallDecryptFile(copyAnsi, paths.tempAnsi, key);
  } catch (...) {
    lock_.reset();
    throw UntrappedFailure(describe::CurrentFailure());
  }

  StoreOutcome outcome = Trapped(kRestoreSentence, paths.tempAnsi, [&] {
    // The copy must be connections, decrypted the same twice, before it may
    // replace anything.
    if (!platform_.FindFirstEntry(paths.tempAnsi)) throw StoreFailure(describe::NotDecrypted(copyPath));
    std::array<ConnectionRecord, kSlots> table{};
    std::int32_t count = 0;
    ReadDecrypted(paths, copyPath, table, count);
    const std::string copyPlaintext = platform_.ReadWholeFile(paths.tempAnsi);
    std::wstring why;
    if (!DecryptsTo(copyAnsi, paths, key, copyPlaintext, &why)) {
      throw StoreFailure(describe::DecryptDisagrees(copyPath) + (why.empty() ? L"" : L" " + why));
    }
    if (platform_.ReadWholeFile(copyAnsi) != copyEncrypted) throw StoreFailure(describe::ChangedMeanwhile(copyPath));

    // What the connection file holds now, to bring it back if the copy cannot
    // be verified in its place. A damaged file may decrypt to nothing reliable:
    // then only its bytes can show that it is back.
    Original previous{platform_.ReadWholeFile(paths.connectionAnsi), {}, false};
    DeleteIfPresent(paths.tempAnsi);
    platform_.CallDecryptFile(paths.connectionAnsi, paths.tempAnsi, key);
    if (platform_.FindFirstEntry(paths.tempAnsi)) {
      previous.plaintext = platform_.ReadWholeFile(paths.tempAnsi);
      std::wstring failed;
      previous.plaintextKnown = !previous.plaintext.empty() && DecryptsTo(paths, key, previous.plaintext, &failed);
      // What the library gives may be nothing reliable; a call that fails is
      // another matter, and stops the restore before anything is written.
      if (!failed.empty()) throw StoreFailure(failed);
      if (!previous.plaintextKnown) previous.plaintext.clear();
    }
    DeleteIfPresent(paths.tempAnsi);
    if (platform_.ReadWholeFile(paths.connectionAnsi) != previous.encrypted) {
      throw StoreFailure(describe::ChangedMeanwhile(paths.connection));
    }

    // In place, so that the file keeps its attributes; from here on the file
    // counts as written until it is checked.
    fileState_ = ConnectionFileState::NotRestored;
    why.clear();
    bool verified = false;
    try {
      platform_.WriteWholeFile(paths.connectionAnsi, copyEncrypted);
      verified = platform_.ReadWholeFile(paths.connectionAnsi) == copyEncrypted;
    } catch (...) {
      why = describe::CurrentFailure();
    }
    if (verified && DecryptsTo(paths, key, copyPlaintext, &why)) {
      fileState_ = previous.plaintextKnown && copyPlaintext == previous.plaintext ? ConnectionFileState::Unchanged
                                                                                  : ConnectionFileState::Rewritten;
      try {
        DeleteIfPresent(paths.tempAnsi);
      } catch (...) {
        throw StoreFailure(describe::CurrentFailure() + L" " + describe::Written(paths.connection));
      }
      return;
    }
    std::wstring description = describe::NotVerified(paths.connection);
    if (!why.empty()) description += L" " + why;
    PutBackOrKeep(paths, key, previous, std::move(description), copyPath);
  });
  lock_.reset();
  return outcome;
}

}  // namespace vek
