// recuperar takes only a plaintext that a run of this program cut short left,
// and only when the connection file needs it; a decrypt of empty records is no
// connections; restaurar settles what earlier runs left. Planted as someone who
// can write VEK's folder would plant them: a work folder of another owner, or
// open to all, a leftover that is a link, a plaintext cut short.
//
// Natively the platform tells owners and modes (a work folder is the program's
// when it is this account's or root's, mode 0700). Wine keeps no access list
// that a program sets: every folder shows its owner, SYSTEM and, by its mode,
// Everyone, never protected, so under Wine no work folder is vouched for, the
// program's own included, and what is checked there is that nothing planted
// is ever taken.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "CliSupport.h"
#include "CliTexts.h"
#include "StoreFailure.h"
#include "WorkArea.h"
#include "../store/WholeRun.h"

namespace {

using vek::LeftoverCheck;
using vektest::Contains;
using vektest::Utf8;
namespace texts = vek::cli::texts;

// Whether this build's platform can vouch for a work folder at all.
#ifdef _WIN32
constexpr bool kVouches = false;
#else
constexpr bool kVouches = true;
#endif

std::string Connections() { return vektest::Plaintext(vektest::WholeRunRecords()); }

// A work folder as the program itself makes one, holding `plaintext`.
std::filesystem::path OwnWorkFolder(vektest::CliRun& run, std::string_view plaintext) {
  const auto work = run.platform.MakeWorkFolder(vek::ToAnsi(run.folder.Text()), &vek::WorkArea::NameFor);
  std::string path = work->Path();
  for (char& c : path) c = c == '\\' ? static_cast<char>(std::filesystem::path::preferred_separator) : c;
  vektest::WriteBytes(std::filesystem::path(path) / "Vekconex.tmp", plaintext);
  return path;
}

constexpr char kPlanted[] = "VekDns-0123456789ABCDEF";

std::wstring PlantedTmp(const vektest::CliRun& run) {
  return run.folder.Text() + L"\\" + vek::FromAnsi(kPlanted) + L"\\Vekconex.tmp";
}

struct Case {
  const char* what;
  std::function<bool(vektest::CliRun&)> plant;  // false: this build cannot plant it
  // What recuperar finds wrong with the planted plaintext beside a damaged file;
  // Passed: it is offered, and recovered.
  LeftoverCheck natively;
  LeftoverCheck underWine;
};

// Planted in VekDns-0123456789ABCDEF, which the program never made.
bool PlantFolder(vektest::CliRun& run, std::string_view plaintext, std::filesystem::perms mode) {
  const std::filesystem::path work = run.folder.File(kPlanted);
  std::filesystem::create_directory(work);
  std::filesystem::permissions(work, mode, std::filesystem::perm_options::replace);
  vektest::WriteBytes(work / "Vekconex.tmp", plaintext);
  return true;
}

const std::filesystem::perms kOwnerOnly = std::filesystem::perms::owner_all;
const std::filesystem::perms kOpen = std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                     std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                     std::filesystem::perms::others_exec;

const Case kCases[] = {
    {"records of someone else's choosing in a work folder of another owner",
     [](vektest::CliRun& run) {
#ifdef _WIN32
       return PlantFolder(run, vektest::PlantedRecords(), kOpen);
#else
       PlantFolder(run, vektest::PlantedRecords(), kOwnerOnly);
       return ::geteuid() == 0 && ::chown(run.folder.File(kPlanted).c_str(), 4242, 4242) == 0;
#endif
     },
     LeftoverCheck::FolderOwner, LeftoverCheck::FolderAccess},
    {"records of someone else's choosing in a work folder open to all",
     [](vektest::CliRun& run) { return PlantFolder(run, vektest::PlantedRecords(), kOpen); }, LeftoverCheck::FolderAccess,
     LeftoverCheck::FolderAccess},
    {"a leftover that is a link to a file outside",
     [](vektest::CliRun& run) {
       PlantFolder(run, "", kOwnerOnly);
       const std::filesystem::path link = run.folder.File(kPlanted) / "Vekconex.tmp";
       std::filesystem::remove(link);
       vektest::WriteBytes(run.folder.File("fuera.txt"), vektest::PlantedRecords());
#ifdef _WIN32
       return false;  // LinksE2eTest plants links under Wine, from the shell
#else
       std::filesystem::create_symlink(run.folder.File("fuera.txt"), link);
       return true;
#endif
     },
     LeftoverCheck::FileIsLink, LeftoverCheck::FolderAccess},
    {"a work folder that is a link to a folder elsewhere",
     [](vektest::CliRun& run) {
       const std::filesystem::path elsewhere = run.folder.File("otra");
       std::filesystem::create_directory(elsewhere);
       std::filesystem::permissions(elsewhere, kOwnerOnly, std::filesystem::perm_options::replace);
       vektest::WriteBytes(elsewhere / "Vekconex.tmp", vektest::PlantedRecords());
#ifdef _WIN32
       return false;
#else
       std::filesystem::create_directory_symlink(elsewhere, run.folder.File(kPlanted));
       return true;
#endif
     },
     LeftoverCheck::FolderNotFolder, LeftoverCheck::FolderAccess},
    {"a plaintext cut short: 472 of the bytes of three records",
     [](vektest::CliRun& run) {
       OwnWorkFolder(run, vektest::PlantedRecords().substr(0, 472));
       return true;
     },
     LeftoverCheck::CutShort, LeftoverCheck::FolderAccess},
    {"a decrypt of empty records",
     [](vektest::CliRun& run) {
       OwnWorkFolder(run, std::string(3 * vek::kRecordSize, '\0'));
       return true;
     },
     LeftoverCheck::NoConnections, LeftoverCheck::FolderAccess},
    {"an older version's plaintext beside the connection file",
     [](vektest::CliRun& run) {
       vektest::WriteBytes(run.Tmp(), vektest::PlantedRecords());
       return true;
     },
     LeftoverCheck::NotInWorkFolder, LeftoverCheck::NotInWorkFolder},
    {"what a cut run of the program leaves",
     [](vektest::CliRun& run) {
       OwnWorkFolder(run, Connections());
       return true;
     },
     LeftoverCheck::Passed, LeftoverCheck::FolderAccess},
};

// The plaintext the case planted, wherever it is.
std::wstring PlantedPath(vektest::CliRun& run) {
  if (std::filesystem::exists(run.Tmp())) return run.TmpText();
  for (const std::string& name : vektest::Stray(run.folder)) {
    if (name.rfind("VekDns-", 0) == 0) return run.folder.Text() + L"\\" + vek::FromAnsi(name) + L"\\Vekconex.tmp";
  }
  return PlantedTmp(run);
}

TEST(RecoveryTrust, OnlyAPlaintextTheProgramMadeIsRecoveredAndOnlyWhenNeeded) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Beside a healthy connection file, recuperar has nothing to do: the file
    // stays as it is, whatever lies beside it.
    {
      vektest::CliRun run;
      vektest::WriteConnectionFile(run.folder, Connections());
      if (!c.plant(run)) continue;
      const std::string before = vektest::ReadBytes(run.Cfg());
      const vek::cli::Output output = run.Cli(L"recuperar", {L"--json"});
      EXPECT_EQ(output.exitCode, 0) << Utf8(output.out);
      EXPECT_TRUE(Contains(output.out, L"\"reason\":\"archivoSano\"")) << Utf8(output.out);
      EXPECT_EQ(vektest::ReadBytes(run.Cfg()), before);
    }
    // Beside a damaged one: taken only when a run of the program left it,
    // named with the check it failed otherwise.
    vektest::CliRun run;
    vektest::WriteBytes(run.Cfg(), "dañado");
    if (!c.plant(run)) continue;
    const std::wstring planted = PlantedPath(run);
    const LeftoverCheck expected = kVouches ? c.natively : c.underWine;
    const vek::cli::Output output = run.Cli(L"recuperar");
    if (expected == LeftoverCheck::Passed) {
      EXPECT_EQ(output.exitCode, 0) << Utf8(output.err);
      EXPECT_EQ(vektest::Unsealed(run.Cfg()), Connections());
      EXPECT_EQ(vektest::ReadBytes(run.folder.File(vektest::kDamagedCopyName)), "dañado");
      EXPECT_TRUE(vektest::Stray(run.folder).empty());
      continue;
    }
    EXPECT_EQ(output.exitCode, 1) << Utf8(output.out);
    EXPECT_TRUE(Contains(output.err, vek::describe::NothingToRecover(run.folder.Text()))) << Utf8(output.err);
    EXPECT_TRUE(Contains(output.out, texts::Notice(vek::describe::LeftoverLeftOut(
                                         planted, expected, L"472"))))
        << Utf8(output.out);
    EXPECT_EQ(vektest::ReadBytes(run.Cfg()), "dañado");
    EXPECT_FALSE(std::filesystem::exists(run.folder.File(vektest::kDamagedCopyName)));
    // And what the load says of it: no way back offered through it.
    const vek::cli::Output check = run.Cli(L"comprobar");
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_FALSE(Contains(check.err, L"recuperar CARPETA»")) << Utf8(check.err);
  }
}

