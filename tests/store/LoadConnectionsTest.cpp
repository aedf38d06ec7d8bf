#include "StoreTestSupport.h"
#include "StoreFailure.h"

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
    EXPECT_FALSE(std::filesystem::exists(Tmp()));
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
  ExpectOneMessage(vektest::kLoadSentence, L"27");
  EXPECT_EQ(store.ConnectionCount(), 27);
  EXPECT_EQ(vek::WriteRecord(store.Slot(26)), vek::WriteRecord(records[25]));
  EXPECT_EQ(vektest::ReadBytes(Cfg()), before);
  EXPECT_FALSE(platform.Called(Op::EncryptFile));
  // The plaintext was closed before the trap's path, which could therefore delete it.
  EXPECT_FALSE(std::filesystem::exists(Tmp()));
  EXPECT_EQ(platform.messages[0].find(L"sin cifrar"), std::wstring::npos);
  EXPECT_EQ(platform.openFiles, 0);

  vektest::WriteConnectionFile(folder, vektest::Plaintext(vektest::Samples(2)));
  EXPECT_TRUE(Load());
  EXPECT_EQ(store.ConnectionCount(), 2);
  EXPECT_FALSE(std::filesystem::exists(Tmp()));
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
    ExpectOneMessage(vektest::kLoadSentence, c.overflows ? L"Desbordamiento" : L"subíndice");
    EXPECT_EQ(store.ConnectionCount(), c.overflows ? 2 : 32767);
    EXPECT_EQ(platform.Called(Op::ReadAt), !c.overflows);
    EXPECT_EQ(vektest::ReadBytes(Cfg()), before);
  }
}

TEST_F(StoreTest, LeftoverPlaintextIsDeletedBeforeTheDecrypt) {
  vektest::WriteConnectionFile(folder, vektest::Plaintext(vektest::Samples(2)));
  vektest::WriteBytes(Tmp(), "restos de un intento anterior");
  ASSERT_TRUE(Load());
  const int deleted = platform.IndexOf(Op::DeleteFile, "Vekconex.tmp");
  ASSERT_GE(deleted, 0);
  EXPECT_LT(deleted, platform.IndexOf(Op::DecryptFile, "Vekconex.cfg"));
  EXPECT_EQ(vektest::Unsealed(Cfg()), vektest::Plaintext(vektest::Samples(2)));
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
    ExpectOneMessage(vektest::kLoadSentence, L"No se ha podido descifrar");
    EXPECT_EQ(vektest::ReadBytes(Cfg()), before);
    EXPECT_FALSE(platform.Called(Op::EncryptFile));
    EXPECT_EQ(platform.openFiles, 0);
  }
  // Less than one whole record is no connection either: writing it back would
  // leave VEK an empty file.
  vektest::WriteConnectionFile(folder, vektest::Plaintext(vektest::Samples(1)).substr(0, 314));
  const std::string shortFile = vektest::ReadBytes(Cfg());
  platform.messages.clear();
  EXPECT_FALSE(Load());
  ExpectOneMessage(vektest::kLoadSentence, L"no contiene ninguna conexión completa (314 bytes)");
  EXPECT_EQ(vektest::ReadBytes(Cfg()), shortFile);
  EXPECT_FALSE(std::filesystem::exists(Tmp()));
}

// A wrong key, or a file that is not the connection file VEK encrypted, must
// never be written back. A library that checks its key decrypts it to nothing;
// one that does not (the bare stand-in) decrypts it to bytes of the file's
// length, the same every time, whose records are no VEK connections: the load
// refuses them before anything is written.
TEST_F(StoreTest, WrongKeyOrForeignFileLeavesTheConnectionFileAlone) {
  const std::wstring cfg = folder.Text() + L"\\Vekconex.cfg";
  const std::wstring expected =
      vektest::BareStandIn() ? vek::describe::NotConnections(cfg) : vek::describe::NotDecrypted(cfg);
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
    ExpectOneMessage(vektest::kLoadSentence, expected);
    EXPECT_EQ(vektest::ReadBytes(Cfg()), c.file);
    EXPECT_FALSE(std::filesystem::exists(Tmp()));
    EXPECT_EQ(platform.openFiles, 0);
  }
}

// Failures before the decrypt has run are not the load's to report: they leave
// as UntrappedFailure, with no message and nothing written.
TEST_F(StoreTest, FailuresBeforeTheDecryptEscapeWithNothingWritten) {
  struct Case {
    Op op;
    std::wstring description;
  } cases[] = {
      {Op::DeleteFile, L"No se puede eliminar el archivo Vekconex.tmp"},
      {Op::DecryptFile, vek::describe::LibraryNotFound()},
      {Op::DecryptFile, vek::describe::EntryNotFound(L"DecryptFile")},
  };
  vektest::WriteConnectionFile(folder, vektest::Plaintext(vektest::Samples(2)));
  const std::string before = vektest::ReadBytes(Cfg());
  for (const Case& c : cases) {
    vektest::WriteBytes(Tmp(), "restos");
    vektest::RecordingPlatform faulty(platform);
    faulty.FailOn(c.op, 1, c.description);
    vek::ConnectionStore fresh(faulty);
    try {
      fresh.LoadConnections(folder.Text(), vektest::kTestKey);
      ADD_FAILURE() << "no failure escaped";
    } catch (const vek::UntrappedFailure& failure) {
      EXPECT_EQ(failure.Description(), c.description);
    }
    EXPECT_TRUE(faulty.messages.empty());
    EXPECT_FALSE(faulty.Called(Op::EncryptFile));
    EXPECT_FALSE(faulty.Called(Op::OpenRecordFile));
    EXPECT_EQ(vektest::ReadBytes(Cfg()), before);
    EXPECT_EQ(fresh.ConnectionCount(), 0);
  }
}

