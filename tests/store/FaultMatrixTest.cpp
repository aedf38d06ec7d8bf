// Every call that a whole load and update make is failed in turn, once and from
// then on, and so is every call of the cipher library with each of its
// misbehaviours; then the connection file, the temporary file and the message
// are checked, and a second attempt with the fault gone must succeed.
#include <iostream>
#include <map>
#include <vector>
#include <memory>

#include "SystemPlatform.h"
#include "WholeRun.h"

namespace {

using vektest::Op;

constexpr Op kOps[] = {Op::FindFirstEntry, Op::DeleteFile,     Op::OpenRecordFile, Op::Length,
                       Op::ReadAt,         Op::Append,         Op::Close,          Op::ReadWholeFile,
                       Op::WriteWholeFile, Op::LockFolder,     Op::DecryptFile,    Op::EncryptFile};
constexpr const char* kOpNames[] = {"FindFirstEntry", "DeleteFile",     "OpenRecordFile", "Length",
                                    "ReadAt",         "Append",         "Close",          "ReadWholeFile",
                                    "WriteWholeFile", "LockFolder",     "DecryptFile",    "EncryptFile"};
static_assert(std::size(kOps) == std::size(kOpNames), "every call has its name");

const char* NameOf(Op op) { return kOpNames[static_cast<int>(op)]; }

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
  Run RunWith(const Fault& fault, bool strict) {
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
      result.verdict = vektest::CheckWholeRun(folder, run, before, strict);
    }
    platform.ClearFailures();
    if (!result.verdict.whole) return result;
    // Told where the kept plaintext is, the user has copied it away.
    if (result.verdict.keptPlaintext) std::filesystem::remove(folder.File("Vekconex.tmp"));
    const vektest::WholeRunResult again = RunLoadAndUpdate(store, platform, folder.Text());
    EXPECT_TRUE(again.succeeded) << "the second attempt failed: "
                                 << std::string(again.message.begin(), again.message.end());
    EXPECT_EQ(vektest::Unsealed(folder.File("Vekconex.cfg")), vektest::WholeRunRewrite());
    EXPECT_FALSE(std::filesystem::exists(folder.File("Vekconex.tmp")));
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
    for (Op op : kOps) counts[op] = 0;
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
  int points = 0, runs = 0, retried = 0, kept = 0;
  for (Op op : kOps) {
    for (int nth = 1; nth <= clean.at(op); ++nth) {
      ++points;
      for (bool onward : {false, true}) {
        ++runs;
        const Run run = RunWith({op, nth, onward, ""}, true);
        retried += run.retried ? 1 : 0;
        kept += run.verdict.keptPlaintext ? 1 : 0;
        // A failure that happens once never stops the check for good.
        EXPECT_FALSE(!onward && run.verdict.keptPlaintext) << NameOf(op) << " #" << nth;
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
        retried +=
            RunWith({Op::FindFirstEntry, 0, false, call ? fault + "@" + std::to_string(call) : fault}, true).retried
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
            << "; every second attempt succeeded: " << (retried == runs ? "yes" : "no") << "; " << kept
            << " lasting failures stopped the check, and the original was kept in plaintext as well\n";
}

// A bad encryption followed by every later call failing for good: the store
// must still end with the connection file whole, or keep the original plaintext
// and say where, or at the very least say that the connections could not be kept.
TEST_F(FaultMatrix, BadEncryptionThenEveryLaterFailureIsReported) {
  int runs = 0, kept = 0, lost = 0;
  for (int encrypt : {1, 2}) {
    const std::string bad = "encrypt-garbage@" + std::to_string(encrypt);
    const std::vector<vektest::Call> calls = CallsOf({Op::FindFirstEntry, 0, false, bad});
    // The calls after the bad encryption: those of the check and the restore.
    std::size_t after = 0;
    for (int seen = 0; after < calls.size() && seen < encrypt; ++after) seen += calls[after].op == Op::EncryptFile;
    const std::map<Op, int> before = Counts(calls, after);
    const std::map<Op, int> total = Counts(calls, calls.size());
    for (Op op : kOps) {
      for (int nth = before.at(op) + 1; nth <= total.at(op); ++nth) {
        ++runs;
        const Run run = RunWith({op, nth, true, bad}, false);
        kept += run.verdict.keptPlaintext ? 1 : 0;
        lost += run.verdict.lostData ? 1 : 0;
      }
    }
  }
  EXPECT_GT(kept, 0) << "no run reached the kept plaintext";
  std::cout << "double faults: " << vektest::StandInFormatName() << " stand-in, " << runs
            << " runs of a bad encryption and a lasting failure; " << kept
            << " kept the original in plaintext and said where, " << lost
            << " could keep it nowhere and said so; none claimed a false success\n";
}

}  // namespace
