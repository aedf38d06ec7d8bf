// The names of VEK's files in its installation folder, of the program's own
// files beside them, and how their paths are built.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vek {

inline constexpr std::wstring_view ConnectionFile = L"Vekconex.cfg";  // encrypted connections
// Their plaintext form, in a run's work folder (WorkArea). In the installation
// folder itself, only what an older version of this program may have left there.
inline constexpr std::wstring_view ConnectionTempFile = L"Vekconex.tmp";
inline constexpr std::wstring_view VekConfigFile = L"Vekconf.cfg";  // VEK's settings: looked for, never read

// The encrypted copies of the connection file beside it: Vekconex-<stamp>.cfg,
// which restaurar --ultima may take, and the copy that recuperar keeps of a
// damaged file, whose name no pick of the newest copy ever takes (no digit
// after the first "-"; ASCII, so that every ANSI code page holds it).
inline constexpr std::wstring_view kCopyPrefix = L"Vekconex-";
inline constexpr std::wstring_view kDamagedCopyPrefix = L"Vekconex-roto-";

// VEK's library takes paths of at most MAX_PATH characters, its NUL included.
inline constexpr std::size_t kMaxLibraryPath = 259;

// Appends "\" unless the folder text already ends in exactly that character,
// then the file name. Nothing else is done to the folder text.
std::wstring BuildPath(std::wstring_view folder, std::wstring_view fileName);
std::string BuildPath(std::string_view folder, std::string_view fileName);

}  // namespace vek
