// One click of the browse button, with the screen replaced by a scripted host
// and the store working on a real folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "AnsiText.h"
#include "ConnectionStore.h"
#include "Fixtures.h"
#include "MemoryLedger.h"
#include "RecordingPlatform.h"
#include "ScriptedHost.h"
#include "StoreFailure.h"
#include "SystemPlatform.h"
#include "Utf8Text.h"
#include "Workflow.h"

namespace {

using vektest::Op;

using vektest::Box;
using vektest::Escaped;
using vektest::kAnswerNo;
using vektest::ScriptedHost;
using vek::kAnswerYes;

// Passes every call on and keeps every path the store handed to the platform.
class PathLog final : public vek::Platform {
 public:
  // Keeps a reference and takes no ownership: the wrapped platform must outlive the log, as the
  // fixture's system platform does where a test builds one.
  explicit PathLog(vek::Platform& real) : real_(real) {}
  // In the order they were logged, repeats kept. The two paths of a library call may come in
  // either order, since C++ does not fix the order in which arguments are evaluated, so a test
  // should search here rather than compare positions.
  std::vector<std::string> paths;

  bool FindFirstEntry(const std::string& path) override { return real_.FindFirstEntry(Seen(path)); }
  std::vector<vek::FolderEntry> ListEntries(const std::string& folder, const std::string& prefix) override {
    return real_.ListEntries(Seen(folder), prefix);
  }
  // Passed on without being logged: this is the long path that was picked, which would fail a
  // check that every logged path lies in the short-named folder. ProgramsRunningIn, which takes
  // wide text too, is left out likewise.
  std::wstring ShortPathName(const std::wstring& path) override { return real_.ShortPathName(path); }
  vek::FileFacts Inspect(const std::string& path, bool toReplace) override {
    return real_.Inspect(Seen(path), toReplace);
  }
  std::string ReadWholeFile(const std::string& path) override { return real_.ReadWholeFile(Seen(path)); }
  std::unique_ptr<vek::RecordFile> OpenRecordFile(const std::string& path) override {
    return real_.OpenRecordFile(Seen(path));
  }
  std::unique_ptr<vek::OwnFile> CreateOwnFile(const std::string& path) override {
    return real_.CreateOwnFile(Seen(path));
  }
  std::unique_ptr<vek::OwnFile> OpenOwnFile(const std::string& path) override { return real_.OpenOwnFile(Seen(path)); }
  // Logs the folder alone. The relative name goes on untouched, so what is removed inside a work
  // folder does not show up as a path of its own.
  bool RemoveEntry(const std::string& folder, const std::string& relative) override {
    return real_.RemoveEntry(Seen(folder), relative);
  }
  vek::LeftoverRead ReadLeftover(const std::string& folder, const std::string& workName,
                                 const std::string& fileName) override {
    return real_.ReadLeftover(Seen(folder), workName, fileName);
  }
  std::unique_ptr<vek::FolderClaim> ClaimFolder(const std::string& folder) override {
    return real_.ClaimFolder(Seen(folder));
  }
  // Logs the parent folder, not the name that nameFor makes; a work folder's path gets into the
  // log through the later calls that use it.
  std::unique_ptr<vek::WorkFolder> MakeWorkFolder(const std::string& folder, vek::WorkFolderName nameFor) override {
    return real_.MakeWorkFolder(Seen(folder), nameFor);
  }
  vek::ProgramsInFolder ProgramsRunningIn(const std::wstring& folder) override {
    return real_.ProgramsRunningIn(folder);
  }
  // Both ends are logged, since the library opens files by itself from the paths it is given. The
  // key is passed on and not kept.
  void CallDecryptFile(const std::string& source, const std::string& destination, const std::string& key) override {
    real_.CallDecryptFile(Seen(source), Seen(destination), key);
  }
  void CallEncryptFile(const std::string& source, const std::string& destination, const std::string& key) override {
    real_.CallEncryptFile(Seen(source), Seen(destination), key);
  }

