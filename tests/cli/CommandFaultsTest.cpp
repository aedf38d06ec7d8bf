// aplicar --copia, restaurar and recuperar with every call they make failed in
// turn, once and from then on, and with every misbehaviour of the cipher library
// at every call: the exit code must say truthfully what the connection file holds.
//   0  only when the file holds what the command was to put there, checked;
//   1  only when it holds what it held before, byte for byte;
//   3  only when it holds the result, checked, and the message says what was left.
#include <filesystem>
#include <iostream>
#include <map>

#include "AnsiText.h"
#include "CliSupport.h"
#include "StandInCipher.h"
#include "StoreFailure.h"
#include "../store/WholeRun.h"

namespace {

using vektest::Contains;
using vektest::NameOf;
using vektest::Utf8;
using vektest::Op;

struct Fault {
  Op op = Op::FindFirstEntry;
  int nth = 0;  // 0: none from the platform
  bool onward = false;
  std::string standIn;
};

std::string Describe(const Fault& f) {
  return std::string(NameOf(f.op)) + " #" + std::to_string(f.nth) + (f.onward ? " onward" : " once") +
         (f.standIn.empty() ? "" : " + " + f.standIn);
}

enum class Kind { Apply, Restore, Recover };

// One command on a fresh folder: the connection file holds `before`; for a
// restore the copy beside it, for a recovery a leftover plaintext, holds `target`.
struct Scenario {
  Kind kind = Kind::Apply;
  std::string before, target;
};

int RunOnce(const Scenario& scenario, const Fault& fault, std::vector<vektest::Call>* calls) {
  SCOPED_TRACE(Describe(fault));
  vektest::CliRun run;
  vektest::WriteConnectionFile(run.folder, scenario.before);
  if (scenario.kind == Kind::Restore) vektest::WriteBytes(run.folder.File("copia.cfg"), vektest::Sealed(scenario.target));
  if (scenario.kind == Kind::Recover) {
    // Recovery is for a connection file that does not decrypt to connections.
    vektest::WriteBytes(run.Cfg(), scenario.before);
    vektest::PlantWorkFolder(run.folder, scenario.target);
  }
  const std::string beforeBytes = vektest::ReadBytes(run.Cfg());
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
    switch (scenario.kind) {
      case Kind::Apply: output = run.Cli(L"aplicar", {L"--copia"}); break;
      case Kind::Restore:
        output = run.Cli(std::vector<std::wstring>{L"restaurar", run.folder.Text(), L"copia.cfg"});
        break;
      case Kind::Recover:
#ifdef _WIN32
        // Wine shows no work folder as the program's own: the plaintext is named.
        output = run.Cli(std::vector<std::wstring>{
            L"recuperar", run.folder.Text(), run.folder.Text() + L"\\VekDns-0123456789ABCDEF\\Vekconex.tmp", L"--si"});
#else
        output = run.Cli(std::vector<std::wstring>{L"recuperar", run.folder.Text()});
#endif
        break;
    }
  }
  EXPECT_EQ(run.platform.openFiles, 0);
  if (calls != nullptr) *calls = run.platform.calls;

