// The check both front ends make of the folder they were given, before the
// store: refused, VEK not there, or the folder text to work on.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Fixtures.h"
#include "Installation.h"
#include "RecordingPlatform.h"
#include "StoreFailure.h"
#include "SystemPlatform.h"

namespace {

using vek::Installation;
using vektest::Op;

class InstallationTest : public ::testing::Test {
 protected:
  InstallationTest() : system_(vektest::MakeSystemPlatform()), platform(*system_) {}

  vektest::TempFolder folder;
  std::unique_ptr<vek::Platform> system_;
  vektest::RecordingPlatform platform;
};

// Found only with both of VEK's files; each absence is the same sentence, and
// both files are always looked for, in the same order, whatever the first says.
TEST_F(InstallationTest, BothFilesOrNotInstalled) {
  const struct Case {
    const char* what;
    bool vekConfig, connections;
  } cases[] = {
      {"both", true, true},
      {"no Vekconf.cfg", false, true},
      {"no Vekconex.cfg", true, false},
      {"neither", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vektest::TempFolder installed;
    if (c.vekConfig) vektest::WriteBytes(installed.File("Vekconf.cfg"), "x");
    if (c.connections) vektest::WriteBytes(installed.File("Vekconex.cfg"), "x");
    platform.calls.clear();
    const Installation found = vek::CheckInstallation(platform, installed.Text());
    const bool both = c.vekConfig && c.connections;
    EXPECT_EQ(found.result, both ? Installation::Result::Found : Installation::Result::NotInstalled);
    EXPECT_EQ(static_cast<bool>(found), both);
    EXPECT_EQ(found.problem, both ? L"" : L"No se han podido ubicar los archivos de configuración del vek.");
    EXPECT_EQ(found.reason, vek::Reason::None);
    EXPECT_EQ(found.folder, installed.Text());
    ASSERT_EQ(platform.calls.size(), 2u);
    EXPECT_EQ(platform.calls[0].name, "Vekconf.cfg");
    EXPECT_EQ(platform.calls[1].name, "Vekconex.cfg");
  }
}

// A folder the store cannot take is refused with the store's reason, which the
// console program reports (exit code 1, not the 5 of a folder without VEK),
// and nothing is looked for in it.
TEST_F(InstallationTest, AFolderTheStoreCannotTakeIsRefusedNotMissing) {
  vektest::WriteBytes(folder.File("Vekconf.cfg"), "x");
  vektest::WriteBytes(folder.File("Vekconex.cfg"), "x");
  const std::wstring lossy = folder.Text() + L"\\\u0141\u00F3d\u017A";
  const Installation refused = vek::CheckInstallation(platform, lossy);
  EXPECT_EQ(refused.result, Installation::Result::Refused);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.reason, vek::Reason::PathNotAnsi);
  EXPECT_EQ(refused.problem, vek::describe::PathNotAnsi(lossy));
  EXPECT_FALSE(platform.Called(Op::FindFirstEntry));

  // Its short form, when the system gives one the store can take, is what is checked and given back.
  platform.shortNames = {{lossy, folder.Text()}};
  const Installation shortened = vek::CheckInstallation(platform, lossy);
  EXPECT_EQ(shortened.result, Installation::Result::Found);
  EXPECT_EQ(shortened.folder, folder.Text());
}

}  // namespace
