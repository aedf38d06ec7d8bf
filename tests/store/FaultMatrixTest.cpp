// Every call that a whole load and update make is failed in turn, once and from
// then on, and so is every call of the cipher library with each of its
// misbehaviours; then the connection file, the temporary file and the message
// are checked, and a second attempt with the fault gone must succeed.
#include <iostream>
#include <map>
#include <vector>
#include <memory>

#include "SystemPlatform.h"
#include "Utf8Text.h"
#include "WholeRun.h"

namespace {

using vektest::NameOf;
using vektest::Op;

// What is done to one run.
struct Fault {
  Op op = Op::FindFirstEntry;
  int nth = 0;          // 0: no platform failure
  bool onward = false;  // the nth call and every later one fail
  std::string standIn;  // the stand-in library's misbehaviour, if any
};

std::string Describe(const Fault& f) {
  std::string text;
  if (f.nth > 0) text = std::string(NameOf(f.op)) + " #" + std::to_string(f.nth) + (f.onward ? " onward" : " once");
  if (!f.standIn.empty()) text += (text.empty() ? "" : " + ") + f.standIn;
  return text;
}

class FaultMatrix : public ::testing::Test {
 protected:
  FaultMatrix() : system_(vektest::MakeSystemPlatform()) {}

  struct Run {
    vektest::WholeRunVerdict verdict;
    bool retried = false;
  };

  // A folder with the connection file and a leftover temporary file, a store
  // that has not run yet, the fault, the checks, and the same store again.
  Run RunWith(const Fault& fault) {
    SCOPED_TRACE(Describe(fault));
    vektest::TempFolder folder;
    vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
    vektest::WriteBytes(folder.File("Vekconex.tmp"), vektest::kLeftover);
    const std::string before = vektest::ReadBytes(folder.File("Vekconex.cfg"));
    vektest::RecordingPlatform platform(*system_);
    vek::ConnectionStore store(platform);
    if (fault.nth > 0) {
      if (fault.onward) {
        platform.FailFrom(fault.op, fault.nth, L"fallo provocado");
      } else {
        platform.FailOn(fault.op, fault.nth, L"fallo provocado");
      }
    }
    Run result;
    {
      std::unique_ptr<vektest::StandInFault> misbehave;
      if (!fault.standIn.empty()) misbehave = std::make_unique<vektest::StandInFault>(fault.standIn);
      const vektest::WholeRunResult run = RunLoadAndUpdate(store, platform, folder.Text());
      EXPECT_EQ(platform.openFiles, 0);
      result.verdict = vektest::CheckWholeRun(folder, run, before);
    }
    platform.ClearFailures();
    if (!result.verdict.whole) return result;
    // The next attempt settles whatever the failure left, and finishes the job.
    const vektest::WholeRunResult again = RunLoadAndUpdate(store, platform, folder.Text());
    EXPECT_TRUE(again.succeeded) << "the second attempt failed: " << vektest::Utf8(again.message);
    EXPECT_EQ(vektest::Unsealed(folder.File("Vekconex.cfg")), vektest::WholeRunRewrite());
    EXPECT_TRUE(vektest::Stray(folder).empty());
    result.retried = true;
    return result;
  }

  // The calls of a run with `fault` (none: a clean run), in order.
  std::vector<vektest::Call> CallsOf(const Fault& fault) {
    vektest::TempFolder folder;
    vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
    vektest::WriteBytes(folder.File("Vekconex.tmp"), "restos");
    vektest::RecordingPlatform platform(*system_);
    vek::ConnectionStore store(platform);
    std::unique_ptr<vektest::StandInFault> misbehave;
    if (!fault.standIn.empty()) misbehave = std::make_unique<vektest::StandInFault>(fault.standIn);
    RunLoadAndUpdate(store, platform, folder.Text());
    return platform.calls;
  }

