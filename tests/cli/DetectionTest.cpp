// detectar: the decision over the program's record and the file as it is, by
// a table; then the command on a real folder, before and after aplicar.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "CliSupport.h"
#include "CliTexts.h"
#include "Detection.h"
#include "../store/WholeRun.h"

namespace {

using vek::RecordedFile;
using vek::cli::Decide;
using vek::cli::Detected;
using vek::cli::FileFacts;
using vektest::Contains;
using vektest::Op;
using vektest::Utf8;
namespace texts = vek::cli::texts;

constexpr char kWritten[] = "5f3a0c2e9b7d4a61c8e0f2b3d5a7c9e1f3b5d7a9c1e3f5b7d9a1c3e5f7b9d1a3";
constexpr char kOther[] = "0000000000000000000000000000000000000000000000000000000000000000";
constexpr std::uint64_t kSize = 1260, kTime = 133790000000000000ull;

RecordedFile Record(const char* operation, const wchar_t* host) {
  RecordedFile record;
  record.file = "C:\\VEK\\Vekconex.cfg";
  record.sha256 = kWritten;
  record.size = kSize;
  record.lastWrite = kTime;
  record.operation = operation;
  record.lanHost = host;
  return record;
}

FileFacts Read(const char* sum) {
  FileFacts facts;
  facts.read = FileFacts::Read::Read;
  facts.sha256 = sum;
  facts.listed = FileFacts::Listed{kSize, kTime};
  return facts;
}

FileFacts Held(std::optional<FileFacts::Listed> listed) {
  FileFacts facts;
  facts.read = FileFacts::Read::Held;
  facts.listed = listed;
  return facts;
}

TEST(Detection, IsDecidedByTheRecordAndTheFileAsItIs) {
  const RecordedFile applied = Record("actualizar", L"vek.empresa.es");
  RecordedFile timeless = applied;
  timeless.lastWrite = 0;  // recorded by a run that could not take the file's time
  RecordedFile cut = applied;
  cut.sha256.clear();  // a record cut short between its values
  FileFacts missing;
  FileFacts link = Read(kWritten);
  link.read = FileFacts::Read::NotAFile;
  FileFacts saved = Read(kOther);  // saved again since, as VEK saves it: a record more, a second later
  saved.listed = FileFacts::Listed{kSize + 315, kTime + 10000000};
  const struct {
    const char* what;
    std::optional<RecordedFile> record;
    const wchar_t* host;
    FileFacts facts;
    Detected expected;
  } cases[] = {
      {"recorded and unchanged", applied, L"vek.empresa.es", Read(kWritten), Detected::InPlace},
      {"the file changed since", applied, L"vek.empresa.es", saved, Detected::FileChanged},
      // The listing is not asked while the sum can be had: a file put back
      // with the old time but other bytes is another file.
      {"changed, with the old size and time", applied, L"vek.empresa.es", Read(kOther), Detected::FileChanged},
      {"another host configured", applied, L"otro.empresa.es", Read(kWritten), Detected::OtherHost},
      {"the host in another case", applied, L"VEK.empresa.es", Read(kWritten), Detected::OtherHost},
      {"no record", std::nullopt, L"vek.empresa.es", Read(kWritten), Detected::NoRecord},
      {"a record of no file", cut, L"vek.empresa.es", Read(kWritten), Detected::NoRecord},
      {"written with a change pending", Record("cargar", L""), L"vek.empresa.es", Read(kWritten),
       Detected::OtherHost},
      {"held, the listing as written", applied, L"vek.empresa.es", Held(FileFacts::Listed{kSize, kTime}),
       Detected::InPlace},
      {"held, written since", applied, L"vek.empresa.es", Held(FileFacts::Listed{kSize, kTime + 1}),
       Detected::FileChanged},
      {"held, another size", applied, L"vek.empresa.es", Held(FileFacts::Listed{kSize + 315, kTime}),
       Detected::FileChanged},
      {"held, no time recorded", timeless, L"vek.empresa.es", Held(FileFacts::Listed{kSize, 0}),
       Detected::CannotTell},
      {"held, nothing listed", applied, L"vek.empresa.es", Held(std::nullopt), Detected::CannotTell},
      {"held, another host", applied, L"otro.empresa.es", Held(FileFacts::Listed{kSize, kTime}),
       Detected::OtherHost},
      // restaurar put back the copy from before the change: its LAN
      // connections carry the old address, and the change is not in place.
      {"restaurar put the old file back", Record("restaurar", L"10.0.0.1"), L"vek.empresa.es", Read(kWritten),
       Detected::OtherHost},
      // One it put back that had the host already is the change, in place.
      {"restaurar put back one with the host", Record("restaurar", L"vek.empresa.es"), L"vek.empresa.es",
       Read(kWritten), Detected::InPlace},
      {"the file is gone", applied, L"vek.empresa.es", missing, Detected::FileMissing},
      {"a link in its place", applied, L"vek.empresa.es", link, Detected::FileMissing},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decide(c.record, c.host, c.facts), c.expected) << c.what;
  }
}

