#include "AnsiText.h"
#include "StoreFailure.h"
#include "StoreTestSupport.h"
#include "Utf8Text.h"

namespace {

using vektest::Op;
using vektest::StoreTest;

TEST_F(StoreTest, CountsWholeRecordsAndWritesBackTheExactPlaintext) {
  const std::string records = vektest::Plaintext(vektest::Samples(3));
  struct Case {
    std::size_t length;
    int count;
  } cases[] = {{315, 1}, {630, 2}, {631, 2}, {945, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string plain = records + "resto";  // a trailing remainder where the length asks for one
    plain.resize(c.length);
    vektest::WriteConnectionFile(folder, plain);
    ASSERT_TRUE(Load());
    EXPECT_EQ(store.ConnectionCount(), c.count);
    EXPECT_EQ(vektest::Unsealed(Cfg()), plain);  // bytes behind the last record included
    EXPECT_TRUE(Stray().empty());
  }
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_EQ(platform.openFiles, 0);
}

TEST_F(StoreTest, SlotsFollowPositionsNotNumbers) {
  auto records = vektest::Samples(3);
  records[0].Number = 5;
  records[1].Number = 3;
  records[2].Number = 9;
  vektest::WriteConnectionFile(folder, vektest::Plaintext(records));
  ASSERT_TRUE(Load());
  for (int slot = 1; slot <= 3; ++slot) {
    EXPECT_EQ(vek::WriteRecord(store.Slot(slot)), vek::WriteRecord(records[static_cast<std::size_t>(slot - 1)]));
  }
}

TEST_F(StoreTest, TwentySixRecordsFillTheTable) {
  const auto records = vektest::Samples(26);
  vektest::WriteConnectionFile(folder, vektest::Plaintext(records));
  ASSERT_TRUE(Load());
  EXPECT_EQ(store.ConnectionCount(), 26);
  EXPECT_EQ(vek::WriteRecord(store.Slot(26)), vek::WriteRecord(records[25]));
}

TEST_F(StoreTest, TooManyRecordsFailAfterTwentySixSlotsAndWriteNothing) {
  const auto records = vektest::Samples(27);
  vektest::WriteConnectionFile(folder, vektest::Plaintext(records));
  const std::string before = vektest::ReadBytes(Cfg());
  EXPECT_FALSE(Load());
  ExpectOneMessage(vektest::kLoadSentence, L"27", vek::Reason::TooManyRecords);
  EXPECT_EQ(store.ConnectionCount(), 27);
  EXPECT_EQ(vek::WriteRecord(store.Slot(26)), vek::WriteRecord(records[25]));
  EXPECT_EQ(vektest::ReadBytes(Cfg()), before);
  EXPECT_FALSE(platform.Called(Op::EncryptFile));
  // The plaintext was closed before the trap's path, which could therefore remove it.
  EXPECT_TRUE(Stray().empty());
  EXPECT_EQ(platform.messages[0].find(L"sin cifrar"), std::wstring::npos);
  EXPECT_EQ(platform.openFiles, 0);

  vektest::WriteConnectionFile(folder, vektest::Plaintext(vektest::Samples(2)));
  EXPECT_TRUE(Load());
  EXPECT_EQ(store.ConnectionCount(), 2);
  EXPECT_TRUE(Stray().empty());
}

TEST_F(StoreTest, CountThatDoesNotFitSixteenBitsOverflowsBeforeTheCountChanges) {
  vektest::WriteConnectionFile(folder, vektest::Plaintext(vektest::Samples(2)));
  ASSERT_TRUE(Load());
  struct Case {
    std::uint64_t length;
    bool overflows;
  } cases[] = {
      {32768ull * 315, true},         // 10,321,920 bytes: the count does not fit
      {32767ull * 315 + 314, false},  // the largest count: fails at the 27th record instead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string plain = vektest::Plaintext(vektest::Samples(2));
    plain.resize(c.length, 'x');
    vektest::WriteConnectionFile(folder, plain);
    const std::string before = vektest::ReadBytes(Cfg());
    platform.messages.clear();
    platform.calls.clear();
    EXPECT_FALSE(Load());
    ExpectOneMessage(vektest::kLoadSentence, c.overflows ? L"Desbordamiento" : L"subíndice", vek::Reason::TooManyRecords);
    EXPECT_EQ(store.ConnectionCount(), c.overflows ? 2 : 32767);
    EXPECT_EQ(platform.Called(Op::ReadAt), !c.overflows);
    EXPECT_EQ(vektest::ReadBytes(Cfg()), before);
  }
}

// The library writes into a work folder of the run's own, never into VEK's
// folder itself, and is never given a destination that exists.
TEST_F(StoreTest, TheLibraryWorksInAFolderOfTheRunsOwn) {
  vektest::WriteConnectionFile(folder, vektest::Plaintext(vektest::Samples(2)));
  std::vector<std::pair<std::string, std::string>> calls;  // source, destination
  struct Spy final : vek::Platform {
    vek::Platform& real;
    std::vector<std::pair<std::string, std::string>>& seen;
    Spy(vek::Platform& r, std::vector<std::pair<std::string, std::string>>& s) : real(r), seen(s) {}
    bool FindFirstEntry(const std::string& p) override { return real.FindFirstEntry(p); }
    std::vector<vek::FolderEntry> ListEntries(const std::string& f, const std::string& x) override {
      return real.ListEntries(f, x);
    }
    std::wstring ShortPathName(const std::wstring& p) override { return real.ShortPathName(p); }
    vek::FileFacts Inspect(const std::string& p, bool r) override { return real.Inspect(p, r); }
    std::string ReadWholeFile(const std::string& p) override { return real.ReadWholeFile(p); }
    std::unique_ptr<vek::RecordFile> OpenRecordFile(const std::string& p) override { return real.OpenRecordFile(p); }
    std::unique_ptr<vek::OwnFile> CreateOwnFile(const std::string& p) override { return real.CreateOwnFile(p); }
    std::unique_ptr<vek::OwnFile> OpenOwnFile(const std::string& p) override { return real.OpenOwnFile(p); }
    bool RemoveEntry(const std::string& f, const std::string& r) override { return real.RemoveEntry(f, r); }
    vek::LeftoverRead ReadLeftover(const std::string& f, const std::string& w, const std::string& n) override {
      return real.ReadLeftover(f, w, n);
    }
    std::unique_ptr<vek::FolderClaim> ClaimFolder(const std::string& f) override { return real.ClaimFolder(f); }
    std::unique_ptr<vek::WorkFolder> MakeWorkFolder(const std::string& f, vek::WorkFolderName n) override {
      return real.MakeWorkFolder(f, n);
    }
    vek::ProgramsInFolder ProgramsRunningIn(const std::wstring& f) override { return real.ProgramsRunningIn(f); }
    void CallDecryptFile(const std::string& s, const std::string& d, const std::string& k) override {
      EXPECT_FALSE(real.FindFirstEntry(d)) << d << " exists before the decrypt";
      seen.emplace_back(s, d);
      real.CallDecryptFile(s, d, k);
    }
    void CallEncryptFile(const std::string& s, const std::string& d, const std::string& k) override {
      EXPECT_TRUE(real.FindFirstEntry(d)) << d << " does not exist before the encryption";
      seen.emplace_back(s, d);
      real.CallEncryptFile(s, d, k);
    }
  } spy(platform, calls);
  vek::ConnectionStore spied(spy);
  ASSERT_TRUE(spied.LoadConnections(folder.Text(), vektest::kTestKey));
  ASSERT_TRUE(spied.UpdateConnections(folder.Text(), L"vek.empresa.es", vektest::kTestKey));
  ASSERT_EQ(calls.size(), 6u);  // the load: decrypt, again, encrypt, check; the update: encrypt, check
  const std::string own = vek::ToAnsi(folder.Text()) + "\\VekDns-";
  for (const auto& [source, destination] : calls) {
    EXPECT_EQ(destination.rfind(own, 0), 0u) << destination;
    EXPECT_NE(destination.find("Vekconex"), std::string::npos);
  }
  EXPECT_TRUE(Stray().empty());
}

// A decrypt that leaves nothing must never be encrypted back over the connections.
TEST_F(StoreTest, NoPlaintextFromTheDecryptLeavesTheConnectionFileAlone) {
  vektest::WriteConnectionFile(folder, vektest::Plaintext(vektest::Samples(2)));
  const std::string before = vektest::ReadBytes(Cfg());
  for (const char* fault : {"decrypt-none", "decrypt-empty"}) {
    SCOPED_TRACE(fault);
    platform.messages.clear();
    vektest::StandInFault misbehave(fault);
    EXPECT_FALSE(Load());
    ExpectOneMessage(vektest::kLoadSentence, L"No se ha podido descifrar", vek::Reason::NotDecrypted);
    EXPECT_EQ(vektest::ReadBytes(Cfg()), before);
    EXPECT_FALSE(platform.Called(Op::EncryptFile));
    EXPECT_EQ(platform.openFiles, 0);
    EXPECT_TRUE(Stray().empty());
  }
  // Less than one whole record is no connection either: writing it back would
  // leave VEK an empty file.
  vektest::WriteConnectionFile(folder, vektest::Plaintext(vektest::Samples(1)).substr(0, 314));
  const std::string shortFile = vektest::ReadBytes(Cfg());
  platform.messages.clear();
  EXPECT_FALSE(Load());
  ExpectOneMessage(vektest::kLoadSentence, L"no contiene ninguna conexión completa (314 bytes)", vek::Reason::NoRecords);
  EXPECT_EQ(vektest::ReadBytes(Cfg()), shortFile);
  EXPECT_TRUE(Stray().empty());
}

// A wrong key, or a file that is not the connection file VEK encrypted, must
// never be written back. A library that checks its key decrypts it to nothing;
// one that does not (the bare stand-in) decrypts it to bytes of the file's
// length, the same every time, whose records are no VEK connections: the load
// refuses them before anything is written.
TEST_F(StoreTest, WrongKeyOrForeignFileLeavesTheConnectionFileAlone) {
  const std::wstring expected =
      vektest::BareStandIn() ? vek::describe::NotConnections(CfgText()) : vek::describe::NotDecrypted(CfgText());
  const vek::Reason reason = vektest::BareStandIn() ? vek::Reason::NotConnections : vek::Reason::NotDecrypted;
  std::string text;  // a text file of the size of three records
  while (text.size() < 3 * vek::kRecordSize) text += "[VEK]\r\nServidor=10.0.0.1\r\nPuerto=1433\r\n";
  text.resize(3 * vek::kRecordSize);
  struct Case {
    const char* what;
    std::string file;  // Vekconex.cfg's bytes
    std::string key;
  } cases[] = {
      {"another key", vektest::Sealed(vektest::Plaintext(vektest::Samples(2))), "OtraClav"},
      {"the key in other case", vektest::Sealed(vektest::Plaintext(vektest::Samples(26))), "pruebaky"},
      {"one letter off, a remainder", vektest::Sealed(vektest::Plaintext(vektest::Samples(1)) + "resto"), "PruebaKz"},
      {"the plaintext in its place", vektest::Plaintext(vektest::Samples(3)), vektest::kTestKey},
      {"a text file in its place", text, vektest::kTestKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vektest::WriteBytes(Cfg(), c.file);
    platform.messages.clear();
    EXPECT_FALSE(Shown(platform, store.LoadConnections(folder.Text(), c.key)));
    ExpectOneMessage(vektest::kLoadSentence, expected, reason);
    EXPECT_EQ(vektest::ReadBytes(Cfg()), c.file);
    EXPECT_TRUE(Stray().empty());
    EXPECT_EQ(platform.openFiles, 0);
  }
}

// A failure of the library's own entry is not the load's to report: it
// leaves as UntrappedFailure, with no message and nothing written or left.
TEST_F(StoreTest, AMissingLibraryEscapesWithNothingWritten) {
  vektest::WriteConnectionFile(folder, vektest::Plaintext(vektest::Samples(2)));
  std::string before = vektest::ReadBytes(Cfg());
  for (const std::wstring& description : {vek::describe::LibraryNotFound(), vek::describe::EntryNotFound(L"DecryptFile")}) {
    vektest::RecordingPlatform faulty(platform);
    faulty.FailOn(Op::DecryptFile, 1, description);
    vek::ConnectionStore fresh(faulty);
    try {
      const vek::StoreOutcome got = fresh.LoadConnections(folder.Text(), vektest::kTestKey);
      ADD_FAILURE() << "no failure escaped: " << vektest::Utf8(got.Message());
    } catch (const vek::UntrappedFailure& failure) {
      EXPECT_EQ(failure.Description(), description);
    }
    EXPECT_TRUE(faulty.messages.empty());
    EXPECT_FALSE(faulty.Called(Op::EncryptFile));
    EXPECT_FALSE(faulty.Called(Op::OpenRecordFile));
    EXPECT_EQ(vektest::ReadBytes(Cfg()), before);
    EXPECT_EQ(fresh.ConnectionCount(), 0);
    EXPECT_TRUE(Stray().empty());
    // The claim went with the failure.
    vek::ConnectionStore next(platform);
    EXPECT_TRUE(next.LoadConnections(folder.Text(), vektest::kTestKey));
    vektest::WriteConnectionFile(folder, vektest::Plaintext(vektest::Samples(2)));
    before = vektest::ReadBytes(Cfg());
  }
}

// Every failure after the decrypt is reported by the load's own box, names
// what failed, and leaves no plaintext and the connection file with its
// connections: it is only ever replaced whole. Its reason is the first
// cause's, the platform's call that failed, whatever check it made impossible;
// a work folder that cannot be removed is the cause when nothing came before.
TEST_F(StoreTest, FailuresAfterTheDecryptAreReported) {
  const std::string plain = vektest::Plaintext(vektest::Samples(3));
  const std::wstring cfg = CfgText();
  const std::wstring provoked = L"fallo provocado";
  struct Case {
    Op op;
    int nth;
    std::wstring message;
    bool leavesWork;  // the failure is the work folder's removal itself
  } cases[] = {
      {Op::OpenRecordFile, 1, provoked, false},
      {Op::ReadAt, 2, provoked, false},
      {Op::ReadWholeFile, 2, provoked, false},  // the plaintext
      {Op::DecryptFile, 2, vek::describe::DecryptDisagrees(cfg) + L" " + provoked, false},
      {Op::ReadWholeFile, 3, vek::describe::DecryptDisagrees(cfg) + L" " + provoked, false},
      {Op::CreateOwnFile, 1, provoked, false},
      {Op::EncryptFile, 1, provoked, false},
      {Op::ReadWholeFile, 4, vek::describe::NotVerified(cfg) + L" " + provoked + L" " + vek::describe::Unchanged(),
       false},
      {Op::DecryptFile, 3, vek::describe::NotVerified(cfg) + L" " + provoked + L" " + vek::describe::Unchanged(),
       false},
      {Op::OpenOwnFile, 1, provoked, false},
      {Op::ReadWholeFile, 6, provoked, false},  // the connection file, just before it is replaced
      {Op::OwnReplace, 1, provoked + L" " + vek::describe::Unchanged(), false},
      {Op::RemoveWorkFolder, 1, provoked, true},
  };
  vektest::WriteConnectionFile(folder, plain);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << vektest::NameOf(c.op) << " #" << c.nth);
    const std::string before = vektest::ReadBytes(Cfg());
    vektest::RecordingPlatform faulty(platform);
    faulty.FailOn(c.op, c.nth, provoked, vek::Reason::DiskFull);
    vek::ConnectionStore fresh(faulty);
    const vek::StoreOutcome outcome = fresh.LoadConnections(folder.Text(), vektest::kTestKey);
    if (c.op == Op::OwnReplace && vektest::BareStandIn()) {
      // The bare form encrypts the same plaintext to the same bytes: the file
      // that stays holds exactly what was to replace it.
      EXPECT_TRUE(outcome) << vektest::Utf8(outcome.Message());
      continue;
    }
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.Message().rfind(vektest::kLoadSentence + c.message, 0), 0u) << vektest::Utf8(outcome.Message());
    EXPECT_EQ(std::string(vek::ReasonCode(outcome.reason)),
              vek::ReasonCode(c.leavesWork ? vek::Reason::WorkFolderLeft : vek::Reason::DiskFull));
    EXPECT_EQ(outcome.file, vek::ConnectionFileState::Unchanged);
    EXPECT_EQ(faulty.openFiles, 0);
    EXPECT_EQ(vektest::Unsealed(Cfg()), plain);
    const std::vector<std::string> stray = Stray();
    if (c.leavesWork) {
      ASSERT_EQ(stray.size(), 1u);
      EXPECT_NE(outcome.description.find(vek::describe::WorkFolderLeft(folder.Text() + L"\\" +
                                                                        vek::FromAnsi(stray[0]))),
                std::wstring::npos);
      // The next load settles it: the connection file decrypts to connections.
      EXPECT_TRUE(Load());
      EXPECT_TRUE(Stray().empty());
    } else {
      EXPECT_TRUE(stray.empty());
      // The bare form encrypts the same plaintext to the same bytes: a failure before the replacement leaves the old ones.
      EXPECT_EQ(vektest::ReadBytes(Cfg()), before);
    }
  }
}

// The cipher library reports nothing; an encryption that went wrong is noticed by
// decrypting it again, and the connection file is never replaced by it.
TEST_F(StoreTest, BadWriteBackIsNeverPutInPlace) {
  const std::string plain = vektest::Plaintext(vektest::Samples(3));
  for (const char* fault : {"encrypt-none", "encrypt-garbage", "encrypt-cut", "decrypt-cut@3"}) {
    SCOPED_TRACE(fault);
    // encrypt-none leaves the new file a copy of the old one, which decrypts to the same plaintext.
    const bool harmless = std::string(fault) == "encrypt-none";
    vektest::WriteConnectionFile(folder, plain);
    const std::string before = vektest::ReadBytes(Cfg());
    platform.messages.clear();
    vektest::StandInFault misbehave(fault);
    EXPECT_EQ(Load(), harmless);
    if (!harmless) ExpectOneMessage(vektest::kLoadSentence, vek::describe::Unchanged(), vek::Reason::NotVerified);
    EXPECT_EQ(vektest::ReadBytes(Cfg()), before);
    EXPECT_TRUE(Stray().empty());
  }
}

}  // namespace