 private:
  // Gives back the very reference it received, so that it can wrap an argument in place. The path
  // is kept before the real call runs, and so stays in the log even if that call throws.
  const std::string& Seen(const std::string& path) {
    paths.push_back(path);
    return path;
  }
  vek::Platform& real_;
};

// GoogleTest builds a new fixture for each test: a fresh folder, store and host, set up so that a
// click answered with Yes succeeds. Each test then changes the one thing it is about.
class WorkflowTest : public ::testing::Test {
 protected:
  // The records cover the choice the update makes: the first and third are LAN connections, the
  // third in lower case with spaces around it, and the second, WAN, must keep its address.
  WorkflowTest() : system_(vektest::MakeSystemPlatform()), platform(*system_), store(platform) {
    host.settings.settings = vek::Settings{L"vek.empresa.es", vektest::kTestKey};
    host.picked = folder.Text();
    vektest::WriteBytes(folder.File("Vekconf.cfg"), "configuración del VEK");
    records = {vektest::SampleRecord(1, "LAN"), vektest::SampleRecord(2, "WAN"), vektest::SampleRecord(3, " lan ")};
    vektest::WriteConnectionFile(folder, vektest::Plaintext(records));
    // Read back after the file is written, so it holds the sealed bytes on disk and not the
    // plaintext.
    before = vektest::ReadBytes(folder.File("Vekconex.cfg"));
  }

  // Runs the whole click before it returns, so the answers, the picked folder and the settings
  // must be in place beforehand. The host's boxes add up over clicks: a test that counts them
  // after a second click clears them first.
  void Click() { vek::cmdExaminar_Click(host, platform, store); }
  // Compares the sealed bytes, so a rewrite that came out differently would count as a change even
  // with the same records in it. It also requires that no stray file is left in the folder.
  bool Unchanged() const {
    return vektest::ReadBytes(folder.File("Vekconex.cfg")) == before && vektest::Stray(folder).empty();
  }

  vektest::TempFolder folder;
  // The order of these members matters: they are initialised as declared, the platform from
  // *system_ and the store from the platform, and destroyed in reverse, so nothing is built on a
  // member that does not exist yet.
  std::unique_ptr<vek::Platform> system_;
  vektest::RecordingPlatform platform;
  vek::ConnectionStore store;
  ScriptedHost host;
  std::vector<vek::ConnectionRecord> records;
  std::string before;
};

// The title of the workflow's own boxes. The store's boxes carry the program's name instead, and
// so the title tells which of the two spoke.
constexpr wchar_t kTitle[] = L"Actualización del VEK";

TEST_F(WorkflowTest, YesRewritesTheConnectionsAndEndsTheProgram) {
  host.answers = {kAnswerYes};
  Click();
  ASSERT_EQ(host.prompts, std::vector<std::wstring>{L"Seleccionar directorio de Instalación del VEK : "});
  EXPECT_EQ(host.caption, folder.Text());  // without the "\" that the tested paths get
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[0].text,
            L"Se va a cambiar las IP de las conexiones LAN por el DNS vek.empresa.es\r\n¿Desea Continuar?");
  EXPECT_EQ(host.boxes[0].style, vek::kStyleYesNoQuestion);
  EXPECT_EQ(host.boxes[1].text, L"Se realizo la actualizacón correcta al DNS vek.empresa.es todas las conexiones LAN.");
  EXPECT_EQ(host.boxes[1].style, vek::kStyleInformation);
  for (const Box& box : host.boxes) EXPECT_EQ(box.title, kTitle);
  EXPECT_EQ(host.ended, 1);
  EXPECT_FALSE(platform.Called(Op::ShortPathName));  // a folder the code page holds is taken as it is

