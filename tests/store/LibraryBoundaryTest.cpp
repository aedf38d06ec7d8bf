// Which VEK.dll the Windows build finds, and what the store does with it: never
// one in the current folder, nor one whose own libraries are only there; the one
// beside the program first, then the first on PATH; one that lacks an entry, or
// none at all, gives its message and writes nothing. Each case sets the current
// folder and PATH before the store first needs the library, so each stand-in
// variant shows by what happens which one was used.
//
// The library that --biblioteca names, and the sum that --huella asks of it,
// go through the same platform: the file named wins over the search, its own
// libraries come from beside it, a wrong sum loads nothing, and from the check
// until the load the file cannot be swapped.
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
#include "Handles.h"
#include "LibraryPin.h"
#include "RecordingPlatform.h"
#include "Sha256.h"
#include "StoreFailure.h"
#include "StoreTestSupport.h"
#include "SystemPlatform.h"
#include "Utf8Text.h"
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

// The library that --biblioteca and --huella name, through the same platform.
// Each case works on copies of the stand-ins in a folder of its own, under
// names of its own, so that whether a library was loaded shows in the
// process's modules whichever cases ran before in it.
class PinnedLibrary : public LibrarySearch {
 protected:
  // A copy of a stand-in's VEK.dll ("@full"...), or of a library-cases file ("#complete/VEK.dll").
  fs::path Copy(const std::wstring& from, const std::wstring& name) {
    const fs::path source = from[0] == L'@' ? fs::path(Resolve(from)) / L"VEK.dll" : fs::path(VEKDNS_LIBRARY_CASES) / from.substr(1);
    const fs::path target = libraries_.Path() / name;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    return target;
  }
  static vek::Sha256 SumOf(const fs::path& path) {
    const vek::win32::KernelHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    vek::Sha256 sum{};
    EXPECT_EQ(vek::win32::FileSha256(file, sum), 0u) << path;
    return sum;
  }
  static bool Loaded(const fs::path& path) { return GetModuleHandleW(path.filename().c_str()) != nullptr; }

  // A load and an update of a connection file through a platform that took `pin`;
  // the refusal's description, if it refused.
  std::wstring Run(const vek::LibraryPin& pin, bool* updated = nullptr) {
    vektest::TempFolder folder;
    vektest::WriteConnectionFile(folder, vektest::WholeRunOriginal());
    vek::Win32Platform platform;
    try {
      platform.UseLibrary(pin);
    } catch (const vek::StoreFailure& failure) {
      return failure.Description();
    }
    vek::ConnectionStore store(platform);
    const bool done = store.LoadConnections(folder.Text(), vektest::kTestKey) &&
                      store.UpdateConnections(folder.Text(), vektest::kWholeRunHost, vektest::kTestKey);
    if (updated) *updated = done && vektest::Unsealed(folder.File("Vekconex.cfg")) == vektest::WholeRunRewrite();
    return L"";
  }

  vektest::TempFolder libraries_;
};

// Wherever the search would look first, beside the program included (in
// library_beside_tests, the stand-in without EncryptFile), and under any name.
TEST_F(PinnedLibrary, TheFileNamedIsLoadedInsteadOfTheSearch) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", (Resolve(L"@no-decrypt") + L";" + path_).c_str()));
  const fs::path named = Copy(L"@full", L"cifrado-nombrado.dll");
  for (const bool withSum : {false, true}) {
    bool updated = false;
    EXPECT_EQ(Run({named.wstring(), withSum ? std::optional(SumOf(named)) : std::nullopt}, &updated), L"");
    EXPECT_TRUE(updated) << "with sum: " << withSum;
  }
}

TEST_F(PinnedLibrary, ItsOwnLibrariesComeFromBesideIt) {
  const fs::path named = fs::path(VEKDNS_LIBRARY_CASES) / L"complete" / L"VEK.dll";
  bool updated = false;
  EXPECT_EQ(Run({named.wstring(), SumOf(named)}, &updated), L"");
  EXPECT_TRUE(updated);
}

