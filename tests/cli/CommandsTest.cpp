// VekDnsCmd's commands on a real folder: what each prints, returns and leaves
// in the connection file.
#include "AnsiText.h"
#include <filesystem>

#include "CliSupport.h"
#include "CliTexts.h"
#include "JsonReader.h"
#include "StoreFailure.h"
#include "StoreFolder.h"
#include "../store/WholeRun.h"

namespace {

using vektest::Contains;
using vektest::Utf8;
using vektest::Op;
namespace texts = vek::cli::texts;

// Each TEST_F gets a new object, and with it its own temporary folder, recording platform,
// settings and event log, so nothing carries over between tests. The base's constructor has
// already written Vekconf.cfg and set the host vek.empresa.es and the test key; the connection
// file is left for each test to write.
class Commands : public ::testing::Test, public vektest::CliRun {};

// Whether `text` is one JSON value and nothing else but white space, as
// resumen's reader takes it.
bool WholeJson(const std::wstring& text) { return vek::cli::ReadJson(Utf8(text)).has_value(); }

// Follows one folder through four runs, each starting from what the last one left. The exit codes
// tell the story: 2 while changes are pending, 0 when they are applied, 0 when there is nothing to
// apply, and 0 from a check that finds nothing pending.
TEST_F(Commands, CheckApplyApplyAgainCheckAgain) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  const std::string original = vektest::ReadBytes(Cfg());

  const vek::cli::Output check = Cli(L"comprobar");
  EXPECT_EQ(check.exitCode, 2) << Utf8(check.err);
  EXPECT_EQ(vektest::ReadBytes(Cfg()), original) << "comprobar wrote the connection file";
  EXPECT_FALSE(platform.Called(Op::EncryptFile));
  EXPECT_FALSE(platform.Called(Op::OwnReplace));
  EXPECT_TRUE(vektest::Stray(folder).empty());
  // Every record, its address now and after, and its number's change.
  EXPECT_TRUE(Contains(check.out, L"   1  lan   Sucursal 1  10.0.0.1          vek.empresa.es   de 101 a 1"))
      << Utf8(check.out);
  EXPECT_TRUE(Contains(check.out, L"   2  TCP   Sucursal 2  10.0.0.2          10.0.0.2         de 102 a 2"));
  EXPECT_TRUE(Contains(check.out, texts::Summary(4, 2, 4)));
  EXPECT_TRUE(Contains(check.out, texts::TrailingBytes(5)));
  EXPECT_TRUE(Contains(check.out, texts::ChangesPending(4)));
  EXPECT_TRUE(check.err.empty());

  const vek::cli::Output apply = Cli(L"aplicar");
  EXPECT_EQ(apply.exitCode, 0) << Utf8(apply.err);
  EXPECT_EQ(vektest::Unsealed(Cfg()), vektest::WholeRunRewrite());
  EXPECT_TRUE(Contains(apply.out, texts::Applied(CfgText(), L"vek.empresa.es", 4))) << Utf8(apply.out);
  EXPECT_TRUE(vektest::Stray(folder).empty());
  // The read does not write the unchanged plaintext back: one encryption, the update's.
  EXPECT_EQ(platform.Count(Op::EncryptFile), 1);

  const std::string rewritten = vektest::ReadBytes(Cfg());
  // Forgets the first apply's calls, so the checks for EncryptFile and OwnReplace below speak of
  // the second one.
  platform.calls.clear();
  const vek::cli::Output again = Cli(L"aplicar");
  EXPECT_EQ(again.exitCode, 0) << Utf8(again.err);
  EXPECT_TRUE(Contains(again.out, texts::NothingToChange(L"vek.empresa.es"))) << Utf8(again.out);
  EXPECT_EQ(vektest::ReadBytes(Cfg()), rewritten) << "a second apply changed the file's bytes";
  EXPECT_FALSE(platform.Called(Op::EncryptFile));
  EXPECT_FALSE(platform.Called(Op::OwnReplace));

  const vek::cli::Output checkAgain = Cli(L"comprobar");
  EXPECT_EQ(checkAgain.exitCode, 0) << Utf8(checkAgain.err);
  EXPECT_TRUE(Contains(checkAgain.out, texts::Summary(4, 2, 0)));
}

// The host as the store pads it: the same text padded with NULs is a change.
TEST_F(Commands, AnAddressPaddedOtherwiseIsAChange) {
  std::vector<vek::ConnectionRecord> records = {vektest::SampleRecord(1, "LAN")};
  // Already the number of its position, so the padding of the address is the only difference left
  // for comprobar to find.
  records[0].Number = 1;
  records[0].Address.Bytes().fill('\0');
  const std::string host = "vek.empresa.es";
  // Written straight into the bytes, past Store, which would pad it in the store's own way: 14
  // characters of host, then NULs to the end of the field.
  std::copy(host.begin(), host.end(), records[0].Address.Bytes().begin());
  vektest::WriteConnectionFile(folder, vektest::Plaintext(records));
  EXPECT_EQ(Cli(L"comprobar").exitCode, 2);
  EXPECT_EQ(Cli(L"aplicar").exitCode, 0);
  EXPECT_EQ(Cli(L"comprobar").exitCode, 0);
}