  const std::string plain = vektest::Unsealed(folder.File("Vekconex.cfg"));
  ASSERT_EQ(plain.size(), 3 * vek::kRecordSize);
  // Records follow one another every 315 bytes, with a 50-byte address at offset 109 padded with
  // spaces: the 14 characters of the name and 36 spaces. The third record's address is thus at 630
  // + 109 = 739.
  EXPECT_EQ(plain.substr(109, 50), "vek.empresa.es" + std::string(36, ' '));
  // The WAN record between the two keeps the address it was made with.
  EXPECT_EQ(plain.substr(315 + 109, 50), vektest::FieldBytes(records[1].Address));
  EXPECT_EQ(plain.substr(630 + 109, 50), "vek.empresa.es" + std::string(36, ' '));
  EXPECT_TRUE(vektest::Stray(folder).empty());
}

// A name this machine cannot resolve is said before the confirmation, with
// what it means for VEK; No, the default, reads nothing; Yes leads to the
// confirmation as it always is. A name that resolves asks nothing more.
TEST_F(WorkflowTest, ANameThatDoesNotResolveIsAskedAboutFirst) {
  host.resolution = {false, {}, L"el DNS no conoce ese nombre"};
  host.answers = {vektest::kAnswerNo};
  Click();
  EXPECT_EQ(host.resolved, std::vector<std::wstring>{L"vek.empresa.es"});
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, vek::UnresolvedQuestion(L"vek.empresa.es", L"el DNS no conoce ese nombre"));
  // The check above takes its text from the same function as the program, so it would follow any
  // change of wording; this one fixes the beginning in full. rfind with position 0 is a test for a
  // prefix.
  EXPECT_EQ(host.boxes[0].text.rfind(L"El nombre vek.empresa.es no se resuelve en este equipo (el DNS no conoce ese "
                                     L"nombre): el VEK no podría conectar con él",
                                     0),
            0u);
  EXPECT_EQ(host.boxes[0].title, kTitle);
  // MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2: No is what Enter gives.
  EXPECT_EQ(host.boxes[0].style, 0x134u);
  EXPECT_FALSE(platform.Called(Op::ClaimFolder));
  EXPECT_FALSE(platform.Called(Op::DecryptFile));
  EXPECT_TRUE(Unchanged());

  // The name still does not resolve, so the second click asks again and needs two answers: one for
  // the question, one for the confirmation. The report makes the third box.
  host.boxes.clear();
  host.answers = {kAnswerYes, kAnswerYes};
  Click();
  ASSERT_EQ(host.boxes.size(), 3u);
  EXPECT_EQ(host.boxes[1].text,
            L"Se va a cambiar las IP de las conexiones LAN por el DNS vek.empresa.es\r\n¿Desea Continuar?");
  EXPECT_EQ(host.boxes[1].style, vek::kStyleYesNoQuestion);
  EXPECT_EQ(host.ended, 1);
  EXPECT_NE(vektest::Unsealed(folder.File("Vekconex.cfg")).find("vek.empresa.es"), std::string::npos);
}

// A program that runs from VEK's folder: the store's box names it, and nothing changes.
TEST_F(WorkflowTest, VekRunningIsSaidInTheBoxAndChangesNothing) {
  // The recording platform is told what to report, a path and a process number, so no such program
  // has to run.
  platform.running = {{L"C:\\VEK\\Vek.exe", 4242}};
  host.answers = {kAnswerYes};
  Click();
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[1].title, vek::kApplicationTitle);
  EXPECT_NE(host.boxes[1].text.find(L"«C:\\VEK\\Vek.exe» (proceso 4242)"), std::wstring::npos)
      << vektest::Utf8(host.boxes[1].text);
  // The refusal comes after the confirmation but before the connections are decrypted.
  EXPECT_FALSE(platform.Called(Op::DecryptFile));
  EXPECT_EQ(host.ended, 0);
  EXPECT_TRUE(Unchanged());
}

