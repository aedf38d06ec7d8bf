// Which VEK.dll the Windows build finds, and what the store does with it: never
// one in the current folder, nor one whose own libraries are only there; the one
// beside the program first, then the first on PATH; one that lacks an entry, or
// none at all, gives its message and writes nothing. Each case sets the current
// folder and PATH before the store first needs the library, so each stand-in
// variant shows by what happens which one was used.
//
// Built twice: library_tests, in a folder without VEK.dll, and
// library_beside_tests, in a folder where the stand-in without EncryptFile lies
// beside it (VEKDNS_LIBRARY_BESIDE): there that one must win in every case.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ConnectionStore.h"
#include "Fixtures.h"
#include "RecordingPlatform.h"
#include "StoreFailure.h"
#include "StoreTestSupport.h"
#include "SystemPlatform.h"
#include "Win32Platform.h"
#include "WholeRun.h"

namespace {

namespace fs = std::filesystem;

// What the store does shows which library it found.
enum class Found {
  None,       // no library: the program's final report, nothing written
  NoDecrypt,  // the stand-in without DecryptFile: the same, naming the entry
  NoEncrypt,  // the stand-in without EncryptFile: the load's message, the file as it was
  Full        // a whole stand-in: the load and the update succeed
};

#ifdef VEKDNS_LIBRARY_BESIDE
constexpr bool kBeside = true;
#else
constexpr bool kBeside = false;
#endif

// Folders of the cases, in a short notation:
//   "@variant"   the stand-in's folder (full, no-decrypt, no-encrypt), as Windows writes it
//   "#name"      a folder of library-cases: complete (VEK.dll needing vekdep.dll, with
//                it), incomplete (that VEK.dll alone), dependency (vekdep.dll alone)
//   "/@variant"  the stand-in's folder with forward slashes and a trailing one
//   "\@variant"  the stand-in's folder without its drive, from the root of the current one
// Anything else is taken as it is.
std::wstring Resolve(const std::wstring& token) {
  const auto folder = [](const std::wstring& name) {
    return name[0] == L'@' ? fs::path(VEKDNS_STANDIN_DIR) / name.substr(1)
                           : fs::path(VEKDNS_LIBRARY_CASES) / name.substr(1);
  };
  if (token.empty()) return token;
  if (token[0] == L'@' || token[0] == L'#') return folder(token).make_preferred().wstring();
  if (token.size() > 1 && token[0] == L'/' && token[1] == L'@') return folder(token.substr(1)).generic_wstring() + L"/";
  if (token.size() > 1 && token[0] == L'\\' && token[1] == L'@') {
    return folder(token.substr(1)).make_preferred().wstring().substr(2);  // past "Z:"
  }
  return token;
}

struct SearchCase {
  const char* name;
  const wchar_t* currentFolder;          // null: the folder CTest starts the test in
  std::vector<const wchar_t*> pathHead;  // PATH's first entries, before the system's own
  Found found;                           // with no VEK.dll beside the program
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

const SearchCase kCases[] = {
    {"NoneAnywhere", nullptr, {}, Found::None},
    {"OnPath", nullptr, {L"@full"}, Found::Full},
    {"OnPathWithoutDecrypt", nullptr, {L"@no-decrypt"}, Found::NoDecrypt},
    {"OnPathWithoutEncrypt", nullptr, {L"@no-encrypt"}, Found::NoEncrypt},
    // A library in the current folder is never loaded, with or without another one on PATH.
    {"OnlyInCurrentFolder", L"@full", {}, Found::None},
    {"InCurrentFolderAndOnPath", L"@no-decrypt", {L"@full"}, Found::Full},
    // Entries that name a place through the current folder or drive lead there: skipped.
    {"RelativePathEntries",
     L"@no-decrypt",
     {L".", L".\\", L"..\\no-encrypt", L"Z:..\\no-encrypt", L"\\@no-encrypt", L"", L"@full"},
     Found::Full},
    {"FirstOnPathWins", nullptr, {L"@no-decrypt", L"@full"}, Found::NoDecrypt},
    {"PathEntryWithForwardAndTrailingSlashes", nullptr, {L"/@full"}, Found::Full},
    // The library's own libraries come from its folder, never from the current one.
    {"DependencyBesideLibrary", nullptr, {L"#complete"}, Found::Full},
    {"DependencyOnlyInCurrentFolder", L"#dependency", {L"#incomplete"}, Found::None},
};

class LibrarySearch : public ::testing::TestWithParam<SearchCase> {
 protected:
  void SetUp() override {
    vek::HardenLibrarySearch();  // as both programs do first
    wchar_t current[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, current), 0u);
    current_ = current;
    std::wstring path(32767, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
    path_ = path;
  }
  void TearDown() override {
    SetCurrentDirectoryW(current_.c_str());
    SetEnvironmentVariableW(L"PATH", path_.c_str());
  }

  std::wstring path_;  // the system's own PATH, as the test started

 private:
  std::wstring current_;
};

TEST_P(LibrarySearch, UsesTheLibraryItShould) {
  const SearchCase& c = GetParam();
  if (c.currentFolder) {
    ASSERT_TRUE(SetCurrentDirectoryW(Resolve(c.currentFolder).c_str())) << fs::path(Resolve(c.currentFolder));
  }
  std::wstring path;
  for (const wchar_t* entry : c.pathHead) path += Resolve(entry) + L";";
  ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", (path + path_).c_str()));

  vektest::TempFolder folder;
  vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
  const std::string before = vektest::ReadBytes(folder.File("Vekconex.cfg"));
  const auto system = vektest::MakeSystemPlatform();
  vektest::RecordingPlatform platform(*system);
  vek::ConnectionStore store(platform);

  bool succeeded = false;
  std::wstring untrapped;
  try {
    succeeded = Shown(platform, store.LoadConnections(folder.Text(), vektest::kTestKey)) &&
                Shown(platform, store.UpdateConnections(folder.Text(), vektest::kWholeRunHost, vektest::kTestKey));
  } catch (const vek::UntrappedFailure& failure) {
    untrapped = failure.Description();
  }

  const Found expected = kBeside ? Found::NoEncrypt : c.found;
  switch (expected) {
    case Found::None: EXPECT_EQ(untrapped, vek::describe::LibraryNotFound()); break;
    case Found::NoDecrypt: EXPECT_EQ(untrapped, vek::describe::EntryNotFound(L"DecryptFile")); break;
    case Found::NoEncrypt:
      EXPECT_EQ(untrapped, L"");
      ASSERT_EQ(platform.messages.size(), 1u);
      EXPECT_EQ(platform.messages[0], vektest::kLoadSentence + vek::describe::EntryNotFound(L"EncryptFile"));
      break;
    case Found::Full:
      EXPECT_EQ(untrapped, L"");
      EXPECT_TRUE(succeeded);
      EXPECT_EQ(vektest::Unsealed(folder.File("Vekconex.cfg")), vektest::WholeRunRewrite());
      break;
  }
  if (expected != Found::Full) {
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(vektest::ReadBytes(folder.File("Vekconex.cfg")), before);
  }
  if (expected != Found::NoEncrypt) {
    EXPECT_TRUE(platform.messages.empty());
  }
  EXPECT_FALSE(fs::exists(folder.File("Vekconex.tmp")));
  EXPECT_EQ(platform.openFiles, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LibrarySearch, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

}  // namespace