TEST_F(Commands, DnsOptionOverridesTheSettingsAndIsCheckedAsTheyAre) {
  vektest::WriteConnectionFile(folder, vektest::Plaintext({vektest::SampleRecord(1, "LAN")}));
  const vek::cli::Output apply = Cli(L"aplicar", {L"--dns", L"otro.empresa.es", L"--ini", L"conf.ini"});
  EXPECT_EQ(apply.exitCode, 0) << Utf8(apply.err);
  // The settings are read even with --dns, which replaces just the host; the cipher key still
  // comes from them.
  ASSERT_EQ(settingsRead.size(), 1u);
  EXPECT_EQ(settingsRead[0], L"conf.ini");
  std::vector<vek::ConnectionRecord> expected = {vektest::SampleRecord(1, "LAN")};
  expected[0].Number = 1;
  expected[0].Address.Store(L"otro.empresa.es");
  EXPECT_EQ(vektest::Unsealed(Cfg()), vektest::Plaintext(expected));

  // Cleared so that the empty list after the loop proves the refused runs made no platform call,
  // not even the claim of the folder.
  platform.calls.clear();
  const std::string before = vektest::ReadBytes(Cfg());
  // An underscore, a hyphen at the start, a dot at the end and a letter outside ASCII. The refusal
  // must name --dns, so that it points to the command line and not to the settings file.
  for (const wchar_t* bad : {L"otro_mal.es", L"-otro.es", L"servidor.empresa.es.", L"sérvidor.es"}) {
    const vek::cli::Output refused = Cli(L"aplicar", {L"--dns", bad});
    EXPECT_EQ(refused.exitCode, 4) << Utf8(bad);
    EXPECT_TRUE(Contains(refused.err, L"--dns")) << Utf8(refused.err);
  }
  EXPECT_TRUE(platform.calls.empty()) << "a bad command line reached the folder";
  EXPECT_EQ(vektest::ReadBytes(Cfg()), before);
}

TEST_F(Commands, BadSettingsOrLineReadNothing) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  // Settings without the cipher key. The command must pass on the problem ParseSettings found,
  // word for word, and stop with 4 before it touches the folder.
  settings = vek::ParseSettings("[VEK]\nDnsHostName=vek.empresa.es\n", L"C:\\Programa\\VekDns.ini");
  const vek::cli::Output noKey = Cli(L"aplicar");
  EXPECT_EQ(noKey.exitCode, 4);
  EXPECT_EQ(noKey.err, settings.problem + L"\r\n");
  ASSERT_EQ(settingsRead.size(), 1u);
  EXPECT_EQ(settingsRead[0], L"C:\\Programa\\VekDns.ini");
  const vek::cli::Output noCommand = Cli(std::vector<std::wstring>{});
  EXPECT_EQ(noCommand.exitCode, 4);
  EXPECT_EQ(noCommand.err, texts::NoCommand() + L"\r\n");
  // Covers both refused runs above: nothing in this test has cleared the list, and the test's own
  // writing of files does not go through the platform.
  EXPECT_TRUE(platform.calls.empty());
  const vek::cli::Output help = Cli(std::vector<std::wstring>{L"/?"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out, texts::Help(vektest::kVersion));
}

// What an earlier run cut short left goes once the connection file is checked
// to decrypt to connections; it stays, and is named with the way back, when the
// connection file does not, and then recuperar puts back the plaintext that a
// run of the program left in its work folder. An older version's Vekconex.tmp
// beside the connection file is never offered: anyone could have put it there.
TEST_F(Commands, LeftoversAreSettledAndRecoveredFrom) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  vektest::WriteBytes(Tmp(), "restos de una versión anterior");
  vektest::PlantWorkFolder(folder, vektest::WholeRunOriginal());
  const vek::cli::Output check = Cli(L"comprobar");
  EXPECT_EQ(check.exitCode, 2) << Utf8(check.err);
  EXPECT_TRUE(vektest::Stray(folder).empty());

  // The connection file damaged, a plaintext of the connections left beside it,
  // and the work folder of a recovery from it killed in its check: the same
  // plaintext, and the check's decrypt cut in half.
  vektest::WriteBytes(Cfg(), "dañado");
  vektest::WriteBytes(Tmp(), vektest::WholeRunOriginal());
  const std::string whole = vektest::Plaintext(vektest::WholeRunRecords());
  const std::filesystem::path work = vektest::PlantWorkFolder(folder, whole);
  vektest::WriteBytes(work / "Vekconex2.tmp", whole.substr(0, whole.size() / 2));
  const std::wstring workTmp = folder.Text() + L"\\VekDns-0123456789ABCDEF\\Vekconex.tmp";
#ifdef _WIN32
  // Wine keeps no access list that a program sets: no work folder shows as the
  // program's own, and the administrator names the plaintext instead.
  const bool vouched = false;
  const std::vector<std::wstring> recovery = {L"recuperar", folder.Text(), workTmp, L"--si"};
#else
  const bool vouched = true;
  const std::vector<std::wstring> recovery = {L"recuperar", folder.Text()};