// The window's load and update are recorded; a technician without the rights
// to the record has the update done and is told, in the final box, what its
// absence means.
TEST_F(WorkflowTest, TheRecordOfTheUpdateOrWhyThereIsNoneComesWithTheReport) {
  vektest::MemoryLedger ledger;
  store.UseLedger(&ledger);
  host.answers = {kAnswerYes};
  Click();
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[1].text, L"Se realizo la actualizacón correcta al DNS vek.empresa.es todas las conexiones LAN.");
  ASSERT_EQ(ledger.folders.size(), 1u);
  const std::vector<vektest::MemoryLedger::FileRecord>& files = ledger.folders.begin()->second.files;
  // One click leaves two entries, the load first and then the update.
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].operation, "cargar");
  EXPECT_EQ(files[1].operation, "actualizar");
  // The sum is of the sealed file as it stands after the update, so it can be compared with the
  // file on disk without decrypting it.
  EXPECT_EQ(files[1].sum, vektest::MemoryLedger::Sum(vektest::ReadBytes(folder.File("Vekconex.cfg"))));
  EXPECT_EQ(files[1].lanHost, L"vek.empresa.es");

  vektest::MemoryLedger denied;
  denied.writable = false;
  // This click works on the file the first one has already updated; the LAN addresses hold the new
  // name by now, and the update is still carried out and reported.
  store.UseLedger(&denied);
  host.boxes.clear();
  host.answers = {kAnswerYes};
  Click();
  ASSERT_EQ(host.boxes.size(), 2u);
  // The usual report comes first, unaltered, and the explanation follows after an empty line. The
  // box stays an information box: a missing record does not turn the update into a failure.
  EXPECT_EQ(host.boxes[1].text,
            L"Se realizo la actualizacón correcta al DNS vek.empresa.es todas las conexiones LAN.\r\n\r\n" +
                vek::describe::NotRecorded(folder.Text() + L"\\", vektest::MemoryLedger::kDenied));
  EXPECT_EQ(host.boxes[1].style, vek::kStyleInformation);
  EXPECT_TRUE(denied.folders.empty());
}

TEST_F(WorkflowTest, CancelOrSpacesChangeNothing) {
  // An empty text is what a cancelled dialog gives; a name made of spaces must be treated the same
  // way, not taken as a path.
  for (const std::wstring& picked : {std::wstring(), std::wstring(L"   ")}) {
    host.picked = picked;
    Click();
  }
  EXPECT_EQ(host.caption, L"Seleccionar directorio de Instalación del VEK");
  EXPECT_TRUE(host.boxes.empty());
  // Not even the presence of the files was tested.
  EXPECT_TRUE(platform.calls.empty());
  EXPECT_EQ(host.ended, 0);
}

TEST_F(WorkflowTest, MissingFilesAreBothLookedForAndReported) {
  for (const char* missing : {"Vekconf.cfg", "Vekconex.cfg"}) {
    SCOPED_TRACE(missing);
    vektest::TempFolder other;
    // Writes the other file of the two. The std::string makes this a comparison of text; two const
    // char* would compare addresses. The content can be a mere "x" because the click stops before
    // anything is read.
    vektest::WriteBytes(other.File(missing == std::string("Vekconf.cfg") ? "Vekconex.cfg" : "Vekconf.cfg"), "x");
    host.picked = other.Text();
    host.boxes.clear();
    platform.calls.clear();
    Click();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, L"No se han podido ubicar los archivos de configuración del vek.");
    EXPECT_EQ(host.boxes[0].title, kTitle);
    EXPECT_EQ(host.boxes[0].style, vek::kStyleExclamation);
    ASSERT_EQ(platform.calls.size(), 2u);  // both tests, always, in this order, and nothing else
    EXPECT_EQ(platform.calls[0].name, "Vekconf.cfg");
    EXPECT_EQ(platform.calls[1].name, "Vekconex.cfg");
  }
}

