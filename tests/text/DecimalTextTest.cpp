// DecimalText writes the numbers of every message in place of std::to_wstring:
// it must give the same digits for every integer type the messages use, the
// extremes included, and pad with zeros only up to the width asked for.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "DecimalText.h"

namespace {

template <typename Integer>
void ExpectAsToWstring(Integer value) {
  EXPECT_EQ(vek::DecimalText(value), std::to_wstring(value)) << +value;
}

template <typename Integer>
void ExpectExtremesAndNeighbours() {
  using Limits = std::numeric_limits<Integer>;
  for (Integer value : {Limits::min(), Integer(Limits::min() + 1), Integer(0), Integer(1), Integer(9), Integer(10),
                        Integer(99), Integer(100), Integer(Limits::max() - 1), Limits::max()}) {
    ExpectAsToWstring(value);
  }
}

TEST(DecimalText, SameDigitsAsToWstringForEveryTypeAndItsExtremes) {
  ExpectExtremesAndNeighbours<int>();
  ExpectExtremesAndNeighbours<unsigned>();
  ExpectExtremesAndNeighbours<long long>();
  ExpectExtremesAndNeighbours<unsigned long long>();
  ExpectExtremesAndNeighbours<std::int16_t>();
  ExpectExtremesAndNeighbours<std::uint16_t>();
  ExpectExtremesAndNeighbours<std::uint32_t>();
  ExpectExtremesAndNeighbours<std::size_t>();
  ExpectAsToWstring(-1);
  ExpectAsToWstring(-10);
}

TEST(DecimalText, PadsWithZerosUpToTheWidthAndNoFurther) {
  struct Case {
    long long value;
    std::size_t minDigits;
    const wchar_t* text;
  };
  const Case cases[] = {
      {0, 0, L"0"},       {0, 1, L"0"},
      {0, 2, L"00"},      {7, 2, L"07"},
      {12, 2, L"12"},     {123, 2, L"123"},
      {2026, 4, L"2026"}, {5, 4, L"0005"},
      {-5, 3, L"-005"},   {-123, 2, L"-123"},
      {9, 1, L"9"},       {10, 1, L"10"},
      {59, 2, L"59"},     {1, 20, L"00000000000000000001"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vek::DecimalText(c.value, c.minDigits), c.text) << c.value << " " << c.minDigits;
  }
}

}  // namespace