  const std::string message = Utf8(output.err);
  const std::string nowBytes = vektest::ReadBytes(run.Cfg());
  const std::optional<std::string> now = standin::Open(nowBytes, vektest::kTestKey);
  std::vector<std::string> workLeft;
  for (const std::string& name : vektest::Stray(run.folder)) {
    // The recovery's leftover stays until its connections are in place.
    if (name != "Vekconex.tmp" && (name != "VekDns-0123456789ABCDEF" || output.exitCode == 0)) workLeft.push_back(name);
  }
  switch (output.exitCode) {
    case 0:
      EXPECT_TRUE(now && *now == scenario.target) << "exit 0, but the file does not hold the result";
      EXPECT_TRUE(workLeft.empty());
      EXPECT_TRUE(output.err.empty()) << message;
      break;
    case 1:
      EXPECT_EQ(nowBytes, beforeBytes) << "exit 1, but the file is not as it was: " << message;
      EXPECT_FALSE(output.err.empty());
      break;
    case 3:
      EXPECT_TRUE(now && *now == scenario.target && Contains(output.err, vek::describe::Written(run.CfgText())))
          << message;
      break;
    default: ADD_FAILURE() << "exit code " << output.exitCode << ": " << message;
  }
  // A work folder stays only where the message names it.
  for (const std::string& work : workLeft) {
    EXPECT_TRUE(Contains(output.err, vek::describe::WorkFolderLeft(run.folder.Text() + L"\\" + vek::FromAnsi(work))))
        << work << ": " << message;
  }
  // A copy is the connection file's bytes as they were, or there is none.
  for (const auto& entry : std::filesystem::directory_iterator(run.folder.Path())) {
    const std::string name = entry.path().filename().string();
    if (scenario.kind != Kind::Restore && name.rfind("Vekconex-", 0) == 0) {
      EXPECT_EQ(vektest::ReadBytes(entry.path()), beforeBytes) << name;
      EXPECT_TRUE(Contains(output.out, vek::FromAnsi(name))) << "a copy that the output does not name";
    }
  }
  return output.exitCode;
}

void RunMatrix(const Scenario& scenario, const char* name) {
  std::vector<vektest::Call> clean;
  ASSERT_EQ(RunOnce(scenario, {}, &clean), 0);
  std::map<Op, std::vector<std::string>> seen;  // the names each call of an op was about, in order
  for (const vektest::Call& call : clean) seen[call.op].push_back(call.name);
  int runs = 0, exits[5] = {};
  for (const auto& [op, names] : seen) {
    for (int nth = 1; nth <= static_cast<int>(names.size()); ++nth) {
      for (bool onward : {false, true}) {
        const int code = RunOnce(scenario, {op, nth, onward, ""}, nullptr);
        // Every call the command makes is needed, but the look for an earlier
        // run's leftovers, which leaves them for a later run when it fails:
        // failing it can never pass for success.
        const bool leftoverLook = op == Op::ListEntries && names[nth - 1].rfind("VekDns-", 0) != 0;
        if (!leftoverLook) {
          EXPECT_NE(code, 0) << NameOf(op) << " #" << nth << (onward ? " onward" : " once");
        }
        ++runs;
        if (code >= 0 && code <= 4) ++exits[code];
      }
    }
  }
  for (const char* kind :
       {"decrypt-none", "decrypt-empty", "decrypt-cut", "encrypt-none", "encrypt-garbage", "encrypt-cut"}) {
    const int calls = static_cast<int>(seen[std::string(kind).rfind("decrypt", 0) == 0 ? Op::DecryptFile
                                                                                         : Op::EncryptFile].size());
    for (int call = 0; call <= calls; ++call) {
      if (calls == 0) break;
      const std::string fault = call ? std::string(kind) + "@" + std::to_string(call) : kind;
      const int code = RunOnce(scenario, {Op::FindFirstEntry, 0, false, fault}, nullptr);
      ++runs;
      if (code >= 0 && code <= 4) ++exits[code];
    }
  }
  std::cout << name << ": " << runs << " runs; exit 0: " << exits[0] << ", 1: " << exits[1] << ", 3: " << exits[3]
            << "\n";
}

TEST(CommandFaults, ApplyWithCopyNeverClaimsMoreThanTheFileHolds) {
  RunMatrix({Kind::Apply, vektest::WholeRunOriginal(), vektest::WholeRunRewrite()}, "aplicar --copia");
}

TEST(CommandFaults, RestoreNeverClaimsMoreThanTheFileHolds) {
  RunMatrix({Kind::Restore, vektest::WholeRunRewrite(), vektest::WholeRunOriginal()}, "restaurar");
}

TEST(CommandFaults, RecoverNeverClaimsMoreThanTheFileHolds) {
  RunMatrix({Kind::Recover, "dañado", vektest::Plaintext(vektest::WholeRunRecords())}, "recuperar");
}

}  // namespace
