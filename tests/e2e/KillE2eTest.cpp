// The real VekDns.exe ended on the spot in the middle of a write of VEK's
// library, as a power cut, a shutdown or a deployment tool's time-out ends it
// (the stand-in's kill switch, set in the program's environment), after the
// click through the confirmation; then started again.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "StandInCipher.h"
#include "VekDnsRun.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// What a run left in the installation folder: work folders, an old plaintext.
std::vector<std::string> LeftIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("VekDns-", 0) == 0 || name == "Vekconex.tmp") names.push_back(name);
  }
  return names;
}

struct Kill {
  const char* fault;
  bool killed;  // false: the call is past the click's last one of that entry
};

class VekDnsKilled : public ::testing::TestWithParam<Kill> {
 protected:
  // Starts the program, walks to `folder` and answers Sí.
  void ClickThrough(const fs::path& folder) {
    run.Start();
    run.ConfirmUpdate(folder);
  }

  VekDnsRun run;
};

// One click loads the file (two decrypts, an encryption of the same
// connections and its check) and updates it (an encryption and its check):
// killed at any of these calls, the program leaves the connection file
// decrypting to what it held; the next run does the whole update, ends with
// the success box and leaves nothing behind.
TEST_P(VekDnsKilled, AtOneLibraryCallThenTheNextRunSucceeds) {
  const fs::path folder = run.MakeInstallation("instalacion", true, TwoConnections());
  {
    vektest::StandInFault fault(GetParam().fault);
    ClickThrough(folder);
  }
  if (!GetParam().killed) {
    run.ExpectSuccessAndExit();
    EXPECT_EQ(vektest::Unsealed(folder / "Vekconex.cfg"), TwoConnectionsRewritten());
    EXPECT_TRUE(LeftIn(folder).empty());
    return;
  }
  EXPECT_EQ(run.WaitForExit(), std::optional<DWORD>(standin::kKilledExitCode));
  EXPECT_EQ(vektest::Unsealed(folder / "Vekconex.cfg"), TwoConnections());
  EXPECT_FALSE(LeftIn(folder).empty()) << "the program was not killed at work";

  ClickThrough(folder);
  run.ExpectSuccessAndExit();
  EXPECT_EQ(vektest::Unsealed(folder / "Vekconex.cfg"), TwoConnectionsRewritten());
  EXPECT_TRUE(LeftIn(folder).empty());
}

INSTANTIATE_TEST_SUITE_P(EachCall, VekDnsKilled,
                         ::testing::Values(Kill{"decrypt-kill@1", true}, Kill{"decrypt-kill@2", true},
                                           Kill{"decrypt-kill@3", true}, Kill{"decrypt-kill@4", true},
                                           Kill{"decrypt-kill@5", false}, Kill{"encrypt-kill@1", true},
                                           Kill{"encrypt-kill@2", true}, Kill{"encrypt-kill@3", false}),
                         [](const ::testing::TestParamInfo<Kill>& info) {
                           std::string name = info.param.fault;
                           for (char& c : name) {
                             if (c == '-' || c == '@') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace e2e
