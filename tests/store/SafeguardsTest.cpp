// What the store refuses before it writes, and what it will not delete: bytes
// that are no connections, a path the code page cannot hold, a folder another
// store holds, a file someone saved meanwhile, a file too large to be VEK's, the
// only good copy of the connections, and failures nobody foresaw.
#include <filesystem>

#include "StandInCipher.h"
#include "StoreFailure.h"
#include "StoreTestSupport.h"

namespace {

using vektest::Op;
using vektest::StoreTest;

std::wstring CfgText(const vektest::TempFolder& folder) { return folder.Text() + L"\\Vekconex.cfg"; }

// Free-text fields in Spanish, as VEK's users fill them, pass the check; a record
// whose ConnType or Address is not text stops the load before anything is written.
TEST_F(StoreTest, OnlyConnectionsAreWrittenBack) {
  auto records = vektest::Samples(3);
  records[1].Text1.Store(L"Oficina de La Coruña, 2º piso");
  records[1].Text3.Store(L"Conexión «principal» — año 2026");
  records[2].Address.Store(L"servidor-españa");
  vektest::WriteConnectionFile(folder, vektest::Plaintext(records));
  ASSERT_TRUE(Load());
  ASSERT_TRUE(Update());
  EXPECT_EQ(vektest::FieldBytes(store.Slot(2).Text1), vektest::FieldBytes(records[1].Text1));

  std::string garbled = vektest::Plaintext(vektest::Samples(3));
  garbled[2 * vek::kRecordSize + 109 + 3] = '\x07';  // one control byte in the third Address
  vektest::WriteConnectionFile(folder, garbled);
  const std::string before = vektest::ReadBytes(Cfg());
  platform.calls.clear();
  EXPECT_FALSE(Load());
  ExpectOneMessage(vektest::kLoadSentence, vek::describe::NotConnections(CfgText(folder)));
  EXPECT_EQ(vektest::ReadBytes(Cfg()), before);
  EXPECT_FALSE(platform.Called(Op::EncryptFile));
  EXPECT_FALSE(std::filesystem::exists(Tmp()));
  EXPECT_EQ(platform.openFiles, 0);
}

// A fullwidth backslash or a letter outside the code page would be converted to
// another path by a best-fit conversion: the store does not touch the platform.
TEST_F(StoreTest, AFolderTheCodePageCannotHoldIsRefusedBeforeAnyCall) {
  for (const std::wstring& lossy : {folder.Text() + L"\\Łódź", folder.Text() + L"\xFF3C" L"VEK"}) {
    platform.messages.clear();
    platform.calls.clear();
    EXPECT_FALSE(Shown(platform, store.LoadConnections(lossy, vektest::kTestKey)));
    EXPECT_FALSE(Shown(platform, store.UpdateConnections(lossy, L"vek.empresa.es", vektest::kTestKey)));
    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_NE(platform.messages[0].find(vek::describe::PathNotAnsi(lossy)), std::wstring::npos);
    EXPECT_TRUE(platform.calls.empty());
    EXPECT_FALSE(vek::FileExists(platform, lossy + L"\\Vekconex.cfg"));
  }
}

// A second store on the same folder waits for the first one's update to end: it
// never shares, deletes or reads the first one's temporary file.
TEST_F(StoreTest, OneStoreAtATimeInAFolder) {
  vektest::WriteConnectionFile(folder, vektest::Plaintext(vektest::Samples(2)));
  ASSERT_TRUE(Load());
  vektest::RecordingPlatform other(platform);
  vek::ConnectionStore second(other);
  vektest::WriteBytes(Tmp(), "el archivo temporal del primero");
  for (const std::wstring& sameFolder : {folder.Text(), folder.Text() + L"\\"}) {
    other.calls.clear();
    const vek::StoreOutcome refused = second.LoadConnections(sameFolder, vektest::kTestKey);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.description, vek::describe::FolderBusy(sameFolder));
    EXPECT_FALSE(other.Called(Op::DeleteFile));
    EXPECT_FALSE(other.Called(Op::DecryptFile));
  }
  EXPECT_EQ(vektest::ReadBytes(Tmp()), "el archivo temporal del primero");
  ASSERT_TRUE(Update());
  EXPECT_TRUE(Shown(other, second.LoadConnections(folder.Text(), vektest::kTestKey)));
}

// VEK saved its file between the load and the update: its save stays, nothing is written.
TEST_F(StoreTest, AFileSavedMeanwhileIsNotOverwritten) {
  vektest::WriteConnectionFile(folder, vektest::Plaintext(vektest::Samples(2)));
  ASSERT_TRUE(Load());
  vektest::WriteConnectionFile(folder, vektest::Plaintext(vektest::Samples(3)));
  const std::string saved = vektest::ReadBytes(Cfg());
  platform.calls.clear();
  EXPECT_FALSE(Update());
  ExpectOneMessage(vektest::kUpdateSentence, vek::describe::ChangedMeanwhile(CfgText(folder)));
  EXPECT_EQ(vektest::ReadBytes(Cfg()), saved);
  EXPECT_FALSE(platform.Called(Op::EncryptFile));
  EXPECT_FALSE(std::filesystem::exists(Tmp()));
}