#endif
  for (const wchar_t* command : {L"comprobar", L"aplicar"}) {
    const vek::cli::Output run = Cli(command);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Contains(run.err, vek::describe::LeftoverKept(workTmp, folder.Text())), vouched) << Utf8(run.err);
    if (!vouched) {
      EXPECT_TRUE(Contains(run.out, texts::Notice(vek::describe::LeftoverLeftOut(
                                        workTmp, vek::LeftoverCheck::FolderAccess, L""))))
          << Utf8(run.out);
    }
    EXPECT_FALSE(Contains(run.err, vek::describe::LeftoverKept(TmpText(), folder.Text()))) << Utf8(run.err);
    EXPECT_TRUE(Contains(run.out, texts::Notice(vek::describe::LeftoverLeftOut(
                                      TmpText(), vek::LeftoverCheck::NotInWorkFolder, L""))))
        << Utf8(run.out);
    EXPECT_EQ(vektest::ReadBytes(Tmp()), vektest::WholeRunOriginal());
    EXPECT_EQ(vektest::ReadBytes(Cfg()), "dañado");
  }
  const vek::cli::Output recover = Cli(recovery);
  ASSERT_EQ(recover.exitCode, 0) << Utf8(recover.err);
  EXPECT_TRUE(Contains(recover.out, texts::CopyKept(folder.Text() + L"\\" + vek::FromAnsi(vektest::kDamagedCopyName))));
  EXPECT_TRUE(Contains(recover.out, texts::Recovered(workTmp, CfgText()))) << Utf8(recover.out);
  EXPECT_TRUE(Contains(recover.out, L"Sucursal 4")) << "the records recovered are shown: " << Utf8(recover.out);
  EXPECT_EQ(vektest::ReadBytes(folder.File(vektest::kDamagedCopyName)), "dañado");  // the damaged file, kept
  EXPECT_EQ(vektest::Unsealed(Cfg()), whole);
  // Recorded as the copy of a damaged file, which restaurar --ultima never takes.
  ASSERT_EQ(ledger.folders.size(), 1u);
  const vektest::MemoryLedger::Folder& record = ledger.folders.begin()->second;
  ASSERT_EQ(record.copies.size(), 1u);
  EXPECT_EQ(record.copies[0].name, vektest::kDamagedCopyName);
  EXPECT_EQ(record.copies[0].of, vek::CopyOf::DamagedFile);
  ASSERT_EQ(record.files.size(), 1u);
  EXPECT_EQ(record.files[0].operation, "recuperar");
  EXPECT_EQ(record.files[0].sum, vektest::MemoryLedger::Sum(vektest::ReadBytes(Cfg())));
  EXPECT_TRUE(vektest::Stray(folder).empty());
  EXPECT_EQ(Cli(L"aplicar").exitCode, 0);

  // A healthy connection file needs no recovery: nothing written, and said so.
  const std::string now = vektest::ReadBytes(Cfg());
  const vek::cli::Output healthy = Cli(std::vector<std::wstring>{L"recuperar", folder.Text()});
  EXPECT_EQ(healthy.exitCode, 0);
  EXPECT_TRUE(Contains(healthy.out, texts::NothingToRecoverHealthy(CfgText()))) << Utf8(healthy.out);
  EXPECT_EQ(vektest::ReadBytes(Cfg()), now);

  // Damaged, with nothing left to recover from: refused, nothing written.
  vektest::WriteBytes(Cfg(), "dañado otra vez");
  const vek::cli::Output nothing = Cli(std::vector<std::wstring>{L"recuperar", folder.Text()});
  EXPECT_EQ(nothing.exitCode, 1);
  EXPECT_TRUE(Contains(nothing.err, vek::describe::NothingToRecover(folder.Text()))) << Utf8(nothing.err);
  EXPECT_EQ(vektest::ReadBytes(Cfg()), "dañado otra vez");
}

