// Names compare in ASCII case alone: letters outside A to Z keep their case
// (a Windows-1252 capital is not folded by a locale), and nothing else moves.
#include <gtest/gtest.h>

#include <string>

#include "AsciiCase.h"

namespace {

TEST(AsciiCase, FoldsOnlyTheAsciiLetters) {
  EXPECT_EQ(vek::AsciiLowered(L"VekDns-0AbZ@[`{"), L"vekdns-0abz@[`{");
  EXPECT_EQ(vek::AsciiUppered(L"lan az@[`{"), L"LAN AZ@[`{");
  // Ñ/ñ, É/é and the Kelvin sign stay as they are: only A to Z fold.
  EXPECT_EQ(vek::AsciiLowered(L"\u00D1\u00C9\u212A"), L"\u00D1\u00C9\u212A");
  EXPECT_EQ(vek::AsciiUppered(L"\u00F1\u00E9"), L"\u00F1\u00E9");
  EXPECT_EQ(vek::AsciiLower('\xC9'), '\xC9');
}

TEST(AsciiCase, ComparesNamesOfTheSameLengthOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  for (const Case& c : {Case{"VekDns-", "vekdns-", true}, Case{"Vekconex.tmp", "VEKCONEX.TMP", true},
                        Case{"Vekconex", "Vekconex.", false}, Case{"@", "`", false}, Case{"[", "{", false},
                        Case{"\xD1", "\xF1", false}, Case{"", "", true}}) {
    EXPECT_EQ(vek::SameAsciiNoCase(std::string_view(c.a), std::string_view(c.b)), c.same) << c.a << " " << c.b;
    const std::wstring a(c.a, c.a + std::char_traits<char>::length(c.a));
    const std::wstring b(c.b, c.b + std::char_traits<char>::length(c.b));
    EXPECT_EQ(vek::SameAsciiNoCase(std::wstring_view(a), std::wstring_view(b)), c.same) << c.a << " " << c.b;
  }
}

}  // namespace