// Every failure after the decrypt is reported by the load's own box and leaves
// the temporary file closed and removed; the connection file keeps its
// connections, put back byte for byte where the failure came after the write-back.
TEST_F(StoreTest, FailuresAfterTheDecryptAreReported) {
  enum Stage { Reading, SecondDecrypt, Check, CleanUp };
  struct Case {
    Op op;
    int nth;
    Stage stage;
  } cases[] = {
      {Op::OpenRecordFile, 1, Reading},   {Op::Length, 1, Reading},
      {Op::ReadAt, 2, Reading},           {Op::Close, 1, Reading},
      {Op::ReadWholeFile, 1, Reading},    {Op::EncryptFile, 1, Reading},
      {Op::DeleteFile, 1, SecondDecrypt}, {Op::ReadWholeFile, 3, SecondDecrypt},
      {Op::ReadWholeFile, 4, Reading},  // the file as it is now, before it is written
      {Op::DeleteFile, 2, Check},         {Op::ReadWholeFile, 5, Check},
      {Op::ReadWholeFile, 6, Check},
      {Op::DeleteFile, 3, CleanUp},  // the new file is already verified
  };
  const std::string plain = vektest::Plaintext(vektest::Samples(3));
  const std::wstring cfg = folder.Text() + L"\\Vekconex.cfg";
  vektest::WriteConnectionFile(folder, plain);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.op) << "#" << c.nth);
    std::filesystem::remove(Tmp());
    const std::string before = vektest::ReadBytes(Cfg());
    vektest::RecordingPlatform faulty(platform);
    faulty.FailOn(c.op, c.nth, L"fallo provocado");
    vek::ConnectionStore fresh(faulty);
    EXPECT_FALSE(Shown(faulty, fresh.LoadConnections(folder.Text(), vektest::kTestKey)));
    const std::wstring expected[] = {
        L"fallo provocado",
        vek::describe::DecryptDisagrees(cfg) + L" fallo provocado",
        vek::describe::NotVerified(cfg) + L" fallo provocado " + vek::describe::Restored(),
        L"fallo provocado " + vek::describe::Written(cfg),
    };
    ASSERT_EQ(faulty.messages.size(), 1u);
    EXPECT_EQ(faulty.messages[0], vektest::kLoadSentence + expected[c.stage]);
    EXPECT_EQ(faulty.openFiles, 0);
    EXPECT_FALSE(std::filesystem::exists(Tmp()));  // no plaintext left behind
    EXPECT_EQ(vektest::Unsealed(Cfg()), plain);
    // The bare form encrypts the same plaintext to the same bytes: there the rewrite is the old file too.
    EXPECT_EQ(vektest::ReadBytes(Cfg()) == before, c.stage != CleanUp || vektest::BareStandIn());
  }
}

// When the plaintext cannot be removed after a failure, the message says where it is.
TEST_F(StoreTest, PlaintextThatCannotBeRemovedIsNamed) {
  vektest::WriteConnectionFile(folder, vektest::Plaintext(vektest::Samples(27)));
  const std::string before = vektest::ReadBytes(Cfg());
  platform.FailFrom(Op::DeleteFile, 1, L"permiso denegado");
  EXPECT_FALSE(Load());
  ExpectOneMessage(vektest::kLoadSentence, vek::describe::PlaintextLeft(folder.Text() + L"\\Vekconex.tmp"));
  EXPECT_TRUE(std::filesystem::exists(Tmp()));
  EXPECT_EQ(vektest::ReadBytes(Cfg()), before);
}

// The cipher library reports nothing; an encryption that went wrong is noticed by
// decrypting it again, and the connection file is put back as it was.
TEST_F(StoreTest, BadWriteBackIsUndone) {
  const std::string plain = vektest::Plaintext(vektest::Samples(3));
  for (const char* fault : {"encrypt-none", "encrypt-garbage", "encrypt-cut", "decrypt-cut"}) {
    SCOPED_TRACE(fault);
    // encrypt-none cannot harm the load's write-back: the old file decrypts to the same plaintext.
    const bool harmless = std::string(fault) == "encrypt-none";
    vektest::WriteConnectionFile(folder, plain);
    const std::string before = vektest::ReadBytes(Cfg());
    platform.messages.clear();
    vektest::StandInFault misbehave(fault);
    EXPECT_EQ(Load(), harmless);
    if (!harmless) ExpectOneMessage(vektest::kLoadSentence, vek::describe::Restored());
    EXPECT_EQ(vektest::ReadBytes(Cfg()), before);
  }
}

}  // namespace
