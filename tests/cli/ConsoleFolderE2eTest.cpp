// VekDnsCmd.exe under Wine on what a VEK folder can be besides a plain folder:
// Unix links planted at the names the program uses in it, the same folder
// spelt five ways by five runs at once, and paths too long for VEK's library.
#include <algorithm>

#include "ConsoleProgram.h"
#include "PlantedLinks.h"
#include "StoreFailure.h"
#include "UnixShell.h"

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
      {L"aplicar", L" --copia", 0, true, true, true},
      // A run's work folder is one the program can vouch for on Windows, never
      // under Wine: recuperar is given its plaintext, and --si.
      {L"recuperar", L" ARCHIVO --si", 0, true, true, true},
      {L"restaurar", L" copia.cfg", 0, true, false, true},
  };
  for (const bool linkedConnectionFile : {false, true}) {
    for (const Case& c : cases) {
      const bool recovering = std::wstring(c.command) == L"recuperar";
      const std::wstring options =
          recovering ? L" \"" + vekText() + L"\\VekDns-00000000000000CC\\Vekconex.tmp\" --si" : std::wstring(c.options);
      const std::wstring command = std::wstring(c.command) + L" " + Folder() + options;
      SCOPED_TRACE(Utf8(c.command) + Utf8(c.options) + (linkedConnectionFile ? ", Vekconex.cfg a link" : ""));
      Reset();
      const fs::path connections = linkedConnectionFile ? outside() / "conexiones.cfg" : cfg();
      Encrypt(original, connections);
      const std::string encrypted = vektest::ReadBytes(connections);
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
        // recuperar's copy of the damaged file has a name of its own, which no planted stamp takes.
        if (recovering ? name.rfind("Vekconex-roto-", 0) == 0
                       : name.size() > 10 && name.rfind("Vekconex-", 0) == 0 && name.substr(name.size() - 6) == "-3.cfg") {
          copy = name;
        }
      }
      if (c.copies) {
        ASSERT_FALSE(copy.empty()) << "no copy under the third name of a planted stamp";
        const std::wstring stamp = recovering ? std::wstring(copy.begin() + 14, copy.end() - 4)
                                              : std::wstring(copy.begin() + 9, copy.end() - 6);
        EXPECT_NE(std::find(plan.stamps.begin(), plan.stamps.end(), stamp), plan.stamps.end()) << copy;
        EXPECT_EQ(vektest::ReadBytes(vek() / copy), encrypted);
        expected.push_back(copy);
      }
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(vektest::UnixNames(vekText()), expected);
    }
  }
}

// Five runs of aplicar started at once on one folder, each spelling it another
// way: \\?\, \\.\, plain, through another drive letter and through a Unix
// link to it. The claim is the folder's, whatever its spelling: the runs wait
// for each other, one does the update and the others find nothing left to
// change; the file ends holding the rewrite, and nothing is left in the
// folder. Three rounds, so that the runs meet in more than one order.
TEST_F(ConsoleFolder, FiveSpellingsOfOneFolderAtOnce) {
  // The drive leads to the folder above VEK's, which is this test's alone.
  const vektest::MappedDrive drive(folder.Text());
  ASSERT_NE(drive.Letter(), 0) << "no drive letter could be mapped in the prefix's dosdevices";
  const std::wstring alias = folder.Text() + L"\\alias";
  ASSERT_TRUE(vektest::MakeUnixLinks({{alias, vekText()}}));
  const std::wstring spellings[] = {L"\\\\?\\" + vekText(), L"\\\\.\\" + vekText(), vekText(), drive.Root() + L"VEK",
                                    alias};
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    WriteConnections(vektest::Plaintext(Records()));
    std::vector<Started> started;
    for (const std::wstring& spelling : spellings) started.push_back(Launch(L"aplicar \"" + spelling + L"\"", true));
    for (Started& run : started) ResumeThread(run.process.hThread);
    int updated = 0;
    for (std::size_t i = 0; i < started.size(); ++i) {
      SCOPED_TRACE(Utf8(spellings[i]));
      const Finished run = Wait(started[i]);
      EXPECT_EQ(run.exitCode, 0u) << run.err;
      EXPECT_TRUE(run.err.empty()) << run.err;
      updated += Has(run.out, "Se ha actualizado el archivo de conexiones");
    }
    EXPECT_EQ(updated, 1);
    EXPECT_EQ(Decrypted(cfg()), Rewrite());
    EXPECT_EQ(vektest::UnixNames(vekText()), (std::vector<std::string>{"Vekconex.cfg", "Vekconf.cfg"}));
  }
}

