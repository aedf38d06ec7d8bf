// The conversion to the ANSI code page, Windows-1252 in both builds' tests (the
// native table; under Wine, the Spanish system's own). A path must come through
// exactly or not at all: a best-fit "\" or "L" would name another file.
#include <gtest/gtest.h>

#include <string>

#include "AnsiText.h"
#include "Utf8Text.h"

namespace {

using vektest::Escaped;

TEST(AnsiText, SpanishTextAndTheEuroConvertExactlyAndBack) {
  struct Case {
    std::wstring text;
    std::string bytes;
  } cases[] = {
      {L"", ""},
      {L"C:\\Archivos de programa\\VEK", "C:\\Archivos de programa\\VEK"},
      {L"Instalación", "Instalaci\xF3n"},
      {L"áéíóúüñ ÁÉÍÓÚÜÑ ¿¡ºª", "\xE1\xE9\xED\xF3\xFA\xFC\xF1 \xC1\xC9\xCD\xD3\xDA\xDC\xD1 \xBF\xA1\xBA\xAA"},
      {L"Año 2024 €", "A\xF1o 2024 \x80"},
      {L"Œuvre “comillas” – Šárka",
       "\x8Cuvre \x93"  // cut here: "\x93c" would be one escape
       "comillas\x94 \x96 \x8A\xE1rka"},
      {L"\u00A0\u00FF", "\xA0\xFF"},  // both ends of the upper half
      {L"¿Qué?", "\xBFQu\xE9?"},      // a question mark that is one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Escaped(c.text));
    const std::optional<std::string> exact = vek::ToAnsiLossless(c.text);
    ASSERT_TRUE(exact);
    EXPECT_EQ(*exact, c.bytes);
    EXPECT_EQ(vek::ToAnsi(c.text), c.bytes);
    EXPECT_EQ(vek::FromAnsi(c.bytes), c.text);
  }
}

TEST(AnsiText, WhatTheCodePageCannotHoldIsRefusedNeverApproximated) {
  // Under a best-fit conversion or the default character each would become
  // another text: "\", "/", ":", "L", "A", "?".
  const std::wstring lossy[] = {
      L"\uFF3C",                                      // fullwidth reverse solidus
      L"\uFF0F",                                      // fullwidth solidus
      L"\uFF1A",                                      // fullwidth colon
      L"\u0141",                                      // Ł
      L"\u0100",                                      // Ā
      L"\u0416",                                      // Ж
      L"\u6771\u4EAC",                                // CJK
      L"\U0001F600",                                  // beyond the BMP (a surrogate pair on Windows)
      std::wstring(1, static_cast<wchar_t>(0xD800)),  // a lone high surrogate
      std::wstring(1, static_cast<wchar_t>(0xDC00)),  // a lone low surrogate
  };
  for (const std::wstring& character : lossy) {
    SCOPED_TRACE(Escaped(character));
    // Alone, and inside a path that converts apart from it: nothing half-converted.
    for (const std::wstring& text :
         {character, L"C:\\VEK" + character + L"Prueba\\Vekconex.cfg", L"Instalación " + character}) {
      EXPECT_EQ(vek::ToAnsiLossless(text), std::nullopt) << Escaped(text);
      // The conversion of record fields gives bytes, but never this text back.
      EXPECT_NE(vek::FromAnsi(vek::ToAnsi(text)), text) << Escaped(text);
    }
#ifndef _WIN32
    // The native table has no best fit: what it lacks becomes the default character.
    EXPECT_EQ(vek::ToAnsi(L"A" + character + L"B"), "A" + std::string(character.size(), '?') + "B");
#endif
  }
}

TEST(AnsiText, EveryByteComesBackAsItWent) {
  // Including the five that Windows-1252 leaves undefined, kept as C1 controls.
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::wstring text = vek::FromAnsi(byte);
    ASSERT_EQ(text.size(), 1u) << "byte " << b;
    EXPECT_EQ(vek::ToAnsiLossless(text), std::optional<std::string>(byte)) << "byte " << b;
  }
}

}  // namespace
