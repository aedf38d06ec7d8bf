/*
 * Both loops retry a call with a larger buffer, at most 16 times, so one that never settles still
 * ends.
 */
#include "GrownText.h"

namespace vek::win32::detail {

std::wstring GrownText(DWORD (*call)(const void* get, wchar_t* buffer, DWORD size), const void* get) {
  std::wstring text(MAX_PATH, L'\0');
  for (int tries = 0; tries < 16; ++tries) {
    const std::size_t n = call(get, text.data(), static_cast<DWORD>(text.size()));
    if (n == 0) return {};
    if (n < text.size()) {
      text.resize(n);
      return text;
    }
    // A cut path may report just the buffer's size, which says nothing of the need: 260 then
    // doubles to 520, while 300 is taken as given.
    text.resize(n > text.size() ? n : text.size() * 2);
  }
  return {};
}

std::vector<unsigned char> GrownBytes(bool (*call)(const void* get, void* buffer, DWORD size, DWORD& needed),
                                      const void* get, std::size_t first) {
  std::vector<unsigned char> bytes(first);
  for (int tries = 0; tries < 16; ++tries) {
    DWORD needed = 0;
    // Keeps the size offered, even if fewer bytes were written.
    if (call(get, bytes.empty() ? nullptr : bytes.data(), static_cast<DWORD>(bytes.size()), needed)) return bytes;
    if (needed <= bytes.size()) return {};
    bytes.resize(needed);
  }
  return {};
}

}  // namespace vek::win32::detail