// A drive letter for `folder` that every process of the session has among
// its drives, as the system's own drives are: a link in the prefix's
// dosdevices, which Wine's paths follow, and the drive defined in the
// session's device namespace (DefineDosDevice), where GetLogicalDrives finds
// it: Wine's mount manager lists only the drives it found when it started.
class ListedDrive {
 public:
  explicit ListedDrive(const std::wstring& folder) : mapped_(folder), target_(L"\\??\\" + folder) {
    if (mapped_.Letter() == 0) return;
    const std::wstring name = {mapped_.Letter(), L':'};
    if (DefineDosDeviceW(DDD_RAW_TARGET_PATH, name.c_str(), target_.c_str())) defined_ = true;
  }
  ~ListedDrive() {
    if (!defined_) return;
    const std::wstring name = {mapped_.Letter(), L':'};
    DefineDosDeviceW(DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, name.c_str(),
                     target_.c_str());
  }
  ListedDrive(const ListedDrive&) = delete;
  ListedDrive& operator=(const ListedDrive&) = delete;
  wchar_t Letter() const { return defined_ ? mapped_.Letter() : 0; }
  std::wstring Root() const { return mapped_.Root(); }

 private:
  vektest::MappedDrive mapped_;
  std::wstring target_;
  bool defined_ = false;
};

// buscar on a drive of the session that leads to a folder of this test: VEK
// where buscar looks, too deep for it, and behind a Unix link (which Wine
// shows as a reparse point) at a depth it looks at. Only this drive's folders
// are looked at here: the prefix's other drives hold other tests' folders.
TEST_F(ConsoleFolder, BuscarFindsVekOnAFixedDriveWhereItLooks) {
  const vektest::LinkFolder root;
  for (const char* at : {"VEK", "Apps/VEK", "Program Files/Empresa/VEK", "Apps/Otra/VEK",
                         "Program Files (x86)/A/B/VEK"}) {
    fs::create_directories(root.Path() / at);
    vektest::WriteBytes(root.Path() / at / "Vekconf.cfg", "configuración del VEK");
    vektest::WriteBytes(root.Path() / at / "Vekconex.cfg", "conexiones");
  }
  fs::create_directories(root.Path() / "Solo");
  vektest::WriteBytes(root.Path() / "Solo" / "Vekconex.cfg", "conexiones");
  ASSERT_TRUE(vektest::MakeUnixLinks({{root.Text() + L"\\Enlace", (root.Path() / "Apps" / "VEK").wstring()}}));
  const ListedDrive drive(root.Text());
  ASSERT_NE(drive.Letter(), 0) << "no drive letter could be defined";
  ASSERT_EQ(GetDriveTypeW(drive.Root().c_str()), static_cast<UINT>(DRIVE_FIXED));
  ASSERT_NE(GetLogicalDrives() & (1u << (drive.Letter() - L'A')), 0u);

  const Finished run = Start(L"buscar");
  EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> found;
  const std::string ours = Utf8(drive.Root());
  for (std::size_t at = 0; at < run.out.size();) {
    const std::size_t end = run.out.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a line without its CR LF: " << run.out.substr(at);
    if (run.out.compare(at, ours.size(), ours) == 0) found.push_back(run.out.substr(at, end - at));
    at = end + 2;
  }
  EXPECT_EQ(found, (std::vector<std::string>{ours + "Apps\\VEK", ours + "Program Files\\Empresa\\VEK", ours + "VEK"}))
      << run.out;

  const Finished json = Start(L"buscar --json");
  EXPECT_EQ(json.exitCode, 0u) << json.err;
  EXPECT_NE(json.out.find("\"" + ours.substr(0, 2) + "\\\\Program Files\\\\Empresa\\\\VEK\""), std::string::npos)
      << json.out;
}

