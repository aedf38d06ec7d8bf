#include "AnsiText.h"
#include "ConnectionPlan.h"
#include "Rewrite.h"
#include "StoreFailure.h"
#include "StoreTestSupport.h"
#include "Utf8Text.h"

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
  EXPECT_TRUE(Stray().empty());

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

// The plan made before an update changes exactly the records whose bytes the
// update changes, whichever of their bytes differ, and sees the bytes behind the
// last record, which the update drops.
TEST_F(StoreTest, ThePlanChangesExactlyTheRecordsTheUpdateRewrites) {
  using vektest::layout::kAddressAt;
  using vektest::layout::kRecord;
  const std::string never = vektest::Plaintext(
      {vektest::SampleRecord(1, "LAN"), vektest::SampleRecord(2, "TCP"), vektest::SampleRecord(3, " lan ")});
  const std::string done = vektest::Rewritten(never, "vek.empresa.es");
  const auto with = [&](std::size_t at, const std::string& bytes) { return std::string(done).replace(at, bytes.size(), bytes); };
  const struct {
    const char* what;
    std::string plaintext;
  } cases[] = {
      {"never updated", never},
      {"updated already", done},
      {"a LAN address padded with NULs", with(2 * kRecord + kAddressAt + 14, std::string(36, '\0'))},
      {"a number out of place", with(kRecord, std::string("\x07\0", 2))},
      {"a number's high byte", with(kRecord + 1, "\x01")},
      {"bytes behind the last record", done + "resto"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vektest::WriteConnectionFile(folder, c.plaintext);
    ASSERT_TRUE(Load());
    const std::string rewrite = vektest::Rewritten(c.plaintext, "vek.empresa.es");
    const vek::ConnectionPlan plan = vek::PlanUpdate(store, L"vek.empresa.es");
    ASSERT_EQ(plan.records.size(), 3u);
    int changed = 0;
    for (std::size_t i = 0; i < plan.records.size(); ++i) {
      const bool differs = c.plaintext.compare(i * kRecord, kRecord, rewrite, i * kRecord, kRecord) != 0;
      EXPECT_EQ(plan.records[i].Changes(), differs) << "record " << i + 1;
      changed += differs ? 1 : 0;
    }
    EXPECT_EQ(plan.changedRecords, changed);
    EXPECT_EQ(plan.AnyChange(), c.plaintext != rewrite);
    ASSERT_TRUE(Update(L"vek.empresa.es"));
    EXPECT_EQ(vektest::Unsealed(Cfg()), rewrite);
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
  EXPECT_EQ(vektest::Unsealed(second.File("Vekconex.cfg")),
            vektest::Rewritten(vektest::Plaintext(records), "vek.empresa.es"));
  EXPECT_TRUE(vektest::Stray(second).empty());
  EXPECT_EQ(vektest::Unsealed(Cfg()), firstPlaintext);
  ASSERT_TRUE(Load());
  EXPECT_EQ(store.ConnectionCount(), 2);
}

// The update's failures: its own box, and the connections the load wrote back
// are still there, whatever failed before the new file took their place.
TEST_F(StoreTest, UpdateFailuresAreReportedAndKeepTheConnections) {
  const std::wstring provoked = L"fallo provocado";
  const std::wstring cfg = CfgText();
  const std::wstring unverified = vek::describe::NotVerified(cfg) + L" " + provoked + L" " + vek::describe::Unchanged();
  struct Case {
    Op op;
    int nth;
    std::wstring message;
    bool replaced;
  } cases[] = {
      {Op::MakeWorkFolder, 1, provoked, false},  // refused before anything
      {Op::OpenRecordFile, 1, provoked, false},
      {Op::Append, 2, provoked, false},
      {Op::Close, 1, provoked, false},
      {Op::CreateOwnFile, 1, provoked, false},
      {Op::OwnWrite, 1, provoked, false},
      {Op::EncryptFile, 1, provoked, false},
      {Op::ReadWholeFile, 1, unverified, false},
      {Op::DecryptFile, 1, unverified, false},
      {Op::ReadWholeFile, 2, unverified, false},
      {Op::OwnRead, 1, provoked, false},
      {Op::ReadWholeFile, 3, provoked, false},  // the connection file, just before it is replaced
      {Op::OwnReplace, 1, provoked + L" " + vek::describe::Unchanged(), false},
      {Op::RemoveEntry, 1, provoked, true},
  };
  const std::string plain = vektest::Plaintext(vektest::Samples(3));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << vektest::NameOf(c.op) << " #" << c.nth);
    vektest::WriteConnectionFile(folder, plain);
    vektest::RecordingPlatform faulty(platform);
    vek::ConnectionStore watched(faulty);
    ASSERT_TRUE(Shown(faulty, watched.LoadConnections(folder.Text(), vektest::kTestKey)));
    const std::string afterLoad = vektest::ReadBytes(Cfg());
    faulty.FailOn(c.op, c.nth, provoked, vek::Reason::AccessDenied);
    const vek::StoreOutcome outcome = watched.UpdateConnections(folder.Text(), L"vek.empresa.es", vektest::kTestKey);
    ASSERT_FALSE(outcome);
    // The first cause: the call that failed, or the work folder it left.
    EXPECT_EQ(std::string(vek::ReasonCode(outcome.reason)),
              vek::ReasonCode(c.replaced ? vek::Reason::WorkFolderLeft : vek::Reason::AccessDenied));
    EXPECT_EQ(outcome.Message().rfind(vektest::kUpdateSentence + c.message, 0), 0u) << vektest::Utf8(outcome.Message());
    EXPECT_EQ(faulty.openFiles, 0);
    EXPECT_EQ(outcome.file, c.replaced ? vek::ConnectionFileState::Rewritten : vek::ConnectionFileState::Unchanged);
    EXPECT_EQ(vektest::ReadBytes(Cfg()) == afterLoad, !c.replaced);
    EXPECT_EQ(vektest::Unsealed(Cfg()) == plain, !c.replaced);  // the rewrite, once verified
    if (c.replaced) {
      EXPECT_NE(outcome.description.find(vek::describe::Written(cfg)), std::wstring::npos);
      ASSERT_EQ(Stray().size(), 1u);  // the work folder, named in the message
      EXPECT_NE(outcome.description.find(L"VekDns-"), std::wstring::npos);
    } else {
      EXPECT_TRUE(Stray().empty());
    }
  }
}

