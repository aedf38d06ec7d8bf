// The names of VEK's files in its installation folder and how their paths are built.
#pragma once

#include <string>
#include <string_view>

namespace vek {

inline constexpr std::wstring_view ConnectionFile = L"Vekconex.cfg";      // encrypted connections
inline constexpr std::wstring_view ConnectionTempFile = L"Vekconex.tmp";  // their plaintext form
inline constexpr std::wstring_view VekConfigFile = L"Vekconf.cfg";        // VEK's settings: looked for, never read

// Appends "\" unless the folder text already ends in exactly that character,
// then the file name. Nothing else is done to the folder text.
std::wstring BuildPath(std::wstring_view folder, std::wstring_view fileName);

}  // namespace vek
