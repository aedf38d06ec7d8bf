// The program's own words are UTF-8 literals until a message is built: the
// decoder must give every character they use exactly, refuse what is not
// UTF-8 (the settings file goes through it too) without reading past its
// input, and the compilers must store the literals as UTF-8 in the first place.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "Text.h"
#include "Utf8Decoding.h"
#include "Utf8Text.h"

namespace {

using vektest::Escaped;

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (const char b : bytes) {
    const auto byte = static_cast<unsigned char>(b);
    hex += {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0xF]};
  }
  return hex;
}

// The bytes in a heap block of exactly their size, so that AddressSanitizer
// stops any read past the end of them.
class ExactBytes {
 public:
  explicit ExactBytes(std::string_view bytes) : size_(bytes.size()), bytes_(new char[bytes.size()]) {
    bytes.copy(bytes_.get(), size_);
  }
  std::string_view View() const { return {bytes_.get(), size_}; }

 private:
  std::size_t size_;
  std::unique_ptr<char[]> bytes_;
};

TEST(Utf8Decoding, GivesEveryCharacterOfTheMessagesExactly) {
  struct Case {
    std::string_view bytes;  // written as bytes, whatever the compiler makes of literals
    const wchar_t* text;
  };
  const Case cases[] = {
      {"", L""},
      {"No se ha escrito nada. VEK.dll (C:\\VEK)\r\n", L"No se ha escrito nada. VEK.dll (C:\\VEK)\r\n"},
      {"\xC3\xA1\xC3\xA9\xC3\xAD\xC3\xB3\xC3\xBA\xC3\xB1\xC3\xBC", L"\u00E1\u00E9\u00ED\u00F3\u00FA\u00F1\u00FC"},
      {"\xC3\x81\xC3\x89\xC3\x8D\xC3\x93\xC3\x9A\xC3\x91\xC3\x9C", L"\u00C1\u00C9\u00CD\u00D3\u00DA\u00D1\u00DC"},
      {"\xC2\xAB"
       "C:\\VEK\\Vekconex.cfg"
       "\xC2\xBB",
       L"\u00ABC:\\VEK\\Vekconex.cfg\u00BB"},
      {"\xC2\xBF"
       "Desea Continuar? \xC2\xA1"
       "Hecho!",
       L"\u00BFDesea Continuar? \u00A1Hecho!"},
      {"\xC2\x80\xDF\xBF", L"\u0080\u07FF"},  // the ends of the two-byte forms
      {"\xE2\x80\xA6 \xE2\x82\xAC", L"\u2026 \u20AC"},
      {"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", L"\u0800\uD7FF\uE000\uFFFF"},  // around the surrogates
      // Beyond U+FFFF: a surrogate pair under Windows, one wchar_t natively.
      {"a\xF0\x9F\x98\x80z", L"a\U0001F600z"},
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", L"\U00010000\U0010FFFF"},
  };
  for (const Case& c : cases) {
    const ExactBytes bytes(c.bytes);
    std::wstring out = L">";
    EXPECT_TRUE(vek::AppendUtf8(out, bytes.View())) << Hex(c.bytes);
    EXPECT_EQ(out, std::wstring(L">") + c.text) << Escaped(out);
  }
}

TEST(Utf8Decoding, RefusesWhatIsNotUtf8AndKeepsWhatCameBefore) {
  const std::string_view cases[] = {
      "\x80",              // a continuation byte without its lead
      "\xBF",              //
      "\xC0\xAF",          // overlong forms of '/'
      "\xC1\xBF",          //
      "\xE0\x80\xAF",      //
      "\xE0\x9F\xBF",      // an overlong form just below U+0800
      "\xF0\x80\x80\xAF",  //
      "\xF0\x8F\xBF\xBF",  // an overlong form just below U+10000
      "\xED\xA0\x80",      // surrogates
      "\xED\xBF\xBF",      //
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xF5\x80\x80\x80",  // leads no character has
      "\xFF",              //
      "\xC3\x41",          // a lead followed by ASCII
      "\xE2\x82\xC3\xA1",  // a lead followed by another character
      "\xF0\x9F\x98",      // sequences cut short at the end of the input
      "\xE2\x82",          //
      "\xC3",              //
      "\xF4",              //
      // Windows-1252 text, as a settings file saved as ANSI holds it.
      "Direcci\xF3n",
  };
  for (const std::string_view malformed : cases) {
    const ExactBytes bytes(std::string("ok ") + std::string(malformed));
    std::wstring out;
    EXPECT_FALSE(vek::AppendUtf8(out, bytes.View())) << Hex(malformed);
    EXPECT_EQ(out.substr(0, 3), L"ok ");
    EXPECT_LE(out.size(), 3 + malformed.size());
    for (const wchar_t c : out.substr(3)) EXPECT_LT(static_cast<unsigned>(c), 0x80u) << Escaped(out);
  }
}

// GCC takes the sources as UTF-8 and by default stores narrow literals in
// UTF-8 too; an -fexec-charset, or a source read in another encoding, would
// change every accented message. The wide literals beside them are UTF-16
// under Windows and UTF-32 natively either way.
TEST(Utf8Decoding, TheCompilerStoresTheProgramsLiteralsAsUtf8) {
  EXPECT_EQ(std::string_view("ó«…"), "\xC3\xB3\xC2\xAB\xE2\x80\xA6");
  EXPECT_EQ(vek::describe::FromUtf8("¿Desea Continuar? Dirección «C:\\VEK» está, ú, í, é, á, ñ, ¡€…"),
            L"¿Desea Continuar? Dirección «C:\\VEK» está, ú, í, é, á, ñ, ¡€…");
  EXPECT_EQ(vek::describe::Joined({"Se realizó ", std::wstring(L"«ñ»"), " \U0001F600"}), L"Se realizó «ñ» \U0001F600");
}

}  // namespace
