// libFuzzer target: the UTF-8 decoder takes exactly the well-formed UTF-8, gives
// exactly its characters, and on anything else keeps what the string held and
// the characters before the first sequence that is not UTF-8, as its header says.
//
// What is well-formed is decided by the reading in Utf8Reference.h, from byte
// ranges rather than from the value as the decoder decides it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Utf8Decoding.h"
#include "Utf8Reference.h"

namespace {

// libFuzzer saves the input that led here.
[[noreturn]] void Violation(const char* what) {
  std::fprintf(stderr, "UTF-8 decoder fuzzer: %s\n", what);
  std::abort();
}

void Check(bool ok, const char* what) {
  if (!ok) Violation(what);
}

// The reference's characters as the decoder's wide text: a surrogate pair
// where wchar_t has 16 bits, one wchar_t each where it has 32.
std::wstring Wide(const std::u32string& chars) {
  std::wstring out;
  for (const char32_t c : chars) {
    if (sizeof(wchar_t) == 2 && c > 0xFFFF) {
      out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

// Whatever the string held before the call, and text in it that is not ASCII.
const std::wstring kBefore = L"antes: a\u00F1o \u20AC";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // libFuzzer hands over a block of exactly `size` bytes: a read past it is an
  // AddressSanitizer report.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const vekfuzz::Utf8Reading reading = vekfuzz::ReadUtf8(bytes);
  const std::wstring expectedChars = Wide(reading.chars);

  std::wstring empty;
  const bool intoEmpty = vek::AppendUtf8(empty, bytes);
  Check(intoEmpty == reading.wellFormed,
        reading.wellFormed ? "well-formed UTF-8 was refused" : "what is not UTF-8 was accepted");
  Check(empty == expectedChars,
        intoEmpty ? "the characters differ from the input's"
                  : "after a refusal, the string does not end with the characters before the first bad sequence");

  // The same bytes appended to text already there: that text stays as it was, in front.
  std::wstring held = kBefore;
  const bool intoHeld = vek::AppendUtf8(held, bytes);
  Check(intoHeld == intoEmpty, "the answer depends on what the string held");
  Check(held.compare(0, kBefore.size(), kBefore) == 0, "what the string held before was changed");
  Check(held.size() == kBefore.size() + expectedChars.size() &&
            held.compare(kBefore.size(), std::wstring::npos, expectedChars) == 0,
        "appending to a string that held text gave other characters");
  return 0;
}
