// Conversion between the program's own text (wide, Unicode) and the single-byte
// ANSI code page that VEK's files, the platform's single-byte calls and VEK's
// cipher library use. Every such conversion in the program goes through here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vek {

// Windows: the system's ANSI code page. Native build: Windows-1252.
std::string ToAnsi(std::wstring_view text);
std::wstring FromAnsi(std::string_view bytes);

// The same conversion, only when it is exact: no best-fit character (a
// fullwidth "＼" is not "\", "Ł" is not "L") and no default character. Every
// path and every text for the cipher library goes through this: a lossy path
// would name another file.
std::optional<std::string> ToAnsiLossless(std::wstring_view text);

// Stores `text` into a fixed-width field of `width` bytes: left-aligned, followed
// by spaces up to the width, or cut to as many whole characters as fit.
void StoreAnsiField(std::wstring_view text, char* field, std::size_t width);

}  // namespace vek
