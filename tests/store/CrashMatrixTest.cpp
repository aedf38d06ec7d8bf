// Every platform call that an operation makes is, in turn, the last one its
// process makes, as a power cut or a killed run would end it: a write there
// writes half, and the process is gone. The cut run is a child process; the
// test, in the parent, then looks at what the files hold and runs the next
// operation, as the user would. The connection file must hold what it held or
// the whole result, never anything else, and the next run must finish the job
// and leave no plaintext behind.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "../cli/CliSupport.h"
#include "ExitCode.h"
#include "WholeRun.h"

namespace {

using vektest::CliRun;

// How the child ends: at the cut, or (a fault of the matrix) past its last call.
constexpr int kCutExit = 86;
constexpr int kRanThrough = 87;

constexpr char kGoodCopy[] = "buena.cfg";
constexpr char kDamaged[] = "dañado por otro programa";

enum class Kind { Window, Apply, ApplyWithCopy, Restore, Recover };

struct Operation {
  const char* label;     // for the line the matrix prints
  const char* testName;  // for the test's name
  Kind kind;
};

// For the tests' names and messages.
void PrintTo(const Operation& operation, std::ostream* out) { *out << operation.label; }

const Operation kOperations[] = {
    {"window load+update", "WindowLoadAndUpdate", Kind::Window},
    {"aplicar", "Aplicar", Kind::Apply},
    {"aplicar --copia", "AplicarConCopia", Kind::ApplyWithCopy},
    {"restaurar COPY", "Restaurar", Kind::Restore},
    {"recuperar", "Recuperar", Kind::Recover},
};

// What the connection file decrypts to before the operation; none when it is
// damaged and does not.
std::optional<std::string> Original(Kind kind) {
  switch (kind) {
    case Kind::Restore: return vektest::WholeRunRewrite();
    case Kind::Recover: return std::nullopt;
    default: return vektest::WholeRunOriginal();
  }
}

// What a run of the program cut short left in its work folder: whole records.
std::string Leftover() { return vektest::Plaintext(vektest::WholeRunRecords()); }

// What it decrypts to once the operation has done its job: the rewrite, the
// good copy's connections, the leftover's.
std::string Result(Kind kind) {
  switch (kind) {
    case Kind::Restore: return vektest::WholeRunOriginal();
    case Kind::Recover: return Leftover();
    default: return vektest::WholeRunRewrite();
  }
}

bool KeepsCopy(Kind kind) { return kind == Kind::ApplyWithCopy || kind == Kind::Recover; }

void Prepare(Kind kind, CliRun& run) {
  switch (kind) {
    case Kind::Restore:
      vektest::WriteConnectionFile(run.folder, vektest::WholeRunRewrite());
      vektest::WriteBytes(run.folder.File(kGoodCopy), vektest::Sealed(vektest::WholeRunOriginal()));
      break;
    case Kind::Recover:
      vektest::WriteBytes(run.Cfg(), kDamaged);
      vektest::PlantWorkFolder(run.folder, Leftover());
      break;
    default: vektest::WriteConnectionFile(run.folder, *Original(kind)); break;
  }
}

struct Performed {
  bool succeeded = false;
  std::wstring message;
};

// The operation, once, with a store of its own, through run.platform. No test
// assertion here: this is what the child runs.
Performed Perform(Kind kind, CliRun& run) {
  const std::wstring folder = run.folder.Text();
  if (kind == Kind::Window) {
    // What the window's click does once the user has said yes.
    vek::ConnectionStore store(run.platform);
    vek::StoreOutcome outcome = store.LoadConnections(folder, vektest::kTestKey);
    if (outcome) outcome = store.UpdateConnections(folder, vektest::kWholeRunHost, vektest::kTestKey);
    return {outcome.succeeded, outcome.Message()};
  }
  vek::cli::Output output;
  switch (kind) {
    case Kind::Apply: output = run.Cli(L"aplicar"); break;
    case Kind::ApplyWithCopy: output = run.Cli(L"aplicar", {L"--copia"}); break;
    case Kind::Restore:
      output = run.Cli(std::vector<std::wstring>{L"restaurar", folder, vek::FromAnsi(kGoodCopy)});
      break;
    default: output = run.Cli(std::vector<std::wstring>{L"recuperar", folder}); break;
  }
  return {output.exitCode == vek::cli::kDone, output.err};
}

std::filesystem::path Host(const std::string& path) {
  std::string host = path;
  std::replace(host.begin(), host.end(), '\\', '/');
  return host;
}

bool IsCopyName(const std::string& name) {
  return name.rfind("Vekconex-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".cfg";
}

struct Cut {
  bool settled = false;       // everything held, after the cut and after the next run
  bool resultPlaced = false;  // the cut came after the result took the connection file's place
  bool finished = false;      // nothing was left for a next run to do
};

// One fresh folder, the operation cut at its nth call in a child, the checks,
// the next run in this process.
Cut CutAndFinish(Kind kind, int nth) {
  Cut cut;
  bool ok = true;
  const auto holds = [&ok](bool condition) {
    ok = ok && condition;
    return condition;
  };
  CliRun run;
  Prepare(kind, run);
  const std::filesystem::path cfg = run.Cfg();
  const std::string before = vektest::ReadBytes(cfg);

  const pid_t child = ::fork();
  if (child == 0) {
    run.platform.CutAt(nth, Host, [] { ::_exit(kCutExit); });
    try {
      Perform(kind, run);
    } catch (...) {
      // Never back into the test's own code from here: this process ends.
    }
    ::_exit(kRanThrough);
  }
  int status = 0;
  if (!holds(child > 0 && ::waitpid(child, &status, 0) == child)) {
    ADD_FAILURE() << "no child process";
    return cut;
  }
  EXPECT_TRUE(holds(WIFEXITED(status) && WEXITSTATUS(status) == kCutExit))
      << "the child did not end at the cut (wait status " << status << ")";

  // What the cut left: the connection file as it was, or the whole result.
  const std::string left = vektest::ReadBytes(cfg);
  const std::optional<std::string> plain = standin::Open(left, vektest::kTestKey);
  const std::optional<std::string> original = Original(kind);
  cut.resultPlaced = plain && *plain == Result(kind);
  EXPECT_TRUE(holds(left == before || (original && plain == original) || cut.resultPlaced))
      << "the connection file holds neither what it held nor the result";

  // The next run, as the user would make it.
  if (kind == Kind::Recover && !std::filesystem::exists(run.folder.File("VekDns-0123456789ABCDEF"))) {
    // The leftover goes only once its connections are in place: the cut run had finished.
    cut.finished = true;
    EXPECT_TRUE(holds(cut.resultPlaced)) << "the leftover is gone, its connections are not in place";
  }
  // Run again, as a script that saw no exit code would: it finishes the job,
  // or finds the connection file healthy and has nothing to do.
  const Performed next = Perform(kind, run);
  EXPECT_TRUE(holds(next.succeeded)) << "the next run failed: " << vektest::Utf8(next.message);
  // Every operation that ends with a verified connection file settles what
  // the cut run left: no plaintext waits for some other command.
  EXPECT_TRUE(holds(standin::Open(vektest::ReadBytes(cfg), vektest::kTestKey) == Result(kind)))
      << "the job is not done";
  const std::vector<std::string> stray = vektest::Stray(run.folder);
  EXPECT_TRUE(holds(stray.empty())) << "left behind: " << stray.front();

  // A copy holds the connection file as it was before the run that made it:
  // the cut one, or the next.
  bool kept = false;
  for (const auto& entry : std::filesystem::directory_iterator(run.folder.Path())) {
    const std::string name = entry.path().filename().string();
    if (!IsCopyName(name)) continue;
    const std::string copy = vektest::ReadBytes(entry.path());
    EXPECT_TRUE(holds(copy == before || copy == left)) << name << " is no copy of the connection file";
    kept = kept || copy == before;
  }
  if (KeepsCopy(kind)) {
    EXPECT_TRUE(holds(kept)) << "no copy of the connection file as it was";
  }
  cut.settled = ok;
  return cut;
}

class CrashMatrix : public ::testing::TestWithParam<Operation> {};

TEST_P(CrashMatrix, EveryCutLeavesTheFileWholeAndTheNextRunFinishes) {
  const Operation& operation = GetParam();
  std::vector<vektest::Call> calls;
  {
    CliRun clean;
    Prepare(operation.kind, clean);
    const Performed performed = Perform(operation.kind, clean);
    ASSERT_TRUE(performed.succeeded) << vektest::Utf8(performed.message);
    ASSERT_EQ(vektest::Unsealed(clean.Cfg()), Result(operation.kind));
    calls = clean.platform.calls;
  }
  const int points = static_cast<int>(calls.size());
  int settled = 0, placed = 0, finished = 0;
  for (int nth = 1; nth <= points; ++nth) {
    const vektest::Call& at = calls[static_cast<std::size_t>(nth - 1)];
    SCOPED_TRACE("cut at call " + std::to_string(nth) + " of " + std::to_string(points) + ": " +
                 vektest::NameOf(at.op) + " " + at.name);
    const Cut cut = CutAndFinish(operation.kind, nth);
    settled += cut.settled ? 1 : 0;
    placed += cut.resultPlaced ? 1 : 0;
    finished += cut.finished ? 1 : 0;
  }
  std::cout << "crash matrix: " << vektest::StandInFormatName() << " stand-in, " << operation.label << ": " << points
            << " cut points (" << points - placed << " before the result took the connection file's place, " << placed
            << " after"
            << (finished > 0 ? ", " + std::to_string(finished) + " of them with the job already finished" : "") << "); "
            << (settled == points ? "the connection file always held what it held or the whole result, and the job "
                                    "was always finished with nothing left behind"
                                  : std::to_string(points - settled) + " CUT POINTS NOT SETTLED")
            << "\n";
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashMatrix, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<Operation>& info) { return info.param.testName; });

}  // namespace
