#include "ExitCode.h"

namespace vek::cli {

ExitCode ExitCodeOf(const StoreOutcome& outcome) {
  if (outcome.succeeded) return kDone;
  switch (outcome.file) {
    case ConnectionFileState::Unchanged: return kFailedWhole;
    // Rewritten and verified, yet failed: a temporary file that could not be removed.
    case ConnectionFileState::Rewritten:
    case ConnectionFileState::NotRestored: break;
  }
  return kFailedDamaged;
}

}  // namespace vek::cli
