// What the store refuses before it writes: bytes that are no connections, a
// path the code page cannot hold, a folder another store holds, a file someone
// saved meanwhile, a file too large to be VEK's, and failures nobody foresaw.
#include <filesystem>

#include "StandInCipher.h"
#include "StoreFailure.h"
#include "StoreTestSupport.h"
#include "Utf8Text.h"

namespace {

using vektest::Op;
using vektest::StoreTest;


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
  ExpectOneMessage(vektest::kLoadSentence, vek::describe::NotConnections(CfgText()));
  EXPECT_EQ(vektest::ReadBytes(Cfg()), before);
  EXPECT_FALSE(platform.Called(Op::EncryptFile));
  EXPECT_TRUE(Stray().empty());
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
    EXPECT_EQ(platform.reasons.back(), vek::Reason::PathNotAnsi);
    EXPECT_TRUE(platform.calls.empty());
    EXPECT_FALSE(vek::FileExists(platform, lossy + L"\\Vekconex.cfg"));
  }
}

// A second store on the same folder waits for the first one's update to end,
// whatever spelling of the folder it is given: the claim follows the folder.
TEST_F(StoreTest, OneStoreAtATimeInAFolder) {
  vektest::WriteConnectionFile(folder, vektest::Plaintext(vektest::Samples(2)));
  ASSERT_TRUE(Load());
  std::vector<std::wstring> spellings = {folder.Text(), folder.Text() + L"\\"};
  // A link to the folder; under Wine, the real-file tests make Unix ones.
  vektest::TempFolder elsewhere;
  const std::filesystem::path alias = elsewhere.File("alias");
#ifndef _WIN32
  std::filesystem::create_directory_symlink(folder.Path(), alias);
  spellings.push_back(alias.wstring());
#endif
  vektest::RecordingPlatform other(platform);
  vek::ConnectionStore second(other);
  for (const std::wstring& sameFolder : spellings) {
    SCOPED_TRACE(vektest::Utf8(sameFolder));
    other.calls.clear();
    const vek::StoreOutcome refused = second.LoadConnections(sameFolder, vektest::kTestKey);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.description, vek::describe::FolderBusy(sameFolder));
    EXPECT_EQ(refused.reason, vek::Reason::FolderBusy);
    EXPECT_FALSE(other.Called(Op::MakeWorkFolder));
    EXPECT_FALSE(other.Called(Op::DecryptFile));
  }
  ASSERT_TRUE(Update());
  EXPECT_TRUE(Shown(other, second.LoadConnections(spellings.back(), vektest::kTestKey)));
}

// The claim that a read takes lasts through the copy that follows it to the
// update: no other run comes in between. A copy with no read before it, or
// after a read of another folder, knows no bytes of the file and is refused.
TEST_F(StoreTest, TheClaimLastsFromTheReadThroughTheCopyToTheUpdate) {
  vektest::WriteConnectionFile(folder, vektest::Plaintext(vektest::Samples(2)));
  std::wstring copyPath;
  EXPECT_FALSE(store.KeepEncryptedCopy(folder.Text(), L"20261219-101500", &copyPath));
  ASSERT_TRUE(Load());
  vektest::TempFolder other;
  EXPECT_FALSE(store.KeepEncryptedCopy(other.Text(), L"20261219-101500", &copyPath));
  // The load writes the file back: what it left there is what the copy keeps.
  ASSERT_TRUE(Load());
  const std::string encrypted = vektest::ReadBytes(Cfg());
  ASSERT_TRUE(Shown(platform, store.KeepEncryptedCopy(folder.Text(), L"20261219-101500", &copyPath)));
  EXPECT_EQ(copyPath.substr(copyPath.size() - 28), L"Vekconex-20261219-101500.cfg");
  EXPECT_EQ(vektest::ReadBytes(folder.File("Vekconex-20261219-101500.cfg")), encrypted);

  vektest::RecordingPlatform otherRun(platform);
  vek::ConnectionStore second(otherRun);
  EXPECT_EQ(second.LoadConnections(folder.Text(), vektest::kTestKey).reason, vek::Reason::FolderBusy);
  ASSERT_TRUE(Update());
  EXPECT_TRUE(Shown(otherRun, second.LoadConnections(folder.Text(), vektest::kTestKey)));
}

// VEK saved its file between the load and the update: its save stays, nothing is written.
TEST_F(StoreTest, AFileSavedMeanwhileIsNotOverwritten) {
  vektest::WriteConnectionFile(folder, vektest::Plaintext(vektest::Samples(2)));
  ASSERT_TRUE(Load());
  vektest::WriteConnectionFile(folder, vektest::Plaintext(vektest::Samples(3)));
  const std::string saved = vektest::ReadBytes(Cfg());
  platform.calls.clear();
  EXPECT_FALSE(Update());
  ExpectOneMessage(vektest::kUpdateSentence, vek::describe::ChangedMeanwhile(CfgText()), vek::Reason::ChangedMeanwhile);
  EXPECT_EQ(vektest::ReadBytes(Cfg()), saved);
  EXPECT_FALSE(platform.Called(Op::OwnReplace));
  EXPECT_TRUE(Stray().empty());
}

// A file far larger than any connection file is refused, not read into memory.
TEST_F(StoreTest, AFileTooLargeToBeVeksIsRefused) {
  std::string huge = vektest::Plaintext(vektest::Samples(1));
  huge.resize(static_cast<std::size_t>(vek::kMaxWholeFile) + 1, ' ');
  vektest::WriteConnectionFile(folder, huge);
  const std::string before = vektest::ReadBytes(Cfg());
  EXPECT_FALSE(Load());
  const auto size = static_cast<std::uint64_t>(std::filesystem::file_size(Cfg()));
  ExpectOneMessage(vektest::kLoadSentence, vek::describe::TooLarge(CfgText(), size), vek::Reason::TooLarge);
  EXPECT_EQ(vektest::ReadBytes(Cfg()), before);
  EXPECT_TRUE(Stray().empty());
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
      {Op::ReadWholeFile, 4, false, vek::describe::Unexpected()},  // checking the write-back
      {Op::Append, 1, true, vek::describe::Unexpected()},
      {Op::DecryptFile, 1, true, vek::describe::Unexpected()},  // checking the update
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
    EXPECT_EQ(outcome.reason, vek::Reason::Unexpected);
    EXPECT_EQ(outcome.file, vek::ConnectionFileState::Unchanged);
    EXPECT_EQ(vektest::Unsealed(Cfg()), plain);
    EXPECT_TRUE(Stray().empty());
    EXPECT_EQ(faulty.openFiles, 0);
  }
}

}  // namespace