// Sets an environment variable of this process, which the runs it starts
// inherit, for as long as it lives.
class Variable {
 public:
  Variable(const wchar_t* name, const std::wstring& value) : name_(name) {
    SetEnvironmentVariableW(name, value.c_str());
  }
  ~Variable() { SetEnvironmentVariableW(name_, nullptr); }
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

 private:
  const wchar_t* name_;
};

// A drive mapped to the folder while a run is inside the library, and a second
// run through it (\\?\Y:\): from then on Wine gives the folder, in every
// process, the drive's volume serial number (00000000, where C:'s was
// 43000000) and no volume GUID; its file ID stays, and the claim follows it.
// The second run waits as long as the claim waits, then is refused with
// carpetaRetenida, naming the first run's process, and nothing is written.
// The drive goes before the first run is let go, which then ends its update.
// Then, with the drive there from the start and the first run let go while
// the second waits, the second takes the claim and finds nothing to change.
TEST_F(ConsoleFolder, ADriveMappedWhileARunWorksMeetsTheSameClaim) {
  WriteConnections(vektest::Plaintext(Records()));
  const fs::path inside = folder.Path() / "en-la-biblioteca";
  const auto stalled = [&] {
    const Variable wait(L"VEK_STANDIN_WAIT", inside.wstring());
    const vektest::StandInFault fault("decrypt-wait@1");
    Started run = Launch(L"aplicar " + Folder());
    for (int i = 0; i < 400 && !fs::exists(inside); ++i) Sleep(50);
    EXPECT_TRUE(fs::exists(inside)) << "the first run did not reach the library";
    return run;
  };
  Started first = stalled();
  {
    const vektest::MappedDrive drive(vekText());
    ASSERT_NE(drive.Letter(), 0) << "no drive letter could be mapped in the prefix's dosdevices";
    const std::string before = vektest::ReadBytes(cfg());
    const Finished refused = Start(L"aplicar \\\\?\\" + drive.Root() + L" --json");
    EXPECT_EQ(refused.exitCode, 1u) << refused.err;
    EXPECT_TRUE(Has(refused.out, "\"reason\":\"carpetaRetenida\"")) << refused.out;
    // --json writes every letter outside ASCII as \u escapes.
    EXPECT_TRUE(Has(refused.out, "sigue reservada por otro proceso despu\\u00e9s de esperar 30 segundos"))
        << refused.out;
    EXPECT_TRUE(Has(refused.out, "VekDnsCmd.exe (proceso " + std::to_string(first.process.dwProcessId) + ")"))
        << refused.out;
    EXPECT_EQ(vektest::ReadBytes(cfg()), before);
  }
  fs::remove(inside);
  const Finished done = Wait(first);
  EXPECT_EQ(done.exitCode, 0u) << done.err;
  EXPECT_EQ(Decrypted(cfg()), Rewrite());

  WriteConnections(vektest::Plaintext(Records()));
  const vektest::MappedDrive drive(vekText());
  ASSERT_NE(drive.Letter(), 0) << "no drive letter could be mapped in the prefix's dosdevices";
  first = stalled();
  Started second = Launch(L"aplicar \\\\?\\" + drive.Root());
  Sleep(2000);
  fs::remove(inside);
  EXPECT_EQ(Wait(first).exitCode, 0u);
  const Finished waited = Wait(second);
  EXPECT_EQ(waited.exitCode, 0u) << waited.err;
  EXPECT_TRUE(Has(waited.out, "No hay nada que cambiar")) << waited.out;
  EXPECT_EQ(Decrypted(cfg()), Rewrite());
  EXPECT_EQ(vektest::UnixNames(vekText()), (std::vector<std::string>{"Vekconex.cfg", "Vekconf.cfg"}));
}

