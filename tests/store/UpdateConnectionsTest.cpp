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
// are still there, whatever failed.
TEST_F(StoreTest, UpdateFailuresAreReportedAndKeepTheConnections) {
  struct Case {
    Op op;
    int nth;
    bool restored;
  } cases[] = {
      {Op::DeleteFile, 1, false}, {Op::ReadWholeFile, 1, false}, {Op::OpenRecordFile, 1, false},
      {Op::Append, 2, false},     {Op::Close, 1, false},         {Op::EncryptFile, 1, false},
      {Op::DecryptFile, 1, true}, {Op::ReadWholeFile, 2, true},
  };
  const std::string plain = vektest::Plaintext(vektest::Samples(3));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.op) << "#" << c.nth);
    vektest::WriteConnectionFile(folder, plain);
    vektest::RecordingPlatform faulty(platform);
    vek::ConnectionStore watched(faulty);
    ASSERT_TRUE(watched.LoadConnections(folder.Text(), vektest::kTestKey));
    vektest::WriteBytes(Tmp(), "restos");  // a leftover for the update to delete
    const std::string afterLoad = vektest::ReadBytes(Cfg());
    faulty.FailOn(c.op, c.nth, L"fallo provocado");
    EXPECT_FALSE(watched.UpdateConnections(folder.Text(), L"vek.empresa.es", vektest::kTestKey));
    ASSERT_EQ(faulty.messages.size(), 1u);
    EXPECT_EQ(faulty.messages[0], std::wstring(vektest::kUpdateSentence) + L"fallo provocado" +
                                      (c.restored ? L" " + vek::describe::Restored() : L""));
    EXPECT_EQ(faulty.openFiles, 0);
    EXPECT_EQ(vektest::ReadBytes(Cfg()), afterLoad);
    EXPECT_FALSE(std::filesystem::exists(Tmp()));
  }
}

// An encryption that went wrong and a connection file that cannot be put back:
// the rewritten connections are kept in plaintext and the message says where.
TEST_F(StoreTest, ConnectionsAreKeptWhenTheOldFileCannotBePutBack) {
  vektest::WriteConnectionFile(folder, vektest::Plaintext(vektest::Samples(3)));
  vektest::StandInFault misbehave("encrypt-garbage@2");
  ASSERT_TRUE(Load());
  platform.FailOn(Op::WriteWholeFile, 1, L"disco protegido");
  EXPECT_FALSE(Update());
  const std::wstring tempPath = folder.Text() + L"\\Vekconex.tmp";
  ExpectOneMessage(vektest::kUpdateSentence, vek::describe::PlaintextKept(tempPath));
  EXPECT_NE(platform.messages[0].find(L"disco protegido"), std::wstring::npos);
  std::string expected;
  for (int slot = 1; slot <= 3; ++slot) {
    const vek::RecordBytes bytes = vek::WriteRecord(store.Slot(slot));
    expected.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  EXPECT_EQ(vektest::ReadBytes(Tmp()), expected);
}

TEST_F(StoreTest, BadEncryptionOfTheUpdateIsUndone) {
  const std::string plain = vektest::Plaintext(vektest::Samples(3));
  // The second call of each entry belongs to the update: encrypt #1 and decrypt
  // #1, #2 are the load's decrypt, write-back and check.
  for (const char* fault : {"encrypt-none@2", "encrypt-garbage@2", "encrypt-cut@2", "decrypt-none@3"}) {
    SCOPED_TRACE(fault);
    vektest::WriteConnectionFile(folder, plain);
    platform.messages.clear();
    platform.titles.clear();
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