// What the way out adds to a failure's description (its work folder left) is
// no cause of its own: the reason stays the failure's.
TEST_F(StoreTest, AFailureKeepsItsReasonWhenItsWorkFolderStays) {
  vektest::WriteConnectionFile(folder, vektest::Plaintext(vektest::Samples(3)));
  vektest::RecordingPlatform faulty(platform);
  vek::ConnectionStore watched(faulty);
  ASSERT_TRUE(Shown(faulty, watched.LoadConnections(folder.Text(), vektest::kTestKey)));
  faulty.FailOn(Op::EncryptFile, 1, L"fallo provocado", vek::Reason::DiskFull);
  faulty.FailOn(Op::RemoveWorkFolder, 1, L"no se puede eliminar", vek::Reason::AccessDenied);
  const vek::StoreOutcome outcome = watched.UpdateConnections(folder.Text(), L"vek.empresa.es", vektest::kTestKey);
  ASSERT_FALSE(outcome);
  EXPECT_NE(outcome.description.find(L"VekDns-"), std::wstring::npos) << vektest::Utf8(outcome.description);
  EXPECT_EQ(std::string(vek::ReasonCode(outcome.reason)), "discoLleno");
  EXPECT_EQ(outcome.file, vek::ConnectionFileState::Unchanged);
}

// VEK's library reports nothing: an update whose encryption went wrong in any
// way never takes the connection file's place, which keeps what the load left.
TEST_F(StoreTest, BadEncryptionOfTheUpdateIsNeverPutInPlace) {
  const std::string plain = vektest::Plaintext(vektest::Samples(3));
  // Encrypt #2 and decrypt #4 belong to the update: encrypt #1 and decrypt #1 to
  // #3 are the load's decrypt, its second decrypt, its write-back and its check.
  for (const char* fault : {"encrypt-none@2", "encrypt-garbage@2", "encrypt-cut@2", "decrypt-none@4", "decrypt-cut@4"}) {
    SCOPED_TRACE(fault);
    vektest::WriteConnectionFile(folder, plain);
    platform.messages.clear();
    vektest::StandInFault misbehave(fault);
    ASSERT_TRUE(Load());
    const std::string afterLoad = vektest::ReadBytes(Cfg());
    EXPECT_FALSE(Update());
    ExpectOneMessage(vektest::kUpdateSentence, vek::describe::NotVerified(CfgText()));
    ExpectOneMessage(vektest::kUpdateSentence, vek::describe::Unchanged());
    EXPECT_EQ(vektest::ReadBytes(Cfg()), afterLoad);
    EXPECT_EQ(vektest::Unsealed(Cfg()), plain);
    EXPECT_TRUE(Stray().empty());
  }
}

}  // namespace
