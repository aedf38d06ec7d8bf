// What an update must make of a plaintext, worked out here from VEK's record
// format and the update's rules, never through the program's record code: the
// tests that compare the program's output with it catch a fault there. The
// fuzzer builds it too, so it needs nothing but the standard library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vektest {

// The plaintext record format: 315-byte records, no header; the signed 16-bit
// little-endian Number at 0, Aux1 at 2, the 5-byte ConnType at 4, the 50-byte
// Address at 109. VEK's table holds 26 records.
namespace layout {
inline constexpr std::size_t kRecord = 315;
inline constexpr std::size_t kNumberAt = 0;
inline constexpr std::size_t kConnTypeAt = 4, kConnTypeWidth = 5;
inline constexpr std::size_t kAddressAt = 109, kAddressWidth = 50;
inline constexpr std::size_t kTableSlots = 26;
}  // namespace layout

// LAN when the record's five ConnType bytes, with spaces (and only spaces)
// removed at both ends and ASCII letters upper-cased, are exactly "LAN". A byte
// outside ASCII is no letter of "LAN" in any code page.
bool IsLanRecord(std::string_view record);

// The plaintext an update of `plaintext` must leave: every whole record
// numbered by its position from 1, every LAN record's Address the host name's
// ANSI bytes `host`, left-aligned, space-filled or cut to the field; the bytes
// behind the last whole record dropped.
std::string Rewritten(std::string_view plaintext, std::string_view host);
// The same for a host name of ASCII characters only, as the tests' names are.
std::string Rewritten(std::string_view plaintext, std::wstring_view asciiHost);

}  // namespace vektest
