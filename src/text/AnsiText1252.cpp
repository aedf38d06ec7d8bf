// The native build has no system code page to ask: it uses Windows-1252, the
// ANSI code page of the Spanish Windows systems that VEK runs on.
#include <array>

#include "AnsiText.h"

namespace vek {
namespace {

// 0x80..0x9F; the five bytes that Windows-1252 leaves undefined map to the C1
// control of the same value, as Windows itself does, so that every byte survives
// a round trip.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::optional<char> EncodeExact(wchar_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == static_cast<char16_t>(c)) return static_cast<char>(0x80 + i);
  }
  return std::nullopt;
}

// '?' is the platform's default character for what the code page lacks.
char EncodeOne(wchar_t c) { return EncodeExact(c).value_or('?'); }

}  // namespace

std::string ToAnsi(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) out.push_back(EncodeOne(c));
  return out;
}

std::optional<std::string> ToAnsiLossless(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    const std::optional<char> b = EncodeExact(c);
    if (!b) return std::nullopt;
    out.push_back(*b);
  }
  return out;
}

std::wstring FromAnsi(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  for (char b : bytes) {
    const auto u = static_cast<unsigned char>(b);
    out.push_back(u >= 0x80 && u < 0xA0 ? static_cast<wchar_t>(kHigh[u - 0x80]) : static_cast<wchar_t>(u));
  }
  return out;
}

}  // namespace vek
