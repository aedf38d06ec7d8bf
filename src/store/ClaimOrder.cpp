#include "ClaimOrder.h"

namespace vek {

namespace {

using Taking = ClaimObjects::Taking;

// Takes `take` until it is no longer held by someone else, or the wait is over.
template <typename Take>
Taking Waited(ClaimObjects& objects, Take take, bool whileOtherSeen = false) {
  for (;;) {
    const Taking taking = take();
    if (taking != Taking::Held) return taking;
    if (whileOtherSeen && !objects.OtherRunSeen()) return taking;
    if (!objects.Pause()) return taking;
  }
}

}  // namespace

Claimed ClaimInOrder(ClaimObjects& objects) {
  const auto ordinary = [&] { return objects.TakeOrdinary(); };
  if (objects.Elevated()) {
    switch (Waited(objects, [&] { return objects.TakeGuarded(); })) {
      case Taking::Held: return Claimed::None;
      case Taking::Taken:
        // Runs with rights keep out each other by the guarded claim alone; the
        // ordinary one keeps out runs without them, and is waited for only
        // while a run of VekDns that may hold it is there to end.
        return Waited(objects, ordinary, true) == Taking::Taken ? Claimed::Both : Claimed::Guarded;
      case Taking::Unavailable: break;
    }
  }
  return Waited(objects, ordinary) == Taking::Taken ? Claimed::Ordinary : Claimed::None;
}

}  // namespace vek