// Folder names that the ANSI code page (Windows-1252 here) cannot hold. A
// best-fit conversion would turn the first into the folder "Prueba" inside the
// test folder, which holds an installation of its own.
const std::wstring kLossyNames[] = {L"\uFF3CPrueba", L"\\VEK \u0141\u00F3d\u017A", L"\\VEK \u6771\u4EAC"};

TEST_F(WorkflowTest, AFolderTheCodePageCannotHoldIsReachedThroughItsShortName) {
  for (const std::wstring& name : kLossyNames) {
    SCOPED_TRACE(Escaped(name));
    // The pass before has updated this file, so it is written anew; otherwise the address checked
    // below could be left over from that pass.
    vektest::WriteConnectionFile(folder, vektest::Plaintext(records));
    // The first name brings no separator of its own: what is picked is a sibling of the test
    // folder, with U+FF3C within its name. Best-fit would make that character a "\" and so lead
    // inside the test folder. None of these picked folders is created on disk.
    const std::wstring picked = folder.Text() + name;
    host.picked = picked;
    host.boxes.clear();
    host.ended = 0;
    host.answers = {kAnswerYes};
    // The calls go from the store to the recording platform, which answers for short names, then
    // to the log and on to the real system. The log therefore sees the paths as they leave for the
    // system. The fixture's store is bound to another platform, hence one of its own here.
    PathLog log(*system_);
    vektest::RecordingPlatform shortened(log);
    // The system's short name of the picked folder: the test folder, which holds VEK's files.
    shortened.shortNames = {{picked, folder.Text()}};
    vek::ConnectionStore logged(shortened);
    vek::cmdExaminar_Click(host, shortened, logged);

    EXPECT_EQ(host.caption, picked);  // the label shows what was picked
    EXPECT_EQ(shortened.Count(Op::ShortPathName), 1);
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[1].text.rfind(L"Se realizo la actualizacón correcta", 0), 0u);
    EXPECT_EQ(host.ended, 1);
    EXPECT_EQ(vektest::Unsealed(folder.File("Vekconex.cfg")).substr(109, 50), "vek.empresa.es" + std::string(36, ' '));

    // Every path of every call is in the short-named folder: files, claim, library.
    const std::string shortAnsi = *vek::ToAnsiLossless(folder.Text());
    ASSERT_FALSE(log.paths.empty());
    for (const std::string& path : log.paths) {
      EXPECT_EQ(path.rfind(shortAnsi, 0), 0u) << path;
      // The prefix alone is not enough: "C:\T10\x" begins with "C:\T1" and lies in another folder.
      // After the prefix the path must end or go on with a "\".
      EXPECT_TRUE(path.size() == shortAnsi.size() || path[shortAnsi.size()] == '\\') << path;
    }
    for (const char* file : {"\\Vekconf.cfg", "\\Vekconex.cfg"}) {
      EXPECT_NE(std::find(log.paths.begin(), log.paths.end(), shortAnsi + file), log.paths.end()) << file;
    }
    // The work folder, too, must be inside the short-named one; its name begins with "VekDns-" and
    // the rest varies, so a prefix is searched for.
    EXPECT_NE(std::find_if(log.paths.begin(), log.paths.end(),
                           [&](const std::string& path) { return path.rfind(shortAnsi + "\\VekDns-", 0) == 0; }),
              log.paths.end());
  }
}