// A file far larger than any connection file is refused, not read into memory.
TEST_F(StoreTest, AFileTooLargeToBeVeksIsRefused) {
  std::string huge = vektest::Plaintext(vektest::Samples(1));
  huge.resize(static_cast<std::size_t>(vek::kMaxWholeFile) + 1, ' ');
  vektest::WriteConnectionFile(folder, huge);
  const std::string before = vektest::ReadBytes(Cfg());
  EXPECT_FALSE(Load());
  const auto size = static_cast<std::uint64_t>(std::filesystem::file_size(Cfg()));
  ExpectOneMessage(vektest::kLoadSentence, vek::describe::TooLarge(CfgText(folder), size));
  EXPECT_EQ(vektest::ReadBytes(Cfg()), before);
  EXPECT_FALSE(std::filesystem::exists(Tmp()));
}

// Once the original plaintext is the only good copy, the next attempt in the
// same process must not delete it as a leftover.
TEST_F(StoreTest, TheOnlyGoodCopyIsNotDeletedByARetry) {
  const std::string original = vektest::Plaintext(vektest::Samples(2));
  vektest::WriteConnectionFile(folder, original);
  ASSERT_TRUE(Load());
  {
    // The update encrypts garbage, the old bytes cannot be written back and the
    // library garbles the second try too: only the plaintext copy is left.
    vektest::StandInFault misbehave("encrypt-garbage");
    platform.FailOn(Op::WriteWholeFile, 1);
    const vek::StoreOutcome failed = store.UpdateConnections(folder.Text(), L"vek.empresa.es", vektest::kTestKey);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.file, vek::ConnectionFileState::NotRestored);
    EXPECT_EQ(failed.plaintextKeptAt, folder.Text() + L"\\Vekconex.tmp");
  }
  ASSERT_EQ(vektest::ReadBytes(Tmp()), original);
  platform.calls.clear();
  const vek::StoreOutcome retry = store.LoadConnections(folder.Text(), vektest::kTestKey);
  EXPECT_FALSE(retry);
  EXPECT_EQ(retry.description, vek::describe::KeptPlaintextPending(folder.Text() + L"\\Vekconex.tmp"));
  EXPECT_FALSE(platform.Called(Op::DeleteFile));
  EXPECT_EQ(vektest::ReadBytes(Tmp()), original);

  // Put back by hand (as the administrator would) and moved away, the copy no
  // longer stands in the way.
  vektest::WriteBytes(Cfg(), vektest::Sealed(original));
  std::filesystem::remove(Tmp());
  EXPECT_TRUE(Shown(platform, store.LoadConnections(folder.Text(), vektest::kTestKey)));
}

// An exception that is not the store's own still ends in the trap: the message,
// no plaintext left, and the connection file whole.
TEST_F(StoreTest, AFailureNobodyForesawIsTrapped) {
  const std::string plain = vektest::Plaintext(vektest::Samples(2));
  struct Case {
    Op op;
    int nth;
    bool inUpdate;
    std::wstring says;
  } cases[] = {
      {Op::ReadAt, 1, false, vek::describe::Unexpected()},
      {Op::ReadWholeFile, 5, false, vek::describe::Restored()},  // checking the write-back
      {Op::Append, 1, true, vek::describe::Unexpected()},
      {Op::DecryptFile, 1, true, vek::describe::Restored()},  // checking the update
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.op) << "#" << c.nth);
    vektest::WriteConnectionFile(folder, plain);
    vektest::RecordingPlatform faulty(platform);
    vek::ConnectionStore fresh(faulty);
    if (c.inUpdate) {
      ASSERT_TRUE(Shown(faulty, fresh.LoadConnections(folder.Text(), vektest::kTestKey)));
    }
    faulty.ThrowForeignOn(c.op, c.nth);
    const vek::StoreOutcome outcome = c.inUpdate
                                          ? fresh.UpdateConnections(folder.Text(), L"vek.empresa.es", vektest::kTestKey)
                                          : fresh.LoadConnections(folder.Text(), vektest::kTestKey);
    EXPECT_FALSE(outcome);
    EXPECT_NE(outcome.description.find(c.says), std::wstring::npos);
    EXPECT_EQ(outcome.file, vek::ConnectionFileState::Unchanged);
    EXPECT_EQ(vektest::Unsealed(Cfg()), plain);
    EXPECT_FALSE(std::filesystem::exists(Tmp()));
    EXPECT_EQ(faulty.openFiles, 0);
  }
}

}  // namespace
