// What a Windows call writes into the caller's buffer, however long: a text,
// for which the call is made with a buffer of MAX_PATH characters, and again
// with one of the size it says it needs, until the text fits; or a block of
// bytes (a SID, a security descriptor), for which the first call, with no
// buffer or a guess, says the size.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vek::win32 {

namespace detail {
// The loop itself, compiled once: `call(get, buffer, size)` calls the caller's
// `get`.
std::wstring GrownText(DWORD (*call)(const void* get, wchar_t* buffer, DWORD size), const void* get);
std::vector<unsigned char> GrownBytes(bool (*call)(const void* get, void* buffer, DWORD size, DWORD& needed),
                                      const void* get, std::size_t first);
}  // namespace detail

// `get(buffer, size)` writes at most `size` characters, its terminating null
// included, and gives the text's length when it fitted; when it did not, the
// size it needs, null included, or anything not less than `size` to be tried
// in a larger buffer. 0: there is no text. Empty when there is none, or when
// the call keeps asking for more.
template <typename Get>
std::wstring GrownText(const Get& get) {
  return detail::GrownText(
      [](const void* call, wchar_t* buffer, DWORD size) {
        return static_cast<DWORD>((*static_cast<const Get*>(call))(buffer, size));
      },
      &get);
}

// `get(buffer, size, needed)` fills at most `size` bytes of `buffer` (null
// when `size` is 0) and says whether it did; when it did not, `needed` is the
// size it needs, or not more than `size` when something else went wrong. The
// first call has a buffer of `first` bytes. Empty when a call failed for
// another reason (GetLastError says why: nothing is called after it), or when
// the call keeps asking for more.
template <typename Get>
std::vector<unsigned char> GrownBytes(const Get& get, std::size_t first = 0) {
  return detail::GrownBytes(
      [](const void* call, void* buffer, DWORD size, DWORD& needed) {
        return static_cast<bool>((*static_cast<const Get*>(call))(buffer, size, needed));
      },
      &get, first);
}

}  // namespace vek::win32
