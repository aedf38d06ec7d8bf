#pragma once

#include <cstddef>
#include <string>
#include <type_traits>

namespace vek {

// An integer in decimal digits, at least minDigits of them (zeros in front),
// with a minus sign when negative. The messages use this rather than
// std::to_wstring, which formats through the printf family: in the static
// Windows programs that brings in floating-point formatting that no message
// needs.
template <typename Integer>
std::wstring DecimalText(Integer value, std::size_t minDigits = 1) {
  static_assert(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>);
  using Unsigned = std::make_unsigned_t<Integer>;
  // The magnitude in the unsigned type, so that the most negative value has one too.
  const bool negative = value < 0;
  Unsigned magnitude = negative ? Unsigned(Unsigned(0) - Unsigned(value)) : Unsigned(value);
  wchar_t digits[3 * sizeof(Integer) + 1];
  std::size_t first = sizeof digits / sizeof digits[0];
  do {
    digits[--first] = wchar_t(L'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const std::size_t count = sizeof digits / sizeof digits[0] - first;
  std::wstring text;
  text.reserve((negative ? 1 : 0) + (count < minDigits ? minDigits : count));
  if (negative) text += L'-';
  if (count < minDigits) text.append(minDigits - count, L'0');
  text.append(digits + first, count);
  return text;
}

}  // namespace vek
