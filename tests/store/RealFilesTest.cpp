// A whole load and update against what real files do under Windows: a
// connection file that cannot be written, a folder in which nothing can be
// created, a temporary file that another process holds open, a folder that
// another process has claimed. Then the obstacle is removed and the same store
// must succeed. And a hidden or system connection file stays what it is.
//
// The tests run as root under Wine, for whom neither mode bits nor the
// read-only attribute stop a write: the Linux immutable flag (chattr +i) does.
// Where it cannot be set (no root, no chattr), the two tests that need it skip.
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <memory>
#include <optional>

#include "AnsiText.h"
#include "Holder.h"
#include "StoreFailure.h"
#include "StoreTestSupport.h"
#include "SystemPlatform.h"
#include "UnixShell.h"
#include "Utf8Text.h"
#include "WholeRun.h"
#include "Win32Platform.h"

namespace {

using vektest::Holder;
using vektest::UnixPath;

bool CanWriteFile(const std::wstring& path) {
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

bool CanCreateIn(const std::wstring& folder) {
  const std::wstring probe = folder + L"\\sonda.tmp";
  const HANDLE h =
      CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

// Sets the immutable flag on a file or folder for as long as it lives, with
// chattr given the path as an argument of its own. The flag takes only for
// root (CAP_LINUX_IMMUTABLE), with chattr installed, on a file system that has
// it: elsewhere the test cannot make its obstacle and skips, saying what chattr
// said (SKIP_UNLESS_IMMUTABLE).
class Immutable {
 public:
  Immutable(std::wstring path, bool folder) : path_(std::move(path)), folder_(folder) { Set(true); }
  ~Immutable() { Lift(); }
  void Lift() {
    if (set_) Set(false);
  }
  bool Holds() const { return folder_ ? !CanCreateIn(path_) : !CanWriteFile(path_); }
  std::string WhyNot() const {
    if (GetFileAttributesW(L"Z:\\usr\\bin\\chattr") == INVALID_FILE_ATTRIBUTES) {
      return "/usr/bin/chattr is missing (Debian's e2fsprogs): no immutable flag to stop the store's writes";
    }
    if (chattr_.status != 0) {
      return "chattr +i " + UnixPath(path_) + " failed (status " + std::to_string(chattr_.status) + "): " +
             chattr_.errors + " (it needs root, CAP_LINUX_IMMUTABLE, and a file system with the immutable flag)";
    }
    return "chattr +i " + UnixPath(path_) + " took, yet the " + (folder_ ? "folder" : "file") + " can still be written";
  }

 private:
  void Set(bool on) {
    const vektest::UnixRun run = vektest::RunUnix({"/usr/bin/chattr", on ? "+i" : "-i", UnixPath(path_)});
    if (on) chattr_ = run;
    set_ = Holds();
  }

  std::wstring path_;
  bool folder_;
  bool set_ = false;
  vektest::UnixRun chattr_;
};

#define SKIP_UNLESS_IMMUTABLE(immutable) \
  if (!(immutable).Holds()) GTEST_SKIP() << (immutable).WhyNot()

DWORD KeptAttributes(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}

std::wstring WithCase(std::wstring text, wint_t (*change)(wint_t)) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(change(static_cast<wint_t>(c)));
  return text;
}

class RealFiles : public ::testing::Test {
 protected:
  RealFiles() : system_(vektest::MakeSystemPlatform()), platform(*system_), store(platform) {
    vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
    before = vektest::ReadBytes(folder.File("Vekconex.cfg"));
  }

  std::wstring Cfg() const { return folder.Text() + L"\\Vekconex.cfg"; }
  std::wstring Tmp() const { return folder.Text() + L"\\Vekconex.tmp"; }

  vektest::WholeRunResult Run() { return vektest::RunLoadAndUpdate(store, platform, folder.Text()); }

  // With the obstacle gone, the same store in the same process succeeds.
  void ExpectSecondAttemptSucceeds() {
    const vektest::WholeRunResult again = Run();
    EXPECT_TRUE(again.succeeded) << vektest::Utf8(again.message);
    EXPECT_EQ(vektest::Unsealed(folder.File("Vekconex.cfg")), vektest::WholeRunRewrite());
    EXPECT_TRUE(vektest::Stray(folder).empty());
  }

  vektest::TempFolder folder;
  std::string before;

 private:
  std::unique_ptr<vek::Platform> system_;

 protected:
  vektest::RecordingPlatform platform;
  vek::ConnectionStore store;
};

// The connection file cannot be replaced (the Linux immutable flag: Wine sees
// no attribute, so nothing tells beforehand): the replacement fails in its one
// step, and the file is as it was.
TEST_F(RealFiles, ConnectionFileThatCannotBeReplaced) {
  Immutable readOnly(Cfg(), false);
  SKIP_UNLESS_IMMUTABLE(readOnly);
  const vektest::WholeRunResult run = Run();
  EXPECT_FALSE(run.succeeded);
  // The load's, or in the bare form, whose write-back gives the file's own bytes, the update's.
  EXPECT_EQ(run.message.rfind(vektest::BareStandIn() ? vektest::kUpdateSentence : vektest::kLoadSentence, 0), 0u)
      << vektest::Utf8(run.message);
  EXPECT_NE(run.message.find(vek::describe::CannotWrite(Cfg(), vek::describe::Problem(vek::FileProblem::AccessDenied, 5)) +
                             L" " + vek::describe::Unchanged()),
            std::wstring::npos)
      << vektest::Utf8(run.message);
  vektest::CheckWholeRun(folder, run, before);
  EXPECT_EQ(vektest::ReadBytes(folder.File("Vekconex.cfg")), before);
  EXPECT_TRUE(vektest::Stray(folder).empty());
  readOnly.Lift();
  ExpectSecondAttemptSucceeds();
}

// The read-only attribute, a folder in which nothing can be created, and a
// connection file that VEK holds open: each is told as what it is, before the
// library is called, and nothing changes.
TEST_F(RealFiles, WhatStandsInTheWayIsNamedBeforeTheLibraryIsCalled) {
  ASSERT_TRUE(SetFileAttributesW(Cfg().c_str(), FILE_ATTRIBUTE_READONLY));
  vektest::WholeRunResult run = Run();
  EXPECT_EQ(run.message, vektest::kLoadSentence + vek::describe::ConnectionFileReadOnly(Cfg()));
  EXPECT_FALSE(platform.Called(vektest::Op::DecryptFile));
  ASSERT_TRUE(SetFileAttributesW(Cfg().c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(vektest::ReadBytes(folder.File("Vekconex.cfg")), before);

  {
    Holder holder(L"hold_file.exe", Cfg());  // as VEK holds its file: no sharing at all
    ASSERT_TRUE(holder.Started());
    platform.calls.clear();
    run = Run();
    EXPECT_EQ(run.message, vektest::kLoadSentence + vek::describe::ConnectionFileInUse(Cfg()));
    EXPECT_FALSE(platform.Called(vektest::Op::DecryptFile));
  }
  EXPECT_EQ(vektest::ReadBytes(folder.File("Vekconex.cfg")), before);

  {
    Immutable readOnly(folder.Text(), true);
    SKIP_UNLESS_IMMUTABLE(readOnly);
    platform.calls.clear();
    run = Run();
    EXPECT_NE(run.message.find(L"No se puede escribir en la carpeta " + vek::describe::Quoted(folder.Text())),
              std::wstring::npos)
        << vektest::Utf8(run.message);
    EXPECT_FALSE(platform.Called(vektest::Op::DecryptFile));
  }
  EXPECT_EQ(vektest::ReadBytes(folder.File("Vekconex.cfg")), before);
  EXPECT_TRUE(vektest::Stray(folder).empty());
  ExpectSecondAttemptSucceeds();
}

// An older version's leftover plaintext that another process holds open cannot
// be removed: the run goes on without it, says so, and the next run removes it.
TEST_F(RealFiles, LeftoverHeldOpenByAnotherProcess) {
  vektest::WriteBytes(folder.File("Vekconex.tmp"), "restos de un intento anterior");
  {
    Holder holder(L"hold_file.exe", Tmp());
    ASSERT_TRUE(holder.Started());
    const vek::StoreOutcome read = store.ReadConnections(folder.Text(), vektest::kTestKey);
    ASSERT_TRUE(read) << vektest::Utf8(read.Message());
    ASSERT_EQ(read.notices.size(), 1u);
    EXPECT_EQ(read.notices[0].find(L"No se ha podido eliminar " + vek::describe::Quoted(Tmp())), 0u)
        << vektest::Utf8(read.notices[0]);
  }
  EXPECT_EQ(vektest::ReadBytes(folder.File("Vekconex.tmp")), "restos de un intento anterior");
  ExpectSecondAttemptSucceeds();
}

// A hidden or system connection file stays what it is, and its bytes are
// exactly those it had, through a write-back that the library garbles, be it
// the load's or the update's; and the file that takes its place through an
// update that succeeds is hidden or system as it was.
TEST_F(RealFiles, HiddenOrSystemConnectionFile) {
  const DWORD kinds[] = {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM};
  for (const DWORD attributes : kinds) {
    SCOPED_TRACE("attributes " + std::to_string(attributes));
    SetFileAttributesW(Cfg().c_str(), FILE_ATTRIBUTE_NORMAL);
    vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
    ASSERT_TRUE(SetFileAttributesW(Cfg().c_str(), attributes));
    ASSERT_EQ(KeptAttributes(Cfg()), attributes);
    const std::string original = vektest::ReadBytes(folder.File("Vekconex.cfg"));
    const auto expectRestored = [&](const vek::StoreOutcome& outcome, const wchar_t* sentence,
                                    const std::string& bytes) {
      platform.messages.clear();
      EXPECT_FALSE(Shown(platform, outcome));
      ASSERT_EQ(platform.messages.size(), 1u);
      EXPECT_EQ(platform.messages[0].rfind(sentence, 0), 0u);
      EXPECT_NE(platform.messages[0].find(vek::describe::NotVerified(Cfg())), std::wstring::npos);
      EXPECT_NE(platform.messages[0].find(vek::describe::Unchanged()), std::wstring::npos);
      EXPECT_EQ(vektest::ReadBytes(folder.File("Vekconex.cfg")), bytes);
      EXPECT_EQ(KeptAttributes(Cfg()), attributes);
      EXPECT_TRUE(vektest::Stray(folder).empty());
    };
    {
      vektest::StandInFault garble("encrypt-garbage");
      expectRestored(store.LoadConnections(folder.Text(), vektest::kTestKey), vektest::kLoadSentence, original);
    }
    ASSERT_TRUE(Shown(platform, store.LoadConnections(folder.Text(), vektest::kTestKey)));
    EXPECT_EQ(KeptAttributes(Cfg()), attributes);
    const std::string afterLoad = vektest::ReadBytes(folder.File("Vekconex.cfg"));
    {
      vektest::StandInFault garble("encrypt-garbage");
      expectRestored(store.UpdateConnections(folder.Text(), vektest::kWholeRunHost, vektest::kTestKey),
                     vektest::kUpdateSentence, afterLoad);
    }
    const vektest::WholeRunResult run = Run();
    EXPECT_TRUE(run.succeeded);
    EXPECT_EQ(vektest::Unsealed(folder.File("Vekconex.cfg")), vektest::WholeRunRewrite());
    EXPECT_EQ(KeptAttributes(Cfg()), attributes);
  }
  SetFileAttributesW(Cfg().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A second VekDns working on the same folder is refused before it reads or
// writes anything, whichever way either of them spells the folder, through
// another drive letter or a link to it included; the other one's temporary
// file stays as it is. Once the other one has ended, normally or not, the
// same store succeeds.
TEST_F(RealFiles, FolderClaimedByAnotherProcess) {
  const std::wstring name = folder.Path().filename().wstring();
  // Another drive letter for the folder, as SUBST or a mapped share gives one,
  // whose root the folder is: Wine names the folder by it from now on
  // (\\?\Y:\), and the store must still tell its own files there from links.
  // The folder itself, not the temporary folder above it: under Wine a file's
  // volume serial number is that of the drive it is found on, and another test
  // mapping a drive to the same place meanwhile would change it between two
  // claims.
  const vektest::MappedDrive drive(folder.Text());
  ASSERT_NE(drive.Letter(), 0) << "no drive letter could be mapped in the prefix's dosdevices";
  const vektest::LinkFolder aliases;
  const std::wstring alias = aliases.Text() + L"\\alias";
  ASSERT_TRUE(vektest::MakeUnixLinks({{alias, folder.Text()}}));
  std::wstring forward = folder.Text();
  std::replace(forward.begin(), forward.end(), L'\\', L'/');
  // Its short (8.3) name, which the window uses for a folder the code page cannot hold.
  std::wstring shortName(MAX_PATH, L'\0');
  shortName.resize(GetShortPathNameW(folder.Text().c_str(), shortName.data(), MAX_PATH));
  ASSERT_FALSE(shortName.empty());
  ASSERT_NE(shortName, folder.Text()) << "the test folder has no short name of its own";
  const std::wstring spellings[] = {
      folder.Text(),
      WithCase(folder.Text(), std::towupper),
      WithCase(folder.Text(), std::towlower) + L"\\",
      folder.Text() + L"\\..\\" + name + L"\\",
      forward,
      shortName,
      L"\\\\?\\" + folder.Text(),
      L"\\\\.\\" + folder.Text(),
      drive.Root(),
      alias,
  };
  constexpr char kOthers[] = "el Vekconex.tmp del otro VekDns";
  bool kill = false;
  for (const std::wstring& spelling : spellings) {
    SCOPED_TRACE(std::filesystem::path(spelling).string());
    vektest::WriteBytes(folder.File("Vekconex.tmp"), kOthers);
    Holder other(L"hold_folder.exe", spelling);
    ASSERT_TRUE(other.Started());
    platform.calls.clear();
    const vektest::WholeRunResult run = Run();
    EXPECT_FALSE(run.succeeded);
    EXPECT_FALSE(run.untrapped);
    EXPECT_EQ(run.message, vektest::kLoadSentence + vek::describe::FolderBusy(folder.Text()));
    EXPECT_EQ(std::count_if(platform.calls.begin(), platform.calls.end(),
                            [](const vektest::Call& call) { return call.op != vektest::Op::ClaimFolder; }),
              0)
        << "the refused store went on to touch the folder";
    EXPECT_EQ(vektest::ReadBytes(folder.File("Vekconex.cfg")), before);
    EXPECT_EQ(vektest::ReadBytes(folder.File("Vekconex.tmp")), kOthers);
    // Every other time the holder ends as if it had crashed: the claim goes with it.
    if (kill) {
      other.Kill();
    } else {
      other.Release();
    }
    kill = !kill;
    std::filesystem::remove(folder.File("Vekconex.tmp"));
    ExpectSecondAttemptSucceeds();
    before = vektest::ReadBytes(folder.File("Vekconex.cfg"));
  }
}

// A name made first by someone who wants to stand in the way: the mutex of the
// claim any account can make, as the program computes it from the folder.
// Under Wine every process is one user, and there is no namespace that only
// administrators can enter (CreateBoundaryDescriptorW gives none), so every
// run takes that claim: the window's platform, which does not wait, is
// refused at once (carpetaOcupada); the console program's, which waits, only
// when the wait is over (carpetaRetenida), with a reason a person must look at,
// saying no other VekDns runs. Once the name is let go, the claim is taken.
// That a run with rights is not kept out is shown natively (ClaimOrderTest).
TEST_F(RealFiles, AClaimNameMadeFirstKeepsRunsOutOnlyForTheWait) {
  const std::string ansi = vek::ToAnsi(folder.Text());
  const std::wstring name = vek::OrdinaryClaimName(ansi);
  ASSERT_EQ(name.size(), 7u + 32u);
  HANDLE squatter = CreateMutexW(nullptr, FALSE, (L"Global\\" + name).c_str());
  ASSERT_NE(squatter, nullptr);
  vek::Win32Platform window;
  EXPECT_EQ(window.ClaimFolder(ansi), nullptr);
  vek::Win32Platform console;
  console.WaitForClaims(1);
  const ULONGLONG start = GetTickCount64();
  try {
    const auto claim = console.ClaimFolder(ansi);
    ADD_FAILURE() << "claimed a folder whose claim someone holds";
  } catch (const vek::StoreFailure& failure) {
    EXPECT_EQ(failure.reason(), vek::Reason::FolderHeld);
    // Up to the processes of VekDns running, which tests beside this one may be.
    std::wstring said = vek::describe::FolderHeld(folder.Text(), 1, {});
    said.resize(said.find(L"segundos.") + 9);
    EXPECT_EQ(failure.Description().rfind(said, 0), 0u) << vektest::Utf8(failure.Description());
  }
  EXPECT_GE(GetTickCount64() - start, 1000u);
  CloseHandle(squatter);
  EXPECT_NE(console.ClaimFolder(ansi), nullptr);
}

// The other way round: while this store holds the folder, from its load to its
// update, another process cannot claim it, under any spelling; after the update it can.
TEST_F(RealFiles, FolderClaimedByThisStore) {
  ASSERT_TRUE(Shown(platform, store.LoadConnections(folder.Text(), vektest::kTestKey)));
  for (const std::wstring& spelling : {WithCase(folder.Text(), std::towupper) + L"\\", folder.Text()}) {
    SCOPED_TRACE(std::filesystem::path(spelling).string());
    Holder other(L"hold_folder.exe", spelling);
    EXPECT_FALSE(other.Started());
    EXPECT_EQ(other.EndedWith(), std::optional<DWORD>(3));
  }
  ASSERT_TRUE(Shown(platform, store.UpdateConnections(folder.Text(), vektest::kWholeRunHost, vektest::kTestKey)));
  Holder after(L"hold_folder.exe", folder.Text());
  EXPECT_TRUE(after.Started());
}

}  // namespace
