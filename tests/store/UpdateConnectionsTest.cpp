#include "AnsiText.h"
#include "StoreFailure.h"
#include "StoreTestSupport.h"

namespace {

using vektest::Op;
using vektest::StoreTest;

// Every LAN record gets the host name, every record its position; nothing else changes.
TEST_F(StoreTest, UpdateRewritesLanAddressesAndRenumbers) {
  const char* const types[] = {"LAN  ", "lan  ", " Lan ", "  LAN", "WLAN ", "LAN1 ", "LANES", "LAN\0\0", "TCP  "};
  std::vector<vek::ConnectionRecord> records;
  for (const char* type : types) {
    records.push_back(vektest::SampleRecord(static_cast<int>(records.size()) + 1, std::string_view(type, 5)));
    records.back().Number = static_cast<std::int16_t>(40 - records.size());
  }
  const std::string remainder = "bytes que no son un registro";
  vektest::WriteConnectionFile(folder, vektest::Plaintext(records) + remainder);
  ASSERT_TRUE(Load());
  ASSERT_TRUE(Update(L"vek.empresa.es"));
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_FALSE(std::filesystem::exists(Tmp()));

  const std::string plain = vektest::Unsealed(Cfg());
  ASSERT_EQ(plain.size(), records.size() * vek::kRecordSize);  // the remainder is gone
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    const bool lan = i < 4;
    vek::RecordBytes bytes{};
    std::copy_n(plain.begin() + static_cast<std::ptrdiff_t>(i * vek::kRecordSize), bytes.size(), bytes.begin());
    vek::ConnectionRecord expected = records[i];
    expected.Number = static_cast<std::int16_t>(i + 1);
    if (lan) expected.Address.Store(L"vek.empresa.es");
    EXPECT_EQ(bytes, vek::WriteRecord(expected));
    EXPECT_EQ(vektest::FieldBytes(vek::ReadRecord(bytes).Address),
              lan ? "vek.empresa.es" + std::string(36, ' ') : vektest::FieldBytes(records[i].Address));
  }
}

TEST_F(StoreTest, HostNameIsCutToTheField) {
  vektest::WriteConnectionFile(folder, vektest::Plaintext({vektest::SampleRecord(1, "LAN")}));
  ASSERT_TRUE(Load());
  const std::wstring longName = L"servidor-de-conexiones-de-la-red-central.empresa.example.es";  // 59
  ASSERT_TRUE(Update(longName));
  EXPECT_EQ(vektest::Unsealed(Cfg()).substr(109, 50), vek::ToAnsi(longName.substr(0, 50)));
}

TEST_F(StoreTest, TwentySixRecordsAreWrittenNumberedOneToTwentySix) {
  vektest::WriteConnectionFile(folder, vektest::Plaintext(vektest::Samples(26)));
  ASSERT_TRUE(Load());
  ASSERT_TRUE(Update());
  const std::string plain = vektest::Unsealed(Cfg());
  ASSERT_EQ(plain.size(), 26 * vek::kRecordSize);
  for (std::size_t i = 0; i < 26; ++i) {
    EXPECT_EQ(static_cast<unsigned char>(plain[i * vek::kRecordSize]), i + 1);
    EXPECT_EQ(plain[i * vek::kRecordSize + 1], 0);
  }
}

// One store, one folder after another, as the window loads whichever folder its
// user names: every operation reads and writes the files of the folder it is given.
TEST_F(StoreTest, EveryOperationWorksInTheFolderItIsGiven) {
  vektest::TempFolder second;
  const std::string firstPlaintext = vektest::Plaintext(vektest::Samples(2));
  std::vector<vek::ConnectionRecord> records = vektest::Samples(5);
  vektest::WriteConnectionFile(folder, firstPlaintext);
  vektest::WriteConnectionFile(second, vektest::Plaintext(records));
  ASSERT_TRUE(Load());
  ASSERT_TRUE(Shown(platform, store.LoadConnections(second.Text(), vektest::kTestKey)));
  EXPECT_EQ(store.ConnectionCount(), 5);
  ASSERT_TRUE(Shown(platform, store.UpdateConnections(second.Text(), L"vek.empresa.es", vektest::kTestKey)));
  for (std::size_t i = 0; i < records.size(); ++i) {
    records[i].Number = static_cast<std::int16_t>(i + 1);
    if (vek::IsLanConnection(records[i].ConnType.Text())) records[i].Address.Store(L"vek.empresa.es");
  }
  EXPECT_EQ(vektest::Unsealed(second.File("Vekconex.cfg")), vektest::Plaintext(records));
  EXPECT_FALSE(std::filesystem::exists(second.File("Vekconex.tmp")));
  EXPECT_EQ(vektest::Unsealed(Cfg()), firstPlaintext);
  ASSERT_TRUE(Load());
  EXPECT_EQ(store.ConnectionCount(), 2);
}

TEST_F(StoreTest, UpdateDeletesALeftoverPlaintextFirst) {
  vektest::WriteConnectionFile(folder, vektest::Plaintext(vektest::Samples(2)));
  ASSERT_TRUE(Load());
  vektest::WriteBytes(Tmp(), std::string(2000, 'x'));
  platform.calls.clear();
  ASSERT_TRUE(Update());
  const int deleted = platform.IndexOf(Op::DeleteFile, "Vekconex.tmp");
  ASSERT_GE(deleted, 0);
  EXPECT_LT(deleted, platform.IndexOf(Op::OpenRecordFile, "Vekconex.tmp"));
  EXPECT_EQ(vektest::Unsealed(Cfg()).size(), 2 * vek::kRecordSize);
  EXPECT_FALSE(std::filesystem::exists(Tmp()));
}

