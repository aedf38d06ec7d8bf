#include "ExitCode.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace vek::cli {

ExitCode ExitCodeOf(const StoreOutcome& outcome) {
  if (outcome.succeeded) return kDone;
  // Rewritten and verified, yet failed: a work folder that could not be removed.
  return outcome.file == ConnectionFileState::Unchanged ? kFailedWhole : kFailedDamaged;
}

int MoreSerious(int a, int b) {
  // Least serious first.
  constexpr int kOrder[] = {kNotInstalled, kDone, kPending, kBadCommand, kFailedWhole, kFailedDamaged};
  const auto rank = [&kOrder](int code) {
    const auto* at = std::find(std::begin(kOrder), std::end(kOrder), code);
    return at - std::begin(kOrder);  // one past the last for a code not in it
  };
  return rank(b) > rank(a) ? b : a;
}

std::vector<const char*> ReasonCodes() {
  std::vector<const char*> codes = {kReasonDone,     kReasonNoChanges,        kReasonPending,
                                    kReasonNotInstalled, kReasonUsage, kReasonSettings,
                                    kReasonNotAdministrator, kReasonNotRegistered,
                                    kReasonHealthy,      kReasonUnconfirmed};
  for (int reason = static_cast<int>(Reason::None) + 1; reason < kReasonCount; ++reason) {
    codes.push_back(ReasonCode(static_cast<Reason>(reason)));
  }
  return codes;
}

bool NeedsPerson(std::wstring_view outcome, std::wstring_view reason) {
  if (outcome == L"escritoConAviso" || outcome == L"uso") return true;
  if (outcome != L"fallido") return false;
  // What another program or run holds, or the clock, lets go of by itself:
  // the next run, or the deployment tool's retry, gets past it.
  for (const Reason passing : {Reason::FolderBusy, Reason::FileInUse, Reason::ChangedMeanwhile,
                               Reason::CopyNamesTaken, Reason::OutOfMemory}) {
    const char* code = ReasonCode(passing);
    if (reason.size() == std::char_traits<char>::length(code) &&
        std::equal(reason.begin(), reason.end(), code, [](wchar_t a, char b) { return a == static_cast<wchar_t>(b); })) {
      return false;
    }
  }
  return true;
}

}  // namespace vek::cli
