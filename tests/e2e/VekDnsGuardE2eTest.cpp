// The real VekDns.exe where someone else could step in: a VEK.dll in the folder
// it was started from, and a click of the browse button that arrives while
// another click's work is under way (from another program, through BM_CLICK,
// while one of the program's own dialogs runs its message loop).
#include <gtest/gtest.h>

#include <algorithm>

#include "Fixtures.h"
#include "VekDnsRun.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kCipherLibrary = fs::path(VEKDNS_E2E_CIPHER_LIBRARY).make_preferred();
// The stand-in without DecryptFile: a run that loads it ends with the final report.
const fs::path kForeignLibrary = fs::path(VEKDNS_E2E_FOREIGN_LIBRARY).make_preferred();

// PATH with `folder` ahead of the rest, for every program this process starts meanwhile.
class PathAhead {
 public:
  explicit PathAhead(const fs::path& folder) {
    std::wstring path(32767, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
    saved_ = path;
    SetEnvironmentVariableW(L"PATH", (folder.wstring() + L";" + saved_).c_str());
  }
  ~PathAhead() { SetEnvironmentVariableW(L"PATH", saved_.c_str()); }
  PathAhead(const PathAhead&) = delete;
  PathAhead& operator=(const PathAhead&) = delete;

 private:
  std::wstring saved_;
};

std::vector<HWND> SortedWindowsOf(DWORD processId) {
  std::vector<HWND> windows = VisibleWindowsOf(processId);
  std::sort(windows.begin(), windows.end());
  return windows;
}

// A click of the browse button sent from outside while the program shows one
// of its dialogs: it must be handled at once, and open nothing.
void ExpectClickIgnored(VekDnsRun& run, const char* during) {
  SCOPED_TRACE(std::string("a click during ") + during);
  const std::vector<HWND> before = SortedWindowsOf(run.ProcessId());
  DWORD_PTR ignored = 0;
  const bool handled = SendMessageTimeoutW(run.Button(), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored) != 0;
  EXPECT_TRUE(handled) << "the click did not return: it started a run of its own";
  EXPECT_TRUE(Settle(run.Main()));
  EXPECT_EQ(SortedWindowsOf(run.ProcessId()), before) << "a window opened or closed after the click";
}

// Every box and dialog the program shows belongs to its window.
void ExpectOwnedByMain(VekDnsRun& run, HWND window) { EXPECT_EQ(GetWindow(window, GW_OWNER), run.Main()); }

class VekDnsGuards : public ::testing::Test {
 protected:
  VekDnsRun run;
};

TEST_F(VekDnsGuards, ClicksWhileAClickIsHandledAreIgnored) {
  const fs::path folder = run.MakeInstallation("instalacion", true, TwoConnections());
  run.Start();
  run.ClickBrowse();
  const HWND dialog = run.WaitForFolderDialog();
  ExpectOwnedByMain(run, dialog);
  ExpectClickIgnored(run, "the folder dialog");
  run.ChooseFolder(dialog, folder);

  const Box question = run.WaitForBox();
  EXPECT_EQ(question.title, kWorkflowTitle);
  EXPECT_EQ(question.buttons, (std::vector<std::wstring>{L"Sí", L"No"}));
  ExpectOwnedByMain(run, question.window);
  ExpectClickIgnored(run, "the confirmation");
  run.Press(question, L"Sí");

  const Box done = run.WaitForBox();
  EXPECT_EQ(done.text, kSuccess);
  ExpectOwnedByMain(run, done.window);
  ExpectClickIgnored(run, "the success box");
  run.Press(done, L"Aceptar");
  EXPECT_EQ(run.WaitForExit(), std::optional<DWORD>(0));
  EXPECT_EQ(vektest::Unsealed(folder / "Vekconex.cfg"), TwoConnectionsRewritten());
  EXPECT_FALSE(fs::exists(folder / "Vekconex.tmp"));
}

// Started from a folder that holds a VEK.dll of someone else's, with no VEK.dll
// beside the program: the one on PATH is used.
TEST_F(VekDnsGuards, LibraryInTheStartFolderIsPassedOverForTheOneOnPath) {
  run.RemoveCipherLibrary();
  const fs::path start = run.MakeInstallation("arranque", false, std::nullopt);
  fs::copy_file(kForeignLibrary, start / "VEK.dll");
  const fs::path folder = run.MakeInstallation("instalacion", true, TwoConnections());
  {
    PathAhead path(kCipherLibrary.parent_path());
    run.Start(start);
  }
  run.ConfirmUpdate(folder);
  run.ExpectSuccessAndExit();
  EXPECT_EQ(vektest::Unsealed(folder / "Vekconex.cfg"), TwoConnectionsRewritten());
}

// A whole VEK.dll in the start folder, and none anywhere else: the program ends
// with its final report, owned by its window, having written nothing; a click
// meanwhile starts nothing.
TEST_F(VekDnsGuards, LibraryOnlyInTheStartFolderIsNeverLoaded) {
  run.RemoveCipherLibrary();
  const fs::path start = run.MakeInstallation("arranque", false, std::nullopt);
  fs::copy_file(kCipherLibrary, start / "VEK.dll");
  const fs::path folder = run.MakeInstallation("instalacion", true, TwoConnections());
  const std::string before = vektest::ReadBytes(folder / "Vekconex.cfg");
  run.Start(start);
  run.BrowseTo(folder);
  const Box question = run.WaitForBox();
  run.Press(question, L"Sí");
  const Box report = run.WaitForBox();
  EXPECT_EQ(report.title, L"VekDns");
  EXPECT_EQ(report.text, L"No se encuentra el archivo DLL de cifrado del VEK (VEK.dll).");
  ExpectOwnedByMain(run, report.window);
  ExpectClickIgnored(run, "the final report");
  run.Press(report, L"Aceptar");
  EXPECT_EQ(run.WaitForExit(), std::optional<DWORD>(1));
  EXPECT_EQ(vektest::ReadBytes(folder / "Vekconex.cfg"), before);
  EXPECT_FALSE(fs::exists(folder / "Vekconex.tmp"));
}

}  // namespace
}  // namespace e2e