// A read-only connection file can be checked, and needs no write when nothing
// is to change; where something is, aplicar says what stands in the way before
// it writes anything.
TEST_F(Commands, AReadOnlyConnectionFileIsReadAndNamedBeforeAnyWrite) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  const std::string before = vektest::ReadBytes(Cfg());
  std::filesystem::permissions(Cfg(), std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                          std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  EXPECT_EQ(Cli(L"comprobar").exitCode, 2);
  platform.calls.clear();
  const vek::cli::Output apply = Cli(L"aplicar");
  EXPECT_EQ(apply.exitCode, 1);
  EXPECT_TRUE(Contains(apply.err, vek::describe::ConnectionFileReadOnly(CfgText()))) << Utf8(apply.err);
  // The refusal comes before the encryption, so no work is done that could not be put in place.
  EXPECT_FALSE(platform.Called(Op::EncryptFile));
  EXPECT_EQ(vektest::ReadBytes(Cfg()), before);

  std::filesystem::permissions(Cfg(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  vektest::WriteConnectionFile(folder, vektest::WholeRunRewrite());
  std::filesystem::permissions(Cfg(), std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  const vek::cli::Output nothing = Cli(L"aplicar");
  EXPECT_EQ(nothing.exitCode, 0) << Utf8(nothing.err);
  EXPECT_TRUE(Contains(nothing.out, texts::NothingToChange(L"vek.empresa.es")));
  EXPECT_TRUE(vektest::Stray(folder).empty());
  std::filesystem::permissions(Cfg(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

TEST_F(Commands, WrongKeyLeavesTheFileAsItWas) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  const std::string before = vektest::ReadBytes(Cfg());
  // Changed in the settings alone; the file stays encrypted with the test key.
  settings.settings->fileCipherKey = "OtraClav";
  for (const wchar_t* command : {L"comprobar", L"aplicar"}) {
    const vek::cli::Output run = Cli(command);
    EXPECT_EQ(run.exitCode, 1);
    // A library that checks its key gives nothing; one that does not gives bytes that are no connections.
    const std::wstring expected =
        vektest::BareStandIn() ? vek::describe::NotConnections(CfgText()) : vek::describe::NotDecrypted(CfgText());
    EXPECT_TRUE(Contains(run.err, expected)) << Utf8(run.err);
  }
  EXPECT_EQ(vektest::ReadBytes(Cfg()), before);
  EXPECT_TRUE(vektest::Stray(folder).empty());
}

TEST_F(Commands, CopyKeepsTheEncryptedBytesAndRestoreBringsThemBack) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  const std::string original = vektest::ReadBytes(Cfg());
  // A copy of that name already there is never overwritten.
  vektest::WriteBytes(folder.File(vektest::kCopyName), "otra copia");

  const vek::cli::Output apply = Cli(L"aplicar", {L"--copia"});
  ASSERT_EQ(apply.exitCode, 0) << Utf8(apply.err);
  // The stamp comes from the fixed clock, so the plain name is the one already taken, and the copy
  // goes to the next, with -2.
  const std::wstring copy = folder.Text() + L"\\Vekconex-20261218-174502-2.cfg";
  EXPECT_TRUE(Contains(apply.out, texts::CopyKept(copy))) << Utf8(apply.out);
  EXPECT_EQ(vektest::ReadBytes(folder.File("Vekconex-20261218-174502-2.cfg")), original);
  EXPECT_EQ(vektest::ReadBytes(folder.File(vektest::kCopyName)), "otra copia");
  EXPECT_EQ(vektest::Unsealed(Cfg()), vektest::WholeRunRewrite());

  // Named without a folder, the copy is one in the installation folder.
  const vek::cli::Output restore =
      Cli(std::vector<std::wstring>{L"restaurar", folder.Text(), L"Vekconex-20261218-174502-2.cfg"});
  EXPECT_EQ(restore.exitCode, 0) << Utf8(restore.err);
  EXPECT_TRUE(Contains(restore.out, texts::RestoredCopy(copy, CfgText()))) << Utf8(restore.out);
  EXPECT_EQ(vektest::ReadBytes(Cfg()), original);
  EXPECT_TRUE(vektest::Stray(folder).empty());
  EXPECT_EQ(Cli(L"comprobar").exitCode, 2);
}

// Every connection file the program puts in place and every copy it keeps is
// in its record, with the sum of what was written; a read records nothing.
TEST_F(Commands, WhatIsWrittenIsRecorded) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  const std::string original = vektest::ReadBytes(Cfg());
  ASSERT_EQ(Cli(L"comprobar").exitCode, 2);
  EXPECT_TRUE(ledger.folders.empty());
  ASSERT_EQ(Cli(L"aplicar", {L"--copia"}).exitCode, 0);
  ASSERT_EQ(ledger.folders.size(), 1u);
  const vektest::MemoryLedger::Folder& record = ledger.folders.begin()->second;
  ASSERT_EQ(record.files.size(), 1u);
  EXPECT_EQ(record.files[0].operation, "actualizar");
  EXPECT_EQ(record.files[0].sum, vektest::MemoryLedger::Sum(vektest::ReadBytes(Cfg())));
  EXPECT_EQ(record.files[0].size, vektest::ReadBytes(Cfg()).size());
  EXPECT_EQ(record.files[0].lanHost, L"vek.empresa.es");
  EXPECT_EQ(ledger.LastFile(ledger.folders.begin()->first)->sha256, record.files[0].sum);
  ASSERT_EQ(record.copies.size(), 1u);
  EXPECT_EQ(record.copies[0].name, vektest::kCopyName);
  EXPECT_EQ(record.copies[0].sha256, vektest::MemoryLedger::Sum(original));
  EXPECT_EQ(record.copies[0].of, vek::CopyOf::GoodFile);

  // Restored, the original has a LAN address that the update would change:
  // no host is recorded as in place.
  ASSERT_EQ(Cli(std::vector<std::wstring>{L"restaurar", folder.Text(), L"--ultima"}).exitCode, 0);
  ASSERT_EQ(record.files.size(), 2u);
  EXPECT_EQ(record.files[1].operation, "restaurar");
  EXPECT_EQ(record.files[1].sum, vektest::MemoryLedger::Sum(original));
  EXPECT_EQ(record.files[1].lanHost, L"");

  // Every copy is recorded, the newest last (the tests' record keeps as many
  // as the program's does, which ConsoleE2eTest checks of the registry).
  for (std::size_t i = 0; i < vek::kLedgerCopies + 3; ++i) {
    ASSERT_EQ(Cli(L"aplicar", {L"--copia", L"--dns", i % 2 ? L"uno.empresa.es" : L"dos.empresa.es"}).exitCode, 0);
  }
  EXPECT_EQ(record.copies.size(), vek::kLedgerCopies);
  EXPECT_EQ(record.copies.back().name, "Vekconex-20261218-174502-" + std::to_string(vek::kLedgerCopies + 4) + ".cfg");
}

// restaurar --ultima takes only the newest copy that the program made of a
// good connection file and recorded, whose bytes still have the recorded
// sum: never one by its name alone.
TEST(RestoreNewest, TakesOnlyWhatTheRecordVouchesFor) {
  const std::string planted = vektest::Sealed(vektest::WholeRunRewrite());
  const char* const plantedName = "Vekconex-99991231-235959.cfg";
  struct Case {
    const char* what;
    bool copyFirst;  // aplicar --copia before
    std::function<void(vektest::CliRun&)> then;
    int exitCode;
    const char* reason;
    bool originalBack;  // the copy of the original is what is in place after
  };
  const auto plant = [&](vektest::CliRun& t) { vektest::WriteBytes(t.folder.File(plantedName), planted); };
  const auto spoilCopy = [&](vektest::CliRun& t) { vektest::WriteBytes(t.folder.File(vektest::kCopyName), planted); };
  const auto recordDamaged = [&](vektest::CliRun& t) {
    // As recuperar records the copy it keeps of a damaged file, one of good
    // ciphertext here: even so it is never taken.
    const std::string folderAnsi = vek::StorePaths(t.folder.Text()).folderAnsi;
    vektest::WriteBytes(t.folder.File("Vekconex-20261219-000000.cfg"), planted);
    t.ledger.RecordCopy(folderAnsi, "Vekconex-20261219-000000.cfg", planted, vek::CopyOf::DamagedFile);
  };
  const Case cases[] = {
      {"recorded copy wins over a newer-named planted one", true, plant, 0, "hecho", true},
      {"planted copy alone", false, plant, 1, "sinCopiaRegistrada", false},
      {"recorded copy whose bytes changed", true, spoilCopy, 1, "copiaAlterada", false},
      {"damaged file's copy alone", false, recordDamaged, 1, "sinCopiaRegistrada", false},
      {"damaged file's copy newer than a good one", true, recordDamaged, 0, "hecho", true},
#ifndef _WIN32
      {"recorded copy replaced by a link to good ciphertext", true,
       [&](vektest::CliRun& t) {
         plant(t);
         std::filesystem::remove(t.folder.File(vektest::kCopyName));
         std::filesystem::create_symlink(t.folder.File(plantedName), t.folder.File(vektest::kCopyName));
       },
       1, "copiaAlterada", false},
#endif
      {"recorded copy gone", true, [&](vektest::CliRun& t) { std::filesystem::remove(t.folder.File(vektest::kCopyName)); },
       1, "sinCopiaRegistrada", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vektest::CliRun t;
    vektest::WriteConnectionFile(t.folder, vektest::WholeRunOriginal());
    const std::string original = vektest::ReadBytes(t.Cfg());
    if (c.copyFirst) {
      ASSERT_EQ(t.Cli(L"aplicar", {L"--copia"}).exitCode, 0);
    }
    c.then(t);
    const std::string before = vektest::ReadBytes(t.Cfg());
    const vek::cli::Output run = t.Cli(std::vector<std::wstring>{L"restaurar", t.folder.Text(), L"--ultima", L"--json"});
    EXPECT_EQ(run.exitCode, c.exitCode) << Utf8(run.out);
    EXPECT_TRUE(Contains(run.out, L"\"reason\":\"" + vek::FromAnsi(c.reason) + L"\"")) << Utf8(run.out);
    EXPECT_EQ(vektest::ReadBytes(t.Cfg()), c.originalBack ? original : before);
    EXPECT_TRUE(vektest::Stray(t.folder).empty());
    // Whatever has a copy's name and is not recorded is named for a person.
    if (std::filesystem::exists(t.folder.File(plantedName))) {
      EXPECT_TRUE(Contains(run.out, L"Vekconex-99991231-235959.cfg")) << Utf8(run.out);
    }
  }
}

// The guide's uninstall after a recovery: the copy recuperar kept of the
// damaged file is newer, and is passed over for aplicar's.
TEST_F(Commands, AfterARecoveryTheNewestCopyTakenIsStillTheGoodOne) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  const std::string original = vektest::ReadBytes(Cfg());
  ASSERT_EQ(Cli(L"aplicar", {L"--copia"}).exitCode, 0);
  vektest::WriteBytes(Cfg(), "dañado");
  vektest::WriteBytes(folder.File("conexiones.txt"), vektest::WholeRunRewrite());
  ASSERT_EQ(Cli(std::vector<std::wstring>{L"recuperar", folder.Text(), L"conexiones.txt", L"--si"}).exitCode, 0);
  const std::wstring damagedCopy = folder.Text() + L"\\" + vek::FromAnsi(vektest::kDamagedCopyName);
  ASSERT_EQ(vektest::ReadBytes(folder.File(vektest::kDamagedCopyName)), "dañado");

  const vek::cli::Output restore = Cli(std::vector<std::wstring>{L"restaurar", folder.Text(), L"--ultima"});
  ASSERT_EQ(restore.exitCode, 0) << Utf8(restore.err);
  EXPECT_TRUE(Contains(restore.out, texts::RestoredCopy(folder.Text() + L"\\" + vek::FromAnsi(vektest::kCopyName), CfgText())))
      << Utf8(restore.out);
  EXPECT_TRUE(Contains(restore.out, texts::Notice(vek::describe::DamagedCopyPassedOver(damagedCopy)))) << Utf8(restore.out);
  EXPECT_EQ(vektest::ReadBytes(Cfg()), original);
}

TEST_F(Commands, RestoreNewestNamesWhatItLeavesAndWhy) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  const std::string original = vektest::ReadBytes(Cfg());
  const std::wstring copy = folder.Text() + L"\\" + vek::FromAnsi(vektest::kCopyName);
  const std::wstring planted = folder.Text() + L"\\Vekconex-99991231-235959.cfg";
  vektest::WriteBytes(folder.File("Vekconex-99991231-235959.cfg"), vektest::Sealed(vektest::WholeRunRewrite()));
  const vek::cli::Output alone = Cli(std::vector<std::wstring>{L"restaurar", folder.Text(), L"--ultima"});
  EXPECT_EQ(alone.exitCode, 1);
  EXPECT_TRUE(Contains(alone.err, vek::describe::NoRecordedCopy(folder.Text()))) << Utf8(alone.err);
  EXPECT_TRUE(Contains(alone.out, texts::Notice(vek::describe::CopyNotRecorded(planted)))) << Utf8(alone.out);
  EXPECT_FALSE(platform.Called(Op::OwnReplace));

  ASSERT_EQ(Cli(L"aplicar", {L"--copia"}).exitCode, 0);
  const vek::cli::Output taken = Cli(std::vector<std::wstring>{L"restaurar", folder.Text(), L"--ultima"});
  ASSERT_EQ(taken.exitCode, 0) << Utf8(taken.err);
  EXPECT_TRUE(Contains(taken.out, texts::RestoredCopy(copy, CfgText()))) << Utf8(taken.out);
  EXPECT_TRUE(Contains(taken.out, texts::Notice(vek::describe::CopyNotRecorded(planted)))) << Utf8(taken.out);
  EXPECT_EQ(vektest::ReadBytes(Cfg()), original);

  // Spoilt, the recorded copy is refused by name, and the file stays.
  ASSERT_EQ(Cli(L"aplicar").exitCode, 0);
  const std::string now = vektest::ReadBytes(Cfg());
  vektest::WriteBytes(folder.File(vektest::kCopyName), vektest::Sealed(vektest::WholeRunRewrite()));
  const vek::cli::Output spoilt = Cli(std::vector<std::wstring>{L"restaurar", folder.Text(), L"--ultima"});
  EXPECT_EQ(spoilt.exitCode, 1);
  EXPECT_TRUE(Contains(spoilt.err, vek::describe::CopySumDiffers(copy))) << Utf8(spoilt.err);
  EXPECT_EQ(vektest::ReadBytes(Cfg()), now);
  // Named by a person, the same copy is taken: it is theirs to judge.
  EXPECT_EQ(Cli(std::vector<std::wstring>{L"restaurar", folder.Text(), vek::FromAnsi(vektest::kCopyName)}).exitCode, 0);
}

// An account that may not write the record (a technician without rights) has
// its work done and nothing recorded, and is told what that means.
TEST_F(Commands, WithoutRightsToTheRecordNothingIsRecordedAndItIsSaid) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  ledger.writable = false;
  const vek::cli::Output apply = Cli(L"aplicar", {L"--copia"});
  EXPECT_EQ(apply.exitCode, 0) << Utf8(apply.err);
  const std::wstring notice = vek::describe::NotRecorded(folder.Text(), vektest::MemoryLedger::kDenied);
  EXPECT_TRUE(Contains(apply.out, texts::Notice(notice))) << Utf8(apply.out);
  // Said once, though neither the copy nor the file was recorded.
  EXPECT_EQ(apply.out.find(notice), apply.out.rfind(notice));
  EXPECT_TRUE(ledger.folders.empty());
  EXPECT_EQ(vektest::Unsealed(Cfg()), vektest::WholeRunRewrite());
  // So the copy it kept is no copy --ultima may take.
  const vek::cli::Output restore = Cli(std::vector<std::wstring>{L"restaurar", folder.Text(), L"--ultima"});
  EXPECT_EQ(restore.exitCode, 1);
  EXPECT_TRUE(Contains(restore.out, vek::describe::CopyNotRecorded(folder.Text() + L"\\" + vek::FromAnsi(vektest::kCopyName))))
      << Utf8(restore.out);
}

TEST_F(Commands, RestoreRefusesACopyThatIsNoConnections) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunRewrite());
  const std::string before = vektest::ReadBytes(Cfg());
  const std::filesystem::path other = folder.File("otra.cfg");
  struct Case {
    const char* what;
    std::string bytes;
    std::wstring description;
  };
  // A path that already has a folder is used as typed, so the expected messages carry it with its
  // forward slash.
  const std::wstring otherText = folder.Text() + L"/otra.cfg";
  const Case cases[] = {
      {"not encrypted", vektest::WholeRunOriginal(),
       vektest::BareStandIn() ? vek::describe::NotConnections(otherText) : vek::describe::NotDecrypted(otherText)},
      {"encrypted bytes that are no records", vektest::Sealed(std::string(630, '\x01')),
       vek::describe::NotConnections(otherText)},
      {"less than one record", vektest::Sealed("LAN"), vek::describe::NoRecords(otherText, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vektest::WriteBytes(other, c.bytes);
    const vek::cli::Output run = Cli(std::vector<std::wstring>{L"restaurar", folder.Text(), otherText});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, c.description)) << Utf8(run.err);
    EXPECT_EQ(vektest::ReadBytes(Cfg()), before);
    EXPECT_TRUE(vektest::Stray(folder).empty());
  }
  std::filesystem::remove(other);
  const vek::cli::Output missing = Cli(std::vector<std::wstring>{L"restaurar", folder.Text(), otherText});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(Contains(missing.err, vek::describe::CopyNotFound(otherText))) << Utf8(missing.err);
  // No calls were cleared in this test, so this covers each of the refused restores, the missing
  // copy included.
  EXPECT_FALSE(platform.Called(Op::OwnReplace));
}

