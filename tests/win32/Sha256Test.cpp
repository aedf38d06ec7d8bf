// The SHA-256 that --huella compares, through the system's CryptoAPI, against
// the known sums of FIPS 180-2, on files made here and read through a handle.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "Fixtures.h"
#include "Handles.h"
#include "LibraryPin.h"
#include "Sha256.h"

namespace {

std::wstring SumOf(const std::filesystem::path& path, DWORD* error = nullptr) {
  const vek::win32::KernelHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_TRUE(file.IsSet()) << path;
  vek::Sha256 sum{};
  const DWORD code = vek::win32::FileSha256(file, sum);
  if (error) *error = code;
  return code ? L"" : vek::Sha256Text(sum);
}

TEST(Sha256, KnownSumsOfFilesMadeHere) {
  const struct {
    std::string content;
    std::wstring sum;
  } cases[] = {
      {"", L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       L"248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      // More than one buffer of the reads, and not a whole number of them.
      {std::string(1000000, 'a'), L"cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  vektest::TempFolder folder;
  for (const auto& c : cases) {
    const auto path = folder.File("datos-" + std::to_string(c.content.size()) + ".bin");
    vektest::WriteBytes(path, c.content);
    DWORD error = 0;
    EXPECT_EQ(SumOf(path, &error), c.sum) << c.content.size() << " bytes";
    EXPECT_EQ(error, 0u);
  }
}

// The sum is the whole file's wherever the handle's pointer stands.
TEST(Sha256, FromTheFirstByteWhateverWasReadBefore) {
  vektest::TempFolder folder;
  const auto path = folder.File("abc.bin");
  vektest::WriteBytes(path, "abc");
  const vek::win32::KernelHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.IsSet());
  char first[2];
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(file, first, sizeof first, &got, nullptr));
  vek::Sha256 sum{};
  ASSERT_EQ(vek::win32::FileSha256(file, sum), 0u);
  EXPECT_EQ(vek::Sha256Text(sum), L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// A handle that cannot be read gives the system's reason, not a sum.
TEST(Sha256, AHandleThatCannotBeReadGivesTheSystemsCode) {
  vektest::TempFolder folder;
  const auto path = folder.File("solo-atributos.bin");
  vektest::WriteBytes(path, "abc");
  const vek::win32::KernelHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.IsSet());
  vek::Sha256 sum{};
  EXPECT_EQ(vek::win32::FileSha256(file, sum), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

}  // namespace
