// VEK.dll as the Windows build finds it: missing, or lacking one of its entries.
// CTest runs this program once for each case, with VEKDNS_LIBRARY_CASE naming it
// and WINEPATH leading to the matching stand-in (or to none).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "StoreFailure.h"
#include "StoreTestSupport.h"

namespace {

using vektest::StoreTest;

std::string LibraryCase() {
  const char* value = std::getenv("VEKDNS_LIBRARY_CASE");
  return value ? value : "";
}

TEST_F(StoreTest, LibraryAsFound) {
  const std::string plain = vektest::Plaintext(vektest::Samples(2));
  vektest::WriteConnectionFile(folder, plain);
  const std::string before = vektest::ReadBytes(Cfg());
  const std::string which = LibraryCase();
  ASSERT_FALSE(which.empty()) << "run by CTest with VEKDNS_LIBRARY_CASE set";

  if (which == "missing" || which == "no-decrypt") {
    const std::wstring expected =
        which == "missing" ? vek::describe::LibraryNotFound() : vek::describe::EntryNotFound(L"DecryptFile");
    try {
      Load();
      ADD_FAILURE() << "the load returned";
    } catch (const vek::UntrappedFailure& failure) {
      EXPECT_EQ(failure.Description(), expected);
    }
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_FALSE(std::filesystem::exists(Tmp()));
  } else {
    ASSERT_EQ(which, "no-encrypt");
    EXPECT_FALSE(Load());
    ExpectOneMessage(vektest::kLoadSentence, vek::describe::EntryNotFound(L"EncryptFile"));
    EXPECT_EQ(platform.openFiles, 0);
  }
  EXPECT_EQ(vektest::ReadBytes(Cfg()), before);
}

}  // namespace