// A connection file that no longer decrypts can still be replaced by a good copy.
TEST_F(Commands, RestoreReplacesAFileThatNoLongerDecrypts) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  std::filesystem::copy_file(Cfg(), folder.File("buena.cfg"));
  vektest::WriteBytes(Cfg(), "dañado");
  const vek::cli::Output run = Cli(std::vector<std::wstring>{L"restaurar", folder.Text(), L"buena.cfg"});
  EXPECT_EQ(run.exitCode, 0) << Utf8(run.err);
  EXPECT_EQ(vektest::Unsealed(Cfg()), vektest::WholeRunOriginal());
}

// A record's free text may hold any byte: none that is a control character,
// C0, ESC, DEL or C1 (what the bytes Windows-1252 leaves undefined become),
// reaches the terminal through the text report.
TEST_F(Commands, TheTextReportPassesNoControlCharacterOn) {
  std::vector<vek::ConnectionRecord> records = {vektest::SampleRecord(1, "LAN")};
  // Split after \x81 because a hexadecimal escape takes in all the hex digits that follow, and B
  // is one. The text holds a whole terminal sequence, ESC [2J, which clears a screen, among single
  // control bytes.
  const std::string raw = "A\x81" "B\x1B[2J" "C\x8D\x8F\x90\x9D\x7F\x07\x80\xE9";  // the last two: € and é
  std::copy(raw.begin(), raw.end(), records[0].Text1.Bytes().begin());
  vektest::WriteConnectionFile(folder, vektest::Plaintext(records));
  const vek::cli::Output check = Cli(L"comprobar");
  ASSERT_EQ(check.exitCode, 2) << Utf8(check.err);
  for (const wchar_t c : check.out) {
    const auto code = static_cast<std::uint32_t>(c);
    // Only the line breaks of the report itself may be below 0x20.
    EXPECT_FALSE((code < 0x20 && c != L'\r' && c != L'\n') || (code >= 0x7F && code <= 0x9F)) << code;
  }
  // Each control character turns into one question mark and the rest stays: ESC [2J is shown as
  // ?[2J, and the six control bytes after C become six marks.
  EXPECT_TRUE(Contains(check.out, L"A?B?[2JC??????\u20AC\u00E9")) << Utf8(check.out);
}

