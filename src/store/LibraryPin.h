// Which VEK.dll the console program loads when its command line says: the file
// a path names instead of the search, and the SHA-256 it must have. Portable,
// so that the command line and its tests read it natively; the Windows
// platform does the loading (Win32Platform::UseLibrary).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vek {

using Sha256 = std::array<std::uint8_t, 32>;

struct LibraryPin {
  std::wstring path;          // a full path; empty: the search
  std::optional<Sha256> sum;  // none: any library
};

// 64 hexadecimal digits, in either case, with nothing before, between or
// after them, as certutil and Get-FileHash print a file's sum; none otherwise.
std::optional<Sha256> ParseSha256(std::wstring_view text);

// The sum as 64 lower-case hexadecimal digits, as certutil prints it.
std::wstring Sha256Text(const Sha256& sum);

}  // namespace vek
