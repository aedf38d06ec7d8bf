// Which claims a run takes on a folder, by its rights, played through with
// claim objects of the test's own: what Wine cannot show (every process there is
// one user, and it has no private namespaces), a name that someone made first
// included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClaimOrder.h"

namespace {

using Taking = vek::ClaimObjects::Taking;
using vek::Claimed;

// Each claim answers with its script in turn, the last answer for ever after.
class ScriptedObjects final : public vek::ClaimObjects {
 public:
  bool elevated = false;
  std::vector<Taking> guarded;
  std::vector<Taking> ordinary;
  bool otherSeen = false;
  int pausesAllowed = 0;  // the time the claim may wait, in pauses
  int guardedTries = 0, ordinaryTries = 0, pauses = 0;

  bool Elevated() override { return elevated; }
  Taking TakeGuarded() override { return Next(guarded, guardedTries); }
  Taking TakeOrdinary() override { return Next(ordinary, ordinaryTries); }
  bool OtherRunSeen() override { return otherSeen; }
  bool Pause() override {
    if (pauses == pausesAllowed) return false;
    ++pauses;
    return true;
  }

 private:
  static Taking Next(const std::vector<Taking>& script, int& tries) {
    const std::size_t at = static_cast<std::size_t>(tries++);
    return at < script.size() ? script[at] : script.back();
  }
};

constexpr Taking T = Taking::Taken, H = Taking::Held, U = Taking::Unavailable;

TEST(ClaimOrder, ByRightsAndByWhatOthersHold) {
  struct Case {
    const char* what;
    bool elevated;
    std::vector<Taking> guarded, ordinary;
    bool otherSeen;
    Claimed claimed;
    int guardedTries, ordinaryTries, pauses;
  };
  const Case cases[] = {
      {"without rights, free", false, {T}, {T}, false, Claimed::Ordinary, 0, 1, 0},
      {"without rights, another run ends meanwhile", false, {T}, {H, H, T}, true, Claimed::Ordinary, 0, 3, 2},
      {"without rights, a name made first keeps it out", false, {T}, {H}, false, Claimed::None, 0, 6, 5},
      {"with rights, both free", true, {T}, {T}, false, Claimed::Both, 1, 1, 0},
      {"with rights, name made first, no VekDns running", true, {T}, {H}, false, Claimed::Guarded, 1, 1, 0},
      {"with rights, name made first, a VekDns running", true, {T}, {H}, true, Claimed::Guarded, 1, 6, 5},
      {"with rights, a run without rights ends meanwhile", true, {T}, {H, T}, true, Claimed::Both, 1, 2, 1},
      {"with rights, another run with rights holds it throughout", true, {H}, {T}, true, Claimed::None, 6, 0, 5},
      {"with rights, another run with rights ends meanwhile", true, {H, H, T}, {T}, true, Claimed::Both, 3, 1, 2},
      {"with rights, no namespace (Wine): the ordinary claim alone", true, {U}, {T}, false, Claimed::Ordinary, 1, 1, 0},
      {"with rights, no namespace (Wine): a name made first", true, {U}, {H}, false, Claimed::None, 1, 6, 5},
      {"the ordinary claim cannot be made at all", false, {T}, {U}, false, Claimed::None, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedObjects objects;
    objects.elevated = c.elevated;
    objects.guarded = c.guarded;
    objects.ordinary = c.ordinary;
    objects.otherSeen = c.otherSeen;
    objects.pausesAllowed = 5;
    EXPECT_EQ(vek::ClaimInOrder(objects), c.claimed);
    EXPECT_EQ(objects.guardedTries, c.guardedTries);
    EXPECT_EQ(objects.ordinaryTries, c.ordinaryTries);
    EXPECT_EQ(objects.pauses, c.pauses);
  }
}

}  // namespace