TEST_F(WorkflowTest, AFolderTheCodePageCannotHoldWithoutAUsableShortNameIsRefusedBeforeAnyCall) {
  // What a best-fit conversion of the first name would reach: another installation.
  const std::filesystem::path decoy = folder.File("Prueba");
  std::filesystem::create_directory(decoy);
  vektest::WriteBytes(decoy / "Vekconf.cfg", "x");
  vektest::WriteBytes(decoy / "Vekconex.cfg", before);
  for (const std::wstring& name : kLossyNames) {
    const std::wstring picked = folder.Text() + name;
    struct Case {
      const char* what;
      std::optional<std::wstring> shortName;
    } cases[] = {
        {"no short name", std::nullopt},
        {"the long name back", picked},  // what the system answers where short names are off
        {"a short name the code page cannot hold either", folder.Text() + L"\\\u0141OD~1"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(Escaped(name) + ", " + c.what);
      host.picked = picked;
      // Cleared for each case, or the short name of the case before would still answer for the
      // same picked folder.
      platform.shortNames.clear();
      if (c.shortName) platform.shortNames[picked] = *c.shortName;
      host.boxes.clear();
      host.answers = {kAnswerYes};
      platform.calls.clear();
      Click();
      ASSERT_EQ(host.boxes.size(), 1u);
      EXPECT_EQ(host.boxes[0].text, vek::describe::PathNotAnsi(picked));
      EXPECT_EQ(host.boxes[0].title, kTitle);
      EXPECT_EQ(host.boxes[0].style, vek::kStyleExclamation);
      EXPECT_EQ(host.caption, picked);
      // Its short name asked for, and nothing looked for, read, claimed or called.
      ASSERT_EQ(platform.calls.size(), 1u);
      EXPECT_EQ(platform.calls[0].op, Op::ShortPathName);
      EXPECT_EQ(host.ended, 0);
    }
  }
  EXPECT_TRUE(Unchanged());
  EXPECT_EQ(vektest::ReadBytes(decoy / "Vekconex.cfg"), before);
  EXPECT_TRUE(std::filesystem::directory_iterator(decoy) != std::filesystem::directory_iterator());
  // The distance between the iterators counts the entries: the two files written above, and no
  // work folder or claim beside them.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(decoy), std::filesystem::directory_iterator()), 2);
}

// A folder whose path is too long for VEK's library (every path it gets must
// fit in 259 characters, a work folder's file included) is reached through its
// short form when the system gives one that fits; otherwise it is refused as a
// path too long, with nothing looked for, read, claimed or called.
TEST_F(WorkflowTest, AFolderTooLongForTheLibraryIsReachedThroughItsShortFormOrRefused) {
  // The separator and the 230 letters take 231 of the 259 characters, which leaves 28 for the test
  // folder's path and everything below the picked one. A single name of 230 is still within the
  // 255 a file system commonly allows.
  const std::wstring picked = folder.Text() + L"\\" + std::wstring(230, L'x');
  const struct Case {
    const char* what;
    std::optional<std::wstring> shortName;
    bool reached;
  } cases[] = {
      {"a short form that fits", folder.Text(), true},
      {"no short form", std::nullopt, false},
      {"the long name back", picked, false},
      {"a short form still too long", folder.Text() + L"\\" + std::wstring(200, L'y'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vektest::WriteConnectionFile(folder, vektest::Plaintext(records));
    host.picked = picked;
    host.boxes.clear();
    // The first case ends the program, so the count has to start from zero for the refusals that
    // follow.
    host.ended = 0;
    host.answers = {kAnswerYes};
    platform.shortNames.clear();
    if (c.shortName) platform.shortNames[picked] = *c.shortName;
    platform.calls.clear();
    Click();
    EXPECT_EQ(host.caption, picked);
    if (c.reached) {
      ASSERT_EQ(host.boxes.size(), 2u);
      EXPECT_EQ(host.boxes[1].text.rfind(L"Se realizo la actualizacón correcta", 0), 0u);
      EXPECT_EQ(host.ended, 1);
      continue;
    }
    ASSERT_EQ(host.boxes.size(), 1u);
    // The path is plain ASCII after the test folder's own, so its length is the reason given, not
    // the code page.
    EXPECT_EQ(host.boxes[0].text, vek::describe::PathTooLong(picked));
    EXPECT_EQ(host.boxes[0].title, kTitle);
    EXPECT_EQ(host.boxes[0].style, vek::kStyleExclamation);
    ASSERT_EQ(platform.calls.size(), 1u);
    EXPECT_EQ(platform.calls[0].op, Op::ShortPathName);
    EXPECT_EQ(host.ended, 0);
  }
}

TEST_F(WorkflowTest, NoAtTheConfirmationReadsAndWritesNothing) {
  host.answers = {kAnswerNo};
  Click();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_FALSE(platform.Called(Op::DecryptFile));
  EXPECT_TRUE(Unchanged());
  EXPECT_EQ(host.ended, 0);
}

TEST_F(WorkflowTest, BadSettingsStopTheClickBeforeTheDialog) {
  // Replaces the fixture's good settings with what the parser makes of a bad file, so the text in
  // the box is the parser's own account of the problem.
  host.settings = vek::ParseSettings("[VEK]\nDnsHostName=vek_mal\nFileCipherKey=AbCdEfGh\n", L"C:\\P\\VekDns.ini");
  Click();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, host.settings.problem);
  EXPECT_EQ(host.boxes[0].title, kTitle);
  EXPECT_EQ(host.boxes[0].style, vek::kStyleExclamation);
  // The folder was not asked for: with settings that cannot be used, there is no point in choosing
  // one.
  EXPECT_TRUE(host.prompts.empty());
  EXPECT_TRUE(platform.calls.empty());
}

TEST_F(WorkflowTest, AFailedLoadEndsTheClickAndTheNextOneStartsAfresh) {
  // Twenty-seven copies of one good record: each is valid by itself, so it is their number that
  // stops the load.
  vektest::WriteConnectionFile(folder, vektest::Plaintext(std::vector<vek::ConnectionRecord>(27, records[0])));
  // The fixture's `before` is of the three-record file, so Unchanged() would not serve here; this
  // file has its own copy to compare with.
  const std::string tooMany = vektest::ReadBytes(folder.File("Vekconex.cfg"));
  host.answers = {kAnswerYes};
  Click();
  // The store's own box, and nothing of the workflow's after it.
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[1].text.rfind(L"Ha ocurrido el siguiente error al leer el archivo de conexiones del VEK \r\n", 0),
            0u);
  EXPECT_NE(host.boxes[1].text.find(L"27"), std::wstring::npos);
  EXPECT_EQ(host.boxes[1].title, L"VekDns");
  EXPECT_EQ(host.boxes[1].style, vek::kStyleOk);
  EXPECT_EQ(host.ended, 0);
  EXPECT_EQ(vektest::ReadBytes(folder.File("Vekconex.cfg")), tooMany);

  // The same store object takes the next click, so anything kept from the failed load would show.
  vektest::WriteConnectionFile(folder, vektest::Plaintext(records));
  host.answers = {kAnswerYes};
  Click();
  EXPECT_EQ(host.ended, 1);
  // Three records, 945 bytes: none of the 27 were carried over into the file.
  EXPECT_EQ(vektest::Unsealed(folder.File("Vekconex.cfg")).size(), 3 * vek::kRecordSize);
}

TEST_F(WorkflowTest, AFailureBeforeTheDecryptPassesThrough) {
  // Makes the first decrypt call fail as if the library could not be found.
  platform.FailOn(Op::DecryptFile, 1, vek::describe::LibraryNotFound());
  host.answers = {kAnswerYes};
  // Unlike a failed load, which the store reports in a box before the click returns, this failure
  // leaves the click as an exception for its caller to handle.
  EXPECT_THROW(Click(), vek::UntrappedFailure);
  EXPECT_EQ(host.boxes.size(), 1u);  // the confirmation only
  // Holds after the exception too: whatever was set up before the decrypt call has been removed on
  // the way out.
  EXPECT_TRUE(Unchanged());
  EXPECT_EQ(host.ended, 0);
}

}  // namespace
