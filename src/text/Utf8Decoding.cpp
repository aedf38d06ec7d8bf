/*
 * Decodes in one forward pass: the lead byte sets how many continuation bytes follow and the least
 * value allowed, and a character is appended only once its whole sequence has passed.
 */
#include "Utf8Decoding.h"

namespace vek {

bool AppendUtf8(std::wstring& out, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i++]);
    if (lead < 0x80) {
      out += static_cast<wchar_t>(lead);
      continue;
    }
    std::size_t extra = 0;
    char32_t c = 0, least = 0;
    if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, c = lead & 0x07, least = 0x10000;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, c = lead & 0x1F, least = 0x80;
    } else {
      return false;  // a continuation byte without its lead, or a lead no character has
    }
    // `i` never exceeds the size here, so the subtraction cannot wrap.
    if (bytes.size() - i < extra) return false;
    for (const std::size_t end = i + extra; i < end; ++i) {
      const auto next = static_cast<unsigned char>(bytes[i]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    // The lead ranges alone let through E0 9F BF (0x7FF, below 0x800) and F4 90 80 80 (0x110000).
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (sizeof(wchar_t) == 2 && c > 0xFFFF) {
      // U+1F600 leaves 0xF600, giving D83D then DE00.
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return true;
}

}  // namespace vek
