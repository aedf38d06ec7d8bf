// The fuzzers' own reading of UTF-8, for the decoder's fuzzer and the settings
// reader's: a second opinion, so it must not share the decoder's way of
// working. What is well-formed is decided from the table of well-formed byte
// sequences in the Unicode standard (chapter 3, table 3-7), a byte range for
// each position, rather than by decoding first and checking the value
// afterwards as the decoder does: an overlong form, a surrogate or a value
// beyond U+10FFFF that slipped through the decoder's checks shows up as a
// difference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vekfuzz {

struct Utf8Reading {
  // The characters of the well-formed sequences from the start, up to the first
  // that is not one (all of them when wellFormed).
  std::u32string chars;
  bool wellFormed = true;
};

inline Utf8Reading ReadUtf8(std::string_view bytes) {
  // The first byte of a well-formed sequence decides its length and the range
  // its second byte must lie in; every later byte lies in 80..BF.
  struct Form {
    std::uint8_t firstLow, firstHigh;
    std::size_t length;
    std::uint8_t secondLow, secondHigh;
    std::uint8_t leadBits;  // the lead's bits below its length marker
  };
  static constexpr Form kForms[] = {
      {0x00, 0x7F, 1, 0x00, 0x00, 0x7F}, {0xC2, 0xDF, 2, 0x80, 0xBF, 0x1F}, {0xE0, 0xE0, 3, 0xA0, 0xBF, 0x0F},
      {0xE1, 0xEC, 3, 0x80, 0xBF, 0x0F}, {0xED, 0xED, 3, 0x80, 0x9F, 0x0F}, {0xEE, 0xEF, 3, 0x80, 0xBF, 0x0F},
      {0xF0, 0xF0, 4, 0x90, 0xBF, 0x07}, {0xF1, 0xF3, 4, 0x80, 0xBF, 0x07}, {0xF4, 0xF4, 4, 0x80, 0x8F, 0x07},
  };
  const auto byte = [bytes](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };

  Utf8Reading reading;
  for (std::size_t at = 0; at < bytes.size();) {
    const Form* form = nullptr;
    for (const Form& f : kForms) {
      if (byte(at) >= f.firstLow && byte(at) <= f.firstHigh) form = &f;
    }
    bool fits = form != nullptr && bytes.size() - at >= form->length;
    for (std::size_t k = 1; fits && k < form->length; ++k) {
      const std::uint8_t b = byte(at + k);
      fits = k == 1 ? b >= form->secondLow && b <= form->secondHigh : b >= 0x80 && b <= 0xBF;
    }
    if (!fits) {
      reading.wellFormed = false;
      return reading;
    }
    char32_t c = byte(at) & form->leadBits;
    for (std::size_t k = 1; k < form->length; ++k) c = (c << 6) | (byte(at + k) & 0x3F);
    reading.chars += c;
    at += form->length;
  }
  return reading;
}

}  // namespace vekfuzz
