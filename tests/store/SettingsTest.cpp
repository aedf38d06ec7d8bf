/*
 * Checks the two validators and the INI parser from tables of input and expected answer, with no
 * file or platform involved. The parser gets its content as a string, and the path passed beside
 * it matters here for the problem texts, which must name it. Each parse is held to one of two
 * ends: settings, or a problem that says what is wrong.
 */
#include <gtest/gtest.h>

#include "Settings.h"

namespace {

// The limit of 50 covers the whole name, dots included: 47 letters plus ".es" make exactly 50 and
// pass, 51 letters fail. No label may be empty, which also rules out a leading or trailing dot.
TEST(Settings, HostNames) {
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {"vek.empresa.es", true},
      {"a", true},
      {"srv-01.red.local", true},
      {std::string(50, 'a'), true},
      {std::string(51, 'a'), false},
      {"", false},
      {"-vek.es", false},
      {"vek-.es", false},
      {"vek..es", false},
      {".vek.es", false},
      {"vek.es.", false},
      {"vek_1.es", false},
      {"vek es", false},
      {"vek.es;rm", false},
      {"dirección.es", false},
      {std::string(47, 'a') + ".es", true},
  };
  for (const Case& c : cases) EXPECT_EQ(vek::IsValidHostName(c.name), c.valid) << c.name;
}

TEST(Settings, CipherKeys) {
  EXPECT_TRUE(vek::IsValidCipherKey("AbCdEfGh"));
  // The last key is two literals because a hex escape swallows every hex digit after it, here
  // "bCdEf". Joined, it still has eight bytes, so the byte 0xD1 is what fails it, not the length.
  for (const char* bad : {"AbCdEfG", "AbCdEfGhI", "AbCdEf1h", "AbCd fGh", "",
                          "\xD1"
                          "bCdEfGh"}) {
    EXPECT_FALSE(vek::IsValidCipherKey(bad)) << bad;
  }
}

TEST(Settings, ReadsTheVekSection) {
  // The DnsHostName under [Otra] must be passed over, while the byte order mark, the lower-case
  // names and the spaces around the value must not get in the way.
  const auto result = vek::ParseSettings(
      "\xEF\xBB\xBF; comentario\r\n[Otra]\r\nDnsHostName=no.este\r\n[vek]\r\n dnshostname = vek.empresa.es \r\n"
      "FileCipherKey=AbCdEfGh\r\n",
      L"C:\\VekDns\\VekDns.ini");
  ASSERT_TRUE(result.settings) << std::string(result.problem.begin(), result.problem.end());
  EXPECT_EQ(result.settings->dnsHostName, L"vek.empresa.es");
  EXPECT_EQ(result.settings->fileCipherKey, "AbCdEfGh");
}

TEST(Settings, ProblemsNameTheFileAndNeverTheKey) {
  struct Case {
    std::string content;
    std::wstring says;
  } cases[] = {
      {"", L"Falta el valor DnsHostName"},
      {"DnsHostName=vek.es\nFileCipherKey=AbCdEfGh\n", L"Falta el valor DnsHostName"},  // outside [VEK]
      {"[VEK]\nDnsHostName=vek_es\nFileCipherKey=AbCdEfGh\n", L"no es un nombre de host DNS válido"},
      {"[VEK]\nDnsHostName=" + std::string(51, 'a') + "\nFileCipherKey=AbCdEfGh\n", L"de 1 a 50 caracteres"},
      {"[VEK]\nDnsHostName=vek.es\n", L"Falta el valor FileCipherKey"},
      {"[VEK]\nDnsHostName=vek.es\nFileCipherKey=Secreto9\n", L"exactamente ocho letras"},
  };
  for (const Case& c : cases) {
    const auto result = vek::ParseSettings(c.content, L"C:\\VekDns\\VekDns.ini");
    EXPECT_FALSE(result.settings);
    EXPECT_NE(result.problem.find(c.says), std::wstring::npos) << c.content;
    EXPECT_NE(result.problem.find(L"C:\\VekDns\\VekDns.ini"), std::wstring::npos);
    // Only the last case contains this key, invalid for its digit: the message must state the rule
    // without repeating the value.
    EXPECT_EQ(result.problem.find(L"Secreto9"), std::wstring::npos);
  }
}

}  // namespace
