// What the store's operations share: the files that define them
// (ConnectionStore.cpp, and ConnectionCopies.cpp for the console program's
// copies, kept apart so that the window program links none of them).
#pragma once

#include <string>
#include <string_view>

#include "AnsiText.h"
#include "ConnectionFiles.h"
#include "ConnectionStore.h"
#include "StoreFailure.h"

namespace vek {

namespace storeops {

// A path as every platform call takes it: in the ANSI code page, exactly.
std::string AnsiPath(const std::wstring& path);

// The failed outcome of an operation refused before it began.
StoreOutcome Refused(std::string_view sentence, std::wstring description);

}  // namespace storeops

// The two files of one folder, as messages name them and as the platform takes them.
struct ConnectionStore::Paths {
  std::wstring folder, connection, temp;
  std::string folderAnsi, connectionAnsi, tempAnsi;

  explicit Paths(const std::wstring& folderText)
      : folder(folderText),
        connection(BuildPath(folder, ConnectionFile)),
        temp(BuildPath(folder, ConnectionTempFile)),
        folderAnsi(storeops::AnsiPath(folder)),
        connectionAnsi(storeops::AnsiPath(connection)),
        tempAnsi(storeops::AnsiPath(temp)) {}
};

// An operation's error trap: any failure in `steps` ends them and becomes the
// operation's failed outcome. The plaintext of the user's connections is not
// left lying in the folder, unless it has become the only good copy of them.
template <typename Steps>
StoreOutcome ConnectionStore::Trapped(std::string_view sentence, const std::string& tempPath, Steps&& steps) {
  keepPlaintext_ = false;
  fileState_ = ConnectionFileState::Unchanged;
  StoreOutcome outcome;
  try {
    steps();
    outcome.file = fileState_;
    return outcome;
  } catch (...) {
    outcome.description = describe::CurrentFailure();
  }
  outcome.succeeded = false;
  outcome.sentence = describe::Wide(sentence);
  outcome.file = fileState_;
  if (keepPlaintext_) {
    keptPlaintext_ = tempPath;
    outcome.plaintextKeptAt = FromAnsi(tempPath);
  } else {
    try {
      DeleteIfPresent(tempPath);
    } catch (...) {
      outcome.description += L" " + describe::PlaintextLeft(FromAnsi(tempPath));
    }
  }
  return outcome;
}

}  // namespace vek
