#include "ExitCode.h"

namespace vek::cli {

ExitCode ExitCodeOf(const StoreOutcome& outcome) {
  if (outcome.succeeded) return kDone;
  // Rewritten and verified, yet failed: a work folder that could not be removed.
  return outcome.file == ConnectionFileState::Unchanged ? kFailedWhole : kFailedDamaged;
}

}  // namespace vek::cli
