// The work folder's own rules: which names are a work folder's, and that every
// path the library gets in one fits the length the folder check allows for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AnsiText.h"
#include "Fixtures.h"
#include "SystemPlatform.h"
#include "WorkArea.h"

namespace {

using vek::WorkArea;

TEST(WorkArea, KnowsAWorkFolderByItsNameAlone) {
  struct Case {
    std::string name;
    bool workFolder;
  } cases[] = {
      {WorkArea::NameFor(0), true},
      {WorkArea::NameFor(~std::uint64_t{0}), true},
      {WorkArea::NameFor(0x0123456789ABCDEF), true},
      {"vekdns-0123456789abcdef", true},  // names on Windows are the same in any case
      {"VEKDNS-0123456789ABCDEF", true},
      {"VekDns-0123456789ABCDE", false},    // 15 digits
      {"VekDns-0123456789ABCDEF0", false},  // 17
      {"VekDns-0123456789ABCDEG", false},
      {"VekDns-0123456789ABCDE ", false},
      {"VekDns_0123456789ABCDEF", false},
      {"VekDns0123456789ABCDEF0", false},
      {"Vekconex-0123456789ABCD", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(WorkArea::IsName(c.name), c.workFolder) << c.name;
  EXPECT_NE(WorkArea::NameFor(1), WorkArea::NameFor(2));
  EXPECT_NE(WorkArea::NameFor(1), WorkArea::NameFor(std::uint64_t{1} << 60));
}

// A folder is refused when its longest library path would pass MAX_PATH: that
// must be the longest path the store really gives the library.
TEST(WorkArea, EveryFileItHoldsFitsTheLengthAllowedForIt) {
  vektest::TempFolder folder;
  const auto platform = vektest::MakeSystemPlatform();
  WorkArea work(*platform, vek::ToAnsi(folder.Text()));
  work.Make();
  EXPECT_TRUE(WorkArea::IsName(work.Name())) << work.Name();
  const std::size_t longest = WorkArea::LongestLibraryPath(folder.Text());
  EXPECT_EQ(longest, work.Path().size() + 1 + WorkArea::kMaxFileName);
  EXPECT_EQ(WorkArea::LongestLibraryPath(folder.Text() + L"\\"), longest);
  EXPECT_LE(work.NewConnectionPath().size(), longest);
  EXPECT_LE(work.CopyPath().size(), longest);
  // More work files than any operation makes.
  for (int n = 0; n < 50; ++n) EXPECT_LE(work.NewFile().size(), longest);
  work.Remove();
  EXPECT_FALSE(std::filesystem::exists(folder.File(work.Name())));
}

}  // namespace
