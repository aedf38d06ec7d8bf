// A text that a Windows call writes into the caller's buffer, however long:
// the call is made with a buffer of MAX_PATH characters, and again with one of
// the size it says it needs, until the text fits.
#pragma once

#include <windows.h>

#include <string>

namespace vek::win32 {

namespace detail {
// The loop itself, compiled once: `call(get, buffer, size)` calls the caller's
// `get`.
std::wstring GrownText(DWORD (*call)(const void* get, wchar_t* buffer, DWORD size), const void* get);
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

}  // namespace vek::win32
