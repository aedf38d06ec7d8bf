// UTF-8 into the program's wide text. The program's own words are stored as
// UTF-8 literals, half the size of wide ones in the programs (nearly all their
// characters are ASCII), and become wide text only when a message is built;
// the settings file may be saved as UTF-8 too.
#pragma once

#include <string>
#include <string_view>

namespace vek {

// Appends the characters of `bytes` to `out`, in UTF-16 where wchar_t has 16
// bits (a character beyond U+FFFF as a surrogate pair) and one wchar_t each
// where it has 32. False when `bytes` is not well-formed UTF-8 (a stray or
// missing continuation byte, an overlong form, a surrogate, a value beyond
// U+10FFFF, a sequence cut short): `out` then ends with the characters before
// the first such sequence. Never reads outside `bytes`.
bool AppendUtf8(std::wstring& out, std::string_view bytes);

// What an editor may put before UTF-8 text: the byte order mark, U+FEFF.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

}  // namespace vek
