// buscar and --buscar: where VEK is looked for and found, on real folders that
// stand for the fixed drives, and each folder found run on as if named.
#include <gtest/gtest.h>

#include "CliSupport.h"
#include "CliTexts.h"
#include "ExitCode.h"
#include "Search.h"
#include "StoreFailure.h"
#include "../store/WholeRun.h"

namespace {

namespace fs = std::filesystem;
namespace texts = vek::cli::texts;
using vektest::Contains;
using vektest::Utf8;

class Search : public ::testing::Test, public vektest::CliRun {
 protected:
  // VEK's two files in `folder` under a drive, made with its parents.
  fs::path Vek(const vektest::TempFolder& drive, const std::string& folder, const std::string& connections) {
    const fs::path at = drive.Path() / folder;
    fs::create_directories(at);
    vektest::WriteBytes(at / "Vekconf.cfg", "configuración del VEK");
    vektest::WriteBytes(at / "Vekconex.cfg", connections);
    return at;
  }
  static std::wstring In(const vektest::TempFolder& drive, const std::wstring& folder) {
    return drive.Text() + L"\\" + folder;
  }

  vektest::TempFolder c, d;
};

TEST_F(Search, FindsVekOnEachDriveAtTheDepthsItLooksAtAndNeverThroughALink) {
  for (const char* folder : {"VEK", "Apps/VEK", "Program Files/Empresa/VEK", "program files (x86)/VEK",
                             // Too deep: a root's folders and one level below; Program Files's and one below.
                             "Apps/Otra/VEK", "Program Files/Empresa/VEK/Antiguo/VEK"}) {
    Vek(c, folder, "x");
  }
  Vek(d, "VEK", "x");
  // One of the two files alone, and a folder that has the file's name, are no VEK.
  fs::create_directories(c.Path() / "Solo");
  vektest::WriteBytes(c.Path() / "Solo" / "Vekconf.cfg", "x");
  fs::create_directories(c.Path() / "Carpeta" / "Vekconex.cfg");
  vektest::WriteBytes(c.Path() / "Carpeta" / "Vekconf.cfg", "x");
#ifndef _WIN32
  // A link to a folder with VEK, at a depth that is looked at, is not followed.
  // (Under Wine the program's own listing meets Unix links: ConsoleFolderE2eTest.)
  fs::create_directory_symlink(d.Path() / "VEK", c.Path() / "Enlace");
  fs::create_directory_symlink(d.Path(), c.Path() / "Apps" / "Enlace");
#endif
  drives = {c.Text(), d.Text()};

  vek::cli::Environment environment(platform);
  environment.fixedDrives = [this] { return drives; };
  environment.folderItems = vektest::FolderItems;
  EXPECT_EQ(vek::cli::FindInstallations(environment),
            (std::vector<std::wstring>{In(c, L"Apps\\VEK"), In(c, L"Program Files\\Empresa\\VEK"),
                                       In(c, L"program files (x86)\\VEK"), In(c, L"VEK"), In(d, L"VEK")}));
}

TEST_F(Search, BuscarListsOneFolderToALineOrSaysNoneWithFive) {
  drives = {c.Text()};
  const vek::cli::Output none = Cli(std::vector<std::wstring>{L"buscar"});
  EXPECT_EQ(none.exitCode, 5);
  EXPECT_EQ(none.out, texts::NothingFound() + L"\r\n");
  const vek::cli::Output noneJson = Cli(std::vector<std::wstring>{L"BUSCAR", L"--json"});
  EXPECT_EQ(noneJson.exitCode, 5);
  EXPECT_TRUE(Contains(noneJson.out, L"\"folders\":[],\"outcome\":\"noInstalado\",\"exitCode\":5")) << Utf8(noneJson.out);

  Vek(c, "VEK", "x");
  Vek(c, "Program Files (x86)/Empresa/VEK", "x");
  const vek::cli::Output found = Cli(std::vector<std::wstring>{L"buscar"});
  EXPECT_EQ(found.exitCode, 0);
  EXPECT_EQ(found.out, In(c, L"Program Files (x86)\\Empresa\\VEK") + L"\r\n" + In(c, L"VEK") + L"\r\n");
  EXPECT_EQ(found.err, L"");
  const vek::cli::Output json = Cli(std::vector<std::wstring>{L"buscar", L"--json"});
  EXPECT_EQ(json.exitCode, 0);
  EXPECT_TRUE(Contains(json.out, L"\"folders\":[" + vek::cli::JsonString(In(c, L"Program Files (x86)\\Empresa\\VEK")) +
                                     L"," + vek::cli::JsonString(In(c, L"VEK")) + L"]"))
      << Utf8(json.out);
  // buscar reads nothing of VEK's, and leaves no event and no record.
  EXPECT_TRUE(events.written.empty());
  EXPECT_TRUE(recordsWritten.empty());
}

// Each folder found is run on as if it had been named: its own claim, output,
// event and record line; the exit code is the most serious of theirs.
TEST_F(Search, EachFolderFoundGetsItsOwnRunAndTheMostSeriousExitCode) {
  const std::string good = vektest::Sealed(vektest::WholeRunOriginal());
  const fs::path first = Vek(c, "Apps/VEK", good);
  const fs::path second = Vek(c, "VEK", "no es un archivo de conexiones");
  drives = {c.Text()};

  const vek::cli::Output check = Cli({L"comprobar", L"--buscar", L"--registro", L"r.jsonl"});
  EXPECT_EQ(check.exitCode, 1) << Utf8(check.out) << Utf8(check.err);
  EXPECT_TRUE(Contains(check.out, texts::FolderLine(In(c, L"Apps\\VEK")))) << Utf8(check.out);
  EXPECT_TRUE(Contains(check.out, texts::FolderLine(In(c, L"VEK")))) << Utf8(check.out);
  ASSERT_EQ(events.written.size(), 2u);
  EXPECT_EQ(events.written[0].id, vek::cli::kEventPending);
  EXPECT_EQ(events.written[0].strings[vek::cli::kEventFolder], In(c, L"Apps\\VEK"));
  EXPECT_EQ(events.written[1].id, vek::cli::kEventFailed);
  EXPECT_EQ(events.written[1].strings[vek::cli::kEventFolder], In(c, L"VEK"));
  ASSERT_EQ(recordsWritten.size(), 2u);
  EXPECT_NE(recordsWritten[0].line.find("\"outcome\":\"pendiente\""), std::string::npos) << recordsWritten[0].line;
  EXPECT_NE(recordsWritten[1].line.find("\"outcome\":\"fallido\""), std::string::npos) << recordsWritten[1].line;

  // aplicar writes where it can, and only there.
  const vek::cli::Output apply = Cli({L"aplicar", L"--buscar", L"--json"});
  EXPECT_EQ(apply.exitCode, 1);
  EXPECT_EQ(apply.out.rfind(L"{\"command\":\"aplicar\",\"exitCode\":1,\"runs\":[{", 0), 0u) << Utf8(apply.out);
  EXPECT_TRUE(Contains(apply.out, L"\"outcome\":\"hecho\"")) << Utf8(apply.out);
  EXPECT_TRUE(Contains(apply.out, L"\"outcome\":\"fallido\"")) << Utf8(apply.out);
  EXPECT_EQ(vektest::Unsealed(first / "Vekconex.cfg"), vektest::WholeRunRewrite());
  EXPECT_EQ(vektest::ReadBytes(second / "Vekconex.cfg"), "no es un archivo de conexiones");

  // Nothing found: one run that says so, with its event and record.
  fs::remove_all(first);
  fs::remove_all(second);
  events.written.clear();
  recordsWritten.clear();
  const vek::cli::Output none = Cli({L"aplicar", L"--buscar", L"--registro", L"r.jsonl"});
  EXPECT_EQ(none.exitCode, 5);
  EXPECT_TRUE(Contains(none.out, texts::NothingFound())) << Utf8(none.out);
  ASSERT_EQ(events.written.size(), 1u);
  EXPECT_EQ(events.written[0].id, vek::cli::kEventNotInstalled);
  ASSERT_EQ(recordsWritten.size(), 1u);
}

// Each folder found goes through the checks a named one does: the host
// name's lookup before anything is read, and no change while a program runs
// from VEK's folder; 6 from one folder ranks above another's 0.
TEST_F(Search, EachRunLooksTheNameUpAndWaitsWhileVekRuns) {
  const std::string good = vektest::Sealed(vektest::WholeRunOriginal());
  const fs::path first = Vek(c, "Apps/VEK", good);
  const fs::path second = Vek(c, "VEK", good);
  drives = {c.Text()};
  vektest::ScriptedResolver names;
  resolver = &names;

  const vek::cli::Output unresolved = Cli({L"aplicar", L"--buscar", L"--registro", L"r.jsonl"});
  EXPECT_EQ(unresolved.exitCode, vek::cli::kRetryLater) << Utf8(unresolved.out) << Utf8(unresolved.err);
  EXPECT_EQ(names.asked, std::vector<std::wstring>(2, L"vek.empresa.es"));
  EXPECT_EQ(vektest::ReadBytes(first / "Vekconex.cfg"), good);
  EXPECT_EQ(vektest::ReadBytes(second / "Vekconex.cfg"), good);
  ASSERT_EQ(events.written.size(), 2u);
  for (const auto& event : events.written) EXPECT_EQ(event.strings[vek::cli::kEventExitCode], L"6");
  ASSERT_EQ(recordsWritten.size(), 2u);
  for (const auto& record : recordsWritten) {
    EXPECT_NE(record.line.find("\"reason\":\"dnsNoResuelve\""), std::string::npos) << record.line;
  }

  // The name resolves; VEK runs from the second folder alone (the first
  // folder's aplicar asks its three times before).
  names.names[L"vek.empresa.es"] = {true, {L"10.0.0.1"}, L""};
  platform.running = {{In(c, L"VEK\\Vek.exe"), 4242}};
  platform.runningFrom = platform.Count(vektest::Op::ProgramsRunningIn) + 4;
  const vek::cli::Output open = Cli({L"aplicar", L"--buscar", L"--json"});
  EXPECT_EQ(open.exitCode, vek::cli::kRetryLater) << Utf8(open.out);
  EXPECT_TRUE(Contains(open.out, L"\"outcome\":\"hecho\"")) << Utf8(open.out);
  EXPECT_TRUE(Contains(open.out, L"\"reason\":\"vekAbierto\"")) << Utf8(open.out);
  EXPECT_EQ(vektest::Unsealed(first / "Vekconex.cfg"), vektest::WholeRunRewrite());
  EXPECT_EQ(vektest::ReadBytes(second / "Vekconex.cfg"), good);
}

TEST(ExitCode, TheMostSeriousOfTwo) {
  // From the least serious to the most.
  const int order[] = {5, 0, 2, 6, 4, 1, 3};
  for (std::size_t i = 0; i < std::size(order); ++i) {
    for (std::size_t j = 0; j < std::size(order); ++j) {
      EXPECT_EQ(vek::cli::MoreSerious(order[i], order[j]), order[std::max(i, j)]) << order[i] << " " << order[j];
    }
  }
  EXPECT_EQ(vek::cli::MoreSerious(3, 99), 99) << "a code this version does not know";
}

}  // namespace