// The real file, summed as the test's record sums; `held` says it cannot be
// read, and the listing is what the test gives.
class Detect : public ::testing::Test, public vektest::CliRun {
 protected:
  Detect() {
    fileFacts = [this](const std::wstring& path) {
      FileFacts facts;
      const std::filesystem::path file = vektest::HostPath(path);
      if (!std::filesystem::is_regular_file(file)) return facts;
      facts.listed = listed;
      facts.read = held ? FileFacts::Read::Held : FileFacts::Read::Read;
      if (!held) facts.sha256 = vektest::MemoryLedger::Sum(vektest::ReadBytes(file));
      asked.push_back(path);
      return facts;
    };
  }
  bool held = false;
  std::optional<FileFacts::Listed> listed;
  std::vector<std::wstring> asked;
};

TEST_F(Detect, SaysNothingBeforeAplicarAndOneLineAfterUntilTheFileChanges) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  const vek::cli::Output before = Cli(L"detectar");
  EXPECT_EQ(before.exitCode, 0) << Utf8(before.err);
  EXPECT_TRUE(before.out.empty()) << Utf8(before.out);
  EXPECT_TRUE(before.err.empty()) << Utf8(before.err);

  ASSERT_EQ(Cli(L"aplicar").exitCode, 0);
  platform.calls.clear();
  events.written.clear();
  const vek::cli::Output after = Cli(L"detectar");
  EXPECT_EQ(after.exitCode, 0) << Utf8(after.err);
  EXPECT_EQ(after.out, texts::DetectedInPlace(CfgText(), L"vek.empresa.es", L"", false) + L"\r\n");
  EXPECT_TRUE(after.err.empty()) << Utf8(after.err);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked.back(), CfgText());
  // Only whether VEK's files are there: no claim, no work folder, no library, no event.
  for (const vektest::Call& call : platform.calls) {
    EXPECT_TRUE(call.op == Op::FindFirstEntry || call.op == Op::Inspect || call.op == Op::ShortPathName)
        << vektest::NameOf(call.op);
  }
  EXPECT_TRUE(events.written.empty());
  EXPECT_TRUE(recordsWritten.empty());

  // Another host asked for is not in place; nor is the change once the file is another.
  EXPECT_TRUE(Cli(L"detectar", {L"--dns", L"otro.empresa.es"}).out.empty());
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  const vek::cli::Output changed = Cli(L"detectar");
  EXPECT_EQ(changed.exitCode, 0);
  EXPECT_TRUE(changed.out.empty()) << Utf8(changed.out);
}

TEST_F(Detect, ABadLineOrBadSettingsPutNothingOnStandardOutput) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  ASSERT_EQ(Cli(L"aplicar").exitCode, 0);
  for (const std::vector<std::wstring>& options :
       {std::vector<std::wstring>{L"--json"}, {L"--registro", L"r.jsonl"}, {L"--biblioteca", L"VEK.dll"},
        {L"--copia"}, {L"--dns"}, {L"--dns", L"mal_nombre.es"}, {L"sobra"}}) {
    const vek::cli::Output bad = Cli(L"detectar", options);
    EXPECT_EQ(bad.exitCode, 4) << Utf8(options[0]);
    EXPECT_TRUE(bad.out.empty()) << Utf8(bad.out);
    EXPECT_FALSE(bad.err.empty()) << Utf8(options[0]);
  }
  EXPECT_TRUE(recordsWritten.empty()) << "a wrong detectar line wrote a record";
  EXPECT_EQ(Cli(std::vector<std::wstring>{L"detectar"}).exitCode, 4);

  settings = vek::ParseSettings("[VEK]\nFileCipherKey=\n", L"C:\\Programa\\VekDns.ini");
  const vek::cli::Output noSettings = Cli(L"detectar");
  EXPECT_EQ(noSettings.exitCode, 4);
  EXPECT_TRUE(noSettings.out.empty());
  EXPECT_EQ(noSettings.err, settings.problem + L"\r\n");
}

