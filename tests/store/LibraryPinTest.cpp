// --huella's sum as the command line reads it and the messages write it.
#include <gtest/gtest.h>

#include "LibraryPin.h"

namespace {

// SHA-256 of "abc" (FIPS 180-2).
constexpr wchar_t kAbc[] = L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(LibraryPin, TakesSixtyFourHexDigitsInEitherCaseAndNothingElse) {
  // The cases with "0x", a final g or space, or the full-width digit still have 64 characters, so
  // they must be refused for a character, not for their length.
  const struct {
    std::wstring text;
    bool taken;
  } cases[] = {
      {kAbc, true},
      {L"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", true},  // Get-FileHash
      {L"Ba7816bF8f01cfeA414140de5dae2223b00361a396177a9cb410ff61f20015aD", true},
      {std::wstring(kAbc).substr(1), false},                                // 63
      {std::wstring(kAbc) + L"0", false},                                   // 65
      {L"ba 78 16 bf 8f 01 cf ea 41 41 40 de 5d ae 22 23 b0 03 61 a3", false},  // Windows 7's certutil
      {L"0x" + std::wstring(kAbc).substr(2), false},
      {std::wstring(kAbc).substr(0, 63) + L"g", false},
      {std::wstring(kAbc).substr(0, 63) + L" ", false},
      {std::wstring(kAbc).substr(0, 31) + L"\xFF10" + std::wstring(kAbc).substr(32), false},  // a full-width 0
      {L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vek::ParseSha256(c.text).has_value(), c.taken) << testing::PrintToString(c.text);
  }
}

TEST(LibraryPin, ReadsEveryByteAndWritesItBackInLowerCase) {
  const std::optional<vek::Sha256> sum =
      vek::ParseSha256(L"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
  // Stops here on a refusal, since the lines below dereference the optional.
  ASSERT_TRUE(sum);
  // Each pair of digits is one byte, high digit first and in text order: "BA" gives byte 0 and the
  // final "AD" byte 31.
  EXPECT_EQ((*sum)[0], 0xBA);
  EXPECT_EQ((*sum)[1], 0x78);
  EXPECT_EQ((*sum)[31], 0xAD);
  EXPECT_EQ(vek::Sha256Text(*sum), kAbc);
  vek::Sha256 every{};
  // Gives 32 different bytes, from 0x07 up to 31 * 8 + 7 = 255, so a swapped pair would show. The
  // first needs its leading zero: written as "7", the text would have 63 digits and be refused.
  for (std::size_t i = 0; i < every.size(); ++i) every[i] = static_cast<std::uint8_t>(i * 8 + 7);
  EXPECT_EQ(vek::ParseSha256(vek::Sha256Text(every)), every);
}

}  // namespace