TEST_F(Commands, JsonIsOneAsciiObjectWithEveryTextEscaped) {
  std::vector<vek::ConnectionRecord> records = {vektest::SampleRecord(1, "LAN"), vektest::SampleRecord(2, "TCP")};
  records[0].Text1.Store(L"Sucursal \"Norte\" \\ Dirección\tA");
  vektest::WriteConnectionFile(folder, vektest::Plaintext(records));
  const vek::cli::Output check = Cli(L"comprobar", {L"--json"});
  EXPECT_EQ(check.exitCode, 2);
  EXPECT_TRUE(check.err.empty()) << "--json writes its message into the object alone";
  for (const wchar_t c : check.out) ASSERT_LT(static_cast<std::uint32_t>(c), 0x80u) << Utf8(check.out);
  const std::wstring expected =
      L"\"records\":2,\"lanRecords\":1,\"trailingBytes\":0,\"changes\":[{\"position\":1,\"type\":\"LAN\",\"name\":"
      L"\"Sucursal \\\"Norte\\\" \\\\ Direcci\\u00f3n\\tA\",\"before\":\"10.0.0.1\",\"after\":\"vek.empresa.es\","
      L"\"numberBefore\":101,\"numberAfter\":1},{\"position\":2,\"type\":\"TCP\",\"name\":\"Sucursal 2\","
      L"\"before\":\"10.0.0.2\",\"after\":\"10.0.0.2\",\"numberBefore\":102,\"numberAfter\":2}]";
  EXPECT_TRUE(Contains(check.out, expected)) << Utf8(check.out);
  EXPECT_TRUE(Contains(check.out, L"\"outcome\":\"pendiente\",\"exitCode\":2,\"message\":\"Hay cambios pendientes"));
  EXPECT_EQ(check.out.rfind(L"{\"command\":\"comprobar\",\"folder\":", 0), 0u);
  EXPECT_EQ(check.out.substr(check.out.size() - 3), L"}\r\n");
  EXPECT_TRUE(WholeJson(check.out)) << Utf8(check.out);

  settings.settings->fileCipherKey = "OtraClav";
  const vek::cli::Output failed = Cli(L"aplicar", {L"--json"});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_TRUE(Contains(failed.out, L"\"records\":null,\"lanRecords\":null,\"trailingBytes\":null,\"changes\":null"));
  EXPECT_TRUE(Contains(failed.out,
                       std::wstring(L"\"outcome\":\"fallido\",\"exitCode\":1,\"message\":\"Ha ocurrido el siguiente "
                                    L"error al leer el archivo de conexiones del VEK \\r\\n") +
                           (vektest::BareStandIn() ? L"El archivo de conexiones" : L"No se ha podido descifrar")))
      << Utf8(failed.out);
  EXPECT_FALSE(Contains(failed.out, L"OtraClav")) << "the key appeared in the output";
  EXPECT_TRUE(WholeJson(failed.out)) << Utf8(failed.out);

  const vek::cli::Output usage = Cli(std::vector<std::wstring>{L"aplicar", L"--json"});
  EXPECT_EQ(usage.exitCode, 4);
  EXPECT_EQ(usage.out,
            L"{\"command\":null,\"folder\":null,\"host\":null,\"resolved\":null,\"records\":null,\"lanRecords\":null,"
            L"\"trailingBytes\":null,\"changes\":null,\"copy\":null,\"recovered\":null,\"notices\":[],"
            L"\"outcome\":\"uso\",\"exitCode\":4,"
            L"\"message\":\"Falta la carpeta de instalaci\\u00f3n del VEK. Vea \\u00abVekDnsCmd "
            L"--ayuda\\u00bb.\",\"reason\":\"uso\",\"version\":\"9.8.7\",\"computer\":\"PC001\","
            L"\"account\":\"EMPRESA\\\\admin\",\"time\":\"2026-12-18T17:45:02Z\"}\r\n");
}