  static std::map<Op, int> Counts(const std::vector<vektest::Call>& calls, std::size_t upTo) {
    std::map<Op, int> counts;
    for (int op = 0; op < vektest::kOpCount; ++op) counts[static_cast<Op>(op)] = 0;
    for (std::size_t i = 0; i < upTo && i < calls.size(); ++i) ++counts[calls[i].op];
    return counts;
  }

 private:
  std::unique_ptr<vek::Platform> system_;
};

// Any one failure: the connection file ends whole, holding the original or the
// complete rewrite, and success is reported exactly when it holds the rewrite.
TEST_F(FaultMatrix, NoSingleFailureLosesAConnection) {
  const std::vector<vektest::Call> calls = CallsOf({});
  const std::map<Op, int> clean = Counts(calls, calls.size());
  ASSERT_EQ(clean.at(Op::DecryptFile), 4);  // load, its second decrypt, and one check per encryption
  ASSERT_EQ(clean.at(Op::EncryptFile), 2);
  int points = 0, runs = 0, retried = 0;
  for (int index = 0; index < vektest::kOpCount; ++index) {
    const Op op = static_cast<Op>(index);
    for (int nth = 1; nth <= clean.at(op); ++nth) {
      ++points;
      for (bool onward : {false, true}) {
        ++runs;
        retried += RunWith({op, nth, onward, ""}).retried ? 1 : 0;
      }
    }
  }
  int misbehaviours = 0;
  for (const char* entry : {"decrypt", "encrypt"}) {
    const int calls = clean.at(std::string(entry) == "decrypt" ? Op::DecryptFile : Op::EncryptFile);
    const char* kinds[] = {"none", std::string(entry) == "decrypt" ? "empty" : "garbage", "cut"};
    for (const char* kind : kinds) {
      const std::string fault = std::string(entry) + "-" + kind;
      for (int call = 0; call <= calls; ++call) {  // 0: every call
        ++misbehaviours;
        ++runs;
        retried += RunWith({Op::FindFirstEntry, 0, false, call ? fault + "@" + std::to_string(call) : fault}).retried
                       ? 1
                       : 0;
      }
    }
  }
  EXPECT_EQ(retried, runs);
  std::cout << "fault matrix: " << vektest::StandInFormatName() << " stand-in, " << points
            << " failure points x 2 modes (once, from then on) + " << misbehaviours
            << " library misbehaviours = " << runs << " runs; "
            << (HasFailure() ? "SOME LOST DATA OR CLAIMED A FALSE SUCCESS"
                             : "none lost data or claimed a false success")
            << "; every second attempt succeeded: " << (retried == runs ? "yes" : "no") << "\n";
}

// A bad encryption followed by every later call failing for good: the
// connection file still ends whole, since nothing unverified ever takes its place.
TEST_F(FaultMatrix, BadEncryptionThenEveryLaterFailureKeepsTheFileWhole) {
  int runs = 0, retried = 0;
  for (int encrypt : {1, 2}) {
    const std::string bad = "encrypt-garbage@" + std::to_string(encrypt);
    const std::vector<vektest::Call> calls = CallsOf({Op::FindFirstEntry, 0, false, bad});
    // The calls after the bad encryption: those of its check and the clean-up.
    std::size_t after = 0;
    for (int seen = 0; after < calls.size() && seen < encrypt; ++after) seen += calls[after].op == Op::EncryptFile;
    const std::map<Op, int> before = Counts(calls, after);
    const std::map<Op, int> total = Counts(calls, calls.size());
    for (int index = 0; index < vektest::kOpCount; ++index) {
      const Op op = static_cast<Op>(index);
      for (int nth = before.at(op) + 1; nth <= total.at(op); ++nth) {
        ++runs;
        retried += RunWith({op, nth, true, bad}).retried ? 1 : 0;
      }
    }
  }
  EXPECT_EQ(retried, runs);
  std::cout << "double faults: " << vektest::StandInFormatName() << " stand-in, " << runs
            << " runs of a bad encryption and a lasting failure; the connection file stayed whole in every one, and "
               "every next attempt succeeded: "
            << (retried == runs ? "yes" : "no") << "\n";
}

}  // namespace