// Of two plaintexts of the program's own, one the beginning of the other: the
// longer is recovered, the shorter named as covered. It needs a platform that
// vouches for a work folder, which Wine does not: the Windows build leaves it
// out rather than skip it.
#ifndef _WIN32
TEST(RecoveryTrust, ThePlaintextThatIsTheBeginningOfAnotherIsNeverOffered) {
  vektest::CliRun run;
  vektest::WriteBytes(run.Cfg(), "dañado");
  const std::string whole = Connections();
  const std::filesystem::path cut = OwnWorkFolder(run, whole.substr(0, 2 * vek::kRecordSize));
  OwnWorkFolder(run, whole);
  const vek::cli::Output output = run.Cli(L"recuperar");
  ASSERT_EQ(output.exitCode, 0) << Utf8(output.err);
  EXPECT_EQ(vektest::Unsealed(run.Cfg()), whole);
  const std::wstring cutTmp = run.folder.Text() + L"\\" + cut.filename().wstring() + L"\\Vekconex.tmp";
  EXPECT_TRUE(Contains(output.out, texts::Notice(vek::describe::LeftoverLeftOut(cutTmp, LeftoverCheck::Covered, L""))))
      << Utf8(output.out);
  EXPECT_TRUE(vektest::Stray(run.folder).empty());
}
#endif