// --biblioteca and --huella reach the program's loading of the library, for
// every command on a folder, after the settings and the folder are checked and
// before the store begins; a library refused there ends the run with nothing read.
TEST_F(Commands, TheLibraryOptionsAreTakenBeforeTheStoreBegins) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  vektest::WriteBytes(folder.File("copia.cfg"), vektest::ReadBytes(Cfg()));
  const std::string before = vektest::ReadBytes(Cfg());
  const std::wstring sum = L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  std::vector<vek::LibraryPin> pins;
  bool storeBegun = false;
  // Runs in place of the real loading, at the moment the command asks for it. What the platform
  // has recorded by then shows whether the store had already begun.
  useLibrary = [&](const vek::LibraryPin& pin) {
    pins.push_back(pin);
    storeBegun = platform.Called(Op::ClaimFolder) || platform.Called(Op::ReadWholeFile) ||
                 platform.Called(Op::MakeWorkFolder) || platform.Called(Op::DecryptFile);
  };
  // The order matters to the last check on the file's bytes: aplicar rewrites the file, and
  // restaurar then brings back the bytes of copia.cfg, which are those in before. recuperar finds
  // nothing to recover and changes nothing.
  const std::vector<std::wstring> commands[] = {
      {L"comprobar", folder.Text()}, {L"aplicar", folder.Text()},
      {L"restaurar", folder.Text(), L"copia.cfg"}, {L"recuperar", folder.Text()}};
  for (std::vector<std::wstring> arguments : commands) {
    arguments.insert(arguments.end(), {L"--biblioteca", L"D:\\cifrado\\VEK.dll", L"--huella", sum});
    pins.clear();
    platform.calls.clear();
    Cli(arguments);
    ASSERT_EQ(pins.size(), 1u) << Utf8(arguments[0]);
    EXPECT_EQ(pins[0].path, L"D:\\cifrado\\VEK.dll");
    EXPECT_EQ(pins[0].sum, vek::ParseSha256(sum));
    EXPECT_FALSE(storeBegun) << Utf8(arguments[0]);
  }
  pins.clear();
  Cli(L"comprobar");
  ASSERT_EQ(pins.size(), 1u);
  EXPECT_EQ(pins[0].path, L"");
  EXPECT_FALSE(pins[0].sum);

  // Settings that are not taken come first: no library is loaded for them.
  pins.clear();
  const vek::SettingsResult good = settings;
  settings = vek::ParseSettings("[VEK]\nDnsHostName=vek.empresa.es\n", L"C:\\Programa\\VekDns.ini");
  EXPECT_EQ(Cli(L"aplicar", {L"--huella", sum}).exitCode, 4);
  EXPECT_TRUE(pins.empty());
  settings = good;

  useLibrary = [](const vek::LibraryPin&) { throw vek::StoreFailure(L"La suma no es la que pide --huella.", vek::Reason::LibrarySumDiffers);
  };
  platform.calls.clear();
  const vek::cli::Output refused = Cli(L"aplicar", {L"--copia", L"--huella", sum});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, L"La suma no es la que pide --huella.\r\n");
  EXPECT_FALSE(platform.Called(Op::ClaimFolder));
  EXPECT_FALSE(platform.Called(Op::ReadWholeFile));
  // --copia was asked for, and still nothing was created through the platform: the library is
  // refused before a copy is made.
  EXPECT_FALSE(platform.Called(Op::CreateOwnFile));
  EXPECT_EQ(vektest::ReadBytes(Cfg()), before);
  EXPECT_TRUE(vektest::Stray(folder).empty());
  // The hook still throws. In JSON the reason of the StoreFailure comes out as a word of its own,
  // huellaDistinta, beside the outcome.
  const vek::cli::Output refusedJson = Cli(L"recuperar", {L"--json"});
  EXPECT_TRUE(Contains(refusedJson.out, L"\"outcome\":\"fallido\"")) << Utf8(refusedJson.out);
  EXPECT_TRUE(Contains(refusedJson.out, L"\"reason\":\"huellaDistinta\"")) << Utf8(refusedJson.out);
}

}  // namespace
