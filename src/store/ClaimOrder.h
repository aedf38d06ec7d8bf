// In which order a run claims an installation folder, by the account it runs
// as: the part of the claim that needs no Windows, so that every case can be
// played through with objects of a test's own.
//
// Two claims, each a named object that exists while its maker keeps it:
// - the guarded one, in a namespace whose boundary needs the Administrators
//   group, which only SYSTEM and administrators can enter: nobody else can
//   make its name first. Runs with those rights contend for it alone.
// - the ordinary one, which any account can make, and so also anyone who wants
//   to stand in the way. Runs without rights have only this one.
// A run with rights takes the guarded claim (waiting for it as long as the
// claim may wait), and then the ordinary one too where it is free, so that runs
// without rights keep out while it works. An ordinary claim that is held when a
// run with rights comes is waited for only while another VekDns is seen
// running, never longer than the claim may wait, and then let be: someone who
// made its name first can keep out runs without rights, never one with them.
// Where the system has no such namespace (Wine), every run takes the ordinary
// claim, and still excludes every other.
#pragma once

namespace vek {

class ClaimObjects {
 public:
  enum class Taking {
    Taken,        // made now by this run, and kept
    Held,         // someone else has made it
    Unavailable,  // the system cannot make it here
  };
  virtual ~ClaimObjects() = default;
  // SYSTEM, or an account whose token holds the Administrators group (enabled:
  // an administrator's filtered token does not count).
  virtual bool Elevated() = 0;
  virtual Taking TakeGuarded() = 0;
  virtual Taking TakeOrdinary() = 0;
  // Whether a process of VekDns other than this one is running.
  virtual bool OtherRunSeen() = 0;
  // Waits a moment before the next try; false, at once, once the time the
  // claim may wait is over.
  virtual bool Pause() = 0;
};

enum class Claimed {
  Both,      // the guarded claim and the ordinary one
  Guarded,   // the guarded claim alone: the ordinary one is someone else's
  Ordinary,  // the ordinary claim, all that this run can take
  None,      // held by another still when the wait was over
};

Claimed ClaimInOrder(ClaimObjects& objects);

}  // namespace vek
