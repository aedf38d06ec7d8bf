// VekDnsCmd.exe under Wine on what a VEK folder can be besides a plain folder:
// Unix links planted at the names the program uses in it, the same folder
// spelt five ways by five runs at once, and paths too long for VEK's library.
#include <algorithm>

#include "ConsoleProgram.h"
#include "PlantedLinks.h"
#include "StoreFailure.h"

namespace consoletest {
namespace {

class ConsoleFolder : public ConsoleProgram {
 protected:
  fs::path outside() const { return folder.Path() / "fuera"; }

  // The VEK folder and the folder outside it afresh, from Linux: links in
  // them go as links.
  void Reset() {
    vektest::RemoveTree(vekText());
    vektest::RemoveTree(outside().wstring());
    fs::create_directories(vek());
    fs::create_directories(outside());
    vektest::WriteBytes(vek() / "Vekconf.cfg", "configuración del VEK");
  }
};

// Links at every name the program uses in the folder (PlantedLinks.h), with
// Vekconex.cfg itself a link to a connection file outside or a file of its
// own, for every command: none of them writes, creates or deletes anything
// outside the folder, each ends as it would without the links, with the
// rewrite in the folder's own Vekconex.cfg where it writes one; every link is
// still there, and each that a run would have removed as a leftover is named
// in a notice.
TEST_F(ConsoleFolder, LinksPlantedInTheFolderAreNeverFollowed) {
  const std::string original = vektest::Plaintext(Records());
  const struct Case {
    const wchar_t* command;
    const wchar_t* options;  // after the folder
    DWORD exitCode;
    bool replaces;  // the connection file's place gets a new file
    bool copies;    // the connection file as it was is kept beside it
    bool settles;   // what earlier runs left is removed: notices for the links
  } cases[] = {
      {L"comprobar", L"", 2, false, false, true},          {L"aplicar", L"", 0, true, false, true},
      {L"aplicar", L" --copia", 0, true, true, true},      {L"recuperar", L"", 0, true, true, true},
      {L"restaurar", L" copia.cfg", 0, true, false, false},
  };
  for (const bool linkedConnectionFile : {false, true}) {
    for (const Case& c : cases) {
      const std::wstring command = std::wstring(c.command) + L" " + Folder() + c.options;
      SCOPED_TRACE(Utf8(c.command) + Utf8(c.options) + (linkedConnectionFile ? ", Vekconex.cfg a link" : ""));
      Reset();
      const fs::path connections = linkedConnectionFile ? outside() / "conexiones.cfg" : cfg();
      Encrypt(original, connections);
      const std::string encrypted = vektest::ReadBytes(connections);
      const bool recovering = std::wstring(c.command) == L"recuperar";
      const bool restoring = std::wstring(c.command) == L"restaurar";
      // What recuperar finds to put back, a run's work folder of its own, and
      // what restaurar is given: the rewrite.
      if (recovering) {
        fs::create_directory(vek() / "VekDns-00000000000000CC");
        vektest::WriteBytes(vek() / "VekDns-00000000000000CC" / "Vekconex.tmp", Rewrite());
      }
      if (restoring) Encrypt(Rewrite(), vek() / "copia.cfg");
      vektest::PlantedLinks::Plan plan;
      plan.connectionFile = linkedConnectionFile;
      // With a connection file of its own, Vekconex.tmp leads nowhere.
      plan.danglingTemp = !linkedConnectionFile;
      plan.stamps = vektest::StampsAround(-2, 40);
      const vektest::PlantedLinks links(vek(), outside(), plan);
      ASSERT_TRUE(links.Planted());

      const Finished run = Start(command);
      EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
      EXPECT_TRUE(run.err.empty()) << run.err;
      EXPECT_EQ(links.OutsideChanges(), "");
      EXPECT_EQ(links.LinksChanged(c.replaces), "");
      EXPECT_EQ(Decrypted(cfg()), c.replaces ? Rewrite() : original);
      // The notices, and no others.
      const std::vector<std::wstring> notices = c.settles ? links.Notices(vekText()) : std::vector<std::wstring>{};
      for (const std::wstring& notice : notices) {
        EXPECT_TRUE(Has(run.out, "\r\nAviso: " + Utf8(notice) + "\r\n")) << run.out;
      }
      std::size_t said = 0;
      for (std::size_t at = run.out.find("Aviso: "); at != std::string::npos; at = run.out.find("Aviso: ", at + 1)) {
        ++said;
      }
      EXPECT_EQ(said, notices.size()) << run.out;

      // In the folder: VEK's files, the links, the copy kept past the names the links took.
      std::vector<std::string> expected = links.Names();
      expected.push_back("Vekconf.cfg");
      if (!linkedConnectionFile) expected.push_back("Vekconex.cfg");
      if (restoring) expected.push_back("copia.cfg");
      std::string copy;
      for (const std::string& name : vektest::UnixNames(vekText())) {
        if (name.size() > 10 && name.rfind("Vekconex-", 0) == 0 && name.substr(name.size() - 6) == "-3.cfg") copy = name;
      }
      if (c.copies) {
        ASSERT_FALSE(copy.empty()) << "no copy under the third name of a planted stamp";
        const std::wstring stamp(copy.begin() + 9, copy.end() - 6);
        EXPECT_NE(std::find(plan.stamps.begin(), plan.stamps.end(), stamp), plan.stamps.end()) << copy;
        EXPECT_EQ(vektest::ReadBytes(vek() / copy), encrypted);
        expected.push_back(copy);
      }
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(vektest::UnixNames(vekText()), expected);
    }
  }
}

}  // namespace
}  // namespace consoletest