TEST_F(Detect, WhileTheFileIsHeldItsListingStandsInForItsSum) {
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  ASSERT_EQ(Cli(L"aplicar").exitCode, 0);
  ASSERT_EQ(ledger.folders.size(), 1u);
  vektest::MemoryLedger::FileRecord& written = ledger.folders.begin()->second.files.back();
  const std::uint64_t size = vektest::ReadBytes(Cfg()).size();
  held = true;
  // No time recorded: the listing cannot stand in, and nothing is said.
  listed = FileFacts::Listed{size, kTime};
  EXPECT_TRUE(Cli(L"detectar").out.empty());
  written.lastWrite = kTime;
  const vek::cli::Output output = Cli(L"detectar");
  EXPECT_EQ(output.exitCode, 0);
  EXPECT_EQ(output.out, texts::DetectedInPlace(CfgText(), L"vek.empresa.es", L"", true) + L"\r\n");
  listed = FileFacts::Listed{size, kTime + 10000000};  // written a second later
  EXPECT_TRUE(Cli(L"detectar").out.empty());
}

// A file that had the host before any run wrote it: aplicar changes nothing,
// and records the file it read and checked, so that detection knows it; one
// saved since is not recorded.
TEST_F(Detect, AplicarWithNothingToChangeRecordsTheFileItChecked) {
  std::vector<vek::ConnectionRecord> records = {vektest::SampleRecord(1, "LAN")};
  records[0].Number = 1;
  records[0].Address.Store(L"vek.empresa.es");
  vektest::WriteConnectionFile(folder, vektest::Plaintext(records));
  EXPECT_TRUE(Cli(L"detectar").out.empty());
  const vek::cli::Output apply = Cli(L"aplicar");
  EXPECT_EQ(apply.exitCode, 0) << Utf8(apply.err);
  EXPECT_TRUE(Contains(apply.out, texts::NothingToChange(L"vek.empresa.es"))) << Utf8(apply.out);
  ASSERT_EQ(ledger.folders.size(), 1u);
  EXPECT_EQ(ledger.folders.begin()->second.files.back().operation, "comprobado");
  EXPECT_FALSE(Cli(L"detectar").out.empty());
  // comprobar records nothing.
  ledger.folders.clear();
  EXPECT_EQ(Cli(L"comprobar").exitCode, 0);
  EXPECT_TRUE(ledger.folders.empty());
  // An account that may not record is told so, and the run still succeeds.
  ledger.writable = false;
  const vek::cli::Output unrecorded = Cli(L"aplicar");
  EXPECT_EQ(unrecorded.exitCode, 0);
  EXPECT_TRUE(Contains(unrecorded.out, L"Aviso: ")) << Utf8(unrecorded.out);
  EXPECT_TRUE(Cli(L"detectar").out.empty());
}

// --buscar: a line for each folder found only when the change is in place in
// every one; one left to do, or none found, is nothing.
TEST_F(Detect, WithBuscarEveryFolderFoundMustHaveTheChange) {
  vektest::TempFolder drive;
  drives = {drive.Text()};
  EXPECT_EQ(Cli(std::vector<std::wstring>{L"detectar", L"--buscar"}).out, L"");
  for (const char* name : {"Apps/VEK", "VEK"}) {
    std::filesystem::create_directories(drive.Path() / name);
    vektest::WriteBytes(drive.Path() / name / "Vekconf.cfg", "configuración del VEK");
    vektest::WriteBytes(drive.Path() / name / "Vekconex.cfg", vektest::Sealed(vektest::WholeRunOriginal()));
  }
  ASSERT_EQ(Cli(std::vector<std::wstring>{L"aplicar", L"--buscar"}).exitCode, 0);
  const vek::cli::Output both = Cli(std::vector<std::wstring>{L"detectar", L"--buscar"});
  EXPECT_EQ(both.exitCode, 0);
  EXPECT_EQ(both.out, texts::DetectedInPlace(drive.Text() + L"\\Apps\\VEK\\Vekconex.cfg", L"vek.empresa.es", L"", false) +
                          L"\r\n" +
                          texts::DetectedInPlace(drive.Text() + L"\\VEK\\Vekconex.cfg", L"vek.empresa.es", L"", false) +
                          L"\r\n");
  vektest::WriteBytes(drive.Path() / "VEK" / "Vekconex.cfg", vektest::Sealed(vektest::WholeRunOriginal()));
  const vek::cli::Output one = Cli(std::vector<std::wstring>{L"detectar", L"--buscar"});
  EXPECT_EQ(one.exitCode, 0);
  EXPECT_EQ(one.out, L"") << Utf8(one.out);
}

TEST_F(Detect, AFolderWithoutVekHasNothingInPlace) {
  const vek::cli::Output output = Cli(L"detectar");
  EXPECT_EQ(output.exitCode, 0);
  EXPECT_TRUE(output.out.empty());
  EXPECT_TRUE(output.err.empty());
  EXPECT_TRUE(asked.empty());
}

}  // namespace
