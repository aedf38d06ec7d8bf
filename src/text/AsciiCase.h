#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vek {

// Case in the names the program compares (commands and options, settings,
// file and folder names it makes, machine names, the connection type): only
// A to Z and a to z differ by case. The C library's tolower family follows the
// locale, and a name that reads the same must compare the same on every
// machine.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }
constexpr wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }
constexpr bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

template <typename Char>
bool SameAsciiNoCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}
inline bool SameAsciiNoCase(std::string_view a, std::string_view b) { return SameAsciiNoCase<char>(a, b); }
inline bool SameAsciiNoCase(std::wstring_view a, std::wstring_view b) { return SameAsciiNoCase<wchar_t>(a, b); }

inline std::wstring AsciiLowered(std::wstring text) {
  for (wchar_t& c : text) c = AsciiLower(c);
  return text;
}
inline std::wstring AsciiUppered(std::wstring text) {
  for (wchar_t& c : text) c = AsciiUpper(c);
  return text;
}

}  // namespace vek
