/*
 * Converts a SHA-256 sum between bytes and hexadecimal text, high digit first both ways, so
 * parsing what Sha256Text wrote gives the same sum.
 */
#include "LibraryPin.h"

namespace vek {

namespace {

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

std::optional<Sha256> ParseSha256(std::wstring_view text) {
  Sha256 sum{};
  // Checked before the loop, so that index 2 * i + 1 never passes the end of the text.
  if (text.size() != 2 * sum.size()) return std::nullopt;
  for (std::size_t i = 0; i < sum.size(); ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // For "a7": 10 << 4 | 7 = 167.
    sum[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return sum;
}

std::wstring Sha256Text(const Sha256& sum) {
  static constexpr wchar_t kHex[] = L"0123456789abcdef";
  std::wstring text;
  text.reserve(2 * sum.size());
  for (const std::uint8_t byte : sum) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0xF];
  }
  return text;
}

}  // namespace vek