// Writes a file whose path may be longer than MAX_PATH: `path` begins \\?\.
void WriteLong(const std::wstring& path, const std::string& bytes) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << Utf8(path);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  ASSERT_EQ(written, bytes.size());
}

std::wstring ShortForm(const std::wstring& path) {
  std::wstring text(2048, L'\0');
  text.resize(GetShortPathNameW(path.c_str(), text.data(), static_cast<DWORD>(text.size())));
  return text;
}

// A folder whose path is longer than VEK's library takes, every long name on
// the way with a short form, is reached through that form, spelt plainly or
// with \\?\: aplicar succeeds, and names the connection file by the short
// path. A folder so deep that even its short form does not fit is refused as
// a path too long before anything is read: the library, set to end the
// process at its first call, is never reached.
TEST_F(ConsoleFolder, LongPathsThroughTheShortFormOrRefused) {
  WriteConnections(vektest::Plaintext(Records()));
  const std::string encrypted = vektest::ReadBytes(cfg());
  std::wstring deep = vekText();
  for (int level = 1; level <= 5; ++level) {
    deep += L"\\carpeta-de-nombre-largo-para-probar-las-rutas-" + std::to_wstring(level);
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr)) << GetLastError();
  }
  ASSERT_GT(deep.size(), 260u);
  WriteLong(L"\\\\?\\" + deep + L"\\Vekconf.cfg", "configuración del VEK");
  for (const std::wstring& spelling : {deep, L"\\\\?\\" + deep}) {
    SCOPED_TRACE(Utf8(spelling));
    WriteLong(L"\\\\?\\" + deep + L"\\Vekconex.cfg", encrypted);
    const std::wstring shortForm = ShortForm(spelling);
    ASSERT_FALSE(shortForm.empty());
    // The longest path the library gets: a file of the work folder, 41 more.
    ASSERT_LE(shortForm.size() + 41, 259u) << Utf8(shortForm);
    const Finished run = Start(L"aplicar \"" + spelling + L"\"");
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_TRUE(Has(run.out, Utf8(L"Se ha actualizado el archivo de conexiones «" + shortForm + L"\\Vekconex.cfg»")))
        << run.out;
    EXPECT_EQ(vektest::Unsealed(fs::path(L"\\\\?\\" + deep + L"\\Vekconex.cfg")), Rewrite());
    EXPECT_EQ(vektest::UnixNames(L"\\\\?\\" + deep), (std::vector<std::string>{"Vekconex.cfg", "Vekconf.cfg"}));
  }

  // Names that are their own short form, deep enough that the whole does not fit.
  std::wstring deeper = vekText();
  while (ShortForm(deeper).size() + 41 <= 259) {
    deeper += L"\\c0000001";
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deeper).c_str(), nullptr)) << GetLastError();
  }
  WriteLong(L"\\\\?\\" + deeper + L"\\Vekconf.cfg", "configuración del VEK");
  WriteLong(L"\\\\?\\" + deeper + L"\\Vekconex.cfg", encrypted);
  Finished refused;
  {
    vektest::StandInFault kill("decrypt-kill");
    refused = Start(L"aplicar \"" + deeper + L"\"");
  }
  EXPECT_EQ(refused.exitCode, 1u) << refused.err;
  EXPECT_EQ(refused.err, Utf8(vek::describe::PathTooLong(deeper)) + "\r\n");
  EXPECT_EQ(vektest::ReadBytes(fs::path(L"\\\\?\\" + deeper + L"\\Vekconex.cfg")), encrypted);
  EXPECT_EQ(vektest::UnixNames(L"\\\\?\\" + deeper), (std::vector<std::string>{"Vekconex.cfg", "Vekconf.cfg"}));
}

}  // namespace
}  // namespace consoletest