// The update's failures: its own box, and the connections the load wrote back
// are still there, whatever failed before the new file was verified.
TEST_F(StoreTest, UpdateFailuresAreReportedAndKeepTheConnections) {
  enum Stage { Writing, Check, CleanUp };
  struct Case {
    Op op;
    int nth;
    Stage stage;
  } cases[] = {
      {Op::DeleteFile, 1, Writing}, {Op::ReadWholeFile, 1, Writing}, {Op::OpenRecordFile, 1, Writing},
      {Op::Append, 2, Writing},     {Op::Close, 1, Writing},         {Op::EncryptFile, 1, Writing},
      {Op::DecryptFile, 1, Check},  {Op::ReadWholeFile, 2, Check},   {Op::DeleteFile, 3, CleanUp},
  };
  const std::string plain = vektest::Plaintext(vektest::Samples(3));
  const std::wstring cfg = folder.Text() + L"\\Vekconex.cfg";
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.op) << "#" << c.nth);
    vektest::WriteConnectionFile(folder, plain);
    vektest::RecordingPlatform faulty(platform);
    vek::ConnectionStore watched(faulty);
    ASSERT_TRUE(Shown(faulty, watched.LoadConnections(folder.Text(), vektest::kTestKey)));
    vektest::WriteBytes(Tmp(), "restos");  // a leftover for the update to delete
    const std::string afterLoad = vektest::ReadBytes(Cfg());
    faulty.FailOn(c.op, c.nth, L"fallo provocado");
    EXPECT_FALSE(Shown(faulty, watched.UpdateConnections(folder.Text(), L"vek.empresa.es", vektest::kTestKey)));
    const std::wstring expected[] = {
        L"fallo provocado",
        vek::describe::NotVerified(cfg) + L" fallo provocado " + vek::describe::Restored(),
        L"fallo provocado " + vek::describe::Written(cfg),
    };
    ASSERT_EQ(faulty.messages.size(), 1u);
    EXPECT_EQ(faulty.messages[0], vektest::kUpdateSentence + expected[c.stage]);
    EXPECT_EQ(faulty.openFiles, 0);
    EXPECT_EQ(vektest::ReadBytes(Cfg()) == afterLoad, c.stage != CleanUp);
    EXPECT_EQ(vektest::Unsealed(Cfg()) == plain, c.stage != CleanUp);  // the rewrite, once verified
    EXPECT_FALSE(std::filesystem::exists(Tmp()));
  }
}

// A bad encryption of the update, and the old file cannot be written back as it
// was: the library encrypts the original once more; when that goes wrong too,
// the original connections are kept in plaintext and the message says where.
TEST_F(StoreTest, ConnectionsAreKeptWhenTheOldFileCannotBePutBack) {
  const std::string plain = vektest::Plaintext(vektest::Samples(3));
  const std::wstring tempPath = folder.Text() + L"\\Vekconex.tmp";
  struct Case {
    const char* fault;  // from the update's encryption on
    bool kept;
  } cases[] = {{"encrypt-garbage@1", false}, {"encrypt-garbage", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    vektest::WriteConnectionFile(folder, plain);
    platform.messages.clear();
    ASSERT_TRUE(Load());
    const std::string afterLoad = vektest::ReadBytes(Cfg());
    vektest::StandInFault misbehave(c.fault);
    platform.FailOn(Op::WriteWholeFile, 1, L"disco protegido");
    EXPECT_FALSE(Update());
    if (c.kept) {
      ExpectOneMessage(vektest::kUpdateSentence, vek::describe::PlaintextKept(tempPath));
      EXPECT_EQ(vektest::ReadBytes(Tmp()), plain);  // the original connections, as the load found them
      std::filesystem::remove(Tmp());
    } else {
      ExpectOneMessage(vektest::kUpdateSentence, vek::describe::Restored());
      EXPECT_EQ(vektest::Unsealed(Cfg()), plain);
      EXPECT_FALSE(std::filesystem::exists(Tmp()));
    }
  }
}

TEST_F(StoreTest, BadEncryptionOfTheUpdateIsUndone) {
  const std::string plain = vektest::Plaintext(vektest::Samples(3));
  // Encrypt #2 and decrypt #4 belong to the update: encrypt #1 and decrypt #1 to
  // #3 are the load's decrypt, its second decrypt, its write-back and its check.
  for (const char* fault : {"encrypt-none@2", "encrypt-garbage@2", "encrypt-cut@2", "decrypt-none@4"}) {
    SCOPED_TRACE(fault);
    vektest::WriteConnectionFile(folder, plain);
    platform.messages.clear();
    vektest::StandInFault misbehave(fault);
    ASSERT_TRUE(Load());
    const std::string afterLoad = vektest::ReadBytes(Cfg());
    EXPECT_FALSE(Update());
    ExpectOneMessage(vektest::kUpdateSentence, vek::describe::Restored());
    EXPECT_EQ(vektest::ReadBytes(Cfg()), afterLoad);
    EXPECT_EQ(vektest::Unsealed(Cfg()), plain);
  }
}

}  // namespace
