// aplicar --copia and restaurar with every call they make failed in turn, once
// and from then on, and with every misbehaviour of the cipher library at every
// call: the exit code must say truthfully what the connection file holds.
//   0  only when the file holds what the command was to put there, checked;
//   1  only when it decrypts to what it held before;
//   3  otherwise, with the message saying where the connections are.
#include <filesystem>
#include <iostream>
#include <map>

#include "CliSupport.h"
#include "StandInCipher.h"
#include "StoreFailure.h"
#include "../store/WholeRun.h"

namespace {

using vektest::Contains;
using vektest::Utf8;
using vektest::Op;

constexpr Op kOps[] = {Op::FindFirstEntry, Op::DeleteFile, Op::OpenRecordFile, Op::Length,
                       Op::ReadAt,         Op::Append,     Op::Close,          Op::ReadWholeFile,
                       Op::WriteWholeFile, Op::LockFolder, Op::DecryptFile,    Op::EncryptFile};

struct Fault {
  Op op = Op::FindFirstEntry;
  int nth = 0;  // 0: none from the platform
  bool onward = false;
  std::string standIn;
};

std::string Describe(const Fault& f) {
  return "op " + std::to_string(static_cast<int>(f.op)) + " #" + std::to_string(f.nth) +
         (f.onward ? " onward" : " once") + (f.standIn.empty() ? "" : " + " + f.standIn);
}

// One command on a fresh folder: the connection file holds `before`; for a
// restore, the copy beside it holds `target`.
struct Scenario {
  bool restore = false;
  std::string before, target;
};

struct Result {
  int exitCode = -1;
  bool faultHit = false;
};

Result RunOnce(const Scenario& scenario, const Fault& fault, std::map<Op, int>* counts) {
  SCOPED_TRACE(Describe(fault));
  vektest::CliRun run;
  vektest::WriteConnectionFile(run.folder, scenario.before);
  const std::string beforeBytes = vektest::ReadBytes(run.Cfg());
  if (scenario.restore) vektest::WriteBytes(run.folder.File("copia.cfg"), vektest::Sealed(scenario.target));
  if (fault.nth > 0) {
    if (fault.onward) {
      run.platform.FailFrom(fault.op, fault.nth, L"fallo provocado");
    } else {
      run.platform.FailOn(fault.op, fault.nth, L"fallo provocado");
    }
  }
  vek::cli::Output output;
  {
    std::unique_ptr<vektest::StandInFault> misbehave;
    if (!fault.standIn.empty()) misbehave = std::make_unique<vektest::StandInFault>(fault.standIn);
    output = scenario.restore ? run.Cli(std::vector<std::wstring>{L"restaurar", run.folder.Text(), L"copia.cfg"})
                              : run.Cli(L"aplicar", {L"--copia"});
  }
  EXPECT_EQ(run.platform.openFiles, 0);
  if (counts != nullptr) {
    for (const vektest::Call& call : run.platform.calls) ++(*counts)[call.op];
  }

  const std::string message = Utf8(output.err);
  const std::optional<std::string> now = standin::Open(vektest::ReadBytes(run.Cfg()), vektest::kTestKey);
  const bool tmpLeft = std::filesystem::exists(run.Tmp());
  switch (output.exitCode) {
    case 0:
      EXPECT_TRUE(now && *now == scenario.target) << "exit 0, but the file does not hold the result";
      EXPECT_FALSE(tmpLeft);
      EXPECT_TRUE(output.err.empty()) << message;
      break;
    case 1:
      EXPECT_TRUE(now && *now == scenario.before) << "exit 1, but the file is not as it was: " << message;
      EXPECT_FALSE(output.err.empty());
      if (tmpLeft) {
        EXPECT_TRUE(Contains(output.err, vek::describe::PlaintextLeft(run.TmpText()))) << message;
      }
      break;
    case 3: {
      const bool written =
          now && *now == scenario.target && Contains(output.err, vek::describe::Written(run.CfgText()));
      const bool kept = Contains(output.err, vek::describe::PlaintextKept(run.TmpText()));
      const bool notKept = Contains(output.err, vek::describe::PlaintextNotKept(run.TmpText()));
      EXPECT_TRUE(written || kept || notKept || Contains(output.err, vek::describe::NotRestored(run.CfgText())))
          << message;
      if (kept) {
        EXPECT_EQ(vektest::ReadBytes(run.Tmp()), scenario.before);
      }
      break;
    }
    default: ADD_FAILURE() << "exit code " << output.exitCode << ": " << message;
  }
  // A copy is the connection file's bytes as they were, or there is none.
  for (const auto& entry : std::filesystem::directory_iterator(run.folder.Path())) {
    const std::string name = entry.path().filename().string();
    if (!scenario.restore && name.rfind("Vekconex-", 0) == 0) {
      EXPECT_EQ(vektest::ReadBytes(entry.path()), beforeBytes) << name;
      EXPECT_TRUE(Contains(output.out, L"Vekconex-20261218-174502.cfg")) << "a copy that the output does not name";
    }
  }
  Result result;
  result.exitCode = output.exitCode;
  return result;
}

void RunMatrix(const Scenario& scenario, const char* name) {
  std::map<Op, int> clean;
  ASSERT_EQ(RunOnce(scenario, {}, &clean).exitCode, 0);
  int runs = 0, exits[5] = {};
  for (Op op : kOps) {
    for (int nth = 1; nth <= clean[op]; ++nth) {
      for (bool onward : {false, true}) {
        const int code = RunOnce(scenario, {op, nth, onward, ""}, nullptr).exitCode;
        // Every call the command makes is needed: failing it can never pass for success.
        EXPECT_NE(code, 0) << "op " << static_cast<int>(op) << " #" << nth << (onward ? " onward" : " once");
        ++runs;
        if (code >= 0 && code <= 4) ++exits[code];
      }
    }
  }
  for (const char* kind :
       {"decrypt-none", "decrypt-empty", "decrypt-cut", "encrypt-none", "encrypt-garbage", "encrypt-cut"}) {
    const int calls = clean[std::string(kind).rfind("decrypt", 0) == 0 ? Op::DecryptFile : Op::EncryptFile];
    for (int call = 0; call <= calls; ++call) {
      if (calls == 0) break;
      const std::string fault = call ? std::string(kind) + "@" + std::to_string(call) : kind;
      const int code = RunOnce(scenario, {Op::FindFirstEntry, 0, false, fault}, nullptr).exitCode;
      ++runs;
      if (code >= 0 && code <= 4) ++exits[code];
    }
  }
  std::cout << name << ": " << runs << " runs; exit 0: " << exits[0] << ", 1: " << exits[1] << ", 3: " << exits[3]
            << "\n";
}

TEST(CommandFaults, ApplyWithCopyNeverClaimsMoreThanTheFileHolds) {
  RunMatrix({false, vektest::WholeRunOriginal(), vektest::WholeRunRewrite()}, "aplicar --copia");
}

TEST(CommandFaults, RestoreNeverClaimsMoreThanTheFileHolds) {
  RunMatrix({true, vektest::WholeRunRewrite(), vektest::WholeRunOriginal()}, "restaurar");
}

}  // namespace
