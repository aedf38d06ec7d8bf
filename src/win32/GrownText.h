// A text that a Windows call writes into the caller's buffer, however long:
// the call is made with a buffer of MAX_PATH characters, and again with one of
// the size it says it needs, until the text fits.
#pragma once

#include <windows.h>

#include <string>

namespace vek::win32 {

// `get(buffer, size)` writes at most `size` characters, its terminating null
// included, and gives the text's length when it fitted; when it did not, the
// size it needs, null included, or anything not less than `size` to be tried
// in a larger buffer. 0: there is no text. Empty when there is none, or when
// the call keeps asking for more.
template <typename Get>
std::wstring GrownText(Get get) {
  std::wstring text(MAX_PATH, L'\0');
  for (int tries = 0; tries < 16; ++tries) {
    const auto n = static_cast<std::size_t>(get(text.data(), static_cast<DWORD>(text.size())));
    if (n == 0) return {};
    if (n < text.size()) {
      text.resize(n);
      return text;
    }
    text.resize(n > text.size() ? n : text.size() * 2);
  }
  return {};
}

}  // namespace vek::win32
