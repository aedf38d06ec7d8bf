// The SHA-256 of a file, by the system's own CryptoAPI (advapi32): the sum
// that certutil -hashfile and Get-FileHash give, with no code of the program's
// own to get wrong and no library beyond what the programs import already.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace vek::win32 {

// Everything `file` holds, from its first byte to its end, read through that
// handle (open for reading, synchronous). 0 with `sum` set, or the system's
// error code: of the read, or of a system that cannot hash.
DWORD FileSha256(HANDLE file, std::array<std::uint8_t, 32>& sum);
// The same of `size` bytes in memory.
DWORD BytesSha256(const void* data, std::size_t size, std::array<std::uint8_t, 32>& sum);

}  // namespace vek::win32