// A file the administrator names is shown first, as comprobar shows
// connections, and encrypted into place only with --si.
TEST(RecoveryTrust, ANamedPlaintextIsShownAndWrittenOnlyWithSi) {
  vektest::CliRun run;
  vektest::WriteBytes(run.Cfg(), "dañado");
  vektest::WriteBytes(run.Tmp(), Connections());
  const vek::cli::Output shown = run.Cli(L"recuperar", {L"Vekconex.tmp"});
  EXPECT_EQ(shown.exitCode, 2) << Utf8(shown.err);
  EXPECT_TRUE(Contains(shown.out, texts::RecoverUnconfirmed(run.TmpText()))) << Utf8(shown.out);
  EXPECT_TRUE(Contains(shown.out, L"Sucursal 4")) << Utf8(shown.out);
  EXPECT_EQ(vektest::ReadBytes(run.Cfg()), "dañado");
  EXPECT_FALSE(run.platform.Called(vektest::Op::EncryptFile));

  const vek::cli::Output done = run.Cli(L"recuperar", {L"Vekconex.tmp", L"--si"});
  ASSERT_EQ(done.exitCode, 0) << Utf8(done.err);
  EXPECT_TRUE(Contains(done.out, L"Sucursal 4")) << "what is written is shown too: " << Utf8(done.out);
  EXPECT_EQ(vektest::Unsealed(run.Cfg()), Connections());
  EXPECT_EQ(vektest::ReadBytes(run.folder.File(vektest::kDamagedCopyName)), "dañado");
  EXPECT_TRUE(vektest::Stray(run.folder).empty());

  EXPECT_EQ(run.Cli(L"recuperar", {L"--si"}).exitCode, 4) << "--si confirms a named file only";
}

// A library that decrypts anything to zeros (or spaces) of the right length,
// the same every time: records that are all empty are no connections, and the
// file is never replaced by them. Some empty records among others are VEK's own.
TEST(RecoveryTrust, RecordsThatAreAllEmptyAreNoConnections) {
  vek::ConnectionRecord blank = vektest::SampleRecord(9);
  blank.ConnType.Store(L"");
  blank.Address.Store(L"     ");
  struct Plain {
    const char* what;
    std::string plaintext;
    int exitCode;
  };
  const Plain plains[] = {
      {"zero bytes", std::string(3 * vek::kRecordSize, '\0'), 1},
      {"spaces", std::string(3 * vek::kRecordSize, ' '), 1},
      {"empty types and addresses, other fields filled", vektest::Plaintext({blank, blank}), 1},
      {"one empty record among others",
       vektest::Plaintext({vektest::SampleRecord(1, "LAN"), blank, vektest::SampleRecord(3, "TCP")}), 0},
  };
  for (const Plain& p : plains) {
    SCOPED_TRACE(p.what);
    vektest::CliRun run;
    vektest::WriteConnectionFile(run.folder, p.plaintext);
    const std::string before = vektest::ReadBytes(run.Cfg());
    const vek::cli::Output output = run.Cli(L"aplicar", {L"--json"});
    EXPECT_EQ(output.exitCode, p.exitCode) << Utf8(output.out);
    if (p.exitCode != 0) {
      EXPECT_TRUE(Contains(output.out, L"\"reason\":\"noConexiones\"")) << Utf8(output.out);
      EXPECT_EQ(vektest::ReadBytes(run.Cfg()), before);
    }
  }
}

// restaurar ends with a verified connection file: what earlier runs left goes,
// as after any other operation.
TEST(RecoveryTrust, RestoreSettlesWhatEarlierRunsLeft) {
  vektest::CliRun run;
  vektest::WriteConnectionFile(run.folder, vektest::WholeRunRewrite());
  vektest::WriteBytes(run.folder.File("copia.cfg"), vektest::Sealed(Connections()));
  OwnWorkFolder(run, Connections());
  vektest::WriteBytes(run.Tmp(), Connections());
  const vek::cli::Output output = run.Cli(L"restaurar", {L"copia.cfg"});
  ASSERT_EQ(output.exitCode, 0) << Utf8(output.err);
  EXPECT_EQ(vektest::Unsealed(run.Cfg()), Connections());
  EXPECT_TRUE(vektest::Stray(run.folder).empty());
}

}  // namespace