TEST_F(PinnedLibrary, AWrongSumIsRefusedBeforeTheLibraryLoads) {
  const fs::path named = Copy(L"@full", L"cifrado-suma-mala.dll");
  vek::Sha256 wrong = SumOf(named);
  wrong[31] ^= 1;
  EXPECT_EQ(Run({named.wstring(), wrong}),
            vek::describe::LibrarySumDiffers(named.wstring(), vek::Sha256Text(SumOf(named)), vek::Sha256Text(wrong)));
  EXPECT_FALSE(Loaded(named));

  // The sum alone checks the library that the search finds.
  const fs::path found = Copy(L"@full", L"VEK.dll");
  ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", (libraries_.Text() + L";" + path_).c_str()));
  if (!kBeside) {
    const std::wstring refusal = Run({L"", wrong});
    EXPECT_EQ(refusal, vek::describe::LibrarySumDiffers(found.wstring(), vek::Sha256Text(SumOf(found)),
                                                        vek::Sha256Text(wrong)));
    bool updated = false;
    EXPECT_EQ(Run({L"", SumOf(found)}, &updated), L"");
    EXPECT_TRUE(updated);
  }
}

TEST_F(PinnedLibrary, AFileThatIsNotThereOrNoLibraryIsNamed) {
  const fs::path missing = libraries_.Path() / L"no-existe.dll";
  EXPECT_EQ(Run({missing.wstring(), std::nullopt}), vek::describe::PinnedLibraryNotFound(missing.wstring()));
  EXPECT_EQ(Run({libraries_.Text(), std::nullopt}), vek::describe::PinnedLibraryNotFound(libraries_.Text()));

  const fs::path text = libraries_.Path() / L"texto.dll";
  vektest::WriteBytes(text, "no es una biblioteca");
  const std::wstring refusal = Run({text.wstring(), std::nullopt});
  const std::wstring expected = vek::describe::PinnedLibraryNotLoaded(text.wstring(), 0);
  const auto code = expected.find(L"(código 0)");
  ASSERT_NE(code, std::wstring::npos);
  EXPECT_EQ(refusal.substr(0, code + 8), expected.substr(0, code + 8));
  EXPECT_EQ(refusal.substr(refusal.find(L')')), expected.substr(expected.find(L')')));
  EXPECT_NE(refusal.substr(code + 8, 1), L"0") << vektest::Utf8(refusal);

  // Its own libraries are not beside it.
  const fs::path alone = Copy(L"#incomplete/VEK.dll", L"cifrado-sin-dependencia.dll");
  EXPECT_NE(Run({alone.wstring(), std::nullopt}).find(L"No se ha podido cargar la biblioteca de cifrado"),
            std::wstring::npos);
}

// From the check until the load, the file cannot be written, renamed, deleted
// or replaced; it can still be read, as the loader reads it; and what loads is
// what was checked.
TEST_F(PinnedLibrary, TheCheckedFileCannotBeSwappedUntilItHasLoaded) {
  const fs::path named = Copy(L"@full", L"cifrado-guardado.dll");
  const fs::path other = Copy(L"@no-encrypt", L"cifrado-otro.dll");
  const fs::path renamed = libraries_.Path() / L"cifrado-renombrado.dll";
  const std::string bytes = vektest::ReadBytes(named);
  bool ran = false;
  const vek::win32::Library library = vek::LoadCipherLibrary({named.wstring(), SumOf(named)}, [&] {
    ran = true;
    EXPECT_FALSE(Loaded(named));
    const auto opens = [&](DWORD access) {
      const vek::win32::KernelHandle file(CreateFileW(named.c_str(), access,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      return file.IsSet();
    };
    EXPECT_FALSE(opens(GENERIC_WRITE));
    EXPECT_FALSE(opens(FILE_APPEND_DATA));
    EXPECT_FALSE(opens(DELETE));
    EXPECT_FALSE(MoveFileExW(named.c_str(), renamed.c_str(), 0));
    EXPECT_FALSE(MoveFileExW(other.c_str(), named.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(DeleteFileW(named.c_str()));
    EXPECT_FALSE(CopyFileW(other.c_str(), named.c_str(), FALSE));
    const vek::win32::KernelHandle reader(CreateFileW(named.c_str(), GENERIC_READ | FILE_EXECUTE,
                                                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(reader.IsSet()) << "a reader as the loader is cannot open it: " << GetLastError();
  });
  EXPECT_TRUE(ran);
  ASSERT_TRUE(library.IsSet());
  EXPECT_TRUE(Loaded(named));
  EXPECT_NE(GetProcAddress(library, "EncryptFile"), nullptr) << "another library was loaded";
  EXPECT_EQ(vektest::ReadBytes(named), bytes);
  EXPECT_TRUE(fs::exists(other));
  EXPECT_FALSE(fs::exists(renamed));
}

}  // namespace
