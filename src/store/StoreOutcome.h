// What a store operation returns to the front end that presents it.
#pragma once

#include <string>
#include <vector>

#include "StoreFailure.h"

namespace vek {

// What an operation left in the connection file.
enum class ConnectionFileState {
  Unchanged,  // never replaced, or replaced by one that holds what it held
  Rewritten   // replaced by the new connections, checked by decrypting
};

struct StoreOutcome {
  bool succeeded = true;
  std::wstring sentence;     // the operation's fixed sentence, when it failed
  std::wstring description;  // what went wrong, in Spanish
  // The cause of the failure that ended the operation, the first one: what
  // was added to the description after it (a work folder that could not be
  // removed on the way out) does not change it.
  Reason reason = Reason::None;
  ConnectionFileState file = ConnectionFileState::Unchanged;
  // What an earlier run cut short left that holds connections in plaintext,
  // kept because the connection file does not decrypt to connections: the
  // way back for the console program's recovery.
  std::vector<std::wstring> keptLeftovers;
  // What the run found and left alone without failing for it, such as a
  // leftover's name that leads out of the folder.
  std::vector<std::wstring> notices;
  // Among the notices, the one that says the program's own record of what it
  // wrote (WriteLedger.h) could not be kept, and what that means: the window
  // shows it with its report. Empty when it was kept, or nothing was written.
  std::wstring unrecorded;

  explicit operator bool() const { return succeeded; }
  // The text of the failure box: the sentence, CR LF, the description.
  std::wstring Message() const { return sentence + L"\r\n" + description; }
};

}  // namespace vek
