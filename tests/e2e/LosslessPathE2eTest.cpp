// A VEK folder whose name Windows-1252 cannot hold, picked through the real
// folder dialog. Wine gives every such name a short name of plain characters
// (its 8.3 alias, made from a hash), so the update reaches the folder through
// it and succeeds; the label still shows the name as it was picked.
//
// The names reach Wine as UTF-8 Unix names only when the glibc locale
// es_ES.UTF-8 exists (scripts/setup.sh generates it); without it Wine cannot
// make these folders at all. Wine's folder tree finds an item by typing from
// ASCII letters, digits and some punctuation only, and skips other characters:
// each name here puts those at its end, after a part that no sibling begins with.
#include <windows.h>

#include <gtest/gtest.h>

#include "AnsiText.h"
#include "ConnectionRecord.h"
#include "Fixtures.h"
#include "Rewrite.h"
#include "VekDnsRun.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// An installation folder named `name` beside the program folder.
fs::path MakeFolder(const VekDnsRun& run, const std::wstring& name, const std::string& plaintext) {
  const fs::path folder = run.ProgramFolder().parent_path() / name;
  std::error_code error;
  fs::create_directory(folder, error);
  if (error || !fs::is_directory(folder)) {
    ADD_FAILURE() << "Wine could not make the folder " << Shown(folder.wstring())
                  << "; is the locale es_ES.UTF-8 generated (scripts/setup.sh)?";
    return {};
  }
  vektest::WriteBytes(folder / "Vekconf.cfg", "[VEK]\r\nServidor=10.0.0.1\r\n");
  vektest::WriteBytes(folder / "Vekconex.cfg", vektest::Sealed(plaintext));
  return folder;
}

std::wstring ShortName(const fs::path& path) {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD n = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

struct Name {
  const char* label;
  const wchar_t* folder;
};
void PrintTo(const Name& name, std::ostream* out) { *out << name.label; }

class VekDnsLossyFolder : public ::testing::TestWithParam<Name> {
 protected:
  VekDnsRun run;
};

TEST_P(VekDnsLossyFolder, IsUpdatedThroughItsShortName) {
  const std::wstring name = GetParam().folder;
  ASSERT_FALSE(vek::ToAnsiLossless(name)) << "the name must be one the code page cannot hold";
  const std::vector<vek::ConnectionRecord> records = {vektest::SampleRecord(1, "LAN"), vektest::SampleRecord(2, "TCP"),
                                                      vektest::SampleRecord(3, "lan")};
  const fs::path folder = MakeFolder(run, name, vektest::Plaintext(records));
  ASSERT_FALSE(folder.empty());
  const std::string settingsFile = vektest::ReadBytes(folder / "Vekconf.cfg");

  // What Wine does with such a name: a short name that the code page holds.
  const std::wstring shortName = ShortName(folder);
  ASSERT_FALSE(shortName.empty()) << "Wine gave " << Shown(folder.wstring()) << " no short name";
  EXPECT_NE(shortName, folder.wstring());
  EXPECT_TRUE(vek::ToAnsiLossless(shortName)) << Shown(shortName);

  run.Start();
  run.BrowseTo(folder);
  const Box question = run.WaitForBox();
  // The picker gave the folder whole, and the label shows it as it was picked.
  EXPECT_EQ(TextOf(run.Label()), folder.wstring()) << Shown(TextOf(run.Label()));
  EXPECT_EQ(question.title, kWorkflowTitle);
  EXPECT_EQ(question.text, kConfirmation) << Shown(question.text);
  run.Press(question, L"Sí");
  const Box done = run.WaitForBox();
  EXPECT_EQ(done.title, kWorkflowTitle);
  EXPECT_EQ(done.text, kSuccess) << Shown(done.text);
  EXPECT_EQ(done.icon, BoxIcon::Information);
  run.Press(done, L"Aceptar");
  EXPECT_EQ(run.WaitForExit(), std::optional<DWORD>(0));

  EXPECT_TRUE(vektest::Unsealed(folder / "Vekconex.cfg") ==
              vektest::Rewritten(vektest::Plaintext(records), std::wstring_view(kHost)))
      << "the picked folder's connections are not the rewritten ones";
  EXPECT_FALSE(fs::exists(folder / "Vekconex.tmp"));
  EXPECT_EQ(vektest::ReadBytes(folder / "Vekconf.cfg"), settingsFile);
}

INSTANTIATE_TEST_SUITE_P(Names, VekDnsLossyFolder,
                         ::testing::Values(Name{"Polish", L"vek-\u017C\u00F3\u0142\u0107"},  // żółć
                                           Name{"Japanese", L"vek-\u6771\u4EAC"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace e2e
