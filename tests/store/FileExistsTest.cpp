/*
 * Checks vek::FileExists through the system platform against a temporary folder that holds one
 * file and one subfolder, using both plain paths and wildcard patterns.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ConnectionStore.h"
#include "Fixtures.h"
#include "SystemPlatform.h"

namespace {

TEST(FileExists, FindsFilesAndFoldersOnly) {
  vektest::TempFolder folder;
  vektest::WriteBytes(folder.File("Vekconf.cfg"), "x");
  std::filesystem::create_directory(folder.File("Vekconex.tmp"));
  const auto platform = vektest::MakeSystemPlatform();
  const std::wstring base = folder.Text() + L"\\";
  // Vek*.cfg finds Vekconf.cfg, but Vek?onex.cfg finds nothing: the only entry of that shape is
  // Vekconex.tmp, whose extension differs.
  struct Case {
    std::wstring path;
    bool exists;
  } cases[] = {
      {base + L"Vekconf.cfg", true},   {base + L"Vekconex.tmp", true},  // a folder counts as present
      {base + L"Vekconex.cfg", false}, {base + L"falta\\Vekconf.cfg", false},
      {base + L"Vek*.cfg", true},      {base + L"Vek?onex.cfg", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vek::FileExists(*platform, c.path), c.exists) << std::filesystem::path(c.path).string();
  }
}

}  // namespace
