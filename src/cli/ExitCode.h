// VekDnsCmd's exit codes, the same for every command; --ayuda and the guide list them.
#pragma once

#include "ConnectionStore.h"

namespace vek::cli {

enum ExitCode : int {
  kDone = 0,           // done, or nothing to change
  kFailedWhole = 1,    // failed; the connection file is as it was (checked, or never touched)
  kPending = 2,        // comprobar: changes are pending
  kFailedDamaged = 3,  // failed after the connection file was replaced by a verified new one
  kBadCommand = 4      // bad command line or settings; nothing read
};

// The exit code of a store operation's outcome: success is kDone; a failure is
// kFailedWhole when the file is as it was, kFailedDamaged when it was replaced.
ExitCode ExitCodeOf(const StoreOutcome& outcome);

}  // namespace vek::cli
